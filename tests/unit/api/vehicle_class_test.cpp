// The Vehicle class and the vehicle natives in a real VM of a listed script, without the network:
// the creation forms and checks, what a script reads back after each write, the refusals, and
// handlers that remove the vehicle in the middle of a change.
#include "api/vehicle_class.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/script_api.h"
#include "api/vehicle_natives.h"
#include "core/car_colours.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "unit/script/script_fixture.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"

namespace {

// One script call and its outcome. An exception counts as a result too: it is turned into text
// that starts with "ERR:".
struct Snippet {
    const char* body;  // a function body; its result is compared as text
    const char* expected;
};

class VehicleClassTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();  // the real natives, classes and hooks
    }
    void TearDown() override {
        ScriptTest::TearDown();
        // The pools outlive a single test, so they are emptied here. Tests name vehicles by fixed
        // IDs and expect the first one they create to be 0.
        ReleaseAllVehicles();
        ReleaseAllPlayers();
    }

    // Runs each body as a function of one listed script, in order.
    void RunSnippets(const Snippet* snippets, size_t count, const std::string& prelude = "") {
        // C() is the shorthand for a plain vehicle: model 90 at the origin with angle 0. The
        // prelude goes in front of it, so globals and event handlers defined there belong to the
        // same script as the snippets.
        std::string source = prelude + "\nfunction C() { return CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); }\n";
        // Body i becomes function "t" + i, wrapped in a try block so that a script error is
        // returned as text and doesn't end the call. All bodies are compiled as one source, so a
        // syntax error in one of them stops the whole list from loading.
        for (size_t i = 0; i < count; ++i)
            source += "function t" + std::to_string(i) + "() { try { " + snippets[i].body +
                      " } catch (e) { return \"ERR:\" + e; } }\n";
        CScript* script = Load("vehicles.nut", source);
        ASSERT_NE(script, nullptr);
        // The calls share one script and one vehicle pool, and nothing is cleaned up between them.
        // Vehicles left by an earlier body keep their IDs and count in later ones, so inserting or
        // reordering snippets can change the expected texts.
        for (size_t i = 0; i < count; ++i) {
            const std::string fn = "t" + std::to_string(i);
            EXPECT_EQ(CallText(script, fn.c_str()), snippets[i].expected) << snippets[i].body;
        }
        // Kept so that a test can look at the script's last error and its owned entities once the
        // snippets have run.
        m_script = script;
    }

    CScript* m_script = nullptr;
};

}  // namespace

