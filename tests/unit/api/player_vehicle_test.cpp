// The Player class's vehicle members in a real VM of a listed script, without the network: the
// Vehicle key, RemoveFromVehicle, EnterVehicle and ExitVehicle, and the change of virtual world
// of a player or a vehicle that takes a rider out first. The scripts write their events down.
#include <gtest/gtest.h>

#include <string>

#include "api/script_api.h"
#include "script/script.h"
#include "unit/script/script_fixture.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"
#include "world/vehicle_seats.h"

namespace {

// Stores a value in the script's root table, creating the slot or replacing what it holds. The
// flag picks the type the script sees, as false and 0 are different values in Squirrel.
void SetGlobal(CScript* script, const char* name, int value, bool asBool) {
    HSQUIRRELVM vm = script->VM();
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    if (asBool)
        sq_pushbool(vm, value != 0);
    else
        sq_pushinteger(vm, value);
    // Index -3 is the root table, below the key and the value. This call takes those two off and
    // the pop after it removes the table, so the VM's stack ends as it began.
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
}
void SetGlobalInt(CScript* script, const char* name, int value) {
    SetGlobal(script, name, value, false);
}
void SetGlobalBool(CScript* script, const char* name, bool value) {
    SetGlobal(script, name, value, true);
}

// The body is the inside of a script function and must return something; expected is that result
// as text, or "ERR:" followed by the exception.
struct Snippet {
    const char* body;
    const char* expected;
};

class PlayerVehicleTest : public ScriptTest {
protected:
    // The natives are installed before a test loads its script. Players 3 and 9 stay for the whole
    // test.
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
        ASSERT_NE(AllocatePlayer(3), nullptr);
        ASSERT_NE(AllocatePlayer(9), nullptr);
    }
    void TearDown() override {
        ScriptTest::TearDown();
        ReleaseAllVehicles();
        ReleaseAllPlayers();
    }
    // Turns the snippets into functions t0, t1 and so on of one script, loads it once and calls
    // them in turn. Each wrapper starts with Fresh, so the log holds just the events of its own
    // snippet. A syntax error in one body makes the whole load fail.
    void RunSnippets(const Snippet* snippets, size_t count) {
        std::string source = R"SQ(
            log <- "";
            cancel <- false;
            function onPlayerEnteredVehicle(p, v, seat) { log += "entered(" + p.ID + "," + v.ID + "," + seat + ")"; }
            function onPlayerExitedVehicle(p, v) { log += "exited(" + p.ID + "," + v.ID + ")"; }
            function onPlayerEnteringVehicle(p, v, d) { log += "entering(" + p.ID + "," + v.ID + "," + d + ")"; if (cancel) return 0; }
            function onPlayerExitingVehicle(p, v) { log += "exiting(" + p.ID + "," + v.ID + ")"; if (cancel) return 0; }
            function onPlayerVirtualWorldChange(p, o, n) { log += "world(" + p.ID + "," + o + "," + n + ")"; }
            function C(x) { return CreateVehicle(90, x, 0.0, 0.0, 0.0); }
            function Fresh() { log = ""; cancel = false; }
        )SQ";
        for (size_t i = 0; i < count; ++i)
            source += "function t" + std::to_string(i) + "() { try { Fresh(); " + snippets[i].body +
                      " } catch (e) { return \"ERR:\" + e; } }\n";
        CScript* script = Load("riders.nut", source);
        ASSERT_NE(script, nullptr);
        // Releasing the vehicles lets the next snippet's first vehicle have ID 0 again, which the
        // expected texts count on. The players survive, so their fields are reset in the records,
        // without the rules and events of the script members.
        for (size_t i = 0; i < count; ++i) {
            ReleaseAllVehicles();
            for (CPlayerPool* p : PlayerList()) {
                p->m_vehicle = p->m_entryVehicle = CEntityHandle{};
                p->m_passenger = false;
                p->m_virtualWorld = 0;
                p->m_position = CVector3{};
            }
            const std::string fn = "t" + std::to_string(i);
            EXPECT_EQ(CallText(script, fn.c_str()), snippets[i].expected) << snippets[i].body;
        }
    }
};

