#pragma once
// The running game clock, the weather cycle and the lifting bridge: three pieces of shared
// world state stepped once per game-loop tick. Each raises its script event and tells the
// clients through the world messages (net/family_world.h).
//
// The steps take the millisecond clock as an argument (the game loop passes qf::GetTimeMs()).
// With every stamp at 0 the first tick steps the clock, applies the due weather and starts the
// bridge.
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

// The game-loop steps.
void ProcessTime(uint64_t nowMs);
void ProcessWeather(uint64_t nowMs);
void ProcessBridge(uint64_t nowMs);

// Requests a weather: at once while the weather is locked (no event), else the cycle moves to
// the next position holding it and the next tick applies it with its event.
void SelectWeather(uint8_t weather);
// Moves the bridge to its next phase: lowered -> raising -> raised -> lowered.
void UpdateSSVBridge(uint64_t nowMs);
// Stores the islands setting; 0 and 1 hold the bridge lowered and locked, 2 and 3 lower it and
// restart the cycle, above 3 only free the lock. A bridge that was not lowered is told lowered.
void ApplyIslandsOpen(uint8_t count);

// Writes both copies of the clock.
void SetClockTime(uint8_t hour, uint8_t minute);
void SetClockTimeLock(bool locked);

// Start-up: copies the configured clock, resets the weather cycle and requests a change.
void StartWorldClock();
// Everything back to its start values (tests).
void ResetWorldClock();
