#pragma once
// What the streaming passes share with the sync thread that runs them.

#include <atomic>
#include <cstdint>

// Stream pass intervals in milliseconds, recomputed by the streaming code from the entity
// counts and read by the sync thread each round. The checkpoint pass is fixed at 500 ms.
// The vehicle and pickup intervals live with their tables (world/vehicle_pool.h,
// world/pickup_pool.h), whose operations recompute them. Thread: any (atomics).
extern std::atomic<uint64_t> g_sphereStreamInterval;
