#include "world/respawn_step.h"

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
