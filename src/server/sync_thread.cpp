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

// The live counts of the kinds each pass walks, from the entity-kind rows; a pass whose
// kinds are all empty never runs. The sphere pass walks the world spheres, then each player's
// own ones, and runs each walk only when its table has any.
// Thread: sync.  Lock: world lock held.
struct CStreamCounts {
    size_t vehicles = StreamPassCount(STREAM_VEHICLES);
    size_t pickups = StreamPassCount(STREAM_PICKUPS);
    size_t checkpoints = StreamPassCount(STREAM_CHECKPOINTS);
    size_t worldSpheres = LiveCount(EntityKindInfo(EntityKind::Sphere));
    size_t privateSpheres = LiveCount(EntityKindInfo(EntityKind::ClientSphere));
};

struct CPassTimes {
    uint64_t vehicles = 0;
    uint64_t pickups = 0;
    uint64_t checkpoints = 0;
    uint64_t spheres = 0;  // shared by the world and the private sphere walks
};

// Unsigned difference, so a clock that starts below the last pass time still works out.
bool Due(uint64_t now, uint64_t last, uint64_t interval) {
    return now - last >= interval;
}

CStreamCounts ReadStreamCounts() {
    std::lock_guard<std::recursive_mutex> lock(g_worldLock);
    return CStreamCounts{};
}

// One round: the time and the counts read once, then every due pass. Each pass takes the world
// lock for one player's walk at a time, so the game loop waits at most one walk.
// Thread: sync.  Lock: world lock not held.
void RunDuePasses(CPassTimes& last) {
    const uint64_t now = qf::GetTimeMs();
    const CStreamCounts counts = ReadStreamCounts();
    if (counts.vehicles != 0 && Due(now, last.vehicles, g_vehicleStreamInterval.load())) {
        StreamVehicles();
        last.vehicles = now;
    }
    if (counts.pickups != 0 && Due(now, last.pickups, g_pickupStreamInterval.load())) {
        StreamPickups();
        last.pickups = now;
    }
    if (counts.checkpoints != 0 && Due(now, last.checkpoints, CHECKPOINT_STREAM_INTERVAL_MS)) {
        StreamCheckpoints();
        last.checkpoints = now;
    }
    if ((counts.worldSpheres != 0 || counts.privateSpheres != 0) &&
        Due(now, last.spheres, g_sphereStreamInterval.load())) {
        if (counts.worldSpheres != 0) StreamSpheres();
        if (counts.privateSpheres != 0) StreamPrivateSpheres();
        last.spheres = now;
    }
}

}  // namespace

int SyncThread() {
    CPassTimes last;
    while (g_running.load()) {
        if (g_syncEnabled.load()) RunDuePasses(last);
        qf::SleepMs(SYNC_SLEEP_MS);
    }
    return 0;
}
