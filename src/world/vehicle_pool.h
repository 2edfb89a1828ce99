#pragma once
// Road vehicles: the interface that vehicles and train carriages share, the vehicle record and
// the vehicle table.
//
// A vehicle leaves its table through DeleteVehicle, ReleaseContentVehicles or
// ReleaseAllVehicles, and that is when every player lets go of it: a player whose vehicle or
// entry vehicle is this one gets none, and its streamed-in and told bits are cleared. The
// object itself may live on a little (a script call that holds it), but no player reaches it,
// and a player's handle never reaches a new vehicle that takes the same ID.
//
// Thread: created, changed and deleted by the game loop (the main thread during start-up) with
// the world lock held; the sync thread reads the table and changes the per-player bytes and the
// players' streamed counts under the same lock.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "world/entity_kinds.h"
#include "world/entity_table.h"
#include "world/player_byte_rows.h"
#include "world/player_pool.h"
#include "world/ref_counter.h"
#include "world/world_values.h"

// Seat and driver values besides player IDs.
constexpr uint8_t SEAT_EMPTY = 255;
constexpr uint8_t SEAT_RESERVED = 254;  // an entry in progress holds it

// What kind of vehicle an IVehiclePoolInterface is.
constexpr int32_t VEHICLE_KIND_NONE = 0;
constexpr int32_t VEHICLE_KIND_ROAD = 1;
constexpr int32_t VEHICLE_KIND_CARRIAGE = 2;

constexpr size_t VEHICLE_SEATS = 8;
constexpr size_t VEHICLE_WHEELS = 4;
constexpr size_t VEHICLE_DOORS = 6;

// The operations that road vehicles and train carriages share, in their slot order.
class IVehiclePoolInterface {
public:
    virtual uint16_t GetID() const = 0;
    virtual uint8_t GetDriver() const = 0;
    virtual void SetDriver(uint8_t player) = 0;
    virtual uint8_t GetOccupiedSeatCount() const = 0;
    virtual uint8_t GetSeatOccupant(uint8_t seat) const = 0;
    virtual void SetSeatOccupant(uint8_t seat, uint8_t player) = 0;
    virtual bool GetWrecked() const = 0;
    virtual void SetWrecked(bool on) = 0;
    virtual bool GetOccupied() const = 0;
    virtual void SetOccupied(bool on) = 0;
    virtual bool GetIdle() const = 0;
    virtual void SetIdle(bool on) = 0;
    virtual bool GetEnterExitPending() const = 0;
    virtual void SetEnterExitPending(bool on) = 0;
    virtual uint64_t GetWreckedTime() const = 0;
    virtual void SetWreckedTime(uint64_t ms) = 0;
    virtual uint64_t GetLastUsedTime() const = 0;
    virtual void SetLastUsedTime(uint64_t ms) = 0;
    virtual uint8_t GetStatusByte() const = 0;
    virtual void SetStatusByte(uint8_t value) = 0;
    virtual float GetHealth() const = 0;
    virtual int32_t GetVehicleKind() const = 0;

protected:
    ~IVehiclePoolInterface() = default;
};

// Default bodies: no driver, no seats, never wrecked, full health, kind 0.
class CVehiclePoolInterface : public virtual IVehiclePoolInterface {
public:
    explicit CVehiclePoolInterface(uint16_t id) : m_id(id) {}
    virtual ~CVehiclePoolInterface() = default;

    uint16_t GetID() const override { return m_id; }
    uint8_t GetDriver() const override { return SEAT_EMPTY; }
    void SetDriver(uint8_t) override {}
    uint8_t GetOccupiedSeatCount() const override { return 0; }
    uint8_t GetSeatOccupant(uint8_t) const override { return SEAT_EMPTY; }
    void SetSeatOccupant(uint8_t, uint8_t) override {}
    bool GetWrecked() const override { return false; }
    void SetWrecked(bool) override {}
    bool GetOccupied() const override { return false; }
    void SetOccupied(bool) override {}
    bool GetIdle() const override { return false; }
    void SetIdle(bool) override {}
    bool GetEnterExitPending() const override { return false; }
    void SetEnterExitPending(bool) override {}
    uint64_t GetWreckedTime() const override { return 0; }
    void SetWreckedTime(uint64_t) override {}
    uint64_t GetLastUsedTime() const override { return 0; }
    void SetLastUsedTime(uint64_t) override {}
    uint8_t GetStatusByte() const override { return 0; }
    void SetStatusByte(uint8_t) override {}
    float GetHealth() const override { return 1000.0f; }
    int32_t GetVehicleKind() const override { return VEHICLE_KIND_NONE; }

protected:
    uint16_t m_id;
};

