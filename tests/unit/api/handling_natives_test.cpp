// The handling natives in a real VM of a listed script, without the network: model 90's
// built-in values, a vehicle's own copy against its model's record, the 8-bit read-backs, the
// refusals, the record shared by models 103 and 149, and the door rule of flag 0x10.
#include "api/handling_natives.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "api/script_api.h"
#include "core/handling_data.h"
#include "core/log.h"
#include "script/script.h"
#include "unit/script/script_fixture.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"

namespace {

// The body of one script function and the text its return value must give. An exception counts as
// a result too, with "ERR:" before its message.
struct Snippet {
    const char* body;
    const char* expected;
};

// Feeds text to the loader as if it were a file. fmemopen works on the buffer itself and wants it
// writable, hence the copy, which outlives the stream.
void LoadHandlingText(const std::string& text) {
    std::string data = text;
    FILE* file = fmemopen(&data[0], data.size(), "r");
    ASSERT_NE(file, nullptr);
    LoadHandlingDataFrom(file);
    std::fclose(file);
}

class HandlingNativesTest : public ScriptTest {
protected:
    // The old log paths are read before they are replaced, so that TearDown can put them back. The
    // handling data are built anew for each test, because some tests change a model's record.
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
        m_savedServer = ServerLogPath();
        m_savedScript = ScriptLogPath();
        SetLogPaths("/dev/null", "/dev/null");
        BuildDefaultHandlingData();
    }
    // The script side is shut down first, and the vehicles are released while the handling data
    // still exist.
    void TearDown() override {
        ScriptTest::TearDown();
        ReleaseAllVehicles();
        ReleaseAllPlayers();
        FreeHandlingData();
        SetLogPaths(m_savedServer, m_savedScript);
    }

    // Turns the snippets into functions t0, t1 and so on of one script, then calls them in order.
    // Whatever a snippet creates stays for the next ones, so vehicle IDs count up unless a snippet
    // removes its vehicle. The script is returned so that a test can go on with it, or null when
    // it does not load.
    CScript* RunSnippets(const Snippet* snippets, size_t count) {
        std::string source = "function C(m) { return CreateVehicle(m, 0.0, 0.0, 0.0, 0.0); }\n";
        for (size_t i = 0; i < count; ++i)
            source += "function t" + std::to_string(i) + "() { try { " + snippets[i].body +
                      " } catch (e) { return \"ERR:\" + e; } }\n";
        CScript* script = Load("handling.nut", source);
        EXPECT_NE(script, nullptr);
        if (!script) return nullptr;
        // The calls start only once the whole source has loaded, so a syntax error in one snippet
        // fails them all together.
        for (size_t i = 0; i < count; ++i) {
            const std::string fn = "t" + std::to_string(i);
            EXPECT_EQ(CallText(script, fn.c_str()), snippets[i].expected) << snippets[i].body;
        }
        return script;
    }

    std::string m_savedServer, m_savedScript;
};

}  // namespace

