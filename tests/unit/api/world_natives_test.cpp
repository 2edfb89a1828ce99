// The world, camera and switch natives in a real VM without the network: what a script reads
// back, the refusals, the events raised and the misuse texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/native_registry.h"
#include "api/script_api.h"
#include "core/settings.h"
#include "core/weapon_data.h"
#include "script/binding.h"
#include "script/events.h"
#include "script_vm_fixture.h"
#include "world/player_pool.h"
#include "world/server_wide.h"
#include "world/spawn_pool.h"
#include "world/world_clock.h"

namespace {

// One line per raised event, in order: the name followed by its arguments as numbers, for example
// "onTimeChange 30 0".
std::vector<std::string> g_events;
bool g_refuse = false;

// Takes the place of the script handlers. The event is recorded before the answer is given, so a
// refused one appears in the list too; returning false is how a handler refuses.
bool CatchEvent(const char* name, const SEventArg* args, size_t count) {
    std::string line = name;
    for (size_t i = 0; i < count; ++i) line += " " + std::to_string(args[i].value);
    g_events.push_back(line);
    return !g_refuse;
}

using Case = SSnippetCase;

class WorldNativesTest : public NativesVMTest {
protected:
    void SetUp() override {
        // The settings are global and the natives write to them, so they are copied before
        // anything else runs and put back as the last step of TearDown.
        m_saved = g_settings;
        NativesVMTest::SetUp();
        SetScriptEventSink(CatchEvent);
        ResetWorldClock();
        // The weapon natives read and write this shared table. It is rebuilt for every test, so a
        // value set in one doesn't reach the next.
        BuildDefaultWeaponData();
        g_events.clear();
        g_refuse = false;
    }
    void TearDown() override {
        NativesVMTest::TearDown();
        ReleaseAllPlayers();
        ReleaseAllSpawnScreens();
        // The sink is a plain function pointer kept outside the fixture; clearing it stops later
        // tests from adding to this file's event list.
        SetScriptEventSink(nullptr);
        ResetWorldClock();
        FreeWeaponData();
        g_serverWide = SServerWideState();
        g_settings = m_saved;
    }
    CServerSettings m_saved;
};

}  // namespace