TEST_F(VehicleClassTest, CreationForms) {
    // Five of these calls create a vehicle, and they get IDs 0 to 4 in order: x 10.0, the Vector
    // form, x 650.0, the one with colour 300, and C(). A refused creation takes no ID. The Vehicle
    // constructor reports failure by raising an error, CreateVehicle by returning null, but a
    // wrong instance type raises in both. Colour 300 keeps its low byte, 44; for the colour given
    // as "x" just the range is checked.
    const Snippet snippets[] = {
        // The type of x chooses the form: an integer with five arguments is the Vector form.
        {"Vehicle(90, 10, 20, 30, 0.0); return 1;", "ERR:invalid instance type"},
        {"local v = Vehicle(90, 10.0, 20, 30, 0.0); return v.Pos.x + \" \" + v.Pos.y + \" \" + v.Pos.z;", "10 20 30"},
        {"local v = CreateVehicle(90, Vector(1, 2, 3), 45.0, 7, 8); return v.Pos.z + \" \" + v.Angle + \" \" + "
         "v.Colour1 + \" \" + v.Colour2;",
         "3 45 7 8"},
        {"return CreateVehicle(90, 5, 1.0) == null;", "ERR:invalid instance type"},
        {"Vehicle(90, 1.0); return 1;", "ERR:Vehicle() failed"},
        {"return CreateVehicle(90, 1.0) == null;", "true"},
        {"Vehicle(124, 0.0, 0.0, 0.0, 0.0); return 1;", "ERR:Vehicle() failed"},
        {"return CreateVehicle(124, 0.0, 0.0, 0.0, 0.0) == null;", "true"},
        // The island by x; the spawn values equal the start.
        {"local v = CreateVehicle(90, 650.0, 0.0, 0.0, 10.0); return v.SpawnPos.x + \" \" + v.SpawnAngle;", "650 10"},
        {"local a = CreateVehicle(90, 1.0, 2.0, 3.0, 0.0, 300, \"x\"); return a.Colour1 + \" \" + (a.Colour2 < 94);",
         "44 true"},
        {"local v = C(); return typeof v + \" \" + v + \" \" + v.Model + \" \" + v.Health;",
         "Vehicle Landstalker 90 1000"},
        {"return FindVehicle(0).ID + \" \" + (FindVehicle(2500) == null) + \" \" + (FindVehicle(60000) == null);",
         "0 true true"},
        {"return GetVehicleCount() + \" \" + GetVehicleCount(1);", "5 false"},
        {"return (FindVehicle(1) <=> FindVehicle(1)) + \" \" + (FindVehicle(0) <=> FindVehicle(1));", "0 -1"},
    };
    RunSnippets(snippets, sizeof(snippets) / sizeof(snippets[0]));
    // The text comes from the attempt with model 124. The snippets after it succeed or merely find
    // nothing, and neither replaces the last error.
    EXPECT_EQ(LastErrorText(m_script), "CreateVehicle() - Invalid Vehicle Model");
    const CVehiclePool* first = LookupVehicle(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->HasFlag2(VEHICLE_SCRIPT_OWNED));
    // Vehicle 0 stands at x 10 and vehicle 2 at x 650, so the two land on different islands and
    // get different status bytes.
    EXPECT_EQ(first->GetStatusByte(), 2);
    EXPECT_EQ(LookupVehicle(2)->GetStatusByte(), 1);
    // Matches the five vehicles the script counted itself: refused creations leave no entry in the
    // owner's list.
    EXPECT_EQ(m_script->Owned()->Count(OWNED_VEHICLE), 5u);
}

// The delays are signed 32-bit milliseconds: seconds past that range are stored as its limit
// instead of wrapping around.
TEST_F(VehicleClassTest, RespawnDelaysSaturate) {
    struct Case {
        const char* seconds;
        int32_t storedMs;
        const char* readBack;
    };
    // 2147483 seconds is 2147483000 ms and still fits, while 2147484 would be 2147484000, above
    // the limit of 2147483647. Reading back divides by 1000 and drops the fraction, so both limits
    // show as 2147483 and -2147483. The last two rows are so large that seconds times 1000 would
    // overflow even 64 bits. The lowest value is written as -2147483647 - 1 because 2147483648 is
    // not an int literal.
    const Case cases[] = {
        {"30", 30000, "30"},
        {"-5", -5000, "-5"},
        {"2147483", 2147483000, "2147483"},
        {"2147484", 2147483647, "2147483"},
        {"3000000", 2147483647, "2147483"},
        {"-3000000", -2147483647 - 1, "-2147483"},
        {"9223372036854775807", 2147483647, "2147483"},
        {"-9223372036854775807", -2147483647 - 1, "-2147483"},
    };
    std::vector<Snippet> snippets;
    std::vector<std::string> bodies;
    for (const Case& c : cases)
        bodies.push_back(std::string("local v = C(); v.RespawnTime = ") + c.seconds +
                         "; v.IdleRespawnTime = " + c.seconds + "; return v.RespawnTime + \" \" + v.IdleRespawnTime;");
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(std::string(c.readBack) + " " + c.readBack);
    // The snippets keep bare pointers into the strings, so they are built only after both vectors
    // are complete. A later push_back could reallocate, move the strings and leave those pointers
    // dangling.
    for (size_t i = 0; i < bodies.size(); ++i) snippets.push_back({bodies[i].c_str(), expected[i].c_str()});
    RunSnippets(snippets.data(), snippets.size());
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        // Each body creates exactly one vehicle in an empty pool, so vehicle i belongs to case i.
        const CVehiclePool* v = LookupVehicle(i);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(static_cast<int32_t>(v->m_respawnDelay), cases[i].storedMs) << cases[i].seconds;
        EXPECT_EQ(static_cast<int32_t>(v->m_idleRespawnDelay), cases[i].storedMs) << cases[i].seconds;
    }
}