TEST_F(HandlingNativesTest, ModelAndVehicleValues) {
    // A line with just a name and a mass is loaded first; model 90 must still show its built-in
    // mass of 1700 afterwards.
    LoadHandlingText("PONY 1000.0\n");
    // Byte fields are read back as signed: 200 comes back as 200 - 256 = -56 and 255 as -1, while
    // 300 keeps its low 8 bits, 44. Field 256 becomes 0, the mass, in the same way. Field 27 does
    // not exist and gives false both ways. A value written through model 149 is read through 103,
    // as both use one record.
    const Snippet snippets[] = {
        {"return GetVehicleHandlingData(90, HANDLING_MASS);", "1700"},
        {"local d = GetVehicleHandlingData(90, HANDLING_DIMENSIONS); return d.x + \" \" + d.y + \" \" + d.z;", "2 5 2"},
        {"return GetVehicleHandlingData(90, HANDLING_DRIVETYPE) + \" \" + GetVehicleHandlingData(90, "
         "HANDLING_ENGINETYPE) + \" \" + GetVehicleHandlingData(90, HANDLING_NUMBEROFGEARS);",
         "52 68 5"},
        {"return GetVehicleHandlingData(90, HANDLING_FLAGS) + \" \" + GetVehicleHandlingData(90, "
         "HANDLING_MONETARYVALUE) + \" \" + GetVehicleHandlingData(90, HANDLING_REARLIGHTS);",
         "49163 25000 1"},
        // The field is the integer's low 8 bits.
        {"return GetVehicleHandlingData(90, 256);", "1700"},
        {"local v = C(90); local ok = v.SetHandlingData(HANDLING_MASS, 1500.0); return ok + \" \" + "
         "v.GetHandlingData(HANDLING_MASS) + \" \" + GetVehicleHandlingData(90, HANDLING_MASS);",
         "true 1500 1700"},
        {"local v = C(90); v.SetHandlingData(HANDLING_DRIVETYPE, 82); local a = v.GetHandlingData(HANDLING_DRIVETYPE); "
         "v.SetHandlingData(HANDLING_DRIVETYPE, 200); return a + \" \" + v.GetHandlingData(HANDLING_DRIVETYPE);",
         "82 -56"},
        {"local v = C(90); v.SetHandlingData(HANDLING_NUMBEROFGEARS, 255); v.SetHandlingData(HANDLING_FRONTLIGHTS, "
         "300); return v.GetHandlingData(HANDLING_NUMBEROFGEARS) + \" \" + v.GetHandlingData(HANDLING_FRONTLIGHTS);",
         "-1 44"},
        // A float field takes an integer, an integer field truncates a float, other types store 0.
        {"local v = C(90); v.SetHandlingData(HANDLING_MASS, 1200); v.SetHandlingData(HANDLING_ABS, 2.9); "
         "v.SetHandlingData(HANDLING_BRAKEBIAS, \"x\"); return v.GetHandlingData(HANDLING_MASS) + \" \" + "
         "v.GetHandlingData(HANDLING_ABS) + \" \" + v.GetHandlingData(HANDLING_BRAKEBIAS);",
         "1200 2 0"},
        {"local v = C(90); local ok = v.SetHandlingData(HANDLING_CENTREOFMASS, Vector(1, 2, 3)); local c = "
         "v.GetHandlingData(HANDLING_CENTREOFMASS); return ok + \" \" + c.x + \" \" + c.y + \" \" + c.z;",
         "true 1 2 3"},
        {"local v = C(90); return v.SetHandlingData(HANDLING_DIMENSIONS, 5) + \" \" + "
         "v.GetHandlingData(HANDLING_DIMENSIONS).y;",
         "false 5"},
        {"local v = C(90); return v.SetHandlingData(27, 1.0) + \" \" + v.GetHandlingData(27);", "false false"},
        {"return SetVehicleHandlingData(149, HANDLING_MASS, 99.0) + \" \" + GetVehicleHandlingData(103, "
         "HANDLING_MASS);",
         "true 99"},
        {"return GetVehicleHandlingData(124, HANDLING_MASS) + \" \" + SetVehicleHandlingData(124, HANDLING_MASS, 1.0) "
         "+ \" \" + GetVehicleHandlingData(90, 27) + \" \" + SetVehicleHandlingData(90, HANDLING_DIMENSIONS, 1);",
         "false false false false"},
        // No handling.cfg line for 91: nothing to read, nothing to tune.
        {"local v = C(91); return GetVehicleHandlingData(91, 0) + \" \" + v.GetHandlingData(0) + \" \" + "
         "v.SetHandlingData(0, 1.0);",
         "false false false"},
        {"local v = C(90); local id = v.ID; v.Remove(); return v.GetHandlingData(0);",
         "ERR:'self' is not an instance of Vehicle"},
    };
    RunSnippets(snippets, sizeof(snippets) / sizeof(snippets[0]));
}

