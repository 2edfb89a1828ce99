// The Object class and natives in the VM of a listed script: the argument forms, the keys, the
// motion methods' refusals and texts, ownership and unloading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/script_api.h"
#include "script/script.h"
#include "unit/script/script_fixture.h"
#include "world/object_pool.h"

namespace {

const char* const HELPERS = R"(
function V(v) { return v.x + " " + v.y + " " + v.z; }
function D(o) { return o == null ? "null" : typeof o + " " + o.ID + " " + o.Model + " " + V(o.Pos) + " " + V(o.Angle); }
NaN <- 0.0 / 0.0;
)";

struct Case {
    const char* code;       // a function body that returns a text
    const char* result;     // "ERR:<text>" for a script error
    const char* lastError;  // the VM's last error after the call
};

class ObjectClassTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();  // the real natives, classes and ownership hooks
    }
    void TearDown() override {
        ScriptTest::TearDown();
        ReleaseAllObjects();
    }

    // One script with a function per case, run in order (later cases see earlier objects).
    CScript* LoadCases(const char* name, const Case* cases, size_t count) {
        std::string source = HELPERS;
        for (size_t i = 0; i < count; ++i)
            source += "function c" + std::to_string(i) + "() { try { " + cases[i].code +
                      " } catch (e) { return \"ERR:\" + e; } }\n";
        return Load(name, source);
    }
    void RunCases(CScript* script, const Case* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            sq_reseterror(script->VM());
            const std::string fn = "c" + std::to_string(i);
            EXPECT_EQ(CallText(script, fn.c_str()), cases[i].result) << cases[i].code;
            EXPECT_EQ(LastErrorText(script), cases[i].lastError) << cases[i].code;
        }
    }
    void Unload(CScript* script) {
        for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it)
            if (*it == script) {
                m_scripts.erase(it);
                break;
            }
        DeleteScript(script);
    }
};

constexpr const char* ARG_COUNT = "Error in 'CreateObject()' - Invalid number of arguments";

}  // namespace