// The visible damage the server keeps for each road vehicle.
struct VehicleDamageState {
    uint8_t unused = 0;
    uint8_t engine = 0;
    uint8_t wheels[VEHICLE_WHEELS] = {};
    uint8_t doors[VEHICLE_DOORS] = {};
    uint32_t lights = 0;  // 2 bits per light
    uint32_t panels = 0;  // 4 bits per panel

    // Every status back to 0; the unused byte stays.
    void Clear();
};

// flags
enum VehicleFlag : uint8_t {
    VEHICLE_TAXI_LIGHT = 0x01,
    VEHICLE_WRECKED = 0x02,
    VEHICLE_OCCUPIED = 0x04,
    VEHICLE_IDLE = 0x08,
    VEHICLE_ENTER_EXIT_PENDING = 0x10,
    VEHICLE_ONE_TIME = 0x20,
};
// flags 2
enum VehicleFlag2 : uint8_t {
    VEHICLE_SIREN = 0x01,
    VEHICLE_SIREN_LIGHT = 0x02,
    VEHICLE_LOCKED = 0x04,
    VEHICLE_SCRIPT_OWNED = 0x08,  // a script's ownership record lists it
};
// The per-player byte.
enum VehiclePlayerBit : uint8_t {
    VEHICLE_STREAMED_IN = 0x01,
    VEHICLE_TOLD = 0x02,  // his client was told the vehicle exists
    VEHICLE_RESPAWN_TO_SHOW = 0x04,
};

class CVehiclePool : public CVehiclePoolInterface, public IRefCounter {
public:
    // The respawn delays are the settings' values at the time of creation.
    CVehiclePool(size_t id, uint32_t respawnDelayMs, uint32_t idleRespawnDelayMs);

    // For the table.
    size_t GetId() const { return m_id; }

    uint8_t GetDriver() const override { return m_driver; }
    void SetDriver(uint8_t player) override { m_driver = player; }
    uint8_t GetOccupiedSeatCount() const override { return m_seatCount; }
    // Seats 0..7; 255 for any other seat.
    uint8_t GetSeatOccupant(uint8_t seat) const override;
    // Seats 0..7 (another seat stores nothing), then the count of seats 1..7 below 254.
    void SetSeatOccupant(uint8_t seat, uint8_t player) override;
    bool GetWrecked() const override { return HasFlag(VEHICLE_WRECKED); }
    void SetWrecked(bool on) override { SetFlag(VEHICLE_WRECKED, on); }
    bool GetOccupied() const override { return HasFlag(VEHICLE_OCCUPIED); }
    void SetOccupied(bool on) override { SetFlag(VEHICLE_OCCUPIED, on); }
    bool GetIdle() const override { return HasFlag(VEHICLE_IDLE); }
    void SetIdle(bool on) override { SetFlag(VEHICLE_IDLE, on); }
    bool GetEnterExitPending() const override { return HasFlag(VEHICLE_ENTER_EXIT_PENDING); }
    void SetEnterExitPending(bool on) override { SetFlag(VEHICLE_ENTER_EXIT_PENDING, on); }
    uint64_t GetWreckedTime() const override { return m_wreckTime; }
    void SetWreckedTime(uint64_t ms) override { m_wreckTime = ms; }
    uint64_t GetLastUsedTime() const override { return m_lastUsedTime; }
    void SetLastUsedTime(uint64_t ms) override { m_lastUsedTime = ms; }
    uint8_t GetStatusByte() const override { return m_statusByte; }
    void SetStatusByte(uint8_t value) override { m_statusByte = value; }
    float GetHealth() const override { return m_health; }
    int32_t GetVehicleKind() const override { return VEHICLE_KIND_ROAD; }

    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) {
        m_flags = on ? static_cast<uint8_t>(m_flags | flag) : static_cast<uint8_t>(m_flags & ~flag);
    }
    bool HasFlag2(uint8_t flag) const { return (m_flags2 & flag) != 0; }
    void SetFlag2(uint8_t flag, bool on) {
        m_flags2 = on ? static_cast<uint8_t>(m_flags2 | flag) : static_cast<uint8_t>(m_flags2 & ~flag);
    }

    // Per-player bytes (world/per_player.h: 0..127 one player, 255 every player).
    bool IsStreamedFor(uint8_t player) const;
    void SetStreamedFor(uint8_t player, bool on);
    bool IsKnownTo(uint8_t player) const;
    void SetKnownTo(uint8_t player, bool on);
    bool IsRespawnPendingFor(uint8_t player) const;
    // Clears the respawn-to-show bit where the vehicle is streamed in.
    void ClearRespawnPending(uint8_t player);
    // Bits 0 and 1 of a player ID that becomes free.
    void ForgetPlayerBits(uint8_t player);

    // Back to the spawn values (the respawn): riders, wreck, idle, health and damage reset, and
    // the respawn marked for every connected player who has it streamed in.
    void ResetToSpawn();
    // The repair: the damage state cleared and the door rule applied.
    void ResetDamage();
    // A new model: its add-on, the damage state cleared and the door rule applied.
    void SetModel(uint16_t model);

    CVector3 m_position;
    CVector3 m_velocity;
    CVector3 m_turnSpeed;
    float m_orientation[9] = {};
    uint16_t m_model = 0;
    float m_angle = 0.0f;
    float m_health = 1000.0f;
    float m_reportValues[2] = {};
    uint8_t m_engineDamage = 0;
    uint8_t m_marker = 0;
    uint8_t m_virtualWorld = 0;
    uint8_t m_lightState = 0;
    uint8_t m_alpha = 255;
    uint8_t m_driver = SEAT_EMPTY;
    uint8_t m_colour1 = 0;
    uint8_t m_colour2 = 0;
    uint8_t m_wheelStatus[VEHICLE_WHEELS] = {};
    CRgba m_rgbColour1{0, 0, 0, 255};
    CRgba m_rgbColour2{0, 0, 0, 255};
    uint8_t m_markerScale = 2;
    uint8_t m_markerSprite = 0;
    uint8_t m_statusByte = 1;  // the island it is on
    uint32_t m_addon = 0;
    uint16_t m_markerColour = 0;
    int16_t m_handlingSlot = -1;  // its own handling record; -1: the model's
    uint8_t m_flags = 0;
    // Changed only through the methods above, which copy each change to VehicleRows.
    uint8_t m_playerBytes[MAX_PLAYERS] = {};
    uint8_t m_flags2 = 0;
    uint64_t m_lastUsedTime = 0;
    uint64_t m_wreckTime = 0;
    uint32_t m_respawnDelay;
    uint32_t m_idleRespawnDelay;
    CVector3 m_spawnPosition;
    float m_spawnAngle = 0.0f;
    uint8_t m_spawnColour1 = 0;
    uint8_t m_spawnColour2 = 0;
    uint8_t m_spawnStatusByte = 1;
    CRgba m_spawnRgbColour1{0, 0, 0, 255};
    CRgba m_spawnRgbColour2{0, 0, 0, 255};
    VehicleDamageState m_damage;

    // Copies the player's byte (255: every byte) to VehicleRows while this is the vehicle in
    // its slot; a vehicle that left the table no longer owns its column.
    void CopyToRows(uint8_t player) const;

