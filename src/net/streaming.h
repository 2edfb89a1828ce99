#pragma once
// The streaming passes: for each joined player, which of the vehicles, pickups, checkpoints and
// spheres his client knows of are kept alive in his game. Each pass walks one table per player
// with the decisions of net/stream_rules.h and sends a stream-in or stream-out message to that
// player only when a decision changes his streamed state.

#include <atomic>
#include <cstdint>

class CPlayerPool;
class CVehiclePool;
class CCheckpointPool;
class CSpherePool;

// The sphere pass interval in milliseconds, written by the sphere table operations and read by
// the sync thread each round. The checkpoint pass is fixed at 500 ms; the vehicle and pickup
// intervals live with their tables (world/vehicle_pool.h, world/pickup_pool.h).
// Thread: any (atomics).
extern std::atomic<uint64_t> g_sphereStreamInterval;
constexpr uint64_t CHECKPOINT_STREAM_INTERVAL_MS = 500;

// The whole passes: every joined player in connection order, the world lock taken for each
// player's walk and released before the next (he is looked up again under it).
// Thread: sync.  Lock: world lock not held by the caller.
void StreamVehicles();
void StreamPickups();
void StreamCheckpoints();
void StreamSpheres();
void StreamPrivateSpheres();

// One player's walk of each pass.
// Thread: sync (or a test).  Lock: world lock held.
void StreamVehiclesFor(CPlayerPool& player);
void StreamPickupsFor(CPlayerPool& player);
void StreamCheckpointsFor(CPlayerPool& player);
void StreamSpheresFor(CPlayerPool& player);
void StreamPrivateSpheresFor(CPlayerPool& player);

// The stream messages, to the one player concerned. The checkpoint and sphere builders send
// nothing unless the player ID names a connected player and the entity exists.
// Thread: sync or game loop.  Lock: world lock held.
void SendVehicleStreamIn(const CPlayerPool& player, const CVehiclePool& vehicle);
void SendVehicleStreamOut(const CPlayerPool& player, uint16_t vehicleId);
void SendPickupStreamIn(const CPlayerPool& player, uint16_t pickupId);
void SendPickupStreamOut(const CPlayerPool& player, uint16_t pickupId);
void SendPickupReshow(const CPlayerPool& player, uint16_t pickupId);
void SendCheckpointStreamIn(uint8_t playerId, uint16_t checkpointId);
void SendCheckpointStreamOut(uint8_t playerId, uint16_t checkpointId);
void SendSphereStreamIn(uint8_t playerId, uint16_t sphereId);
void SendSphereStreamOut(uint8_t playerId, uint16_t sphereId);
void SendPrivateSphereStreamIn(uint8_t playerId, uint16_t sphereId);
void SendPrivateSphereStreamOut(uint8_t playerId, uint16_t sphereId);
