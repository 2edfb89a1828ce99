/*
 * Records who sits where as players enter, leave, die in or fail to enter a vehicle, and turns
 * handles, client IDs and entry codes into vehicles and seats. A ride is stored twice, in the
 * player's fields and in the vehicle's driver or seat fields, so the Apply functions update both
 * sides. When an exit or death removes the last rider, the vehicle is marked unused with the time
 * the caller passes in.
 */
#include "world/vehicle_seats.h"

uint8_t SeatOfEntryCode(uint8_t code) {
    switch (code) {
        case ENTRY_DOOR_PASSENGER:
            return 1;
        case ENTRY_DOOR_PASSENGER_REAR:
            return 2;
        case ENTRY_DOOR_DRIVER_REAR:
            return 3;
        // A code without a case above gives 0, the driver door's code among them, so the result
        // alone does not tell an unknown code from the driver's door.
        default:
            return 0;
    }
}

// For doors 0 to 3, SeatOfEntryCode turns the code back into the same number: door 3 gives the
// driver-side rear code, and that gives seat 3.
uint8_t EntryCodeOfDoor(uint32_t door) {
    switch (door) {
        case 0:
            return ENTRY_DOOR_DRIVER;
        case 1:
            return ENTRY_DOOR_PASSENGER;
        case 2:
            return ENTRY_DOOR_PASSENGER_REAR;
        case 3:
            return ENTRY_DOOR_DRIVER_REAR;
        default:
            return ENTRY_CODE_NO_DOOR;
    }
}

CVehiclePool* ResolveVehicle(const CEntityHandle& handle) {
    if (handle.IsNull() || handle.kind != EntityKind::Vehicle) return nullptr;
    return VehicleTable.ResolveExact(handle);
}

CVehiclePool* PlayerVehicle(const CPlayerPool& player) {
    return ResolveVehicle(player.m_vehicle);
}

CVehiclePool* PlayerEntryVehicle(const CPlayerPool& player) {
    return ResolveVehicle(player.m_entryVehicle);
}

CVehiclePool* ClientVehicle(int64_t id) {
    if (id < 0 || id >= static_cast<int64_t>(MAX_VEHICLES)) return nullptr;
    return LookupVehicle(static_cast<size_t>(id));
}

bool HasNoRiders(const IVehiclePoolInterface& v) {
    // A reserved driver field (254) counts as a rider here, while a passenger seat at 254 does
    // not, because the seat count skips it.
    return v.GetDriver() == SEAT_EMPTY && v.GetOccupiedSeatCount() == 0;
}

void MarkUnused(IVehiclePoolInterface& v, uint64_t now) {
    v.SetOccupied(false);
    v.SetLastUsedTime(now);
    v.SetIdle(true);
}

bool IsDueToWreck(const IVehiclePoolInterface& v) {
    // A health of exactly 250 is due, 250.5 is not. The wrecked flag set by MarkWrecked makes this
    // false afterwards, so one wreck is not handled twice.
    return v.GetVehicleKind() == VEHICLE_KIND_ROAD && v.GetHealth() <= 250.0f && !v.GetWrecked();
}

void MarkWrecked(IVehiclePoolInterface& v, uint64_t now) {
    v.SetWreckedTime(now);
    v.SetWrecked(true);
}

namespace {

// The held handle names the very entity `handle` names (a reused slot does not match).
bool Names(const CEntityHandle& held, const CEntityHandle& handle) {
    return !held.IsNull() && held.kind == handle.kind && held.id == handle.id && held.generation == handle.generation;
}

}  // namespace

void TakeOutOccupant(uint8_t occupant, const CEntityHandle& vehicle) {
    // Stops 254 and 255 as well, so callers may pass a raw seat or driver value.
    if (occupant >= MAX_PLAYERS) return;
    CPlayerPool* other = LookupPlayer(occupant);
    // A seat field can be stale. If that player now has another vehicle, his references must stay
    // untouched.
    if (!other || !Names(other->m_vehicle, vehicle)) return;
    other->m_vehicle = CEntityHandle{};
    other->m_passenger = false;
    other->m_seat = 0;
    other->m_entryDoor = ENTRY_DOOR_NONE;
}

void LetGoOfVehicle(const CEntityHandle& handle) {
    for (CPlayerPool* player : PlayerList()) {
        // A match on either handle clears both, so someone still entering is released like a
        // rider.
        if (Names(player->m_vehicle, handle) || Names(player->m_entryVehicle, handle)) {
            player->m_vehicle = CEntityHandle{};
            player->m_entryVehicle = CEntityHandle{};
            player->m_entryDoor = ENTRY_DOOR_NONE;
            player->m_passenger = false;
        }
    }
}

