// Configuration lines of the world commands: each stores through the setter its native uses,
// in both copies of the clock, with the bridge rule of the islands and the weather cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/settings.h"
#include "net/world_steps.h"
#include "script/events.h"
#include "server/console_commands.h"
#include "world/server_wide.h"
#include "world/world_clock.h"

namespace {

bool PassEvent(const char*, const SEventArg*, size_t) {
    return true;
}

class WorldConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_settings;
        SetScriptEventSink(PassEvent);
        RegisterConsoleCommands();
        ResetWorldClock();
    }
    void TearDown() override {
        FreeConsoleCommands();
        SetScriptEventSink(nullptr);
        ResetWorldClock();
        g_settings = m_saved;
    }
    static void Line(const char* text) {
        char line[256];
        std::strncpy(line, text, sizeof(line) - 1);
        line[sizeof(line) - 1] = '\0';
        ProcessConsoleLine(line, false);
    }
    CServerSettings m_saved;
};

}  // namespace

TEST_F(WorldConsoleTest, FileLinesStoreThroughTheSetters) {
    Line("time 7 45");
    EXPECT_EQ(g_settings.hour, 7);
    EXPECT_EQ(g_worldClock.hour, 7);
    EXPECT_EQ(g_worldClock.minute, 45);
    Line("time 9 x");
    EXPECT_EQ(g_worldClock.hour, 9);
    EXPECT_EQ(g_worldClock.minute, 45);
    Line("hour 300");  // a byte cannot hold it: refused
    EXPECT_EQ(g_worldClock.hour, 9);
    Line("minute 75");
    EXPECT_EQ(g_worldClock.minute, 75);

    Line("timelock on");
    EXPECT_TRUE(g_settings.timelock);
    EXPECT_TRUE(g_worldClock.timeLock);

    Line("islands 1");
    EXPECT_EQ(g_settings.islands, 1);
    EXPECT_TRUE(g_settings.bridge_lock);
    Line("islands -1");
    EXPECT_EQ(g_settings.islands, 1);
    Line("islands 9");
    EXPECT_EQ(g_settings.islands, 3);
    EXPECT_FALSE(g_settings.bridge_lock);

    Line("gamespeed 0");
    EXPECT_EQ(g_settings.gamespeed, 0.0f);
    Line("gamespeed 5");
    EXPECT_EQ(g_settings.gamespeed, 2.0f);
    EXPECT_EQ(g_settings.minute_length_ms, 500.0f);
    Line("gravity 0.02");
    EXPECT_FLOAT_EQ(g_settings.gravity, 0.02f);
    Line("friendlyfire yes");
    EXPECT_TRUE(g_settings.friendlyfire);

    Line("weather 3");
    EXPECT_EQ(g_worldClock.weatherPosition, 25u);
    EXPECT_TRUE(g_worldClock.weatherChangeNow);
    Line("weatherlock 1");
    Line("weather 259");  // read as a byte, applied at once while locked
    EXPECT_EQ(g_serverWide.weather, 3);
}
