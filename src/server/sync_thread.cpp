#include <mutex>

#include "net/streaming.h"
#include "platform/clock.h"
#include "server/game_loop.h"
#include "server/server_state.h"
#include "world/entity_kinds.h"
#include "world/pickup_pool.h"
#include "world/vehicle_pool.h"

std::atomic<bool> g_syncEnabled{true};

namespace {

constexpr unsigned SYNC_SLEEP_MS = 50;
constexpr uint64_t CHECKPOINT_PASS_MS = 500;

// The live counts of the kinds each pass walks, from the entity-kind rows; a pass whose
// kinds are all empty never runs. The sphere pass walks the global and the private spheres.
struct CStreamCounts {
    size_t vehicles = StreamPassCount(STREAM_VEHICLES);
    size_t pickups = StreamPassCount(STREAM_PICKUPS);
    size_t checkpoints = StreamPassCount(STREAM_CHECKPOINTS);
    size_t spheres = StreamPassCount(STREAM_SPHERES);
};

struct CPassTimes {
    uint64_t vehicles = 0;
    uint64_t pickups = 0;
    uint64_t checkpoints = 0;
    uint64_t spheres = 0;  // shared by the global and the private sphere pass
};

// Unsigned difference, so a clock that starts below the last pass time still works out.
bool Due(uint64_t now, uint64_t last, uint64_t interval) {
    return now - last >= interval;
}

// Thread: sync.  Lock: world lock held.
void RunDuePasses(CPassTimes& last) {
    uint64_t now = qf::GetTimeMs();
    const CStreamCounts counts;
    if (counts.vehicles != 0 && Due(now, last.vehicles, g_vehicleStreamInterval.load())) last.vehicles = now;
    if (counts.pickups != 0 && Due(now, last.pickups, g_pickupStreamInterval.load())) last.pickups = now;
    if (counts.checkpoints != 0 && Due(now, last.checkpoints, CHECKPOINT_PASS_MS)) last.checkpoints = now;
    if (counts.spheres != 0 && Due(now, last.spheres, g_sphereStreamInterval.load())) {
        last.spheres = now;
    }
}

}  // namespace

int SyncThread() {
    CPassTimes last;
    while (g_running.load()) {
        if (g_syncEnabled.load()) {
            std::lock_guard<std::recursive_mutex> lock(g_worldLock);
            RunDuePasses(last);
        }
        qf::SleepMs(SYNC_SLEEP_MS);
    }
    return 0;
}
