#include "net/world_steps.h"

#include "core/settings.h"
#include "net/family_world.h"
#include "script/events.h"
#include "world/server_wide.h"
#include "world/world_clock.h"

namespace {

constexpr uint64_t BRIDGE_RISE_MS = 10000;
constexpr uint64_t BRIDGE_UP_MS = 20000;
constexpr uint64_t BRIDGE_CHECK_MS = 1000;

}  // namespace

void ProcessTime(uint64_t nowMs) {
    if (g_worldClock.timeLock) return;
    const float elapsed = static_cast<float>(nowMs - g_worldClock.lastClockStep);
    if (elapsed < g_settings.minute_length_ms) return;
    // A minute of 59 or more (set by a script or the console) rolls over, as does an hour of
    // 23 or more: the clock never counts on past the day.
    uint8_t hour = g_worldClock.hour;
    uint8_t minute = g_worldClock.minute;
    if (minute < 59) {
        ++minute;
        SetClockTime(hour, minute);
    } else {
        minute = 0;
        hour = hour >= 23 ? 0 : static_cast<uint8_t>(hour + 1);
        SetClockTime(hour, minute);
        SendGameTime();
    }
    RaiseEvent(EEvent::TimeChange, {IntArg(hour), IntArg(minute)});
    // The remainder is dropped: at most one minute per tick.
    g_worldClock.lastClockStep = nowMs;
}

void ProcessWeather(uint64_t nowMs) {
    if (g_settings.weatherlock) return;
    if (!g_worldClock.weatherChangeNow && nowMs - g_worldClock.lastWeatherStep < g_settings.weatherupdatetime) return;
    const uint8_t next = WeatherCycleEntry(g_worldClock.weatherPosition);
    if (RaiseEvent(EEvent::WeatherChange, {IntArg(g_serverWide.weather), IntArg(next)})) {
        g_serverWide.weather = next;
        SendWeather();
    }
    ++g_worldClock.weatherPosition;
    g_worldClock.lastWeatherStep = nowMs;
    g_worldClock.weatherChangeNow = false;
}

void SelectWeather(uint8_t weather) {
    if (g_settings.weatherlock) {
        g_serverWide.weather = weather;
        SendWeather();
        return;
    }
    if (WeatherCycleEntry(g_worldClock.weatherPosition) != weather) {
        uint32_t step = 1;
        while (step < WEATHER_CYCLE_STEPS && WeatherCycleEntry(g_worldClock.weatherPosition + step) != weather) ++step;
        // Not in the cycle at all: a whole turn, back to the entry that was due anyway.
        g_worldClock.weatherPosition += step;
    }
    g_worldClock.weatherChangeNow = true;
}

void ProcessBridge(uint64_t nowMs) {
    if (nowMs - g_worldClock.lastBridgeCheck < BRIDGE_CHECK_MS) return;
    if (!g_settings.bridge_lock && nowMs - g_worldClock.bridgePhaseStart >= g_worldClock.bridgePhaseLength) {
        UpdateSSVBridge(nowMs);
    }
    g_worldClock.lastBridgeCheck = nowMs;
}

void UpdateSSVBridge(uint64_t nowMs) {
    g_worldClock.bridgePhaseStart = nowMs;
    switch (g_serverWide.bridgeState) {
        case 0:
            g_worldClock.bridgePhaseLength = BRIDGE_RISE_MS;
            g_serverWide.bridgeState = 1;
            SendBridgeClose(true);
            break;
        case 1:
            g_worldClock.bridgePhaseLength = BRIDGE_UP_MS;
            g_serverWide.bridgeState = 2;
            RaiseEvent(EEvent::SSVBridgeUpdate, {BoolArg(true)});
            break;
        default:
            g_worldClock.bridgePhaseLength = g_settings.bridge_update_time;
            g_serverWide.bridgeState = 0;
            RaiseEvent(EEvent::SSVBridgeUpdate, {BoolArg(false)});
            // A handler may have moved the bridge again (CloseSSVBridge): tell the lowering
            // only while it is still down.
            if (g_serverWide.bridgeState == 0) SendBridgeOpen();
            break;
    }
}

void ApplyIslandsOpen(uint8_t count) {
    g_settings.islands = count;
    if (count <= 3) {
        if (g_serverWide.bridgeState != 0) SendBridgeOpen();
        g_serverWide.bridgeState = 0;
        g_settings.bridge_lock = count <= 1;
    } else {
        g_settings.bridge_lock = false;
    }
}
