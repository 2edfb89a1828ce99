#pragma once
// When the game loop's respawn step is due: at least 1000 ms after the last one. The last step
// time starts at 999 999 999 and the difference is taken modulo 2^64, so the first tick of a
// fresh process normally runs the step.
//
// Thread: game loop.

#include <cstdint>

constexpr uint64_t RESPAWN_STEP_INTERVAL_MS = 1000;

bool RespawnStepDue(uint64_t nowMs);
// Stored after the passes, from a fresh reading of the clock.
void MarkRespawnStep(uint64_t nowMs);
// Back to the start value (tests).
void ResetRespawnStep();
