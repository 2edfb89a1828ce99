/*
 * Keeps the running clock in step with the settings' copy: the setters write both, while start-up
 * copies the settings over, so those must be loaded first.
 */
#include "world/world_clock.h"

#include "core/settings.h"
#include "world/server_wide.h"

SWorldClock g_worldClock;

namespace {

// clang-format off
constexpr uint8_t kWeatherCycle[WEATHER_CYCLE_STEPS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 2, 2, 1, 0, 0, 0, 1, 3, 3, 1, 0, 0, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 2, 1, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 2, 1,
};
// clang-format on

}  // namespace

// 64 divides 2^32, so a position that overflows stays in step. Position 83 gives entry 19, which
// is 2.
uint8_t WeatherCycleEntry(uint32_t position) {
    return kWeatherCycle[position % WEATHER_CYCLE_STEPS];
}

void SetClockTime(uint8_t hour, uint8_t minute) {
    g_worldClock.hour = g_settings.hour = hour;
    g_worldClock.minute = g_settings.minute = minute;
}

void SetClockTimeLock(bool locked) {
    g_worldClock.timeLock = g_settings.timelock = locked;
}

void StartWorldClock() {
    g_worldClock.hour = g_settings.hour;
    g_worldClock.minute = g_settings.minute;
    g_worldClock.timeLock = g_settings.timelock;
    g_worldClock.weatherPosition = 0;
    g_worldClock.weatherChangeNow = true;
}

// The settings keep their hour, minute and lock.
void ResetWorldClock() {
    g_worldClock = SWorldClock();
    g_serverWide.weather = 0;
    g_serverWide.bridgeState = 0;
}
