/*
 * Creates, respawns, repairs and removes road vehicles, and keeps the bits that record what each
 * player's client has of them. A vehicle holds its own per-player bytes, and the methods here copy
 * changes to its column in VehicleRows while it is the vehicle in its slot. Removal goes through
 * Unplace, after which the caller drops the table's reference. The stream interval follows the
 * number of vehicles, so it is stored again after vehicles are added or removed.
 */
#include "world/vehicle_pool.h"

#include "core/handling_data.h"
#include "core/names.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "world/per_player.h"
#include "world/vehicle_seats.h"

CVehicleTable VehicleTable;
CPlayerByteRows<MAX_VEHICLES> VehicleRows;
// Holds 2500 ms only until the first vehicle is created or the table is cleared; the values stored
// from then on lie between 250 and 1000.
std::atomic<uint64_t> g_vehicleStreamInterval{2500};

namespace {

// Models whose add-on is fixed by the model.
constexpr uint16_t MODEL_FIRETRUCK = 97;
constexpr uint16_t MODEL_RHINO = 122;
constexpr uint16_t MODEL_PREDATOR = 135;
constexpr uint16_t MODEL_OPEN_DOORS = 114;  // doors 2..5 always open
constexpr uint8_t DOOR_OPEN = 3;

constexpr uint64_t EMPTY_TABLE_INTERVAL_MS = 250;

// Every player lets go of a vehicle that leaves its table. `handle` was taken while it was
// still in its slot, so only handles to this very vehicle match.
void LetGoOf(CVehiclePool& vehicle, const CEntityHandle& handle) {
    LetGoOfVehicle(handle);
    // Has to run while the streamed-in bits still stand, since they tell which players must give
    // one back from their count. The test against 0 keeps that count from going below zero.
    for (CPlayerPool* player : PlayerList())
        if (vehicle.IsStreamedFor(player->Id()) && player->m_streamedVehicles > 0) --player->m_streamedVehicles;
    // The slot is already empty here, so CopyToRows does nothing for these two calls and the
    // column keeps its old bits until AllocateVehicle overwrites it.
    vehicle.SetStreamedFor(ALL_PLAYERS, false);
    vehicle.SetKnownTo(ALL_PLAYERS, false);
}

// Out of the table and out of every player's hands; the caller drops the reference.
void Unplace(CVehiclePool* vehicle) {
    const CEntityHandle handle = VehicleTable.HandleOf(vehicle);
    VehicleTable.Detach(vehicle->GetId());
    LetGoOf(*vehicle, handle);
    // Its own handling record goes with it (at shutdown the records are already freed).
    FreeVehicleHandling(vehicle->m_handlingSlot);
    // An object that outlives its place in the table must not go on naming the freed record.
    vehicle->m_handlingSlot = -1;
}

}  // namespace

void VehicleDamageState::Clear() {
    engine = 0;
    for (uint8_t& w : wheels) w = 0;
    for (uint8_t& d : doors) d = 0;
    lights = 0;
    panels = 0;
}

CVehiclePool::CVehiclePool(size_t id, uint32_t respawnDelayMs, uint32_t idleRespawnDelayMs)
    : CVehiclePoolInterface(static_cast<uint16_t>(id)),
      m_respawnDelay(respawnDelayMs),
      m_idleRespawnDelay(idleRespawnDelayMs) {}

uint8_t CVehiclePool::GetSeatOccupant(uint8_t seat) const {
    return seat < VEHICLE_SEATS ? m_seats[seat] : SEAT_EMPTY;
}

void CVehiclePool::SetSeatOccupant(uint8_t seat, uint8_t player) {
    if (seat >= VEHICLE_SEATS) return;
    m_seats[seat] = player;
    // Seat 0 is not counted: the driver is held apart.
    uint8_t count = 0;
    for (size_t s = 1; s < VEHICLE_SEATS; ++s) count += m_seats[s] < SEAT_RESERVED;
    m_seatCount = count;
}

