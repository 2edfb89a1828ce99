/*
 * Keeps one byte of flags per player in each pickup and mirrors it into PickupRows, so every
 * change to a byte is followed by CopyToRows. A streamed flag also counts in that player's
 * m_streamedPickups, which is why a pickup must forget its streamed state while it still holds its
 * slot. Adding or removing pickups also resets the shared streaming interval, and PickupDueAt
 * decides from times and flags what should happen to a pickup, without changing it.
 */
#include "world/pickup_pool.h"

#include <limits>

#include "core/settings.h"
#include "world/per_player.h"
#include "world/player_pool.h"

CPickupTable PickupTable;
CPlayerByteRows<MAX_PICKUPS> PickupRows;
// The initial value lasts until the first pickup is created or removed, or the interval is
// otherwise updated; PickupStreamIntervalFor itself gives 250 to 1000.
std::atomic<uint64_t> g_pickupStreamInterval{2500};

namespace {

constexpr uint64_t EMPTY_TABLE_INTERVAL_MS = 250;

}  // namespace

CPickupPool::CPickupPool(size_t id) : m_respawnDelay(g_settings.pickup_respawn_time), m_id(static_cast<uint16_t>(id)) {}

CPickupPool::~CPickupPool() {
    // After DeletePickup the streamed flags are already clear, so this second call lowers no
    // player's count twice.
    ForgetStreamedState();
}

void CPickupPool::SetStreamedFor(uint8_t player, bool on) {
    // Changes the flag only; m_streamedPickups is left alone, although ForgetStreamedState later
    // lowers it by one for each present player whose flag is set.
    SetPlayerBits(m_playerBytes, player, PICKUP_STREAMED, on);
    CopyToRows(player);
}
void CPickupPool::SetKnownTo(uint8_t player, bool on) {
    SetPlayerBits(m_playerBytes, player, PICKUP_KNOWN, on);
    CopyToRows(player);
}
void CPickupPool::SetRespawnPendingFor(uint8_t player, bool on) {
    SetPlayerBits(m_playerBytes, player, PICKUP_RESPAWN_PENDING, on);
    CopyToRows(player);
}
bool CPickupPool::IsStreamedFor(uint8_t player) const {
    return TestPlayerBits(m_playerBytes, player, PICKUP_STREAMED);
}
bool CPickupPool::IsKnownTo(uint8_t player) const {
    return TestPlayerBits(m_playerBytes, player, PICKUP_KNOWN);
}
bool CPickupPool::IsRespawnPendingFor(uint8_t player) const {
    return TestPlayerBits(m_playerBytes, player, PICKUP_RESPAWN_PENDING);
}

void CPickupPool::ForgetStreamedState() {
    // The counts are lowered before the flags are cleared, because the flags tell which players to
    // count down. The respawn-pending flag survives this call.
    PlayerTable.ForEach([&](CPlayerPool* player) {
        if (!(m_playerBytes[player->Id()] & PICKUP_STREAMED)) return;
        if (player->m_streamedPickups > 0) --player->m_streamedPickups;
    });
    SetPlayerBits(m_playerBytes, ALL_PLAYERS, PICKUP_STREAMED | PICKUP_KNOWN, false);
    CopyToRows(ALL_PLAYERS);
}

void CPickupPool::ForgetPlayerByte(uint8_t player) {
    if (player >= MAX_PLAYERS) return;
    // Drops all the flags at once, the pending respawn included, so the next player given this ID
    // inherits nothing. The player's m_streamedPickups is not adjusted.
    m_playerBytes[player] = 0;
    CopyToRows(player);
}

void CPickupPool::MarkRespawnForStreamedPlayers() {
    PlayerTable.ForEach([&](CPlayerPool* player) {
        // Tested player by player, as SetPlayerBits with ALL_PLAYERS would also mark connected
        // players who do not have the pickup streamed.
        if (m_playerBytes[player->Id()] & PICKUP_STREAMED) m_playerBytes[player->Id()] |= PICKUP_RESPAWN_PENDING;
    });
    CopyToRows(ALL_PLAYERS);
}

