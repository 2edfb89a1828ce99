/*
 * Reads the monotonic clock and puts threads to sleep.
 */
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace qf {

uint64_t GetTimeUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000ull;
}

uint64_t GetTimeMs() { return GetTimeUs() / 1000ull; }

void SleepMs(unsigned ms) {
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted nanosleep leaves the remaining time in req, so the retry sleeps only the
    // rest.
    while (nanosleep(&req, &req) == -1 && errno == EINTR) {
    }
}

void YieldThread() { sched_yield(); }

}  // namespace qf
