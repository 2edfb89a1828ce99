/*
 * Times the respawn step from one stored time stamp and judges single vehicles. MarkRespawnStep
 * has to follow a step, or RespawnStepDue keeps answering true.
 */
#include "world/respawn_step.h"

#include "world/vehicle_pool.h"

namespace {

constexpr uint64_t FIRST_RESPAWN_STEP_MS = 999999999;
uint64_t g_lastRespawnStep = FIRST_RESPAWN_STEP_MS;

}  // namespace

bool RespawnStepDue(uint64_t nowMs) {
    return nowMs - g_lastRespawnStep >= RESPAWN_STEP_INTERVAL_MS;
}

void MarkRespawnStep(uint64_t nowMs) {
    g_lastRespawnStep = nowMs;
}

void ResetRespawnStep() {
    g_lastRespawnStep = FIRST_RESPAWN_STEP_MS;
}

bool VehicleRespawnDue(const CVehiclePool& vehicle, uint64_t nowMs) {
    const IVehiclePoolInterface& v = vehicle;
    // A wreck is judged first and by its own delay alone, so being occupied or not idle does not
    // hold it back.
    if (v.GetWrecked())
        return static_cast<int64_t>(nowMs - v.GetWreckedTime()) >= static_cast<int32_t>(vehicle.m_respawnDelay);
    if (v.GetOccupied() || !v.GetIdle()) return false;
    return static_cast<int64_t>(nowMs - v.GetLastUsedTime()) >= static_cast<int32_t>(vehicle.m_idleRespawnDelay);
}
