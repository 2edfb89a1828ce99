// The SpawnClass class, the spawn class natives and the player's spawn class with the real
// script host and no network: what scripts read back, the refusals and the misuse texts, the
// events, and classes that outlive the script that made them.
#include "api/spawnclass_class.h"

#include <gtest/gtest.h>

#include <string>

#include "api/script_api.h"
#include "script/events.h"
#include "script/script.h"
#include "unit/script/script_fixture.h"
#include "world/player_pool.h"
#include "world/spawn_pool.h"

namespace {

// Runs code as the body of a function of a loaded script; the result as text, "ERR:<text>" for
// a script error.
const char* const RUNNER = R"(
function Run(code) {
  try {
    local r = compilestring(code)();
    return r == null ? "null" : r.tostring();
  } catch (e) {
    return "ERR:" + e;
  }
}
)";

// Players, spawn classes and spawn screens live in process-wide pools that no script owns, so they
// are emptied before and after each test. The tests rely on this for their IDs: the first class
// made must get ID 0 and the second ID 1.
class SpawnClassTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
        ReleaseAllSpawnClasses();
        ReleaseAllSpawnScreens();
        // Screen 0 is the one screen that exists, which is why the cases that pass 5 or 200 as the
        // spawn screen must fail, while 256 passes because its low 8 bits are 0.
        ASSERT_NE(AllocateSpawnScreen(), nullptr);  // screen 0, as the start-up defaults make it
    }
    void TearDown() override {
        ScriptTest::TearDown();
        ReleaseAllPlayers();
        ReleaseAllSpawnClasses();
        ReleaseAllSpawnScreens();
    }

    // Hands the snippet to the script's own Run function, so natives have a calling script. The
    // result of BeginCall is not looked at, so the script must define Run: each Load in this file
    // puts RUNNER into the source. Errors come back as "ERR:" text and not as a failed call.
    std::string Run(CScript* script, const std::string& code) {
        script->BeginCall("Run");
        script->PushString(code.c_str());
        CScriptVariant r = script->EndCallResult();
        return r.type == SCRIPT_ARG_STRING ? r.value.s : "(not a string)";
    }

    // The expected text is what RUNNER returns, so a snippet that returns nothing gives "null".
    struct Case {
        const char* code;
        const char* expected;
    };
    void RunCases(CScript* script, const Case* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(Run(script, cases[i].code), cases[i].expected) << cases[i].code;
    }
};

// A string literal that the compiler joins to the snippet after it. It gives the snippet a new
// class c with skin 1, team 2, colour 7, screen 0 and empty weapon slots. Each use takes up
// another entry of the class table for the rest of the test.
#define NEW_CLASS "local c = SpawnClass(1, 2, Vector(1, 2, 3), 45.5, 0, 7); "

}  // namespace