TEST_F(VehicleClassTest, KeysAndMethods) {
    // FindPlayer(3) in the snippets needs this player, and the pool has to hold it before the
    // script runs.
    AllocatePlayer(3)->m_position = CVector3{10.0f, 0.0f, 0.0f};
    // Numbers too large for their field keep the low bits: engine damage 300 becomes 44, alpha 265
    // becomes 9, marker colour 70000 becomes 4464 and virtual world 258 becomes 2. Seat 264 has
    // the low byte 8 and is refused just as 8 is. A rejected write to RGBColour2 or LightState
    // raises the same "is not a member" text as an unknown key. Locked ignores the integer 1,
    // whereas Siren takes a real bool.
    const Snippet snippets[] = {
        {"local v = C(); v.RGBColour1 = Colour(1, 2, 3); return v.Colour1 + \" \" + v.RGBColour1.b + \" \" + "
         "v.RGBColour1.a;",
         "255 3 255"},
        {"local v = C(); v.RGBColour2 = null; return 1;", "ERR:'RGBColour2' is not a member of Vehicle"},
        {"local v = C(); v.RGBColour2 = 5; return 1;", "ERR:GetInstance: Invalid argument type"},
        {"local v = C(); v.LightState = 2; v.LightState = 3; return 1;", "ERR:'LightState' is not a member of Vehicle"},
        {"local v = C(); v.LightState = 2; return v.LightState;", "2"},
        {"local v = C(); v.Velocity = Vector(1, 2, 3); return v.Velocity.x;", "0"},  // refused without a driver
        {"local v = C(); v.RespawnTime = 30; v.IdleRespawnTime = 1.9; return v.RespawnTime + \" \" + "
         "v.IdleRespawnTime;",
         "30 1"},
        {"local v = C(); local a = GetVehicleName(v); v.Remove(); return a + \" \" + GetVehicleName(v) + \" \" + "
         "GetVehicleName(Vector(1, 2, 3));",
         "Landstalker Unknown Unknown"},
        {"local v = C(); v.SetAddon(3); local a = v.GetAddon(); v.SetAddon(-2); return a + \" \" + v.GetAddon();",
         "3 -2"},
        {"local v = C(); v.SetAddon(5); return 1;", "ERR:Invalid addon type"},
        {"local v = C(); v.SetWheelStatus(1, 2); return v.GetWheelStatus(4) + \" \" + v.GetWheelStatus(1) + \" \" + "
         "v.SetWheelStatus(4, 0) + \" \" + v.SetWheelStatus(0, 3);",
         "false 2 false false"},
        {"local v = C(); return v.GetPassenger(8) + \" \" + v.GetPassenger(264) + \" \" + (v.GetPassenger(1) == null);",
         "false false true"},
        {"local v = C(); v.Health = 999.9; v.EngineDamage = 300; v.Alpha = 256 + 9; v.MarkerColour = 70000; "
         "return v.Health + \" \" + v.EngineDamage + \" \" + v.Alpha + \" \" + v.MarkerColour;",
         "999.9 44 9 4464"},
        {"local v = C(); v.Marker = true; local a = v.Marker; v.Marker = 1.5; return a + \" \" + v.Marker;", "2 2"},
        {"local v = C(); v.Siren = true; v.Locked = 1; v.TaxiLight = true; return v.Siren + \" \" + v.Locked + \" \" + "
         "v.TaxiLight;",
         "true false 1"},
        {"local v = C(); v.OneTime = true; return v.OneTime + \" \" + (v.IdleTime < 1000);", "true true"},
        {"local v = C(); v.Explode(FindPlayer(3)); return v.Health + \" \" + v.EngineDamage + \" \" + v.Wrecked;",
         "0 250 true"},
        {"local v = C(); return v.Explode() + \" \" + v.Explode(FindPlayer(3), 1);", "false false"},
        {"local v = C(); v.Explode(5); return 1;", "ERR:invalid instance type"},
        {"local v = C(); v.Health = 10.0; v.Fix(); return v.Health + \" \" + v.EngineDamage + \" \" + v.Wrecked;",
         "1000 0 false"},
        {"local v = C(); v.Pos = Vector(5, 5, 5); v.Respawn(); return v.Pos.x;", "0"},
        {"local v = C(); v.VirtualWorld = 258; return v.VirtualWorld;", "2"},
        {"local v = C(); return v.SetEngineState(true) + \" \" + v.SetRadio(3) + \" \" + (v.Driver == null) + \" \" + "
         "v.PassengerCount;",
         "true true true 0"},
        {"local v = C(); v.Nothing = 1; return 1;", "ERR:'Nothing' is not a member of Vehicle"},
    };
    // Nearly all snippets start from a fresh C(), so the state they change is their own even
    // though the older vehicles stay in the pool.
    RunSnippets(snippets, sizeof(snippets) / sizeof(snippets[0]));
}