TEST_F(ObjectClassTest, ScriptsCreateReadMoveAndRemoveObjects) {
    const Case cases[] = {
        // Argument forms of CreateObject.
        {"return D(CreateObject())", "null", ARG_COUNT},
        {"return D(CreateObject(1000))", "null", ARG_COUNT},
        {"return D(CreateObject(1000, 5))", "ERR:invalid instance type", "invalid instance type"},
        {"return D(CreateObject(1000, Vector(1, 2, 3), 5))", "ERR:invalid instance type", "invalid instance type"},
        {"return D(CreateObject(1000, Vector(1, 2, 3)))", "Object 0 1000 1 2 3 0 0 0", ""},
        // The rotation is stored as given, not wrapped.
        {"return D(CreateObject(1001, Vector(4, 5, 6), Vector(370, -10, 0)))", "Object 1 1001 4 5 6 370 -10 0", ""},
        {"return D(CreateObject(7, 1, 2.5, 3))", "Object 2 7 1 2.5 3 0 0 0", ""},
        {"return D(CreateObject(7, 1, 2, 3, 4, 5))", "Object 3 7 1 2 3 0 0 0", ""},
        {"return D(CreateObject(7, 1, 2, 3, 4, 5, 6))", "Object 4 7 1 2 3 4 5 6", ""},
        {"return D(CreateObject(7, 1, 2, 3, 4, 5, 6, 7))", "Object 5 7 1 2 3 0 0 0", ""},
        {"return GetObjectCount() + \" \" + GetObjectCount(1)", "6 false", ""},
        // FindObject cuts the ID to 16 bits.
        {"return D(FindObject(5000)) + \", \" + D(FindObject(65536 + 2)) + \", \" + D(FindObject(-1))",
         "null, Object 2 7 1 2.5 3 0 0 0, null", ""},
        {"return (FindObject(0) < FindObject(1)) + \" \" + (FindObject(1) <= FindObject(65537))", "true true", ""},
        // Keys.
        {"local o = FindObject(0); o.Pos = Vector(0, 0, 0); o.Angle = Vector(-90, 720, 0); o.VirtualWorld = 259;"
         " return D(o) + \" \" + o.VirtualWorld",
         "Object 0 1000 0 0 0 270 0 0 3", ""},
        {"FindObject(0).Pos = 5", "ERR:invalid instance type", "invalid instance type"},
        {"FindObject(0).Angle = FindObject(1)", "ERR:invalid instance type", "invalid instance type"},
        {"return FindObject(0).Foo", "ERR:'Foo' is not a member of Object", "'Foo' is not a member of Object"},
        {"FindObject(0).ID = 3", "ERR:'ID' is not a member of Object", "'ID' is not a member of Object"},
        // Refused speeds change nothing.
        {"local o = FindObject(0); local r = o.MoveTo(Vector(10, 0, 0), -1.0) + \" \" +"
         " o.MoveTo(Vector(10, 0, 0), 0.0) + \" \" + o.MoveTo(Vector(10, 0, 0), NaN) + \" \" +"
         " o.MoveTo(Vector(NaN, 0, 0), 1.0); return r + \" \" + V(o.Pos)",
         "false false false false 0 0 0", ""},
        {"local o = FindObject(0); local v = Vector(370, -10, 0); local r = o.RotateTo(v, 0.0) + \" \" +"
         " o.RotateTo(v, NaN); return r + \" \" + V(v) + \" \" + V(o.Angle)",
         "false false 370 -10 0 270 0 0", ""},
        // A move reads its target at once; Stop(false, false) stops nothing.
        {"local o = FindObject(0); return o.MoveTo(Vector(10, 0, 0), 5.0) + \" \" + V(o.Pos) + \" \" +"
         " o.Stop(false, false) + \" \" + V(o.Pos)",
         "true 10 0 0 true 10 0 0", ""},
        // RotateTo wraps the script's own vector; a negative speed is accepted.
        {"local o = FindObject(0); local v = Vector(370, -10, 0); return o.RotateTo(v, 10.0) + \" \" + V(v) +"
         " \" \" + V(o.Angle) + \" \" + o.RotateTo(Vector(0, 0, 0), -10.0)",
         "true 10 350 0 10 350 0 true", ""},
        {"return FindObject(0).MoveTo(FindObject(1), 1.0)", "ERR:invalid instance type", "invalid instance type"},
        {"return FindObject(0).Stop() + \" \" + FindObject(0).Stop(1) + \" \" + FindObject(0).Stop(true, true)",
         "true true true", ""},
        // Removal through the creating script.
        {"local o = FindObject(3); return o.Remove() + \" \" + o.Remove() + \" \" + D(FindObject(3)) + \" \" +"
         " GetObjectCount()",
         "true false null 5", ""},
        {"local o = FindObject(4); o.Remove(); return o.ID", "ERR:'self' is not an instance of Object",
         "'self' is not an instance of Object"},
        {"local o = FindObject(5); o.Remove(); return o.MoveTo(Vector(1, 1, 1), 1.0)",
         "ERR:Error in Object::MoveTo - 'self' is not an instance of Object",
         "Error in Object::MoveTo - 'self' is not an instance of Object"},
        {"local o = FindObject(2); local gone = CreateObject(1, 0, 0, 0); gone.Remove(); return o.RotateTo(gone, 1.0)",
         "ERR:invalid instance type", "invalid instance type"},
        // The freed IDs are reused lowest first.
        {"return CreateObject(9, Vector(0, 0, 0)).ID", "3", ""},
    };
    const size_t count = sizeof(cases) / sizeof(cases[0]);
    CScript* owner = LoadCases("owner.nut", cases, count);
    ASSERT_NE(owner, nullptr);
    RunCases(owner, cases, count);
    EXPECT_EQ(ObjectCount(), 4u);

    // Another script may read and move them but not remove them.
    const Case others[] = {
        {"return FindObject(1).Remove() + \" \" + D(FindObject(1))", "false Object 1 1001 4 5 6 370 -10 0", ""},
        {"return CreateObject(50, 0, 0, 0).ID", "4", ""},
    };
    CScript* other = LoadCases("other.nut", others, 2);
    ASSERT_NE(other, nullptr);
    RunCases(other, others, 2);
    EXPECT_EQ(ObjectCount(), 5u);

    // Unloading a script removes its objects and only those.
    Unload(owner);
    EXPECT_EQ(ObjectCount(), 1u);
    ASSERT_NE(LookupObject(4), nullptr);
    EXPECT_EQ(LookupObject(4)->m_model, 50);
}

// Every slot filled, moved and emptied again by a script, then the script unloaded: each
// object freed once (the sanitizer build checks the memory).
TEST_F(ObjectClassTest, FullTableThroughAScript) {
    CScript* s = Load("fill.nut", R"(
        made <- [];
        function Fill() {
            while (true) { local o = CreateObject(1, 0, 0, 0); if (o == null) break; made.append(o); }
            return made.len() + " " + GetObjectCount();
        }
        function MoveAll() {
            foreach (o in made) { o.MoveTo(Vector(100, 0, 0), 1.0); o.RotateTo(Vector(0, 0, 90), 1.0); }
            foreach (o in made) o.MoveTo(Vector(0, 100, 0), 2.0);
            return made[4999].Pos.y + " " + made[0].Stop();
        }
        function RemoveHalf() {
            local removed = 0;
            for (local i = 0; i < made.len(); i += 2) removed += made[i].Remove() ? 1 : 0;
            return removed + " " + GetObjectCount() + " " + CreateObject(1, 0, 0, 0).ID;
        }
    )");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CallText(s, "Fill"), "5000 5000");
    EXPECT_EQ(CallText(s, "MoveAll"), "100 true");
    EXPECT_EQ(CallText(s, "RemoveHalf"), "2500 2500 0");
    Unload(s);
    EXPECT_EQ(ObjectCount(), 0u);
}