void FreeReservedSeat(IVehiclePoolInterface& v, uint8_t seat) {
    if (v.GetSeatOccupant(seat) == SEAT_RESERVED) v.SetSeatOccupant(seat, SEAT_EMPTY);
}

void FreeReservedDriver(IVehiclePoolInterface& v) {
    if (v.GetDriver() == SEAT_RESERVED) v.SetDriver(SEAT_EMPTY);
    // A script's entry reserves seat 0 along with the driver field.
    FreeReservedSeat(v, 0);
}

void ApplyPassengerSeat(CPlayerPool& p, CVehiclePool& v, uint8_t seat) {
    if (PlayerVehicle(p) != &v) {
        p.m_vehicle = VehicleTable.HandleOf(&v);
        p.m_passenger = true;
        p.m_seat = seat;
    }
    // Checked even when he is already aboard, so a seat field that lost his ID gets it back.
    const uint8_t occupant = v.GetSeatOccupant(seat);
    if (occupant != p.Id()) {
        TakeOutOccupant(occupant, VehicleTable.HandleOf(&v));
        v.SetSeatOccupant(seat, p.Id());
    }
}

void ApplyEnteredVehicle(CPlayerPool& p, CVehiclePool& v, uint8_t seat) {
    p.m_passenger = seat != 0;
    p.m_entryVehicle = CEntityHandle{};
    p.m_vehicle = VehicleTable.HandleOf(&v);
    p.m_seat = seat;
    v.SetOccupied(true);
    if (seat == 0) {
        const uint8_t previous = v.GetDriver();
        // The old value must be used before SetDriver overwrites it.
        if (previous != p.Id()) TakeOutOccupant(previous, VehicleTable.HandleOf(&v));
        v.SetDriver(p.Id());
    } else {
        const uint8_t previous = v.GetSeatOccupant(seat);
        if (previous != p.Id()) TakeOutOccupant(previous, VehicleTable.HandleOf(&v));
        v.SetSeatOccupant(seat, p.Id());
    }
    v.SetEnterExitPending(false);
}

void ApplyExitedVehicle(CPlayerPool& p, IVehiclePoolInterface& v, uint64_t now) {
    p.m_entryVehicle = CEntityHandle{};
    p.m_vehicle = CEntityHandle{};
    if (!p.m_passenger) {
        v.SetDriver(SEAT_EMPTY);
        // The driver field was emptied just above, so the seat count alone decides.
        if (v.GetOccupiedSeatCount() == 0) MarkUnused(v, now);
    } else {
        v.SetSeatOccupant(p.m_seat, SEAT_EMPTY);
        if (HasNoRiders(v)) MarkUnused(v, now);
    }
    v.SetEnterExitPending(false);
}

void ApplyFailedEntry(CPlayerPool& p, IVehiclePoolInterface& v) {
    // Read before m_entryDoor is reset below. Only a place still at 254 is freed, so a rider whose
    // ID has replaced the reservation keeps it.
    const uint8_t reason = SeatOfEntryCode(p.m_entryDoor);
    if (reason == 0)
        FreeReservedDriver(v);
    else
        FreeReservedSeat(v, reason);
    v.SetEnterExitPending(false);
    p.m_seat = 0;
    p.m_entryDoor = ENTRY_DOOR_NONE;
    p.m_vehicle = CEntityHandle{};
    p.m_entryVehicle = CEntityHandle{};
    p.m_passenger = false;
}

void ApplyDeathExit(CPlayerPool& p, IVehiclePoolInterface& v, uint64_t now) {
    p.m_entryVehicle = CEntityHandle{};
    p.m_vehicle = CEntityHandle{};
    // The passenger flag alone is not enough: with the driver door's entry code, the driver field
    // is freed instead.
    if (p.m_passenger && p.m_entryDoor != ENTRY_DOOR_DRIVER) {
        v.SetSeatOccupant(p.m_seat, SEAT_EMPTY);
        if (HasNoRiders(v)) MarkUnused(v, now);
    } else {
        v.SetDriver(SEAT_EMPTY);
        if (v.GetOccupiedSeatCount() == 0) MarkUnused(v, now);
    }
}

void ApplyDriverAssignment(CPlayerPool& p, CVehiclePool& v) {
    p.m_entryVehicle = CEntityHandle{};
    p.m_vehicle = VehicleTable.HandleOf(&v);
    p.m_passenger = false;
    p.m_seat = 0;
    v.SetOccupied(true);
    v.SetDriver(p.Id());
    // Seat 0 repeats the driver's ID but is outside the seat count, so he is not counted as a
    // passenger.
    v.SetSeatOccupant(0, p.Id());
    v.SetEnterExitPending(false);
}

bool EntryIsByDriverDoor(const CPlayerPool& p) {
    return SeatOfEntryCode(p.m_entryDoor) == 0;
}