// Riders are set by the entry code; here the record is set directly.
TEST_F(VehicleClassTest, DriverPassengersAndVelocity) {
    AllocatePlayer(3);
    // Make stores the instance in the root table with "::v <-", so the later calls, each a
    // separate entry into the VM, read the same vehicle while the test changes its record in
    // between.
    CScript* script = Load("riders.nut", R"(
        function Make() { ::v <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); return v.ID; }
        function Driver() { return v.Driver == null ? "none" : v.Driver.ID; }
        function Passengers() {
            local a = v.GetPassenger(2), b = v.GetPassenger(3);
            return (a == null ? "none" : a.ID) + " " + (b == null ? "none" : b.ID) + " " + v.PassengerCount;
        }
        function Speed() { v.Velocity = Vector(0.0, 3.0, 0.0); return v.Velocity.y; }
    )");
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(CallText(script, "Make"), "0");
    CVehiclePool* vehicle = LookupVehicle(0);
    // A reserved seat is taken but names no player. Driver therefore yields null, yet the vehicle
    // no longer counts as driverless, and the velocity write that KeysAndMethods sees refused is
    // accepted.
    vehicle->SetDriver(SEAT_RESERVED);
    EXPECT_EQ(CallText(script, "Driver"), "none");  // only reserved
    EXPECT_EQ(CallText(script, "Speed"), "3");      // a reserved driver seat takes a velocity
    vehicle->SetDriver(3);
    EXPECT_EQ(CallText(script, "Driver"), "3");
    vehicle->SetSeatOccupant(2, 3);
    vehicle->SetSeatOccupant(3, SEAT_RESERVED);
    // Seat 3 is merely reserved, so it reads as null and is left out of the count, which stays at
    // 1.
    EXPECT_EQ(CallText(script, "Passengers"), "3 none 1");
    // The test doesn't clear the driver seat itself: once ID 3 names no player, Driver has to
    // yield null and not an instance of someone who is gone.
    DeletePlayer(LookupPlayer(3));
    EXPECT_EQ(CallText(script, "Driver"), "none");  // a player who left
}

