// The game clock, the weather cycle and the bridge stepped with chosen times, with the events
// they raise caught by a sink (which can refuse them).
#include "net/world_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "net/world_settings.h"
#include "script/events.h"
#include "world/server_wide.h"
#include "world/world_clock.h"

namespace {

std::vector<std::string> g_events;
bool g_refuse = false;

bool CatchEvent(const char* name, const SEventArg* args, size_t count) {
    std::string line = name;
    for (size_t i = 0; i < count; ++i) line += " " + std::to_string(args[i].value);
    g_events.push_back(line);
    return !g_refuse;
}

class WorldClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_settings;
        SetScriptEventSink(CatchEvent);
        ResetWorldClock();
        g_events.clear();
        g_refuse = false;
    }
    void TearDown() override {
        SetScriptEventSink(nullptr);
        ResetWorldClock();
        g_settings = m_saved;
    }
    CServerSettings m_saved;
};

}  // namespace

TEST_F(WorldClockTest, ClockStepsOneMinuteAtTheGameSpeed) {
    struct Case {
        uint8_t hour, minute;
        float speed;
        uint64_t now;
        uint8_t hourAfter, minuteAfter;
        const char* event;  // "" when the clock does not step
    };
    const Case cases[] = {
        {23, 59, 2.0f, 499, 23, 59, ""},
        {23, 59, 2.0f, 500, 0, 0, "onTimeChange 0 0"},
        {10, 15, 1.0f, 1000, 10, 16, "onTimeChange 10 16"},
        {10, 15, 1.0f, 999, 10, 15, ""},
        {10, 15, 1.0f, 60000, 10, 16, "onTimeChange 10 16"},  // one minute per tick, however late
        {10, 75, 1.0f, 1000, 11, 0, "onTimeChange 11 0"},
        {30, 59, 1.0f, 1000, 0, 0, "onTimeChange 0 0"},
        {30, 10, 1.0f, 1000, 30, 11, "onTimeChange 30 11"},
        {5, 5, 0.0f, 100000, 5, 5, ""},  // speed 0: the minute never ends
    };
    for (const Case& c : cases) {
        ResetWorldClock();
        g_events.clear();
        SetGamespeedSetting(c.speed);
        SetClockTime(c.hour, c.minute);
        ProcessTime(c.now);
        EXPECT_EQ(g_worldClock.hour, c.hourAfter) << int(c.hour) << ":" << int(c.minute) << " at " << c.now;
        EXPECT_EQ(g_worldClock.minute, c.minuteAfter) << int(c.hour) << ":" << int(c.minute);
        EXPECT_EQ(g_settings.hour, c.hourAfter);
        EXPECT_EQ(g_settings.minute, c.minuteAfter);
        EXPECT_EQ(g_events.empty() ? "" : g_events[0], std::string(c.event)) << int(c.hour) << ":" << int(c.minute);
    }
    // The step is measured from the last one.
    ResetWorldClock();
    g_settings.minute_length_ms = 1000.0f;
    ProcessTime(5000);
    ProcessTime(5999);
    EXPECT_EQ(g_worldClock.minute, 1);
    ProcessTime(6000);
    EXPECT_EQ(g_worldClock.minute, 2);
    SetClockTimeLock(true);
    ProcessTime(100000);
    EXPECT_EQ(g_worldClock.minute, 2);
}

TEST_F(WorldClockTest, WeatherCycleSelectionRefusalAndLock) {
    g_settings.weatherupdatetime = 300000;
    StartWorldClock();
    ProcessWeather(1);  // the change requested at start-up: entry 0
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0], "onWeatherChange 0 0");
    EXPECT_EQ(g_worldClock.weatherPosition, 1u);
    ProcessWeather(2);  // not due
    EXPECT_EQ(g_events.size(), 1u);

    g_worldClock.weatherPosition = 0;
    SelectWeather(3);
    EXPECT_EQ(g_worldClock.weatherPosition, 25u);
    ProcessWeather(3);
    EXPECT_EQ(g_events.back(), "onWeatherChange 0 3");
    EXPECT_EQ(g_serverWide.weather, 3);

    // No such entry: a whole turn, then the entry that was due anyway.
    g_worldClock.weatherPosition = 16;
    SelectWeather(7);
    EXPECT_EQ(g_worldClock.weatherPosition, 80u);
    ProcessWeather(4);
    EXPECT_EQ(g_events.back(), "onWeatherChange 3 1");
    EXPECT_EQ(g_serverWide.weather, 1);

    // A refusal keeps the weather; the cycle still moves on.
    g_refuse = true;
    g_worldClock.weatherPosition = 18;
    ProcessWeather(400000);
    EXPECT_EQ(g_events.back(), "onWeatherChange 1 2");
    EXPECT_EQ(g_serverWide.weather, 1);
    EXPECT_EQ(g_worldClock.weatherPosition, 19u);
    g_refuse = false;
    ProcessWeather(800000);
    EXPECT_EQ(g_events.back(), "onWeatherChange 1 2");
    EXPECT_EQ(g_serverWide.weather, 2);

    // Locked: at once, without an event; the cycle stands still.
    const size_t raised = g_events.size();
    g_settings.weatherlock = true;
    SelectWeather(6);
    EXPECT_EQ(g_serverWide.weather, 6);
    ProcessWeather(2000000);
    EXPECT_EQ(g_events.size(), raised);
}

TEST_F(WorldClockTest, BridgeCycleAndIslands) {
    g_settings.bridge_update_time = 40000;
    g_settings.bridge_lock = false;
    ProcessBridge(999);  // checked at most once a second
    EXPECT_EQ(g_serverWide.bridgeState, 0);
    ProcessBridge(40000);
    EXPECT_EQ(g_serverWide.bridgeState, 1);  // rising: 10 s
    ProcessBridge(49000);
    EXPECT_EQ(g_serverWide.bridgeState, 1);
    ProcessBridge(50000);
    EXPECT_EQ(g_serverWide.bridgeState, 2);  // up: 20 s
    EXPECT_EQ(g_events.back(), "onSSVBridgeUpdate 1");
    ProcessBridge(69000);
    ProcessBridge(70000);
    EXPECT_EQ(g_serverWide.bridgeState, 0);
    EXPECT_EQ(g_events.back(), "onSSVBridgeUpdate 0");
    ProcessBridge(109000);
    EXPECT_EQ(g_serverWide.bridgeState, 0);  // down for the update time
    ProcessBridge(110000);
    EXPECT_EQ(g_serverWide.bridgeState, 1);

    // Islands 0 or 1 hold it down and locked; 2 and 3 lower it and free the cycle.
    ASSERT_TRUE(SetIslandsSetting(1, false));
    EXPECT_EQ(g_serverWide.bridgeState, 0);
    EXPECT_TRUE(g_settings.bridge_lock);
    ProcessBridge(500000);
    EXPECT_EQ(g_serverWide.bridgeState, 0);
    ASSERT_TRUE(SetIslandsSetting(7, false));
    EXPECT_EQ(g_settings.islands, 3);
    EXPECT_FALSE(g_settings.bridge_lock);
    EXPECT_FALSE(SetIslandsSetting(-1, false));
    EXPECT_EQ(g_settings.islands, 3);
    ProcessBridge(600000);
    EXPECT_EQ(g_serverWide.bridgeState, 1);
}