bool CVehiclePool::IsStreamedFor(uint8_t player) const {
    return TestPlayerBits(m_playerBytes, player, VEHICLE_STREAMED_IN);
}
void CVehiclePool::SetStreamedFor(uint8_t player, bool on) {
    SetPlayerBits(m_playerBytes, player, VEHICLE_STREAMED_IN, on);
    CopyToRows(player);
}
bool CVehiclePool::IsKnownTo(uint8_t player) const {
    return TestPlayerBits(m_playerBytes, player, VEHICLE_TOLD);
}
void CVehiclePool::SetKnownTo(uint8_t player, bool on) {
    SetPlayerBits(m_playerBytes, player, VEHICLE_TOLD, on);
    CopyToRows(player);
}
bool CVehiclePool::IsRespawnPendingFor(uint8_t player) const {
    return TestPlayerBits(m_playerBytes, player, VEHICLE_RESPAWN_TO_SHOW);
}
void CVehiclePool::ClearRespawnPending(uint8_t player) {
    ForPlayerBytes(player, false, [&](uint8_t id) {
        if (m_playerBytes[id] & VEHICLE_STREAMED_IN)
            m_playerBytes[id] &= static_cast<uint8_t>(~VEHICLE_RESPAWN_TO_SHOW);
    });
    CopyToRows(player);
}
void CVehiclePool::ForgetPlayerBits(uint8_t player) {
    if (player >= MAX_PLAYERS) return;
    // The respawn bit is left alone: a byte of 0x07 becomes 0x04.
    m_playerBytes[player] &= static_cast<uint8_t>(~(VEHICLE_STREAMED_IN | VEHICLE_TOLD));
    CopyToRows(player);
}
void CVehiclePool::CopyToRows(uint8_t player) const {
    if (VehicleTable.Lookup(m_id) != this) return;
    // A player ID copies one byte and 255 the whole column; another value copies nothing.
    if (player < MAX_PLAYERS)
        VehicleRows.Store(player, m_id, m_playerBytes[player]);
    else if (player == ALL_PLAYERS)
        VehicleRows.StoreColumn(m_id, m_playerBytes);
}

void CVehiclePool::ResetToSpawn() {
    m_position = m_spawnPosition;
    m_angle = m_spawnAngle;
    m_colour1 = m_spawnColour1;
    m_colour2 = m_spawnColour2;
    m_statusByte = m_spawnStatusByte;

    // Only the named bits are cleared. The taxi light and one-time flags survive a respawn, as do
    // the lock and script-owned bits in the second flag byte.
    SetFlag(VEHICLE_WRECKED | VEHICLE_OCCUPIED | VEHICLE_IDLE, false);
    m_health = 1000.0f;
    m_engineDamage = 0;
    m_reportValues[0] = m_reportValues[1] = 0.0f;
    // Only the vehicle's side is emptied here; a rider's own m_vehicle and m_seat stay as they
    // are. The seats are written directly, without SetSeatOccupant, so the count has to be set to
    // 0 by hand.
    m_driver = SEAT_EMPTY;
    for (uint8_t& seat : m_seats) seat = SEAT_EMPTY;
    m_seatCount = 0;
    for (uint8_t& wheel : m_wheelStatus) wheel = 0;
    SetFlag2(VEHICLE_SIREN | VEHICLE_SIREN_LIGHT, false);

    // The bytes are changed directly, so one copy of the whole column follows the walk.
    ForPlayerBytes(ALL_PLAYERS, true, [&](uint8_t id) {
        if (m_playerBytes[id] & VEHICLE_STREAMED_IN) m_playerBytes[id] |= VEHICLE_RESPAWN_TO_SHOW;
    });
    CopyToRows(ALL_PLAYERS);

    m_damage.Clear();
    // Clear sets every door to 0, so the door rule has to come after it.
    ApplyDoorRule();
}

void CVehiclePool::ResetDamage() {
    m_damage.Clear();
    ApplyDoorRule();
}

void CVehiclePool::SetModel(uint16_t model) {
    // Stored before anything else because ApplyDoorRule reads m_model, not the parameter.
    m_model = model;
    switch (model) {
        case MODEL_FIRETRUCK:
            m_addon = 1;
            break;
        case MODEL_RHINO:
            m_addon = 2;
            break;
        case MODEL_PREDATOR:
            m_addon = 3;
            break;
        default:
            m_addon = 0;
            break;
    }
    m_damage.Clear();
    ApplyDoorRule();
}

// Some models show doors 2..5 open after every reset: model 114, and the models whose default
// handling record carries flag 0x10.
void CVehiclePool::ApplyDoorRule() {
    // The lookup is made only for a valid model, and a missing record counts as the flag not being
    // set. The record is found by model, so the vehicle's own one in m_handlingSlot plays no part.
    const CHandlingData* handling = IsValidVehicleModel(m_model) ? LookupModelHandling(m_model) : nullptr;
    const bool openDoors = handling && (handling->flags & HANDLING_FLAG_OPEN_DOORS) != 0;
    if (m_model != MODEL_OPEN_DOORS && !openDoors) return;
    // Doors 0 and 1 keep the value they had after the clearing.
    for (size_t door = 2; door < VEHICLE_DOORS; ++door) m_damage.doors[door] = DOOR_OPEN;
}

// ---- the table --------------------------------------------------------------------------------

