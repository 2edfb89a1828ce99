#pragma once
// Pickups: collectable items placed by the content file and by scripts, in PickupTable (5000
// slots, the ID is the slot). A picked-up pickup is hidden until the respawn pass brings it
// back after its delay; one-time pickups never come back.
//
// Counts follow the table: when a pickup leaves its slot (DeletePickup, ReleaseAllPickups, a
// script's removal) the players who had it streamed in have their streamed-pickup counts lowered
// and its streamed and told bits are cleared at once, before the slot can be given to a new
// pickup, even if an event still holds the old record.
//
// Thread: game loop (the main thread during start-up).  Lock: world lock held by the caller; the
// sync thread reads the records and the per-player bytes under the same lock.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "world/entity_table.h"
#include "world/player_byte_rows.h"
#include "world/ref_counter.h"
#include "world/world_values.h"

// Flag bits.
constexpr uint8_t PICKUP_ONE_TIME = 0x01;
constexpr uint8_t PICKUP_INSTANT_RESPAWN = 0x02;
constexpr uint8_t PICKUP_PICKED_UP = 0x04;  // hidden until it respawns
constexpr uint8_t PICKUP_SCRIPT_OWNED = 0x08;

// Per-player byte bits.
constexpr uint8_t PICKUP_STREAMED = 0x01;         // streamed in for the player
constexpr uint8_t PICKUP_KNOWN = 0x02;            // the player's client was told of the pickup
constexpr uint8_t PICKUP_RESPAWN_PENDING = 0x04;  // a respawn is still to be shown to him

class CPickupPool : public IRefCounter {
public:
    explicit CPickupPool(size_t id);
    // Finds nothing left to clear when the pickup left its table the usual way.
    ~CPickupPool() override;

    size_t GetId() const { return m_id; }
    uint16_t Id() const { return m_id; }

    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }

    // The 255 rule of world/per_player.h applies to the player argument.
    void SetStreamedFor(uint8_t player, bool on);
    void SetKnownTo(uint8_t player, bool on);
    void SetRespawnPendingFor(uint8_t player, bool on);
    bool IsStreamedFor(uint8_t player) const;
    bool IsKnownTo(uint8_t player) const;
    bool IsRespawnPendingFor(uint8_t player) const;
    uint8_t PlayerByte(uint8_t player) const { return player < MAX_PLAYERS ? m_playerBytes[player] : 0; }

    // Lowers the streamed-pickup count of every connected player who has it streamed in (never
    // below 0) and clears the streamed and told bits of all 128 bytes.
    void ForgetStreamedState();

    // The byte of a player ID that becomes free (his count goes with his record).
    void ForgetPlayerByte(uint8_t player);

    // Marks the respawn to be shown to every connected player who has it streamed in.
    void MarkRespawnForStreamedPlayers();

    uint8_t m_virtualWorld = 0;
    int32_t m_model = 0;
    CVector3 m_position{};
    uint8_t m_flags = 0;
    uint64_t m_expiryTime = 0;  // ms; 0: never expires
    uint64_t m_pickupTime = 0;  // ms; when it was last picked up
    int32_t m_respawnDelay;     // ms; copied from the pickup respawn setting at creation

    // Copies the player's byte (255: every byte) to PickupRows while this is the pickup in its
    // slot; a pickup that left the table no longer owns its column.
    void CopyToRows(uint8_t player) const;

private:
    uint16_t m_id;
    uint8_t m_playerBytes[MAX_PLAYERS] = {};
};

using CPickupTable = CEntityTable<CPickupPool, MAX_PICKUPS, EntityKind::Pickup>;
extern CPickupTable PickupTable;
// The per-player bytes of the pickups in the table, player by player, for the stream pass.
extern CPlayerByteRows<MAX_PICKUPS> PickupRows;

// A new pickup in the lowest free slot; null when the table is full or memory is exhausted.
CPickupPool* AllocatePickup();
// Frees its slot (its streamed state goes first) and releases it. False for null or a pickup not
// in its slot.
bool DeletePickup(CPickupPool* pickup);
// Null for an empty slot and for any ID above 4999.
CPickupPool* LookupPickup(size_t id);
void ReleaseAllPickups();
size_t FindFreePickupSlot();
size_t PickupCount();
// Clears a player ID's byte in every pickup when the ID becomes free.
void PickupsForgetPlayer(uint8_t id);

// The pickup stream pass interval, ms, read by the sync thread each round; recomputed from the
// count on every change of the table. Thread: any (atomic).
extern std::atomic<uint64_t> g_pickupStreamInterval;
// Below 125 pickups 250 ms, 125 to 500 twice the count, above 500 1000 ms.
uint64_t PickupStreamIntervalFor(size_t count);
void UpdatePickupStreamInterval(size_t count);

// Script times in seconds to stored milliseconds: times 1000 in 64 bits, saturating.
int64_t SecondsToMs(int64_t seconds);
// A millisecond delay clamped into the record's signed 32-bit field.
int32_t ClampDelayMs(int64_t ms);

// What the respawn pass does with a pickup at time now.
enum class EPickupDue : uint8_t {
    None,        // nothing due
    Respawn,     // picked up, its delay has passed, not one-time
    StayHidden,  // picked up one-time pickup that no script owns: hidden for good
    Remove,      // a script's one-time pickup that is due, or its expiry has come
};
// The delay is compared with now minus the pick-up time in signed 64 bits, so a negative delay
// is due at once.
EPickupDue PickupDueAt(const CPickupPool& pickup, uint64_t nowMs);