// Skin, team and colour are cut to whole numbers and then to their low 8 bits: 300.7 becomes 300
// and then 44, 511 becomes 255, and 7.9 becomes 7. The constructor checks that the spawn screen
// exists, but the SpawnScreen key does not, so 99 can be stored there. A bad count or screen makes
// the constructor throw and AddSpawnClass return null, while a position that is no Vector instance
// raises an error in both.
TEST_F(SpawnClassTest, ClassAndNativesFromScripts) {
    CScript* s = Load("cases.nut", RUNNER);
    ASSERT_NE(s, nullptr);
    // A weapon is cut to 8 bits before its range check, so 268 passes as 12 while 13 is refused;
    // ammo is not cut, and 300 comes back whole. Without a slot the first empty one is used, and
    // with all 12 full the call gives false. A given slot is overwritten even when taken. Reading
    // Pos gives a copy: setting v.z to 1 leaves the class at 6. In the comparison, e was made
    // after c and so has the higher ID, which gives -1 one way and 1 the other.
    const Case cases[] = {
        // Constructor: skin, team, position, angle, spawn screen, colour.
        {NEW_CLASS "return c.Skin + \" \" + c.Team + \" \" + c.Colour + \" \" + c.SpawnScreen + \" \" + c.Pos.y + "
                   "\" \" + c.Angle + \" \" + typeof c",
         "1 2 7 0 2 45.5 SpawnClass"},
        {"local c = SpawnClass(300.7, 511, Vector(0, 0, 0), 3, 0, 7.9);"
         " return c.Skin + \" \" + c.Team + \" \" + c.Colour + \" \" + typeof c.Angle",
         "44 255 7 float"},
        {"SpawnClass(1, 2, Vector(0, 0, 0), 0.0, 0)", "ERR:SpawnClass() failed"},
        {"SpawnClass(1, 2, Vector(0, 0, 0), 0.0, 0, 0, 0)", "ERR:SpawnClass() failed"},
        {"SpawnClass(1, 2, Vector(0, 0, 0), 0.0, 200, 0)", "ERR:SpawnClass() failed"},
        {"SpawnClass(1, 2, Vector(0, 0, 0), 0.0, 5, 0)", "ERR:SpawnClass() failed"},
        {"return SpawnClass(1, 2, Vector(0, 0, 0), 0.0, 256, 0).SpawnScreen", "0"},  // low 8 bits
        {"SpawnClass(1, 2, 5, 0.0, 0, 0)", "ERR:invalid instance type"},
        {"SpawnClass(1, 2, Vector.instance(), 0.0, 0, 0)", "ERR:SpawnClass() failed"},
        // AddSpawnClass: colour before spawn screen, null where the constructor fails.
        {"local c = AddSpawnClass(1, 2, Vector(0, 0, 0), 0.0, 7, 0); return c.Colour + \" \" + c.SpawnScreen", "7 0"},
        {"return AddSpawnClass(1, 2, Vector(0, 0, 0), 0.0, 0, 200)", "null"},
        {"return AddSpawnClass(1, 2, Vector(0, 0, 0), 0.0, 0, 5)", "null"},
        {"return AddSpawnClass(1, 2, Vector(0, 0, 0), 0.0, 0)", "null"},
        {"return AddSpawnClass(1, 2, \"here\", 0.0, 0, 0)", "ERR:invalid instance type"},
        // Keys.
        {NEW_CLASS "c.Skin = 300; c.Team = 263; c.Colour = 9; return c.Skin + \" \" + c.Team + \" \" + c.Colour",
         "44 7 9"},
        {NEW_CLASS "c.SpawnScreen = 99; return c.SpawnScreen", "99"},
        {NEW_CLASS "c.Angle = 90; return c.Angle + \" \" + typeof c.Angle", "90 float"},
        {NEW_CLASS "c.Angle = \"x\"; return c.Angle", "0"},
        {NEW_CLASS "c.Pos = Vector(4, 5, 6); local v = c.Pos; v.z = 1; return c.Pos.z", "6"},
        {NEW_CLASS "c.ID = 5", "ERR:'ID' is not a member of SpawnClass"},
        {NEW_CLASS "c.Pos = 5", "ERR:invalid instance type"},
        {NEW_CLASS "return c.Foo", "ERR:'Foo' is not a member of SpawnClass"},
        {NEW_CLASS "c.Foo = 1", "ERR:'Foo' is not a member of SpawnClass"},
        // Comparison by ID: two instances of one class are equal.
        {NEW_CLASS "local d = FindSpawnClass(c.ID); local e = SpawnClass(1, 2, Vector(0, 0, 0), 0.0, 0, 0);"
                   " return (c <=> d) + \" \" + (c <=> e) + \" \" + (e <=> c) + \" \" + (d.ID == c.ID)",
         "0 -1 1 true"},
        // Weapons: script slots 1..12.
        {NEW_CLASS "return c.AddWeapon(13)", "false"},
        {NEW_CLASS "return c.AddWeapon(268) + \" \" + c.GetWeapon(1)", "true 12"},
        {NEW_CLASS "return c.AddWeapon(5) + \" \" + c.GetWeapon(1) + \" \" + c.GetWeaponAmmo(1)", "true 5 100"},
        {NEW_CLASS "return c.AddWeapon(5, 30, 13) + \" \" + c.AddWeapon(5, 30, 0)", "false false"},
        {NEW_CLASS "return c.AddWeapon(5, 30, 12) + \" \" + c.GetWeapon(12) + \" \" + c.GetWeaponAmmo(12) + \" \" +"
                   " c.GetWeapon(1)",
         "true 5 30 0"},
        {NEW_CLASS "c.AddWeapon(1, 1, 3); return c.AddWeapon(4, 300, 3) + \" \" + c.GetWeapon(3) + \" \" +"
                   " c.GetWeaponAmmo(3)",
         "true 4 300"},
        {NEW_CLASS "for (local i = 0; i < 12; ++i) c.AddWeapon(1); return c.AddWeapon(3) + \" \" + c.GetWeapon(12)",
         "false 1"},
        {NEW_CLASS "return c.AddWeapon()", "false"},
        // Weapon 0 fills a slot that stays empty for the next call.
        {NEW_CLASS "return c.AddWeapon(0) + \" \" + c.AddWeapon(4) + \" \" + c.GetWeapon(1)", "true true 4"},
        // A fourth argument: the slot is not read, the first empty slot is used.
        {NEW_CLASS "return c.AddWeapon(5, 30, 12, 1) + \" \" + c.GetWeapon(1) + \" \" + c.GetWeapon(12)", "true 5 0"},
        {NEW_CLASS "return c.GetWeapon(0) + \" \" + c.GetWeapon(13) + \" \" + c.GetWeaponAmmo(0) + \" \" +"
                   " c.GetWeaponAmmo(13)",
         "false false false false"},
        {NEW_CLASS "c.AddWeapon(6, 9); return c.RemoveWeapon(1) + \" \" + c.GetWeapon(1) + \" \" + c.GetWeaponAmmo(1)",
         "true 0 0"},
        {NEW_CLASS "return c.RemoveWeapon(0) + \" \" + c.RemoveWeapon(13)", "false false"},
        // Natives.
        {"return GetSpawnClassCount(1)", "false"},
        {"return FindSpawnClass(200)", "null"},
        {"return FindSpawnClass(149)", "null"},
        {NEW_CLASS "return FindSpawnClass(c.ID + 256).ID == c.ID", "true"},
        // self of another class, and an instance without its class.
        {"return SpawnClass.AddWeapon.call(Vector(1, 2, 3), 1)", "ERR:invalid instance type"},
        {"return SpawnClass.GetWeapon.call(Vector(1, 2, 3), 1)", "ERR:invalid instance type"},
        {"return SpawnClass.instance().AddWeapon(1)", "ERR:'self' is not an instance of SpawnClass"},
        {"return SpawnClass.instance().Skin", "ERR:'self' is not an instance of SpawnClass"},
        {"SpawnClass.instance().Skin = 1", "ERR:'self' is not an instance of SpawnClass"},
        {"return SpawnClass.instance().RemoveWeapon(1)", "ERR:'self' is not an instance of SpawnClass"},
    };
    // One script runs the whole list, and the classes made along the way stay in the table.
    // FindSpawnClass(149) must find nothing, so the list has to make fewer than 150 classes.
    RunCases(s, cases, sizeof(cases) / sizeof(cases[0]));
    // The expected count comes from the table itself, so adding a case above does not break this
    // check.
    EXPECT_EQ(Run(s, "return GetSpawnClassCount()"), std::to_string(SpawnClassTable.Count()));
}

