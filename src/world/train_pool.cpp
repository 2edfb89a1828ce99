/*
 * Keeps the table of train carriages and the seat bookkeeping of the players who ride them. A
 * player holds a handle to his carriage and the carriage holds player IDs in its seats, so the
 * Apply functions change both sides. Handles are resolved exactly, so one to a carriage that has
 * gone gives null and not its successor in the slot.
 */
#include "world/train_pool.h"

#include "platform/clock.h"
#include "world/player_pool.h"
#include "world/vehicle_seats.h"

CTrainTable TrainTable;

void CTrainPool::SetSeatOccupant(uint8_t seat, uint8_t player) {
    if (seat >= TRAIN_SEATS) return;
    m_seats[seat] = player;
    uint8_t count = 0;
    // Each comparison adds 0 or 1, so player IDs count while 254 and 255 do not: seats 7, 254,
    // 255, 12 give 2. A full recount stays right when a seat is overwritten.
    for (uint8_t occupant : m_seats) count += occupant < SEAT_RESERVED;
    m_seatCount = count;
}

CTrainPool* CreateTrain() {
    return TrainTable.Allocate();
}

size_t FindFreeTrainSlot() {
    return TrainTable.FindFreeSlot();
}

CTrainPool* LookupTrain(size_t id) {
    return TrainTable.Lookup(id);
}

size_t TrainCount() {
    return TrainTable.Count();
}

uint8_t TrainOfCarriage(uint8_t track, uint8_t carriage) {
    if (track == 0) return carriage > 2 ? 1 : 0;
    // Integer division pairs neighbours: carriages 0 and 1 give 0, carriage 7 gives 3.
    return static_cast<uint8_t>(carriage / 2);
}

CTrainPool* ResolveTrain(const CEntityHandle& handle) {
    if (handle.IsNull() || handle.kind != EntityKind::Train) return nullptr;
    return TrainTable.ResolveExact(handle);
}

CTrainPool* ClientTrain(int64_t id) {
    if (id < 0 || id >= static_cast<int64_t>(MAX_TRAINS)) return nullptr;
    return LookupTrain(static_cast<size_t>(id));
}

bool ReleaseTrainSlot(size_t id) {
    CTrainPool* train = TrainTable.Lookup(id);
    if (!train) return false;
    // Taken before Detach, while the carriage is still in its slot, so that it matches the handles
    // players hold.
    const CEntityHandle handle = TrainTable.HandleOf(train);
    TrainTable.Detach(id);
    // Whatever the seats say: a seat at 254 is not counted, but the player whose entry reserved
    // it holds the carriage as his entry vehicle.
    LetGoOfVehicle(handle);
    // Last, because dropping the table's reference may destroy the carriage.
    train->Release();
    return true;
}

void ReleaseAllTrains() {
    for (size_t id = 0; id < MAX_TRAINS; ++id) {
        ReleaseTrainSlot(id);
        qf::YieldThread();
    }
}

void ForgetPlayerInTrains(uint8_t id) {
    if (id >= MAX_PLAYERS) return;
    TrainTable.ForEach([&](CTrainPool* train) {
        for (uint8_t seat = 0; seat < TRAIN_SEATS; ++seat)
            if (train->GetSeatOccupant(seat) == id) train->SetSeatOccupant(seat, SEAT_EMPTY);
    });
}

IVehiclePoolInterface* ResolveAnyVehicle(const CEntityHandle& handle) {
    if (handle.IsNull()) return nullptr;
    if (handle.kind == EntityKind::Train) return TrainTable.ResolveExact(handle);
    if (handle.kind == EntityKind::Vehicle) return VehicleTable.ResolveExact(handle);
    return nullptr;
}

namespace {

void TakeSeat(CPlayerPool& p, CTrainPool& t, uint8_t seat) {
    const uint8_t occupant = t.GetSeatOccupant(seat);
    if (occupant == p.Id()) return;
    TakeOutOccupant(occupant, TrainTable.HandleOf(&t));
    t.SetSeatOccupant(seat, p.Id());
}

}  // namespace

void ApplyTrainPassengerSeat(CPlayerPool& p, CTrainPool& t, uint8_t seat) {
    if (ResolveTrain(p.m_vehicle) != &t) {
        p.m_vehicle = TrainTable.HandleOf(&t);
        p.m_passenger = true;
        p.m_seat = seat;
    }
    TakeSeat(p, t, seat);
}

void ApplyEnteredTrain(CPlayerPool& p, CTrainPool& t, uint8_t seat) {
    p.m_seat = seat;
    p.m_entryVehicle = CEntityHandle{};
    p.m_vehicle = TrainTable.HandleOf(&t);
    p.m_passenger = true;
    TakeSeat(p, t, seat);
}

void ApplyExitedTrain(CPlayerPool& p, CTrainPool& t) {
    p.m_entryVehicle = CEntityHandle{};
    p.m_vehicle = CEntityHandle{};
    // m_seat outlives the cleared handles and still tells which seat to free.
    t.SetSeatOccupant(p.m_seat, SEAT_EMPTY);
}

void ApplyTrainEntry(CPlayerPool& p, CTrainPool& t, uint8_t seat) {
    p.m_entryDoor = seat;
    p.m_entryVehicle = TrainTable.HandleOf(&t);
    // 254 keeps the seat out of the rider count until ApplyEnteredTrain stores the player's ID
    // there.
    t.SetSeatOccupant(seat, SEAT_RESERVED);
}
