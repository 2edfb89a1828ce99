#pragma once
#include <cstdint>

namespace qf {

// Milliseconds from CLOCK_MONOTONIC. Every interval and time stamp of the server uses
// this clock; it never jumps with the wall clock.
uint64_t GetTimeMs();
// Microseconds from the same clock.
uint64_t GetTimeUs();

void SleepMs(unsigned ms);
void YieldThread();

}  // namespace qf
