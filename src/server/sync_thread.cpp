#include <mutex>

#include "net/stream_rules.h"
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

// The live counts of the kinds each pass walks, from the entity-kind rows. The sphere pass
// walks the world spheres, then each player's own ones, each only when its table has any.
// Thread: sync.  Lock: takes the world lock.
CStreamRoundCounts ReadStreamCounts() {
    std::lock_guard<CWorldLock> lock(g_worldLock);
    CStreamRoundCounts counts;
    counts.vehicles = StreamPassCount(STREAM_VEHICLES);
    counts.pickups = StreamPassCount(STREAM_PICKUPS);
    counts.checkpoints = StreamPassCount(STREAM_CHECKPOINTS);
    counts.worldSpheres = LiveCount(EntityKindInfo(EntityKind::Sphere));
    counts.privateSpheres = LiveCount(EntityKindInfo(EntityKind::ClientSphere));
    return counts;
}

// One round: the time, the counts and the intervals read once, then every due pass. Each pass
// takes the world lock for one player's walk at a time, so the game loop waits at most one walk.
// Thread: sync.  Lock: world lock not held.
void RunDuePasses(CStreamPassTimes& last) {
    const uint64_t now = qf::GetTimeMs();
    const CStreamRoundCounts counts = ReadStreamCounts();
    const CStreamIntervals intervals{g_vehicleStreamInterval.load(), g_pickupStreamInterval.load(),
                                     CHECKPOINT_STREAM_INTERVAL_MS, g_sphereStreamInterval.load()};
    const uint8_t passes = PlanStreamRound(now, counts, intervals, last);
    if (passes & ROUND_VEHICLES) StreamVehicles();
    if (passes & ROUND_PICKUPS) StreamPickups();
    if (passes & ROUND_CHECKPOINTS) StreamCheckpoints();
    if (passes & ROUND_SPHERES) StreamSpheres();
    if (passes & ROUND_PRIVATE_SPHERES) StreamPrivateSpheres();
}

}  // namespace

int SyncThread() {
    CStreamPassTimes last;
    while (g_running.load()) {
        if (g_syncEnabled.load()) RunDuePasses(last);
        qf::SleepMs(SYNC_SLEEP_MS);
    }
    return 0;
}
