#pragma once
// Checkpoints: marked places on the ground. A world checkpoint (owner 255) lives in a table of
// 250 and every player may see it; a client checkpoint lives in its owner's row of 250 and only
// he sees it. Each keeps, per player ID, whether it is streamed in for him and whether he may
// see it (shown; the stream pass considers only shown checkpoints).
//
// Thread: game loop (main thread during start-up); the sync thread reads under the world lock.

#include <cstddef>
#include <cstdint>

#include "world/entity_kinds.h"
#include "world/entity_table.h"
#include "world/per_player_table.h"
#include "world/ref_counter.h"
#include "world/world_values.h"

class CCheckpointPool : public IRefCounter {
public:
    CCheckpointPool(size_t id, uint8_t owner = INVALID_PLAYER_ID) : m_id(static_cast<uint16_t>(id)), m_owner(owner) {}

    size_t GetId() const { return m_id; }
    size_t GetOwner() const { return m_owner; }
    bool IsClient() const { return m_owner != INVALID_PLAYER_ID; }

    // Player 0..127 alone, 255 every player (connected ones when setting, all 128 bytes when
    // storing 0), anything else nobody.
    void SetShownTo(uint8_t player, uint8_t value);
    bool IsShownTo(uint8_t player) const { return player < MAX_PLAYERS && m_shown[player] != 0; }

    // Lowers the streamed-checkpoint count of every player it is streamed in for and clears
    // the marks; run when it leaves its table.
    void ForgetStreamed();

    uint16_t m_id;
    CVector3 m_position;
    float m_radius = 0.0f;
    uint8_t m_virtualWorld = 0;
    uint8_t m_type = 0;
    uint8_t m_listByte = 0;  // never changed; the checkpoint list sends it as it is
    uint8_t m_owner;
    int32_t m_red = 255, m_green = 0, m_blue = 0, m_alpha = 255;
    uint8_t m_streamed[MAX_PLAYERS] = {};
    uint8_t m_shown[MAX_PLAYERS] = {};
};

using CCheckpointTable = CEntityTable<CCheckpointPool, MAX_CHECKPOINTS, EntityKind::Checkpoint>;
using CClientCheckpointTable =
    CPerPlayerTable<CCheckpointPool, MAX_CLIENT_CHECKPOINTS_ROW, EntityKind::ClientCheckpoint>;

extern CCheckpointTable CheckpointTable;
extern CClientCheckpointTable ClientCheckpointTable;

CCheckpointPool* AllocateCheckpoint();
bool DeleteCheckpoint(CCheckpointPool* checkpoint);
CCheckpointPool* LookupCheckpoint(uint16_t id);
size_t FindFreeCheckpointSlot();
void ReleaseAllCheckpoints();

// Null when the owner ID is 128 or more, names no connected player, or his row is full.
CCheckpointPool* AllocateClientCheckpoint(uint8_t owner);
bool DeleteClientCheckpoint(CCheckpointPool* checkpoint);
CCheckpointPool* LookupClientCheckpoint(uint8_t owner, uint16_t id);
size_t FindFreeClientCheckpointSlot(uint8_t owner);
void ReleasePlayerClientCheckpoints(uint8_t owner);
void ReleaseAllClientCheckpoints();

// The registry hooks: live counts, and what is kept for a player ID that becomes free (his
// bytes in the world checkpoints, his row).
size_t LiveCheckpointCount();
size_t LiveClientCheckpointCount();
void CheckpointPlayerLeft(uint8_t id);
void ClientCheckpointPlayerLeft(uint8_t id);
