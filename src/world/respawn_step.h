#pragma once
// When the game loop's respawn step is due: at least 1000 ms after the last one. The last step
// time starts at 999 999 999 and the difference is taken modulo 2^64, so the first tick of a
// fresh process normally runs the step.
//
// Thread: game loop.

#include <cstdint>

class CVehiclePool;

constexpr uint64_t RESPAWN_STEP_INTERVAL_MS = 1000;

bool RespawnStepDue(uint64_t nowMs);
// Stored after the passes, from a fresh reading of the clock.
void MarkRespawnStep(uint64_t nowMs);
// Back to the start value (tests).
void ResetRespawnStep();

// Whether the vehicle pass acts on a vehicle at time now: a wrecked one once its wreck delay has
// passed since the wreck; otherwise an empty, idle one once its idle delay has passed since it
// was last used. The delays are the vehicle's own (copied from the settings at its creation),
// read as signed 32-bit values and compared with the elapsed time in signed 64 bits.
bool VehicleRespawnDue(const CVehiclePool& vehicle, uint64_t nowMs);