private:
    void ApplyDoorRule();

    uint8_t m_seatCount = 0;
    uint8_t m_seats[VEHICLE_SEATS] = {SEAT_EMPTY, SEAT_EMPTY, SEAT_EMPTY, SEAT_EMPTY,
                                      SEAT_EMPTY, SEAT_EMPTY, SEAT_EMPTY, SEAT_EMPTY};
};

using CVehicleTable = CEntityTable<CVehiclePool, MAX_VEHICLES, EntityKind::Vehicle>;
extern CVehicleTable VehicleTable;
// The per-player bytes of the vehicles in the table, player by player, for the stream pass.
extern CPlayerByteRows<MAX_VEHICLES> VehicleRows;

// A new vehicle in the lowest free slot, or null (table full, no memory).
CVehiclePool* AllocateVehicle();
// Takes it out of its table (every player lets go of it), lowers the hint, recomputes the
// stream interval and drops the table's reference. Sends nothing. False for null or for a
// vehicle that is not in its slot.
bool DeleteVehicle(CVehiclePool* vehicle);
CVehiclePool* LookupVehicle(size_t id);
size_t FindFreeVehicleSlot();
// Every vehicle goes (shutdown); the stream interval becomes 250 ms.
void ReleaseAllVehicles();
// Every vehicle no script has taken over goes (the content is cleared).
void ReleaseContentVehicles();
size_t VehicleCount();
// The vehicle kind's clean-up for a player ID that becomes free: bits 0 and 1 of that ID in
// every vehicle, and a driver or seat field still naming it is freed (an emptied vehicle is
// marked unused).
void ForgetPlayerInVehicles(uint8_t id);

// The vehicle stream pass interval in ms, recomputed from the vehicle count after every
// change of the table and read by the sync thread.
// Thread: any (atomic).
extern std::atomic<uint64_t> g_vehicleStreamInterval;
// Below 125 vehicles 250 ms, 125 to 500 twice the count, above 500 1000 ms.
uint64_t VehicleStreamIntervalFor(size_t count);
void UpdateVehicleStreamInterval(size_t count);