CVehiclePool* AllocateVehicle() {
    CVehiclePool* vehicle = VehicleTable.Allocate(static_cast<uint32_t>(g_settings.vehicle_respawn_time),
                                                  static_cast<uint32_t>(g_settings.vehicle_idle_respawn_time));
    if (!vehicle) return nullptr;
    // The column may still hold what the slot's last vehicle left after it went.
    vehicle->CopyToRows(ALL_PLAYERS);
    // The position is still the one the constructor left. Whoever places the vehicle afterwards
    // must set m_spawnPosition too, or ResetToSpawn takes it back to this first value.
    vehicle->m_spawnPosition = vehicle->m_position;
    UpdateVehicleStreamInterval(VehicleTable.Count());
    return vehicle;
}

bool DeleteVehicle(CVehiclePool* vehicle) {
    // The pointer comparison refuses a vehicle that has already left its slot, even if a new one
    // has taken the same ID, so the table's reference is not dropped twice.
    if (!vehicle || VehicleTable.Lookup(vehicle->GetId()) != vehicle) return false;
    // Comes before the count is read, so that the interval fits the vehicles that remain. Release
    // stays last, as it may destroy the object.
    Unplace(vehicle);
    UpdateVehicleStreamInterval(VehicleTable.Count());
    vehicle->Release();
    return true;
}

CVehiclePool* LookupVehicle(size_t id) {
    return VehicleTable.Lookup(id);
}

size_t FindFreeVehicleSlot() {
    return VehicleTable.FindFreeSlot();
}

size_t VehicleCount() {
    return VehicleTable.Count();
}

void ReleaseAllVehicles() {
    // The count falls with each removal, so the walk ends, and the yielding with it, once the last
    // vehicle is gone.
    for (size_t id = 0; id < MAX_VEHICLES && VehicleTable.Count() > 0; ++id) {
        if (CVehiclePool* vehicle = VehicleTable.Lookup(id)) {
            Unplace(vehicle);
            vehicle->Release();
        }
        qf::YieldThread();
    }
    g_vehicleStreamInterval.store(EMPTY_TABLE_INTERVAL_MS);
}

void ReleaseContentVehicles() {
    // Read once, because the removals below lower the table's own count during the walk. Vehicles
    // that stay are counted in seen as well: with vehicles in slots 0, 3 and 7, live is 3 and the
    // loop ends after slot 7.
    const size_t live = VehicleTable.Count();
    size_t seen = 0;
    for (size_t id = 0; id < MAX_VEHICLES && seen < live; ++id) {
        if (CVehiclePool* vehicle = VehicleTable.Lookup(id)) {
            ++seen;
            if (!vehicle->HasFlag2(VEHICLE_SCRIPT_OWNED)) {
                Unplace(vehicle);
                vehicle->Release();
            }
        }
        qf::YieldThread();
    }
    UpdateVehicleStreamInterval(VehicleTable.Count());
}

void ForgetPlayerInVehicles(uint8_t id) {
    if (id >= MAX_PLAYERS) return;
    const uint64_t now = qf::GetTimeMs();
    VehicleTable.ForEach([&](CVehiclePool* vehicle) {
        vehicle->ForgetPlayerBits(id);
        // A seat still naming him (a leave that skipped the vehicle clean-up) is freed, so no
        // newcomer with his ID is found sitting there.
        bool freed = false;
        if (vehicle->m_driver == id) {
            vehicle->m_driver = SEAT_EMPTY;
            freed = true;
        }
        for (uint8_t seat = 0; seat < VEHICLE_SEATS; ++seat) {
            if (vehicle->GetSeatOccupant(seat) != id) continue;
            vehicle->SetSeatOccupant(seat, SEAT_EMPTY);
            freed = true;
        }
        // A vehicle that was already empty keeps its last-used time, since only one that lost this
        // player here is marked. The driver is tested apart because the seat count leaves him out,
        // and a driver field at 254 also prevents the marking.
        if (freed && vehicle->m_driver == SEAT_EMPTY && vehicle->GetOccupiedSeatCount() == 0) {
            vehicle->SetOccupied(false);
            vehicle->SetLastUsedTime(now);
            vehicle->SetIdle(true);
        }
    });
}

uint64_t VehicleStreamIntervalFor(size_t count) {
    if (count < 125) return 250;
    // Doubling meets both fixed values without a jump: 125 vehicles give 250 ms, 300 give 600 and
    // 500 give 1000.
    if (count <= 500) return 2 * static_cast<uint64_t>(count);
    return 1000;
}

void UpdateVehicleStreamInterval(size_t count) {
    g_vehicleStreamInterval.store(VehicleStreamIntervalFor(count));
}
