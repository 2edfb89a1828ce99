#pragma once
// What the streaming passes share with the sync thread that runs them.

#include <atomic>
#include <cstdint>

// Stream pass intervals in milliseconds, recomputed by the streaming code from the entity
// counts and read by the sync thread each round. The checkpoint pass is fixed at 500 ms.
// The vehicle interval lives with the vehicle table (world/vehicle_pool.h), whose operations
// recompute it. Thread: any (atomics).
extern std::atomic<uint64_t> g_pickupStreamInterval;
extern std::atomic<uint64_t> g_sphereStreamInterval;
