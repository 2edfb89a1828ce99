#pragma once
// The seat bookkeeping of vehicle entry and exit: what a player's report, a script or his
// leaving changes in the player record and the vehicle, without events or messages (the
// handlers and natives raise and send around these steps).
//
// A seat or driver field holds a player ID, SEAT_EMPTY or SEAT_RESERVED. Such a field may be
// stale: it can name a player who has moved on to another vehicle. A step that "takes out" the
// player a field names does so only when his vehicle is this one; otherwise the field is only
// overwritten.
//
// Thread: game loop.  Lock: world lock held by the caller.

#include <cstdint>

#include "world/entity_table.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"

// Entry codes besides the doors: an entry without a door.
constexpr uint8_t ENTRY_CODE_NO_DOOR = 0;
constexpr uint8_t ENTRY_DOOR_PASSENGER = 11;
constexpr uint8_t ENTRY_DOOR_PASSENGER_REAR = 12;
constexpr uint8_t ENTRY_DOOR_DRIVER_REAR = 16;

// The seat an entry code or door stands for: 11 -> 1, 12 -> 2, 16 -> 3, anything else 0 (the
// driver's). Also the failure reason of an entry with that code.
uint8_t SeatOfEntryCode(uint8_t code);
// The entry code of a door of the door message: 0 -> 15, 1 -> 11, 2 -> 12, 3 -> 16, else 0.
uint8_t EntryCodeOfDoor(uint32_t door);

// The vehicle a handle names, exactly (a new vehicle under the same ID is not reached).
CVehiclePool* ResolveVehicle(const CEntityHandle& handle);
CVehiclePool* PlayerVehicle(const CPlayerPool& player);
CVehiclePool* PlayerEntryVehicle(const CPlayerPool& player);
// A vehicle ID from a client: valid below MAX_VEHICLES and naming a vehicle, else null.
CVehiclePool* ClientVehicle(int64_t id);

// Neither a driver nor an occupied passenger seat.
bool HasNoRiders(const IVehiclePoolInterface& v);
// Not occupied, last used now, idle.
void MarkUnused(IVehiclePoolInterface& v, uint64_t now);
// A road vehicle at health 250.0 or less that is not wrecked yet.
bool IsDueToWreck(const IVehiclePoolInterface& v);
// Wreck time now, wrecked flag set.
void MarkWrecked(IVehiclePoolInterface& v, uint64_t now);

// He loses his vehicle, passenger flag and seat, and gets entry code 127: the player `occupant`
// names, when that is a connected player whose vehicle (or carriage) is the one `vehicle` names
// (taken while it is in its slot). Otherwise nothing.
void TakeOutOccupant(uint8_t occupant, const CEntityHandle& vehicle);
// A vehicle or carriage leaves its table (`handle` taken while it was still in its slot, so only
// handles to this very one match): every player whose vehicle or entry vehicle it is gets none,
// entry code 127 and passenger flag 0.
void LetGoOfVehicle(const CEntityHandle& handle);
// Frees a seat (0..7) or the driver field when it still holds SEAT_RESERVED.
void FreeReservedSeat(IVehiclePoolInterface& v, uint8_t seat);
void FreeReservedDriver(IVehiclePoolInterface& v);

// The passenger sync's seat part: he becomes a passenger of v in `seat` unless v is already
// his vehicle; the seat, when another player holds it, passes to him.
void ApplyPassengerSeat(CPlayerPool& p, CVehiclePool& v, uint8_t seat);
// The client's entered report: seat 0 is the driver's.
void ApplyEnteredVehicle(CPlayerPool& p, CVehiclePool& v, uint8_t seat);
// The client's exited report, up to the event (passenger flag and seat stay for the message).
void ApplyExitedVehicle(CPlayerPool& p, IVehiclePoolInterface& v, uint64_t now);
// The client's failed-entry report after its event: the reserved seat of his entry code freed,
// pending cleared, and he is on foot with entry code 127.
void ApplyFailedEntry(CPlayerPool& p, IVehiclePoolInterface& v);
// Leaving v on death: his references cleared and his seat (or the driver seat) freed.
void ApplyDeathExit(CPlayerPool& p, IVehiclePoolInterface& v, uint64_t now);
// The script's assignment: he becomes the driver of v.
void ApplyDriverAssignment(CPlayerPool& p, CVehiclePool& v);

// The seat his running entry into v reserved, as his leaving frees it: the driver seat for
// entry door 15 and any door that is not a passenger door, else that passenger seat.
bool EntryIsByDriverDoor(const CPlayerPool& p);
