// Script VMs: output routing, call frames and results, the clock.
#include <chrono>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "script/events.h"
#include "script_fixture.h"

namespace {

class ScriptVMTest : public ScriptTest {};

// Printed text must not be taken as a format string, so the percent signs arrive unchanged. The
// control character 7 is logged as a question mark; its escape ends before the h of "here", which
// is no hex digit.
TEST_F(ScriptVMTest, PrintedTextReachesTheLogAsData) {
    CScript* s = Load("p.nut",
                      "function onScriptLoad() { print(\"100%s done %d\"); print(\"bell\\x07here\");"
                      " local t = \"x\"; for (local i = 0; i < 300; ++i) t += \"0\"; print(t); }\n");
    s->BeginCall("onScriptLoad");
    s->EndCall();
    std::string log = ReadScriptLog();
    EXPECT_NE(log.find("> 100%s done %d\n"), std::string::npos);
    EXPECT_NE(log.find("> bell?here\n"), std::string::npos);
    // 255 characters at most: "x" and 254 digits.
    EXPECT_NE(log.find("> x" + std::string(254, '0') + "\n"), std::string::npos);
    // The script printed 300 zeros, so a run of 255 in the log would mean that the line was not
    // cut.
    EXPECT_EQ(log.find(std::string(255, '0')), std::string::npos);
}

TEST_F(ScriptVMTest, ErrorsReachTheLog) {
    // The second function has a syntax error, so the file does not compile. The test needs only
    // the log entry that this leaves.
    CScript* s = Load("e.nut", "function boom() { local n = null; return n.field; }\nfunction bad( {\n");
    (void)s;
    std::string log = ReadScriptLog();
    // Compile errors name the source file.
    EXPECT_NE(log.find("e.nut"), std::string::npos);
    CScript* r = Load("r.nut", "function boom() { local n = null; return n.field; }\n");
    r->BeginCall("boom");
    // A runtime error reaches the host as a null result, the same as a function that returns
    // nothing. Only the log tells them apart.
    EXPECT_EQ(r->EndCallResult().type, (uint32_t)SCRIPT_ARG_NULL);
    log = ReadScriptLog();
    EXPECT_NE(log.find("AN ERROR HAS OCCURRED"), std::string::npos);
    EXPECT_NE(log.find("CALLSTACK"), std::string::npos);
}

// Values with no host type, here a table and an instance of an unregistered class, come back as
// null, as do calls to a missing function or to a number.
TEST_F(ScriptVMTest, ResultsAreConverted) {
    CScript* s = Load("r.nut",
                      "function i() { return 7; } function f() { return 1.5; } function b() { return true; }"
                      " function s() { return \"txt\"; } function n() { } function t() { return {}; }"
                      " function w() { return makeWidget(3); } notAFunction <- 0;\n");
    struct Case {
        const char* fn;
        uint32_t type;
    } cases[] = {{"i", SCRIPT_ARG_INTEGER}, {"f", SCRIPT_ARG_FLOAT},      {"b", SCRIPT_ARG_BOOL},
                 {"s", SCRIPT_ARG_STRING},  {"n", SCRIPT_ARG_NULL},       {"t", SCRIPT_ARG_NULL},
                 {"w", SCRIPT_ARG_NULL},    {"missing", SCRIPT_ARG_NULL}, {"notAFunction", SCRIPT_ARG_NULL}};
    // Each call, failed or not, has to leave the VM's stack at this height and close its frame. A
    // leftover value would build up over later calls.
    SQInteger top = sq_gettop(s->VM());
    for (const Case& c : cases) {
        s->BeginCall(c.fn);
        CScriptVariant v = s->EndCallResult();
        EXPECT_EQ(v.type, c.type) << c.fn;
        EXPECT_EQ(sq_gettop(s->VM()), top) << c.fn;
        EXPECT_EQ(s->OpenFrames(), 0u) << c.fn;
    }
    // An instance of a registered result class gives its native object.
    SetScriptResultClass(SCRIPT_ARG_PLAYER, ScriptClassTag(g_widgetDecl));
    s->BeginCall("w");
    CScriptVariant v = s->EndCallResult();
    // The result class is set outside this script, so it is taken back before the checks to keep
    // it from affecting later tests.
    SetScriptResultClass(SCRIPT_ARG_PLAYER, nullptr);
    EXPECT_EQ(v.type, (uint32_t)SCRIPT_ARG_PLAYER);
    // The pointer is the number 3 that w() passed to makeWidget.
    EXPECT_EQ(v.value.p, (void*)3);
    // Calling a value that is no function fails like a runtime error and never cancels.
    s->BeginCall("notAFunction");
    EXPECT_TRUE(s->EndCallBool());
}

// The helper t turns null into text, so a dropped or swapped argument shows up in the joined
// string. All six values must arrive, as show takes exactly six.
TEST_F(ScriptVMTest, PushesArriveInOrder) {
    CScript* s = Load("a.nut",
                      "function t(v) { return v == null ? \"null\" : v.tostring(); }\n"
                      "function show(a, b, c, d, e, f) { return t(a) + \",\" + t(b) + \",\" + t(c) + \",\" + t(d)"
                      " + \",\" + t(e) + \",\" + t(f); }\n");
    s->BeginCall("show");
    s->PushString("s");
    s->PushInteger(-4);
    s->PushFloat(0.5f);
    s->PushBool(true);
    s->PushString("");  // arrives as null
    s->PushNull();
    EXPECT_EQ(std::string(s->EndCallResult().value.s), "s,-4,0.5,true,null,null");
}

// A call that is opened but not yet run must survive other calls made while its arguments are
// still being pushed.
TEST_F(ScriptVMTest, NestedCallsKeepTheOuterFrame) {
    CScript* s =
        Load("n.nut", "function outer(a, b) { return a + \"/\" + b; } function inner(x) { mark(x); return x; }\n");
    s->BeginCall("outer");
    s->PushString("first");
    {
        // A native of the running call raising an event into the same script.
        CScopedScriptCall call(s, "inner");
        call->PushInteger(9);
        EXPECT_EQ(s->OpenFrames(), 2u);
    }
    {
        // No frame opens for a missing function. If the push below were not ignored, 1 would
        // become outer's second argument and "second" a third.
        CScopedScriptCall missing(s, "noSuchFunction");
        EXPECT_FALSE(missing.IsOpen());
        missing->PushInteger(1);  // ignored
    }
    s->PushString("second");
    EXPECT_EQ(std::string(s->EndCallResult().value.s), "first/second");
    EXPECT_EQ(g_marks, std::vector<int>({9}));
    EXPECT_EQ(s->OpenFrames(), 0u);
}

// The count is 2 once the entity is pushed: one for the table and one for the pin. deleteEntity
// brings it to 1, so the script still sees it alive and can read 70002 from it. The end of the
// call drops the pin, and at 0 the entity is destroyed.
TEST_F(ScriptVMTest, EntityArgumentLivesUntilTheCallEnds) {
    const ScriptEntityRef pickup{SCRIPT_ARG_PICKUP, 2, -1};
    m_hooks.Create(pickup);
    CScript* s = Load("e.nut",
                      "function take(p, gone) { deleteEntity(7, 2); mark(entityAlive(7, 2) ? 1 : 0);"
                      " mark(p.value()); mark(gone == null ? 1 : 0); }\n");
    s->BeginCall("take");
    s->PushEntity(pickup);
    s->PushEntity({SCRIPT_ARG_PICKUP, 99, -1});  // no such pickup: null
    EXPECT_EQ(m_hooks.Refs(pickup), 2);
    s->EndCall();
    EXPECT_EQ(g_marks, std::vector<int>({1, 70002, 1}));
    EXPECT_TRUE(m_hooks.Destroyed(pickup));
}

// Load runs only the top-level code. The handler waits for an explicit call, so 2 is not marked.
TEST_F(ScriptVMTest, TopLevelRunsBeforeTheScriptIsListed) {
    CScript* s = Load("t.nut", "mark(1);\nfunction onScriptLoad() { mark(2); }\n");
    EXPECT_EQ(FindScriptByVM(s->VM()), s);
    EXPECT_EQ(FindScriptByPath(s->Path()), s);
    EXPECT_EQ(g_marks, std::vector<int>({1}));
}

TEST_F(ScriptVMTest, UnloadCallsOnScriptUnloadOnce) {
    CScript* s = Load("u.nut", "function onScriptUnload() { mark(5); }\n");
    s->Unload();
    // The first Unload has already run the handler and closed the VM, so this one must do nothing.
    s->Unload();
    EXPECT_EQ(g_marks, std::vector<int>({5}));
    EXPECT_EQ(s->VM(), nullptr);
    EXPECT_EQ(s->BeginCall("onScriptUnload"), nullptr);
    // With no frame open the answer is true, so an unloaded script does not cancel an event.
    EXPECT_TRUE(s->EndCallBool());
}

TEST_F(ScriptVMTest, ClockFollowsWallTime) {
    CScript* s = Load("c.nut", "function now() { return clock(); }\n");
    s->BeginCall("now");
    CScriptVariant a = s->EndCallResult();
    // Wall time is read right after each script call, so both differences span the same sleep. A
    // clock based on processor time would barely move and miss the 0.2 seconds by far more than
    // the 0.010 allowed.
    uint64_t wallA = qf::GetTimeUs();
    // Busy, so processor time and wall time would agree: sleep instead, which only wall time sees.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    s->BeginCall("now");
    CScriptVariant b = s->EndCallResult();
    uint64_t wallB = qf::GetTimeUs();
    ASSERT_EQ(a.type, (uint32_t)SCRIPT_ARG_FLOAT);
    ASSERT_EQ(b.type, (uint32_t)SCRIPT_ARG_FLOAT);
    double scriptDelta = (double)b.value.f - (double)a.value.f;
    double wallDelta = (double)(wallB - wallA) / 1e6;
    EXPECT_NEAR(scriptDelta, wallDelta, 0.010);
}

}  // namespace