// Absent colours come from one pair of the model's colour set (here its only pair).
TEST_F(VehicleClassTest, AbsentColoursFromTheModelsSet) {
    CCarColourSet* set = CreateCarColourSet(90);
    ASSERT_NE(set, nullptr);
    // With a single pair the choice is certain. Each absent colour takes its own half of the pair:
    // giving 3 first leaves 8 for the second, and giving 4 second leaves 7 for the first, where -1
    // counts as absent.
    set->AddPair(7, 8);
    const Snippet snippets[] = {
        {"local v = CreateVehicle(90, 0.0, 0.0, 0.0, 0.0, 3); return v.Colour1 + \" \" + v.Colour2;", "3 8"},
        {"local v = CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); return v.Colour1 + \" \" + v.Colour2;", "7 8"},
        {"local v = CreateVehicle(90, 0.0, 0.0, 0.0, 0.0, -1, 4); return v.Colour1 + \" \" + v.Colour2;", "7 4"},
    };
    RunSnippets(snippets, sizeof(snippets) / sizeof(snippets[0]));
    // The fixture's own teardown releases vehicles and players but not colour sets. Left in place,
    // this one would decide the colours of model 90 in later tests.
    FreeCarColourSets();
}

TEST_F(VehicleClassTest, ClosestVehicle) {
    AllocatePlayer(1)->m_position = CVector3{0.0f, 0.0f, 0.0f};
    // The vehicles add up from snippet to snippet: ID 0 at 5000, IDs 1 and 2 both 30 away on
    // opposite sides, then ID 3 at 29. The last one lies straight above the player, so it wins
    // only if height counts in the distance.
    const Snippet snippets[] = {
        {"return GetClosestVehicle(FindPlayer(1)) == null;", "true"},
        // 5000 away never wins.
        {"CreateVehicle(90, 5000.0, 0.0, 0.0, 0.0); return GetClosestVehicle(FindPlayer(1)) == null;", "true"},
        // A tie keeps the lower ID.
        {"CreateVehicle(90, 0.0, 30.0, 0.0, 0.0); CreateVehicle(90, 0.0, -30.0, 0.0, 0.0); "
         "return GetClosestVehicle(FindPlayer(1)).ID;",
         "1"},
        {"CreateVehicle(90, 0.0, 0.0, 29.0, 0.0); return GetClosestVehicle(FindPlayer(1)).ID;", "3"},
    };
    RunSnippets(snippets, sizeof(snippets) / sizeof(snippets[0]));
}

TEST_F(VehicleClassTest, TheFullTable) {
    CScript* script = Load("full.nut", R"(
        function Fill() {
            for (local i = 0; i < 2500; ++i) if (CreateVehicle(90, 0.0, 0.0, 0.0, 0.0) == null) return "failed at " + i;
            return CreateVehicle(90, 0.0, 0.0, 0.0, 0.0) == null ? "full" : "not full";
        }
    )");
    ASSERT_NE(script, nullptr);
    // 2500 creations succeed and the next one gives null. Fill names the index if one fails
    // earlier, which shows where the table ended too soon.
    EXPECT_EQ(CallText(script, "Fill"), "full");
    EXPECT_EQ(LastErrorText(script), "CreateVehicle() - Too many vehicles in pool");
    // The refused creation must not change the count.
    EXPECT_EQ(VehicleCount(), 2500u);
}

