#pragma once
// Radar blips: a world blip (owner 255) in a table of 64 that every player sees, or a client
// blip in its owner's row of 64 that he alone sees. Not streamed. The owner is kept as his
// player ID, never as a pointer to him.
//
// Thread: game loop (main thread during start-up).

#include <cstddef>
#include <cstdint>

#include "world/entity_kinds.h"
#include "world/entity_table.h"
#include "world/per_player_table.h"
#include "world/ref_counter.h"
#include "world/world_values.h"

class CRadarPool : public IRefCounter {
public:
    CRadarPool(size_t id, uint8_t owner = INVALID_PLAYER_ID) : m_id(static_cast<uint8_t>(id)), m_owner(owner) {}

    size_t GetId() const { return m_id; }
    size_t GetOwner() const { return m_owner; }
    bool IsClient() const { return m_owner != INVALID_PLAYER_ID; }

    uint8_t m_id;
    uint8_t m_spare1 = 0;  // never changed; sent in the creation and the blip list
    CVector3 m_position;
    uint8_t m_size = 2;
    uint8_t m_spare2 = 0;       // never changed; sent in the creation and the blip list
    int32_t m_displayType = 2;  // BLIPTYPE_*
    uint16_t m_colour = 0;
    int32_t m_icon = 0;  // BLIP_*
    uint8_t m_owner;
};

using CBlipTable = CEntityTable<CRadarPool, MAX_BLIPS, EntityKind::Blip>;
using CClientBlipTable = CPerPlayerTable<CRadarPool, MAX_CLIENT_BLIPS_ROW, EntityKind::ClientBlip>;

extern CBlipTable BlipTable;
extern CClientBlipTable ClientBlipTable;

CRadarPool* AllocateBlip();
bool DeleteBlip(CRadarPool* blip);
CRadarPool* LookupBlip(uint8_t id);
size_t FindFreeBlipSlot();
void ReleaseAllBlips();

// Null when the owner ID has bit 7 set, names no connected player, or his row is full.
CRadarPool* AllocateClientBlip(uint8_t owner);
// False for null and for a blip without an owner.
bool DeleteClientBlip(CRadarPool* blip);
CRadarPool* LookupClientBlip(uint8_t owner, uint8_t id);
size_t FindFreeClientBlipSlot(uint8_t owner);
void ReleasePlayerClientBlips(uint8_t owner);
void ReleaseAllClientBlips();

size_t LiveBlipCount();
size_t LiveClientBlipCount();
void ClientBlipPlayerLeft(uint8_t id);
