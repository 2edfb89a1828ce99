/*
 * Fills and empties the train slots, announcing each change to the clients, and ties both to
 * g_settings.trains, which is written last so that SetTrainsEnabled compares the request with the
 * previous state.
 */
#include "net/trains.h"

#include <cstdint>

#include "core/settings.h"
#include "net/family_vehicle.h"
#include "platform/clock.h"
#include "world/train_pool.h"

void CreateTrains() {
    for (uint8_t track = 0; track < TRAIN_TRACKS; ++track) {
        for (uint8_t carriage = 0; carriage < TRAIN_CARRIAGES_ON_TRACK[track]; ++carriage) {
            CTrainPool* train = CreateTrain();
            if (!train) continue;
            train->m_track = track;
            train->m_carriage = carriage;
            train->m_train = TrainOfCarriage(track, carriage);
            SendTrainCreate(*train);
        }
    }
}

void DestroyAllTrains() {
    for (size_t id = 0; id < MAX_TRAINS; ++id) {
        // A slot that held no carriage sends nothing; the removal needs only the ID, so it can
        // follow the release.
        if (ReleaseTrainSlot(id)) SendTrainRemove(static_cast<uint16_t>(id));
        qf::YieldThread();
    }
}

void SetTrainsEnabled(bool on) {
    if (on && !g_settings.trains) {
        CreateTrains();
    } else if (!on && g_settings.trains) {
        DestroyAllTrains();
    }
    g_settings.trains = on;
}
