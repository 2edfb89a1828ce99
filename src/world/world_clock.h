#pragma once
// The running game clock, the weather cycle's position and the bridge's phase: the state the
// world steps (net/world_steps.h) advance once per game-loop tick.
//
// Thread: game loop (the main thread during start-up).  Lock: world lock held by the caller.

#include <cstdint>

struct SWorldClock {
    // The running clock: copies of the settings hour, minute and timelock, written together
    // with them.
    uint8_t hour = 0;
    uint8_t minute = 0;
    bool timeLock = false;
    uint64_t lastClockStep = 0;

    uint32_t weatherPosition = 0;  // in the 64-step cycle, taken modulo 64
    bool weatherChangeNow = false;
    uint64_t lastWeatherStep = 0;

    uint64_t bridgePhaseLength = 40000;
    uint64_t bridgePhaseStart = 0;
    uint64_t lastBridgeCheck = 0;
};
extern SWorldClock g_worldClock;

constexpr int WEATHER_CYCLE_STEPS = 64;
uint8_t WeatherCycleEntry(uint32_t position);

// Writes both copies of the clock.
void SetClockTime(uint8_t hour, uint8_t minute);
void SetClockTimeLock(bool locked);

// Start-up: copies the configured clock, resets the weather cycle and requests a change.
void StartWorldClock();
// Everything back to its start values (tests).
void ResetWorldClock();
