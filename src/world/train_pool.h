#pragma once
// Train carriages: the fixed set of 13 the clients run on their two tracks. The server keeps no
// position or movement of them, only which carriage of which track and train each slot is, and
// who sits in its four seats.
//
// A carriage leaves its table through ReleaseTrainSlot or ReleaseAllTrains, and that is when
// every player lets go of it: a player whose vehicle or entry vehicle is this carriage gets
// none, entry code 127 and passenger flag 0 (a rider, or one mid-entry whose seat holds 254),
// so a new carriage in the same slot is never reached through an old handle.
//
// Thread: created and destroyed by the game loop (the main thread during start-up) with the
// world lock held; the sync thread reads the count under the same lock.

#include <cstddef>
#include <cstdint>

#include "world/entity_kinds.h"
#include "world/entity_table.h"
#include "world/ref_counter.h"
#include "world/vehicle_pool.h"

constexpr size_t TRAIN_SEATS = 4;
constexpr uint8_t TRAIN_TRACKS = 2;
// Carriages per track, in creation order: track 0 first.
constexpr uint8_t TRAIN_CARRIAGES_ON_TRACK[TRAIN_TRACKS] = {5, 8};

class CTrainPool : public CVehiclePoolInterface, public IRefCounter {
public:
    explicit CTrainPool(size_t id) : CVehiclePoolInterface(static_cast<uint16_t>(id)) {}

    // For the table.
    size_t GetId() const { return m_id; }

    uint8_t GetOccupiedSeatCount() const override { return m_seatCount; }
    // Seats 0..3; 255 for any other seat.
    uint8_t GetSeatOccupant(uint8_t seat) const override { return seat < TRAIN_SEATS ? m_seats[seat] : SEAT_EMPTY; }
    // Seats 0..3 (another seat stores nothing), then the count of seats 0..3 below 254.
    void SetSeatOccupant(uint8_t seat, uint8_t player) override;
    int32_t GetVehicleKind() const override { return VEHICLE_KIND_CARRIAGE; }

    uint8_t m_track = 0;
    uint8_t m_carriage = 0;  // its place on the track
    uint8_t m_train = 0;     // which train of the track it belongs to

private:
    uint8_t m_seatCount = 0;
    uint8_t m_seats[TRAIN_SEATS] = {SEAT_EMPTY, SEAT_EMPTY, SEAT_EMPTY, SEAT_EMPTY};
};

using CTrainTable = CEntityTable<CTrainPool, MAX_TRAINS, EntityKind::Train>;
extern CTrainTable TrainTable;

// One carriage in the lowest free slot, or null (all 13 used, or no memory). Its track,
// carriage and train are the caller's to set.
CTrainPool* CreateTrain();
// The lowest free slot at or above the hint; MAX_TRAINS when full.
size_t FindFreeTrainSlot();
CTrainPool* LookupTrain(size_t id);
size_t TrainCount();
// The train of a carriage: on track 0 carriages 3 and 4 are train 1, the rest train 0; on
// track 1 two carriages make a train.
uint8_t TrainOfCarriage(uint8_t track, uint8_t carriage);

// The carriage a handle names, exactly (a new carriage in the same slot is not reached).
CTrainPool* ResolveTrain(const CEntityHandle& handle);
// A carriage ID from a client, checked before any narrowing: valid from 0 to 12 and naming a
// carriage, else null.
CTrainPool* ClientTrain(int64_t id);

// Takes the carriage in slot id out of its table, every player lets go of it, and the table's
// reference is dropped. Sends nothing. False for an empty slot.
bool ReleaseTrainSlot(size_t id);
// Every carriage goes, a zero-length sleep after each slot; count and hint become 0.
void ReleaseAllTrains();
// The train kind's clean-up for a player ID that becomes free: a seat still naming it is freed.
void ForgetPlayerInTrains(uint8_t id);

// The vehicle or carriage a player's handle names, exactly; null for none or a gone one.
IVehiclePoolInterface* ResolveAnyVehicle(const CEntityHandle& handle);

// The seat bookkeeping of the train reports, without events or messages. A seat field naming
// another player is stale when his vehicle is no longer this carriage: it is then only
// overwritten.
//
// Train passenger sync: he becomes a passenger of t in `seat` unless t is already his vehicle;
// the seat, when another player holds it, passes to him.
void ApplyTrainPassengerSeat(CPlayerPool& p, CTrainPool& t, uint8_t seat);
// Entered: he sits in `seat` (an earlier occupant is taken out).
void ApplyEnteredTrain(CPlayerPool& p, CTrainPool& t, uint8_t seat);
// Exited, up to the event: his references cleared and the seat his seat field names freed
// (passenger flag and seat stay for the message).
void ApplyExitedTrain(CPlayerPool& p, CTrainPool& t);
// Entering: the seat (0..3, checked by the caller) reserved for him, entry code := seat.
void ApplyTrainEntry(CPlayerPool& p, CTrainPool& t, uint8_t seat);