// A handler may remove the vehicle, or give its ID to another, in the middle of a change:
// nothing is stored into whatever the ID names afterwards.
TEST_F(VehicleClassTest, HandlersThatRemoveTheVehicle) {
    // The vehicles reuse ID 0. In the swap cases the handler removes the vehicle and creates a
    // model 91 that takes the freed ID at once, so a write by ID after the event would hit the
    // newcomer. Its health must stay 1000 and its x 7. The respawn counter reads 2 because the
    // previous snippet has already raised it once. In the last snippet ID 0 is still occupied, so
    // the removed vehicle had ID 1 and its instance finds nothing.
    const Snippet snippets[] = {
        {"mode = \"remove\"; local v = C(); v.Health = 5.0; return FindVehicle(0) == null;", "true"},
        {"mode = \"swap\"; local v = C(); v.Health = 5.0; return newer.ID + \" \" + newer.Health;", "0 1000"},
        {"newer.Remove(); mode = \"remove\"; local v = C(); v.Pos = Vector(3, 3, 3); v.Respawn(); "
         "return FindVehicle(0) == null;",
         "true"},
        {"mode = \"swap\"; local v = C(); v.Pos = Vector(3, 3, 3); v.Respawn(); return newer.Pos.x + \" \" + "
         "respawned;",
         "7 2"},
        // An instance kept after Remove reaches the vehicle that took its ID.
        {"mode = \"\"; newer.Remove(); local a = C(); a.Remove(); local b = C(); b.Angle = 33.0; return a.Angle;",
         "33"},
        {"mode = \"\"; local a = C(); a.Remove(); a.Angle = 1.0; return 1;",
         "ERR:'self' is not an instance of Vehicle"},
    };
    // The handlers do nothing while mode is empty, so the last two snippets can create and remove
    // vehicles undisturbed. The "::newer <-" form stores into the root table, where the snippets
    // read it.
    RunSnippets(snippets, sizeof(snippets) / sizeof(snippets[0]), R"(
        mode <- "";
        newer <- null;
        respawned <- 0;
        function Handle(v) {
            if (mode == "remove") v.Remove();
            if (mode == "swap") { v.Remove(); ::newer <- CreateVehicle(91, 7.0, 0.0, 0.0, 0.0); }
        }
        function onVehicleHealthChange(v, oldHealth, newHealth) { Handle(v); }
        function onVehicleRespawn(v) { ++respawned; Handle(v); }
    )");
    // What remains is vehicle b from the fifth snippet, the one the stale instance reached.
    EXPECT_EQ(VehicleCount(), 1u);
}

// Another script's vehicle stays; unloading a script removes its own.
TEST_F(VehicleClassTest, RemoveAndUnloadFollowTheOwner) {
    CScript* owner = Load("owner.nut", R"(
        function Make() { return CreateVehicle(90, 0.0, 0.0, 0.0, 0.0).ID; }
    )");
    CScript* other = Load("other.nut", R"(
        function Take() { return FindVehicle(0).Remove(); }
        function Mine() { local v = CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); local id = v.ID; return v.Remove() + " " + id; }
    )");
    ASSERT_TRUE(owner && other);
    EXPECT_EQ(CallText(owner, "Make"), "0");
    // Remove on a vehicle listed by another script returns false and leaves it in the pool.
    EXPECT_EQ(CallText(other, "Take"), "false");
    EXPECT_NE(LookupVehicle(0), nullptr);
    // Mine reads the ID before removing, since afterwards the instance no longer leads to a
    // vehicle. It gets 1 because ID 0 is still taken.
    EXPECT_EQ(CallText(other, "Mine"), "true 1");
    EXPECT_EQ(LookupVehicle(1), nullptr);

    // A content vehicle (no script lists it) stays too.
    CVehiclePool* content = AllocateVehicle();
    // It takes ID 1, which Mine has just freed, and is created outside any script, so no owner's
    // list contains it.
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(RemoveOwnedEntityAnywhere(OWNED_VEHICLE, {SCRIPT_ENTITY_VEHICLE, content->GetID(), -1}));

    // An expired one-time vehicle goes through the script that lists it; nobody lists a content one.
    EXPECT_EQ(CallText(owner, "Make"), "2");
    EXPECT_TRUE(RemoveExpiredScriptVehicle(LookupVehicle(2)));
    EXPECT_EQ(LookupVehicle(2), nullptr);
    EXPECT_FALSE(RemoveExpiredScriptVehicle(content));
    EXPECT_FALSE(RemoveExpiredScriptVehicle(nullptr));

    // The owner was loaded first, so it is the first entry. It has to leave the fixture's list
    // before it is deleted, or the list would keep a pointer to a destroyed script.
    m_scripts.erase(m_scripts.begin());
    DeleteScript(owner);
    EXPECT_EQ(LookupVehicle(0), nullptr);
    // The content vehicle survives the unload, because unloading follows the owner's list and not
    // the whole pool.
    EXPECT_EQ(LookupVehicle(1), content);
}