// The loop drops each script instance at once, yet the count still reaches 150: an entry belongs
// to the table and not to the instance that made it. Skin i goes to the class with ID i, so ID 149
// must read back skin 149.
TEST_F(SpawnClassTest, TableOf150) {
    CScript* s = Load("full.nut", RUNNER);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Run(s,
                  "for (local i = 0; i < 150; ++i) SpawnClass(i, 0, Vector(0, 0, 0), 0.0, 0, 0);"
                  " return GetSpawnClassCount()"),
              "150");
    // With the table full, the two ways to make a class fail differently: the constructor throws
    // and AddSpawnClass returns null.
    EXPECT_EQ(Run(s, "SpawnClass(0, 0, Vector(0, 0, 0), 0.0, 0, 0)"), "ERR:SpawnClass() failed");
    EXPECT_EQ(Run(s, "return AddSpawnClass(0, 0, Vector(0, 0, 0), 0.0, 0, 0)"), "null");
    EXPECT_EQ(Run(s, "return FindSpawnClass(149).Skin"), "149");
}

// A class belongs to no script: it stays after its maker unloads and is found from another.
// Top-level code has no calling script yet, so FindSpawnClass finds nothing there.
TEST_F(SpawnClassTest, ClassOutlivesTheScriptThatMadeIt) {
    // The top-level line runs while the script loads. Making a class works at that point, and it
    // gets ID 0.
    CScript* maker =
        Load("maker.nut", std::string(RUNNER) + "\ntop <- AddSpawnClass(3, 4, Vector(0,0,0), 0.0, 0, 0);\n");
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(Run(maker, "return top.ID + \" \" + FindSpawnClass(top.ID).Skin"), "0 3");
    EXPECT_EQ(Run(maker, "return SpawnClass(9, 8, Vector(0, 0, 0), 0.0, 0, 0).ID"), "1");
    // The script comes off the fixture's list before it is deleted, so the list does not keep a
    // dangling pointer. It is the first entry because no other script has been loaded yet.
    m_scripts.erase(m_scripts.begin());
    DeleteScript(maker);

    CScript* finder = Load("finder.nut", std::string(RUNNER) + "\ntop <- FindSpawnClass(1);\n");
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(Run(finder, "return top"), "null");
    // The same lookup that gave null at load time succeeds inside a function call. The count of 2
    // shows that class 0, made at the maker's top level, survived as well.
    EXPECT_EQ(Run(finder, "local c = FindSpawnClass(1); return c.Skin + \" \" + c.Team + \" \" + GetSpawnClassCount()"),
              "9 8 2");
}

