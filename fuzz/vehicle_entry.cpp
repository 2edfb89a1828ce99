// Family-128 vehicle and train reports over arbitrary bytes, on a small world: two players,
// three vehicles (one driven, one with a reserved seat) and the 13 train carriages (one ridden),
// so that the seat bookkeeping runs on every kind of seat value. A report may switch the
// trains off and on between the others, so handles of destroyed carriages are exercised too.
#include "net/vehicle_entry.h"

#include <cstddef>
#include <cstdint>

#include "net/codec.h"
#include "net/family_player.h"
#include "net/family_player_handlers.h"
#include "net/trains.h"
#include "world/player_pool.h"
#include "world/train_pool.h"
#include "world/vehicle_pool.h"
#include "world/vehicle_seats.h"

namespace {

bool AcceptEvent(const char*, const SPlayerEventArg*, size_t) {
    return true;
}

const uint8_t kSubIds[] = {
    PA_PASSENGER_SYNC,      PA_ISLAND_CHANGE, PA_FAILED_VEHICLE_ENTRY,  PA_ENTERED_VEHICLE,  PA_EXITED_VEHICLE,
    PA_VEHICLE_ENTRY_STATE, PA_DEATH,         PA_ENTERING_VEHICLE_DOOR, PA_ENTERING_VEHICLE, PA_TRAIN_PASSENGER_SYNC,
    PA_ENTERED_TRAIN,       PA_EXITED_TRAIN};
// A choice byte past the report kinds switches the trains off and on.
constexpr size_t kTrainSwitch = sizeof kSubIds;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    SetPlayerEventSink(&AcceptEvent);
    CPlayerPool* p = AllocatePlayer(1);
    CPlayerPool* q = AllocatePlayer(2);
    CVehiclePool* v = AllocateVehicle();
    CVehiclePool* w = AllocateVehicle();
    AllocateVehicle();
    CreateTrains();
    CTrainPool* t = LookupTrain(2);
    if (p && q && v && w && t) {
        ApplyEnteredVehicle(*q, *v, 0);
        ApplyEnteredTrain(*p, *t, 1);
        w->SetSeatOccupant(2, SEAT_RESERVED);
        // Up to four reports in a row: a choice byte, then at most 15 bytes of fields.
        size_t at = 0;
        for (int i = 0; i < 4 && at < size; ++i) {
            const size_t choice = data[at] % (sizeof kSubIds + 1);
            ++at;
            if (choice == kTrainSwitch) {
                SetTrainsEnabled(false);
                SetTrainsEnabled(true);
                continue;
            }
            const uint8_t sub = kSubIds[choice];
            const size_t len = size - at < 15 ? size - at : 15;
            ProcessPlayerAction(i % 2 ? *q : *p, sub, data + at, len, 0);
            at += len;
        }
        ReleaseVehiclesOnLeave(*p);
        ReleasePlayerVehicle(p);
    }
    ReleaseAllTrains();
    ReleaseAllPlayers();
    ReleaseAllVehicles();
    SetPlayerEventSink(nullptr);
    return 0;
}