// Follows a vehicle's own handling copy from the first write to the vehicle's removal, by looking
// at the slots directly.
TEST_F(HandlingNativesTest, CopiesFollowTheirVehicle) {
    const Snippet snippets[] = {
        {"local v = C(90); v.SetHandlingData(27, 0); return v.ID;", "0"},
        {"local v = C(91); v.SetHandlingData(0, 1.0); return v.ID;", "1"},
    };
    // Neither snippet removes its vehicle, so vehicles 0 and 1 are still there for the lookups
    // below.
    CScript* script = RunSnippets(snippets, 2);
    ASSERT_NE(script, nullptr);
    // A refused field still leaves the copy; a model without a record gets none.
    ASSERT_NE(LookupVehicle(0), nullptr);
    // Slot 0 is the first copy made; -1 below means that the vehicle has none and uses no slot.
    EXPECT_EQ(LookupVehicle(0)->m_handlingSlot, 0);
    EXPECT_NE(VehicleHandlingAt(0), nullptr);
    EXPECT_EQ(LookupVehicle(1)->m_handlingSlot, -1);
    EXPECT_EQ(VehicleHandlingCount(), 1u);

    // 3000 times create, tune and remove: the slot is freed with the vehicle every time.
    const Snippet churn[] = {
        {"for (local i = 0; i < 3000; i++) { local v = C(90); if (!v.SetHandlingData(HANDLING_MASS, 1.0 * i)) "
         "return \"failed at \" + i; v.Remove(); } return \"ok\";",
         "ok"},
    };
    RunSnippets(churn, 1);
    // Vehicle 0 still holds its copy, so 1 is the right count. One slot lost in each round would
    // leave 3001.
    EXPECT_EQ(VehicleHandlingCount(), 1u);
    // Deleted from C++ and not by a script's Remove: the slot is freed on this path as well.
    EXPECT_TRUE(DeleteVehicle(LookupVehicle(0)));
    EXPECT_EQ(VehicleHandlingCount(), 0u);
}

// Checks the rule on each way to fresh doors: a new model, a damage reset and a respawn.
TEST_F(HandlingNativesTest, DoorRuleFollowsFlag0x10) {
    // Gives model 91 a record, which it lacks by default. The 10 third from the end is its flags,
    // read as hexadecimal, and so the door flag 0x10.
    LoadHandlingText(
        "IDAHO 1500.0 2.2 5.4 1.4 0.0 0.0 0.0 75 0.75 0.8 0.5 4 150.0 18.0 R P 7.0 0.55 1 30.0 1.5 "
        "0.12 0.3 0.4 19000 0.3 -0.15 0.45 10 1 2\n");
    // Writes the door states in index order: "003333" means that doors 0 and 1 are 0 and doors 2
    // to 5 are 3.
    auto doors = [](const CVehiclePool* v) {
        std::string out;
        for (uint8_t d : v->m_damage.doors) out += std::to_string(d);
        return out;
    };
    struct Case {
        int model;
        const char* doors;
    };
    // Two models with the flag and two without. Model 90 is third, which the last step of the test
    // relies on.
    const Case cases[] = {{91, "003333"}, {114, "003333"}, {90, "000000"}, {92, "000000"}};
    for (const Case& c : cases) {
        CVehiclePool* v = AllocateVehicle();
        ASSERT_NE(v, nullptr);
        // Setting the model already applies the rule, so the first check needs no reset.
        v->SetModel(static_cast<uint16_t>(c.model));
        EXPECT_EQ(doors(v), c.doors) << c.model;
        // Door 3 is changed on the side the flag governs and door 0 on the side it leaves at 0, so
        // the reset has to restore both.
        v->m_damage.doors[3] = 1;
        v->m_damage.doors[0] = 2;
        v->ResetDamage();
        EXPECT_EQ(doors(v), c.doors) << c.model;
        // For the flagged models this differs from the expected 3, so ResetToSpawn must apply the
        // rule again; for the others door 4 is 0 anyway.
        v->m_damage.doors[4] = 0;
        v->ResetToSpawn();
        EXPECT_EQ(doors(v), c.doors) << c.model;
    }
    // Model 90 gets the flag from a script: its next reset opens the doors.
    LookupModelHandling(90)->flags |= HANDLING_FLAG_OPEN_DOORS;
    // IDs were given out in order from 0, so 2 is the third vehicle, the one with model 90.
    CVehiclePool* v = LookupVehicle(2);
    // The flag is looked up at the reset itself, so a vehicle made before the change follows it
    // too.
    v->ResetDamage();
    EXPECT_EQ(doors(v), "003333");
}