TEST_F(PlayerVehicleTest, VehicleKeyAndTheWaysOut) {
    // The first expected text reads: vehicle 0, driver 3, not a passenger, entered at seat 0. A
    // refused vehicle is silent, but writing null while on foot raises an error. RemoveFromVehicle
    // takes the rider out at once. ExitVehicle raises the exiting event and leaves him seated: the
    // driver is still 3 when it returns, and it returns true even if the handler cancels.
    const Snippet snippets[] = {
        {"local v = C(0.0), p = FindPlayer(3); p.Vehicle = v; "
         "return p.Vehicle.ID + \" \" + v.Driver.ID + \" \" + p.Passenger + \" \" + log;",
         "0 3 false entered(3,0,0)"},
        // Refused: he sits in a vehicle already, or the vehicle has a driver.
        {"local v = C(0.0), w = C(1.0), p = FindPlayer(3); p.Vehicle = v; Fresh(); p.Vehicle = w; "
         "FindPlayer(9).Vehicle = v; return p.Vehicle.ID + \" \" + (w.Driver == null) + \" \" + "
         "(FindPlayer(9).Vehicle == null) + \" \" + log;",
         "0 true true "},
        {"local v = C(0.0), p = FindPlayer(3); p.Vehicle = v; Fresh(); p.Vehicle = null; "
         "return (p.Vehicle == null) + \" \" + (v.Driver == null) + \" \" + log;",
         "true true exited(3,0)"},
        {"FindPlayer(3).Vehicle = null; return 1;", "ERR:invalid instance type"},
        {"local v = C(0.0); v.Remove(); FindPlayer(3).Vehicle = v; return FindPlayer(3).Vehicle;", "null"},
        {"local v = C(0.0), p = FindPlayer(3); p.Vehicle = v; Fresh(); "
         "return p.RemoveFromVehicle() + \" \" + p.RemoveFromVehicle() + \" \" + log;",
         "true false exited(3,0)"},
        {"return FindPlayer(3).ExitVehicle();", "false"},
        {"local v = C(0.0), p = FindPlayer(3); p.Vehicle = v; Fresh(); local r = p.ExitVehicle(); "
         "return r + \" \" + v.Driver.ID + \" \" + log;",
         "true 3 exiting(3,0)"},
        {"local v = C(0.0), p = FindPlayer(3); p.Vehicle = v; Fresh(); cancel = true; return p.ExitVehicle();", "true"},
        // The driver leaves when the world changes, before the player's event.
        {"local v = C(0.0), p = FindPlayer(3); p.Vehicle = v; Fresh(); p.VirtualWorld = 3; "
         "return (p.Vehicle == null) + \" \" + p.VirtualWorld + \" \" + log;",
         "true 3 exited(3,0)world(3,0,3)"},
        {"local v = C(0.0), p = FindPlayer(3); p.Vehicle = v; Fresh(); p.VirtualWorld = 0; return log;", ""},
        {"local v = C(0.0), p = FindPlayer(3); p.Vehicle = v; Fresh(); v.VirtualWorld = 5; "
         "return (p.Vehicle == null) + \" \" + v.VirtualWorld + \" \" + log;",
         "true 5 exited(3,0)"},
    };
    RunSnippets(snippets, sizeof(snippets) / sizeof(snippets[0]));
}

TEST_F(PlayerVehicleTest, EnterVehicleNeedsRangeAndStreaming) {
    // Enter returns the call's result and the log as one text. It looks up vehicle 0, so the
    // vehicle under test must have that ID.
    CScript* script = Load("enter.nut", R"SQ(
        log <- "";
        cancel <- false;
        door <- 15;
        function onPlayerEnteringVehicle(p, v, d) { log += "entering(" + p.ID + "," + v.ID + "," + d + ")"; if (cancel) return 0; }
        function Enter() { log = ""; return FindPlayer(3).EnterVehicle(FindVehicle(0), door) + " " + log; }
        function Gone() { try { local v = CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); v.Remove(); return FindPlayer(3).EnterVehicle(v, 15); } catch (e) { return e; } }
    )SQ");
    ASSERT_NE(script, nullptr);
    struct Case {
        const char* name;
        float x;
        bool streamed;
        int door;
        bool driverTaken, cancel;
        const char* result;
        uint8_t driver, seat2;
    };
    // The range is strict: 9 units pass and 10 do not. Door 15 leads to the driver's seat and door
    // 12 to seat 2. A taken driver's seat is refused before the event, so nothing is logged; a
    // handler's refusal comes after the event and must leave the seat unreserved.
    const Case cases[] = {
        {"not streamed", 1.0f, false, 15, false, false, "false ", SEAT_EMPTY, SEAT_EMPTY},
        {"10 units away", 10.0f, true, 15, false, false, "false ", SEAT_EMPTY, SEAT_EMPTY},
        {"driver", 9.0f, true, 15, false, false, "true entering(3,0,15)", SEAT_RESERVED, SEAT_EMPTY},
        {"rear passenger", 1.0f, true, 12, false, false, "true entering(3,0,12)", SEAT_EMPTY, SEAT_RESERVED},
        {"driver taken", 1.0f, true, 15, true, false, "false ", 9, SEAT_EMPTY},
        {"cancelled", 1.0f, true, 12, false, true, "false entering(3,0,12)", SEAT_EMPTY, SEAT_EMPTY},
    };
    CPlayerPool* p = LookupPlayer(3);
    for (const Case& c : cases) {
        // A new vehicle for each case has no seats reserved by the case before and gets ID 0
        // again.
        ReleaseAllVehicles();
        CVehiclePool* v = AllocateVehicle();
        ASSERT_NE(v, nullptr);
        v->m_position = CVector3{c.x, 0.0f, 0.0f};
        v->SetStreamedFor(3, c.streamed);
        if (c.driverTaken) ApplyDriverAssignment(*LookupPlayer(9), *v);
        // Without this reset, a door left by an earlier case could pass for one written in this
        // case.
        p->m_entryDoor = ENTRY_DOOR_NONE;
        p->m_entryVehicle = CEntityHandle{};
        SetGlobalInt(script, "door", c.door);
        SetGlobalBool(script, "cancel", c.cancel);
        EXPECT_EQ(CallText(script, "Enter"), c.result) << c.name;
        EXPECT_EQ(v->GetDriver(), c.driver) << c.name;
        EXPECT_EQ(v->GetSeatOccupant(2), c.seat2) << c.name;
        // The door is kept once range and streaming pass, also when refused later.
        const bool reached = c.streamed && c.x < 10.0f;
        // With the driver's seat taken the call returns false but door 15 stays, while the vehicle
        // at 10 units leaves no door.
        EXPECT_EQ(p->m_entryDoor, reached ? c.door : ENTRY_DOOR_NONE) << c.name;
        // Player 9's handle may still name the vehicle that the next round releases, so he is put
        // on foot by hand.
        LookupPlayer(9)->m_vehicle = CEntityHandle{};
    }
    // A removed vehicle raises an error, unlike the refusals above, which return false; Gone
    // catches it and returns its text.
    EXPECT_EQ(CallText(script, "Gone"), "Error in Player::EnterVehicle: invalid Vehicle instance");
}

}  // namespace
