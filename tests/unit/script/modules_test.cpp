// Script modules against the test modules built beside the tests (tests/modules): loading,
// pulses, sharing between scripts, unloading and the names that never open anything.
#include "script/modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "api/script_api.h"
#include "platform/fs.h"
#include "script/host_api.h"
#include "script_fixture.h"

namespace {

// Scripts load real shared libraries from the fixture's directory. Tests call LoadModule through
// Eval, because it has to run inside a function of a script that is already loaded.
class ModulesTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
        // "absent" is deliberately not planted, since one test needs a name without a file behind
        // it.
        for (const char* name : {"mod", "fail", "nopulse", "keep"}) Plant(name, std::string("Modules/") + name);
    }

    // Copies a built test module to relative + ".dll".
    void Plant(const std::string& module, const std::string& relative) {
        // A library that was not built leaves the stream unopened and the copied text empty, which
        // the assertion below reports with the module's name. That assertion leaves only Plant,
        // not the SetUp or test that called it.
        std::ifstream in(std::string(QF_TEST_MODULE_DIR) + "/" + module + ".so", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        ASSERT_FALSE(bytes.str().empty()) << module;
        WriteFile(relative + ".dll", bytes.str());
    }

    // The value of a script expression evaluated inside a function of the script.
    std::string Eval(CScript* script, const std::string& expr) {
        CScopedVMSwitch vm(script->VM());
        // Running the compiled chunk only defines __eval in the root table, replacing the one from
        // the previous call. The expression itself is evaluated later, when CallText calls the
        // function.
        const std::string source = "function __eval() { return " + expr + "; }";
        sq_pushroottable(script->VM());
        if (SQ_FAILED(sq_compilebuffer(script->VM(), source.c_str(), source.size(), "eval", SQTrue))) return "ERR";
        sq_pushroottable(script->VM());
        sq_call(script->VM(), 1, SQFalse, SQTrue);
        // Drops the first root table and the compiled closure, which sq_call leaves on the stack;
        // no result was asked for.
        sq_pop(script->VM(), 2);
        return CallText(script, "__eval");
    }

    // The script is taken off the fixture's list first, so that no deleted pointer stays there. It
    // must be on the list, because erasing the end iterator is undefined.
    void Unload(CScript* script) {
        m_scripts.erase(std::find(m_scripts.begin(), m_scripts.end(), script));
        DeleteScript(script);
    }

    // Linux lists the files mapped into the process here. Searching for the full path keeps copies
    // apart: the path of x.dll directly under the directory does not occur inside that of
    // Modules/sub/x.dll.
    bool Mapped(const std::string& relative) {
        std::ifstream maps("/proc/self/maps");
        std::ostringstream text;
        text << maps.rdbuf();
        return text.str().find(m_dir + "/" + relative) != std::string::npos;
    }

    static void Pulse(int times) {
        for (int i = 0; i < times; ++i) PulseScriptModules();
    }
};

}  // namespace

TEST_F(ModulesTest, LoadedModuleAddsNativesAndIsPulsedUntilItsScriptUnloads) {
    CScript* s = Load("a.nut", "function f() {}\n");
    ASSERT_EQ(Eval(s, "LoadModule(\"mod\")"), "true");
    EXPECT_EQ(Eval(s, "modhello()"), "42");
    // The starting value is read first and only the difference is checked, so the test does not
    // depend on the counter beginning at zero.
    const int before = std::stoi(Eval(s, "modpulses()"));
    Pulse(3);
    EXPECT_EQ(std::stoi(Eval(s, "modpulses()")), before + 3);
    EXPECT_TRUE(Mapped("Modules/mod.dll"));
    Unload(s);
    // SQUnload answered 0: the library went with its last script.
    EXPECT_FALSE(Mapped("Modules/mod.dll"));
}

TEST_F(ModulesTest, FailedLoadStaysListedAndPulsedAndMissingPulseIsRefused) {
    CScript* s = Load("a.nut", "function f() {}\n");
    EXPECT_EQ(Eval(s, "LoadModule(\"fail\")"), "false");
    // The native failpulses can be called although LoadModule returned false, and its counter
    // still rises with each pulse.
    const int before = std::stoi(Eval(s, "failpulses()"));
    Pulse(2);
    EXPECT_EQ(std::stoi(Eval(s, "failpulses()")), before + 2);
    EXPECT_EQ(Eval(s, "LoadModule(\"nopulse\")"), "false");
    // Only "fail" is listed; the refused "nopulse" left no entry.
    EXPECT_EQ(s->Modules()->Count(), 1u);
    EXPECT_EQ(Eval(s, "LoadModule(\"absent\")"), "false");
}