TEST_F(WorldNativesTest, SettersStoreTheirRules) {
    // The last field is the error text left in the VM, empty when there is none. Rows share their
    // state: hour 30 is still read after the two refused SetTime calls. Surface -256 and hour 256
    // both have the low byte 0, which would be valid, so the range must be checked before the
    // value is narrowed. Boundaries are limited to 2000 either way, game speed to 2 at the top,
    // while -1 is kept. SetWeatherLock(1) returns true, but the integer leaves the lock off.
    const Case cases[] = {
        {"return CloseGarage(27)", true, "false", ""},
        {"return CloseGarage(26) + \" \" + OpenGarage(0)", true, "true false", ""},
        {"return SetSurfaceTraction(25, 1.0)", true, "false", ""},
        {"return SetSurfaceTraction(-1, 1.0) + \" \" + SetSurfaceTraction(-256, 1.0)", true, "false false", ""},
        {"return SetSurfaceTraction(24, 1.0) + \" \" + GetSurfaceTraction(24) + \" \" + GetSurfaceTraction(0)", true,
         "true 1 6", ""},
        {"return GetSurfaceTraction(-1) + \" \" + GetSurfaceTraction(25)", true, "false false", ""},
        {"SetBoundaries(Vector(-3000, 0, -10), Vector(3000, 10, 50)); local l = GetBoundariesLower();"
         " local u = GetBoundariesUpper(); return l.x + \" \" + l.z + \" \" + u.x + \" \" + u.z",
         true, "-2000 -10 2000 50", ""},
        {"SetBoundaries(5, Vector(0, 0, 0))", false, "invalid instance type", "invalid instance type"},
        {"return GetBoundariesLower(1)", true, "false", ""},
        {"return SetIslands(7) + \" \" + GetIslands()", true, "true 3", ""},
        {"return SetIslands(-1) + \" \" + GetIslands()", true, "false 3", ""},
        {"return SetIslands()", true, "false", ""},
        {"SetGamespeed(5.0); return GetGamespeed()", true, "2", ""},
        {"SetGamespeed(0.5); return GetGamespeed()", true, "0.5", ""},
        {"SetGamespeed(-1); return GetGamespeed()", true, "-1", ""},
        {"return SetGravity(0.01) + \" \" + GetGravity()", true, "true 0.01", ""},
        {"return SetTimeLock(true) + \" \" + GetTimeLock(1, 2)", true, "true true", ""},
        {"return SetWeatherLock(1) + \" \" + GetWeatherLock()", true, "true false", ""},
        {"return SetFriendlyFire(true) + \" \" + GetFriendlyFire() + \" \" + SetFriendlyFire()", true,
         "true true false", ""},
        {"return SetTime(30, 0) + \" \" + GetHour() + \":\" + GetMinute()", true, "true 30:0", ""},
        {"return SetTime(256, 0) + \" \" + SetTime(1, -1) + \" \" + GetHour()", true, "false false 30", ""},
        {"return SetTime(1)", true, "false", ""},
        {"return EnableTrains(false) + \" \" + SetWeather()", true, "true false", ""},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // The game speed is held as the length of a minute: the last row that sets it gives -1, and
    // the sign is carried into the stored -1000 ms.
    EXPECT_FLOAT_EQ(g_settings.minute_length_ms, -1000.0f);
    EXPECT_TRUE(g_worldClock.timeLock);
    EXPECT_FALSE(g_settings.trains);
    // Only the time in a byte raised its event, and before the store.
    EXPECT_EQ(g_events, std::vector<std::string>{"onTimeChange 30 0"});
}

TEST_F(WorldNativesTest, WeatherEventCanRefuseTheRequest) {
    // Sets a known old weather, since the event reports both the old and the requested value.
    g_serverWide.weather = 1;
    g_refuse = true;
    // The native returns true even when a handler refuses, so the script can't tell from the
    // result; GetWeather still giving 1 is what shows the refusal.
    const Case refused[] = {{"return SetWeather(3) + \" \" + GetWeather()", true, "true 1", ""}};
    RunCases(refused, 1);
    EXPECT_FALSE(g_worldClock.weatherChangeNow);
    g_refuse = false;
    const Case taken[] = {{"return SetWeather(3)", true, "true", ""}};
    RunCases(taken, 1);
    EXPECT_EQ(g_worldClock.weatherPosition, 25u);
    EXPECT_TRUE(g_worldClock.weatherChangeNow);
    // Both events name 1 as the old weather, because the refused request stored nothing.
    EXPECT_EQ(g_events, (std::vector<std::string>{"onWeatherChange 1 3", "onWeatherChange 1 3"}));
}

TEST_F(WorldNativesTest, BridgeNatives) {
    // The rows follow one bridge through its states. It starts down, so the first open is refused;
    // closing raises it, a second close is refused, and opening lowers it again. An update time of
    // 0 locks the bridge and 30 unlocks it. The longest time is 4294967 seconds, as 4294967000 ms
    // fits in an unsigned 32-bit value and 4294968000 does not; a refused time leaves 30 in place.
    const Case cases[] = {
        {"return OpenSSVBridge()", true, "false", ""},
        {"return IsSSVBridgeUp() + \" \" + (IsSSVBridgeUp(1) == null)", true, "false true", ""},
        {"return CloseSSVBridge() + \" \" + IsSSVBridgeUp()", true, "true true", ""},
        {"return CloseSSVBridge()", true, "false", ""},
        {"return OpenSSVBridge(1)", true, "false", ""},
        {"return OpenSSVBridge() + \" \" + IsSSVBridgeUp()", true, "true false", ""},
        {"return CloseSSVBridge(true) + \" \" + IsSSVBridgeUp()", true, "true false", ""},
        {"return CloseSSVBridge(1, 2)", true, "false", ""},
        {"SetSSVBridgeUpdateTime(0); return GetSSVBridgeLock()", true, "true", ""},
        {"SetSSVBridgeUpdateTime(30); return GetSSVBridgeLock() + \" \" + GetSSVBridgeUpdateTime()", true, "false 30",
         ""},
        {"return SetSSVBridgeUpdateTime(-1) + \" \" + SetSSVBridgeUpdateTime(4294968) + \" \" +"
         " GetSSVBridgeUpdateTime()",
         true, "false false 30", ""},
        {"return SetSSVBridgeUpdateTime(4294967) + \" \" + GetSSVBridgeUpdateTime()", true, "true 4294967", ""},
        {"SetSSVBridgeLock(true); return GetSSVBridgeLock() + \" \" + GetSSVBridgeLock(1)", true, "true false", ""},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // One close and one open appear here. The refused calls raise nothing, and neither does
    // CloseSSVBridge(true), although it returns true.
    EXPECT_EQ(g_events, (std::vector<std::string>{"onSSVBridgeUpdate 1", "onSSVBridgeUpdate 0"}));
    EXPECT_EQ(g_serverWide.bridgeState, 1);  // the normal rise has begun
}

TEST_F(WorldNativesTest, FiresSpawnScreensAndWeaponData) {
    // The two kinds of misuse differ: a wrong number of arguments returns false and may leave an
    // error text, while a wrong instance type raises. Two arguments to CreateFire select the
    // Vector form, so the integer 1 is a wrong type there and not a wrong count. Weapon 258 has
    // the low byte 2 and reads back the 99 just stored for weapon 2. Field 12 holds a Vector and
    // refuses a plain number with false.
    const Case cases[] = {
        {"return CreateFire(Vector(1, 2, 3), 2.0) + \" \" + CreateExplosion(1, 2, 3, 5) + \" \" +"
         " ExtinguishFire(0, 0, 0, 5) + \" \" + ExtinguishAllFires()",
         true, "true true true true", ""},
        {"return CreateFire(1, 2, 3)", true, "false", "Error in 'CreateFire()' - Invalid number of arguments"},
        {"CreateFire(1, 2)", false, "invalid instance type", "invalid instance type"},
        {"return ExtinguishFire(1)", true, "false", "Error in 'ExtinguishFire()' - Invalid number of arguments"},
        {"return CreateExplosion(1, 2, 3)", true, "false",
         "Error in 'CreateExplosion()' - Invalid number of arguments"},
        {"CreateExplosion(5, 1)", false, "invalid instance type", "invalid instance type"},
        {"return ExtinguishAllFires(1)", true, "false", ""},
        {"return AddSpawnScreen(Vector(1, 2, 3), 90.0, Vector(4, 5, 6), Vector(7, 8, 9))", true, "0", ""},
        {"AddSpawnScreen(Vector(1, 2, 3), 90.0, Colour(1, 2, 3), Vector(7, 8, 9))", false, "invalid instance type",
         "invalid instance type"},
        {"return GetWeaponData(2, 2) + \" \" + GetWeaponData(2, 7) + \" \" + GetWeaponData(5, 13)", true, "250 30 170",
         ""},
        {"return GetWeaponData(13, 1) + \" \" + GetWeaponData(0, 14) + \" \" + GetWeaponData(0, 0)", true,
         "false false false", ""},
        {"return typeof GetWeaponData(0, 12)", true, "Vector", ""},
        {"return SetWeaponData(2, 2, 99) + \" \" + GetWeaponData(2, 2) + \" \" + GetWeaponData(258, 2)", true,
         "true 99 99", ""},
        {"return SetWeaponData(0, 12, Vector(1, 2, 3)) + \" \" + GetWeaponData(0, 12).y", true, "true 2", ""},
        {"return SetWeaponData(0, 12, 5) + \" \" + SetWeaponData(13, 1, 5)", true, "false false", ""},
        {"return SetWeaponData(3, 8, 2.5) + \" \" + GetWeaponData(3, 8)", true, "true 2.5", ""},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    const CSpawnScreen* screen = SpawnScreenTable.Lookup(0);
    // The first successful AddSpawnScreen returned 0. The values are read from the record itself,
    // which shows that the last of the three vectors, (7, 8, 9), became the camera target.
    ASSERT_NE(screen, nullptr);
    EXPECT_FLOAT_EQ(screen->m_angle, 90.0f);
    EXPECT_FLOAT_EQ(screen->m_cameraLookAt.z, 9.0f);
}

TEST_F(WorldNativesTest, CameraAndSwitchNatives) {
    CPlayerPool* p = AllocatePlayer(0);
    p->SetName("Cam");
    // Starts with bits 0x01 and 0x04 set and 0x02 clear, so a write that replaced the whole byte
    // would be noticed below.
    p->m_clientSwitches = 0x05;
    // The switch natives work on one player when given an instance and on the server-wide value
    // without one, and the two are kept apart: after SetFlyingCars for player 0, GetFlyingCars()
    // still returns false. FadeCamera takes its colour as nothing, a Colour or three numbers, so
    // two numbers are a wrong count.
    const Case cases[] = {
        {"return FadeCamera(FindPlayer(0), 1.5, true)", true, "true", ""},
        {"return FadeCamera(FindPlayer(0), 1.5, true, 3, 4)", true, "false",
         "Error in 'FadeCamera()' - Invalid number of arguments"},
        {"return FadeCamera(FindPlayer(0), 1.5, true, Colour(1, 2, 3)) + \" \" +"
         " FadeCamera(FindPlayer(0), 1.5, true, 300, 0, 0)",
         true, "true true", ""},
        {"FadeCamera(5, 1.5, true)", false, "invalid instance type", "invalid instance type"},
        {"return RestoreCamera(FindPlayer(0), 1) + \" \" + RestoreCamera(FindPlayer(0))", true, "false true", ""},
        {"return ShakeCamera(FindPlayer(0), 300)", true, "true", ""},
        {"return SetCameraMatrix(FindPlayer(0), 1, 2, 3, 4)", true, "false",
         "Error in 'SetCameraMatrix()' - Invalid number of arguments"},
        {"return SetCameraMatrix(FindPlayer(0), Vector(1, 2, 3), Vector(4, 5, 6)) + \" \" +"
         " SetCameraMatrix(FindPlayer(0), 1, 2, 3, 4, 5, 6, 7, 8)",
         true, "true true", ""},
        {"SetCameraMatrix(FindPlayer(0), Vector(1, 2, 3), 5)", false, "invalid instance type", "invalid instance type"},
        {"return SetHandlingCheat(FindPlayer(0), true, 1)", true, "false", ""},
        {"return SetFlyingCars(FindPlayer(0), true) + \" \" + GetFlyingCars() + \" \" + GetFlyingCars(FindPlayer(0))",
         true, "true false true", ""},
        {"return SetHandlingCheat(true) + \" \" + GetHandlingCheat() + \" \" + GetCinematicBorder(FindPlayer(0))", true,
         "true true true", ""},
        {"return GetCinematicBorder(1, 2)", true, "false", ""},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(p->m_clientSwitches, 0x07);  // flying cars' bit added, the others kept
    // SetHandlingCheat(true) without a player set this one bit. Flying cars was switched on for
    // player 0 alone and must not show here.
    EXPECT_EQ(g_serverWide.clientSwitches, 0x04);
}
