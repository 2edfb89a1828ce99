#pragma once
// Spheres: marked places whose entering and leaving clients report. As checkpoints, a world
// sphere (owner 255) lives in a table of 250, a client sphere in its owner's row of 250, and
// each keeps per player ID a streamed and a shown byte. Creating or deleting a world sphere
// also sets the interval of the sphere stream pass.
//
// Thread: game loop (main thread during start-up); the sync thread reads under the world lock.

#include <cstddef>
#include <cstdint>

#include "world/entity_kinds.h"
#include "world/entity_table.h"
#include "world/per_player_table.h"
#include "world/ref_counter.h"
#include "world/world_values.h"

class CSpherePool : public IRefCounter {
public:
    CSpherePool(size_t id, uint8_t owner = INVALID_PLAYER_ID) : m_id(static_cast<uint16_t>(id)), m_owner(owner) {}

    size_t GetId() const { return m_id; }
    size_t GetOwner() const { return m_owner; }
    bool IsClient() const { return m_owner != INVALID_PLAYER_ID; }

    // As CCheckpointPool::SetShownTo.
    void SetShownTo(uint8_t player, uint8_t value);
    bool IsShownTo(uint8_t player) const { return player < MAX_PLAYERS && m_shown[player] != 0; }
    // Red, green and blue; alpha stays.
    void SetColour(int32_t red, int32_t green, int32_t blue);
    // Lowers the streamed-sphere count of every player it is streamed in for.
    void ForgetStreamed();

    uint16_t m_id;
    CVector3 m_position;
    float m_radius = 4.0f;
    uint8_t m_virtualWorld = 0;
    uint8_t m_type = 0;
    uint8_t m_owner;
    int32_t m_red = 0, m_green = 128, m_blue = 255, m_alpha = 255;
    uint8_t m_streamed[MAX_PLAYERS] = {};
    uint8_t m_shown[MAX_PLAYERS] = {};
};

using CSphereTable = CEntityTable<CSpherePool, MAX_SPHERES, EntityKind::Sphere>;
using CClientSphereTable = CPerPlayerTable<CSpherePool, MAX_CLIENT_SPHERES_ROW, EntityKind::ClientSphere>;

extern CSphereTable SphereTable;
extern CClientSphereTable ClientSphereTable;

CSpherePool* AllocateSphere();
bool DeleteSphere(CSpherePool* sphere);
CSpherePool* LookupSphere(uint16_t id);
size_t FindFreeSphereSlot();
void ReleaseAllSpheres();

CSpherePool* AllocateClientSphere(uint8_t owner);
bool DeleteClientSphere(CSpherePool* sphere);
CSpherePool* LookupClientSphere(uint8_t owner, uint16_t id);
size_t FindFreeClientSphereSlot(uint8_t owner);
void ReleasePlayerClientSpheres(uint8_t owner);
void ReleaseAllClientSpheres();

// The sphere pass interval for a number of world spheres: 1000 ms below 125, else 8 ms each.
uint64_t SphereStreamIntervalFor(size_t worldSpheres);
// Where the interval goes each time it is recomputed (the streaming code's variable); set
// once at start-up. Thread: main thread, before the game loop runs.
void SetSphereIntervalSink(void (*sink)(uint64_t ms));
// The interval last computed.
uint64_t CurrentSphereStreamInterval();

size_t LiveSphereCount();
size_t LiveClientSphereCount();
void SpherePlayerLeft(uint8_t id);
void ClientSpherePlayerLeft(uint8_t id);