TEST_F(ModulesTest, SharedModuleKeepsPulsingForTheOtherScript) {
    CScript* a = Load("a.nut", "function f() {}\n");
    CScript* b = Load("b.nut", "function f() {}\n");
    ASSERT_EQ(Eval(a, "LoadModule(\"mod\")"), "true");
    ASSERT_EQ(Eval(b, "LoadModule(\"mod\")"), "true");
    Unload(a);
    EXPECT_TRUE(Mapped("Modules/mod.dll"));
    const int before = std::stoi(Eval(b, "modpulses()"));
    // Two pulses must add exactly 2. An entry left over from script a would pulse the same library
    // again and add 4.
    Pulse(2);
    // Both listings pulsed the one library before; now only b's does.
    EXPECT_EQ(std::stoi(Eval(b, "modpulses()")), before + 2);
    EXPECT_EQ(Eval(b, "modhello()"), "42");
    Unload(b);
    EXPECT_FALSE(Mapped("Modules/mod.dll"));
}

TEST_F(ModulesTest, ModuleWithoutUnloadStaysMapped) {
    CScript* s = Load("a.nut", "function f() {}\n");
    ASSERT_EQ(Eval(s, "LoadModule(\"keep\")"), "true");
    Unload(s);
    EXPECT_TRUE(Mapped("Modules/keep.dll"));
    // A second script can load the library again while it is still mapped from the first, and
    // unloading that script does not unmap it either.
    CScript* again = Load("a2.nut", "function f() {}\n");
    EXPECT_EQ(Eval(again, "LoadModule(\"keep\")"), "true");
    Unload(again);
    EXPECT_TRUE(Mapped("Modules/keep.dll"));
}

TEST_F(ModulesTest, NamesStayInsideModules) {
    // This copy gives "../x" a real file to reach, so false shows that the name was refused and
    // not that the file was missing.
    Plant("mod", "x");  // beside Modules/
    Plant("mod", "Modules/sub/x");
    // The planted "keep" loads elsewhere from inside a function, so the "false" printed here comes
    // from calling LoadModule while the file is still running.
    CScript* s = Load("a.nut", "function f() {}\nprint(\"top \" + LoadModule(\"keep\"));\n");
    const std::string longName(300, 'a');
    // Names pass through a script string literal as well, so the four backslashes in the C++
    // source reach LoadModule as one.
    struct Case {
        std::string name;
        const char* result;
    } cases[] = {
        {"../x", "false"}, {"/x", "false"},     {"\\\\x", "false"}, {"C:x", "false"},
        {"", "false"},     {longName, "false"}, {"sub/x", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(s, "LoadModule(\"" + c.name + "\")"), c.result) << c.name;
    EXPECT_FALSE(Mapped("x.dll"));
    EXPECT_TRUE(Mapped("Modules/sub/x.dll"));
    // Top-level code belongs to no listed script yet.
    EXPECT_NE(ReadScriptLog().find("top false"), std::string::npos) << ReadScriptLog();
}

TEST(ModuleSquirrelApiTest, SlotsHoldTheFunctionsInTheirOrder) {
    const ModuleSquirrelApi& api = GetModuleSquirrelApi();
    // Views the struct as an array of pointers, so that each function is checked by position. A
    // field inserted or moved would shift those after it and fail a sampled index.
    void* const* slots = reinterpret_cast<void* const*>(&api);
    struct Slot {
        size_t index;
        void* function;
    } cases[] = {
        {0, reinterpret_cast<void*>(&sq_open)},
        {16, reinterpret_cast<void*>(&sq_push)},
        {33, reinterpret_cast<void*>(&sq_pushinteger)},
        {57, reinterpret_cast<void*>(&sq_getinstanceup)},
        {71, reinterpret_cast<void*>(&sq_newslot)},
        {91, reinterpret_cast<void*>(&sq_call)},
        {107, reinterpret_cast<void*>(&sq_getobjtypetag)},
        {115, reinterpret_cast<void*>(&sq_setdebughook)},
    };
    for (const Slot& s : cases) EXPECT_EQ(slots[s.index], s.function) << s.index;
    // Covers slots 0 to 115, the last being sq_setdebughook, so a gap between the sampled
    // positions is noticed too.
    for (size_t i = 0; i < 116; ++i) EXPECT_NE(slots[i], nullptr) << i;
    EXPECT_EQ(&GetModuleSquirrelApi(), &api);
}

// Every class the server offers has its tag, and no two classes share one.
TEST_F(ModulesTest, EveryClassTagIsFilledAndDistinct) {
    const ModuleClassTags& tags = MutableModuleClassTags();
    SQUserPointer const* slots = reinterpret_cast<SQUserPointer const*>(&tags);
    // Taking the count from the struct's size includes newly added tags without a change here, as
    // long as the struct holds nothing but pointers.
    const size_t count = sizeof(ModuleClassTags) / sizeof(SQUserPointer);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_NE(slots[i], nullptr) << i;
        // Comparing only with earlier slots checks each pair once: slot 2, for example, is
        // compared with 0 and 1.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(slots[i], slots[j]) << i << " " << j;
    }
}