void CPickupPool::CopyToRows(uint8_t player) const {
    // A pickup that has left its slot may share its ID with a newer one; without this test its
    // late changes would overwrite the newer pickup's column.
    if (PickupTable.Lookup(m_id) != this) return;
    if (player < MAX_PLAYERS)
        PickupRows.Store(player, m_id, m_playerBytes[player]);
    else if (player == ALL_PLAYERS)
        PickupRows.StoreColumn(m_id, m_playerBytes);
}

CPickupPool* AllocatePickup() {
    CPickupPool* pickup = PickupTable.Allocate();
    if (!pickup) return nullptr;
    // The column may still hold what the slot's last pickup left after it went.
    pickup->CopyToRows(ALL_PLAYERS);
    UpdatePickupStreamInterval(PickupTable.Count());
    return pickup;
}

bool DeletePickup(CPickupPool* pickup) {
    if (!pickup || PickupTable.Lookup(pickup->GetId()) != pickup) return false;
    // Must come before the table's Delete: once the slot is empty CopyToRows returns early, and
    // the rows would keep the old flags.
    pickup->ForgetStreamedState();
    PickupTable.Delete(pickup);
    UpdatePickupStreamInterval(PickupTable.Count());
    return true;
}

CPickupPool* LookupPickup(size_t id) {
    return PickupTable.Lookup(id);
}

void ReleaseAllPickups() {
    // A separate pass while every pickup is still in its slot, since ReleaseAll empties each slot
    // before disposing of its pickup.
    PickupTable.ForEach([](CPickupPool* pickup) { pickup->ForgetStreamedState(); });
    PickupTable.ReleaseAll();
    g_pickupStreamInterval.store(EMPTY_TABLE_INTERVAL_MS);
}

size_t FindFreePickupSlot() {
    return PickupTable.FindFreeSlot();
}

size_t PickupCount() {
    return PickupTable.Count();
}

void PickupsForgetPlayer(uint8_t id) {
    PickupTable.ForEach([&](CPickupPool* pickup) { pickup->ForgetPlayerByte(id); });
}

uint64_t PickupStreamIntervalFor(size_t count) {
    if (count < 125) return EMPTY_TABLE_INTERVAL_MS;
    // The steps join without a jump: 125 pickups give 250 ms, 300 give 600 and 500 give 1000.
    if (count <= 500) return 2 * static_cast<uint64_t>(count);
    return 1000;
}

void UpdatePickupStreamInterval(size_t count) {
    g_pickupStreamInterval.store(PickupStreamIntervalFor(count));
}

int64_t SecondsToMs(int64_t seconds) {
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
    // Tested by division before multiplying, because signed overflow is undefined in C++. The
    // largest value let through, 9223372036854775, still fits once multiplied.
    if (seconds > MAX / 1000) return MAX;
    if (seconds < MIN / 1000) return MIN;
    return seconds * 1000;
}

int32_t ClampDelayMs(int64_t ms) {
    // 3000000 seconds become 3000000000 ms, which is held at 2147483647 instead of turning
    // negative in the cast.
    if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (ms < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(ms);
}

EPickupDue PickupDueAt(const CPickupPool& pickup, uint64_t nowMs) {
    const bool owned = pickup.HasFlag(PICKUP_SCRIPT_OWNED);
    if (pickup.HasFlag(PICKUP_PICKED_UP)) {
        // Modulo 2^64, read as signed: a pick-up stamped after now counts as not yet due.
        const int64_t since = static_cast<int64_t>(nowMs - pickup.m_pickupTime);
        // Picked up at 5000 with a delay of 3000, it is not due at 7999 and is due at 8000.
        if (since < static_cast<int64_t>(pickup.m_respawnDelay)) return EPickupDue::None;
        if (!pickup.HasFlag(PICKUP_ONE_TIME)) return EPickupDue::Respawn;
        return owned ? EPickupDue::Remove : EPickupDue::StayHidden;
    }
    // Reached only by pickups not picked up, so expiry never cuts a respawn delay short. An expiry
    // of 0 means none, and a pickup without the script-owned flag is not removed here.
    if (pickup.m_expiryTime != 0 && nowMs >= pickup.m_expiryTime && owned) return EPickupDue::Remove;
    return EPickupDue::None;
}