TEST_F(SpawnClassTest, PlayerClassAndSpawn) {
    CPlayerPool* player = AllocatePlayer(4);
    ASSERT_NE(player, nullptr);
    player->SetName("Abel");
    // Skin and team differ from those of both classes made below, so each change shows a distinct
    // old and new value in the events.
    player->m_skin = 10;
    player->m_team = 20;
    // The handlers log to "seen" what they are given, plus what the player reads at that moment.
    // That last value tells whether the event comes before or after the change is stored.
    CScript* s = Load("player.nut", std::string(RUNNER) + R"(
        seen <- "";
        function onPlayerSkinChange(p, o, n) { seen += "skin " + o + " " + n + " " + p.Skin + ";"; return 0; }
        function onPlayerTeamChange(p, o, n) { seen += "team " + o + " " + n + " " + p.Team + ";"; return 0; }
        function onPlayerSpawn(p, c) { seen += "spawn " + typeof c + " " + (c == null ? "-" : c.ID) + ";"; }
    )");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(Run(s, "return AddSpawnClass(0, 255, Vector(0, 0, 0), 0.0, 0, 0).ID"), "0");
    // The colour 300 is kept as its low 8 bits, 44, and the player takes over that value with the
    // class.
    ASSERT_EQ(Run(s, "return AddSpawnClass(33, 5, Vector(7, 8, 9), 90.0, 300, 0).ID"), "1");

    // Assigning a class raises the skin event first and the team event second. In "skin 10 33 10"
    // the last number is the player's skin inside the handler: still the old 10, so the event
    // comes before the store. The handlers return 0, and that does not stop the change.
    EXPECT_EQ(Run(s,
                  "local p = FindPlayer(4); p.Class = FindSpawnClass(1); return p.Class.ID + \" \" +"
                  " p.Skin + \" \" + p.Team + \" \" + p.Colour + \" \" + seen"),
              "1 33 5 44 skin 10 33 10;team 20 5 20;");
    EXPECT_EQ(player->m_colour, 44);
    EXPECT_FALSE(player->HasFlag(PLAYER_SPAWNED));  // not respawned
    EXPECT_EQ(Run(s, "FindPlayer(4).Class = 5"), "ERR:invalid instance type");
    // A SpawnClass instance with no class behind it is ignored without an error: the player keeps
    // class 1 and "seen" stays empty. A plain number, as above, raises one.
    EXPECT_EQ(Run(s, "seen = \"\"; FindPlayer(4).Class = SpawnClass.instance(); return FindPlayer(4).Class.ID + seen"),
              "1");

    // Spawn into a given class; into his own; the misuse.
    EXPECT_EQ(Run(s, "seen = \"\"; return FindPlayer(4).Spawn(FindSpawnClass(0)) + \" \" + seen"),
              "true spawn SpawnClass 0;");
    // Spawning into a class also assigns it, so the player now has class 0 and its team 255.
    EXPECT_EQ(player->m_spawnClass, 0);
    EXPECT_EQ(player->m_team, 255);
    EXPECT_TRUE(player->HasFlag(PLAYER_SPAWNED));
    // With no argument the player's current class is used, and a player who is already spawned
    // raises the event again.
    EXPECT_EQ(Run(s, "seen = \"\"; return FindPlayer(4).Spawn() + \" \" + seen"), "true spawn SpawnClass 0;");
    // One argument too many gives false and raises no event; the blank after "false" is just the
    // separator before an empty "seen".
    EXPECT_EQ(Run(s, "seen = \"\"; return FindPlayer(4).Spawn(FindSpawnClass(1), 1) + \" \" + seen"), "false ");
    EXPECT_EQ(Run(s, "return FindPlayer(4).Spawn(Vector(1, 2, 3))"), "ERR:invalid instance type");
    // A classless instance gives false here, unlike the Vector above, which raises an error.
    EXPECT_EQ(Run(s, "seen = \"\"; return FindPlayer(4).Spawn(SpawnClass.instance()) + \" \" + seen"), "false ");
    // Only classes 0 and 1 exist, so 77 stands for a class that is gone: reading Class gives null,
    // and Spawn has nothing to use.
    player->m_spawnClass = 77;
    EXPECT_EQ(Run(s, "return (FindPlayer(4).Class == null) + \" \" + FindPlayer(4).Spawn()"), "true false");

    // An event for a class that does not exist hands over null; the pin takes no count.
    EXPECT_EQ(Run(s, "seen = \"\""), "null");
    // These events are raised from C++ without a spawn. The second one, for a class that exists,
    // shows that delivery still works after the one that handed over null.
    RaiseEvent(EEvent::PlayerSpawn, {PlayerArg(4), EntityArg(EEventArg::SpawnClass, 77)});
    RaiseEvent(EEvent::PlayerSpawn, {PlayerArg(4), EntityArg(EEventArg::SpawnClass, 1)});
    EXPECT_EQ(Run(s, "return seen"), "spawn null -;spawn SpawnClass 1;");
}

// The skin event is raised in the middle of the assignment, and its handler removes the player.
// The assignment has to notice this before it goes on to the team, or it would work on a player
// who is no longer there; the missing "team;" in the log proves that it stopped.
TEST_F(SpawnClassTest, KickDuringClassAssignmentStopsIt) {
    ASSERT_NE(AllocatePlayer(2), nullptr);
    CScript* s = Load("kick.nut", std::string(RUNNER) + R"(
        seen <- "";
        function onPlayerSkinChange(p, o, n) { seen += "skin;"; KickPlayer(p); }
        function onPlayerTeamChange(p, o, n) { seen += "team;"; }
    )");
    ASSERT_NE(s, nullptr);
    // The snippet goes on after the assignment, so the kick raises no script error, and a new
    // lookup of the player gives null.
    EXPECT_EQ(Run(s,
                  "local c = AddSpawnClass(1, 2, Vector(0, 0, 0), 0.0, 3, 0); local p = FindPlayer(2);"
                  " p.Class = c; return seen + \" \" + (FindPlayer(2) == null)"),
              "skin; true");
    // Checks on the C++ side that the slot is really free, and not just hidden from scripts.
    EXPECT_EQ(LookupPlayer(2), nullptr);
}
