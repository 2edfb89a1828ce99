// Script timers and the Timer class in real script VMs with the registered API: what each
// firing passes, when a timer ends, and that a kept instance never reaches a timer that is
// not its own. The intervals are 0, so every pulse is a firing.
#include "script/timers.h"

#include <string>

#include "api/script_api.h"
#include "api/timer_class.h"
#include "script/host_api.h"
#include "script/remote_funcs.h"
#include "script_fixture.h"
#include "world/player_pool.h"

namespace {

// A script that records every call of f as "<count>:<args>|".
const char* const RECORDER = R"(
out <- "";
t <- null;
function f(...) {
  out += vargv.len() + ":";
  foreach (v in vargv) out += (v == null ? "null" : (typeof v == "Player" ? "P" + v.ID : v.tostring())) + ",";
  out += "|";
}
function Log() { return out; }
)";

class TimerTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
    }
    void TearDown() override {
        ScriptTest::TearDown();
        DeleteAllScriptTimers();
        ReleaseAllPlayers();
    }

    static void Pulse(int times) {
        for (int i = 0; i < times; ++i) PulseScriptTimers();
    }
};

}  // namespace

TEST_F(TimerTest, ArgumentsKeepTheirTypesAndDroppedOnesMoveUp) {
    CScript* s = Load("a.nut", RECORDER);
    EXPECT_EQ(Exec(s, "return NewTimer(\"f\", 0, 2, true, 7, Vector(1, 2, 3), \"s\", null, 2.5, \"\") != null"),
              "true");
    EXPECT_EQ(Exec(s, "return typeof NewTimer(f, 0, 1, 1)"), "Timer");  // a function gives its name
    Pulse(3);
    EXPECT_EQ(CallText(s, "Log"), "4:7,s,2.5,null,|1:1,|4:7,s,2.5,null,|");
    EXPECT_EQ(ScriptTimerTable.Count(), 0u);  // both ended after their repeats
}

TEST_F(TimerTest, LimitsOfArgumentsTableAndCallForms) {
    CScript* s = Load("a.nut", RECORDER);
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += ", " + std::to_string(i);
    EXPECT_EQ(Exec(s, "NewTimer(\"f\", 0, 1" + thirty + "); return 1"), "1");
    Pulse(1);
    std::string expected = "25:";
    for (int i = 0; i < 25; ++i) expected += std::to_string(i) + ",";
    EXPECT_EQ(CallText(s, "Log"), expected + "|");

    EXPECT_EQ(Exec(s, "return NewTimer(\"f\", 0)"), "null");
    EXPECT_EQ(Exec(s, "local n = 0; for (local i = 0; i < 60; ++i) if (NewTimer(\"f\", 1000, 0)) ++n; return n"), "50");
    EXPECT_EQ(ScriptTimerTable.Count(), 50u);
    DeleteAllScriptTimers();
    // An interval given as a string is 0: the timer fires at every pulse.
    EXPECT_EQ(Exec(s, "out = \"\"; NewTimer(\"f\", \"100\", 3); return 1"), "1");
    Pulse(3);
    EXPECT_EQ(CallText(s, "Log"), "0:|0:|0:|");
    // A value that is neither a name nor a function leaves the name empty and is recorded.
    EXPECT_EQ(Exec(s, "return typeof NewTimer(5, 0, 1)"), "Timer");
    EXPECT_EQ(std::string(ScriptTimerTable.Lookup(0)->m_func), "");
}

TEST_F(TimerTest, DeletingItsOwnTimerAndKeptInstances) {
    CScript* a = Load("a.nut", std::string(RECORDER) + "function g() { out += \"g\"; t.Delete(); }");
    CScript* b = Load("b.nut", std::string(RECORDER));
    EXPECT_EQ(Exec(a, "t = NewTimer(\"g\", 0, 0); return 1"), "1");
    Pulse(3);
    EXPECT_EQ(CallText(a, "Log"), "g");
    EXPECT_EQ(ScriptTimerTable.Count(), 0u);
    // The ended timer's slot goes to b's new timer; a's kept instance must not reach it.
    EXPECT_EQ(Exec(b, "t = NewTimer(\"f\", 0, 0, 1); return 1"), "1");
    EXPECT_EQ(Exec(a, "try { t.Stop(); } catch (e) { return e; }"), "'self' is not an instance of Timer");
    EXPECT_EQ(Exec(a, "try { Timer().Start(); } catch (e) { return e; }"), "'self' is not an instance of Timer");
    EXPECT_EQ(Exec(a, "try { Timer.Delete.call(Vector()); } catch (e) { return e; }"), "invalid instance type");
    Pulse(2);
    EXPECT_EQ(CallText(b, "Log"), "1:1,|1:1,|");
    EXPECT_EQ(ScriptTimerTable.Count(), 1u);
    // Stop, then Start: it fires again at the next pulse.
    EXPECT_EQ(Exec(b, "return t.Stop() && t.Start()"), "true");
    Pulse(1);
    EXPECT_EQ(CallText(b, "Log"), "1:1,|1:1,|1:1,|");
    // Unloading b deletes its timer.
    DeleteScript(b);
    m_scripts.pop_back();
    EXPECT_EQ(ScriptTimerTable.Count(), 0u);
}

TEST_F(TimerTest, DeleteByAnotherScriptAnswersTrueAndKeepsIt) {
    CScript* a = Load("a.nut", RECORDER);
    CScript* b = Load("b.nut", "function Del(x) { return x.Delete(); }");
    EXPECT_EQ(Exec(a, "t = NewTimer(\"f\", 0, 0); return 1"), "1");
    // b gets a's instance through a call argument of its own making.
    {
        CScopedVMSwitch vm(a->VM());
        sq_pushroottable(a->VM());
        sq_pushstring(a->VM(), "t", -1);
        sq_rawget(a->VM(), -2);
        HSQOBJECT t;
        sq_getstackobj(a->VM(), -1, &t);
        SQUserPointer up = nullptr;
        sq_getinstanceup(a->VM(), -1, &up, nullptr);
        sq_pop(a->VM(), 2);
        CScopedVMSwitch vb(b->VM());
        sq_pushroottable(b->VM());
        sq_pushstring(b->VM(), "Del", -1);
        sq_rawget(b->VM(), -2);
        sq_pushroottable(b->VM());
        ASSERT_TRUE(NewNativeInstance(b->VM(), "Timer", up, nullptr));
        ASSERT_TRUE(SQ_SUCCEEDED(sq_call(b->VM(), 2, SQTrue, SQTrue)));
        SQBool result = SQFalse;
        sq_getbool(b->VM(), -1, &result);
        EXPECT_TRUE(result);
        sq_settop(b->VM(), 0);
        sq_pushroottable(b->VM());
    }
    Pulse(1);
    EXPECT_EQ(CallText(a, "Log"), "0:|");
    EXPECT_EQ(Exec(a, "return t.Delete()"), "true");
    EXPECT_EQ(ScriptTimerTable.Count(), 0u);
}

TEST_F(TimerTest, TopLevelTimersCallNothingAndGoWithTheirVM) {
    for (int round = 0; round < 60; ++round) {
        CScript* s = Load("top.nut", std::string(RECORDER) + "NewTimer(\"f\", 0, 2); NewTimer(\"f\", 1000, 0);");
        ASSERT_EQ(ScriptTimerTable.Count(), 2u);
        Pulse(2);  // the first ends after its repeats, having called nothing
        EXPECT_EQ(CallText(s, "Log"), "");
        EXPECT_EQ(ScriptTimerTable.Count(), 1u);
        DeleteScript(s);
        m_scripts.pop_back();
        ASSERT_EQ(ScriptTimerTable.Count(), 0u) << round;
    }
    CScript* s = Load("a.nut", RECORDER);
    EXPECT_EQ(Exec(s, "return typeof NewTimer(\"f\", 1000, 0)"), "Timer");
    // Delete from top-level code finds no script.
    CScript* top = Load("top2.nut",
                        "local t = NewTimer(\"f\", 0, 0); r <- t.Delete();"
                        "function R() { return r; }");
    EXPECT_EQ(CallText(top, "R"), "false");
}

TEST_F(TimerTest, PlayersAsArgumentsUnlinkWhenTheyLeave) {
    CPlayerPool* p3 = AllocatePlayer(3);
    ASSERT_NE(p3, nullptr);
    CScript* s = Load("a.nut", std::string(RECORDER) + "function Kick(p) { KickPlayer(p); out += \"k\"; }");
    EXPECT_EQ(Exec(s,
                   "NewTimer(\"f\", 0, 0, FindPlayer(3), 1); t = NewTimer(\"f\", 0, 0, FindPlayer(3), 2);"
                   " t.Stop(); return 1"),
              "1");
    EXPECT_EQ(p3->m_timers.size(), 1u);  // the stopped one is unlinked
    Pulse(1);
    EXPECT_EQ(CallText(s, "Log"), "2:P3,1,|");
    DeletePlayer(p3);
    EXPECT_EQ(ScriptTimerTable.Count(), 1u);  // the running one went with him
    Pulse(1);
    EXPECT_EQ(CallText(s, "Log"), "2:P3,1,|");
    // A newcomer takes ID 3; the stopped timer, started again, passes him.
    CPlayerPool* newcomer = AllocatePlayer(3);
    ASSERT_NE(newcomer, nullptr);
    EXPECT_EQ(Exec(s, "out = \"\"; t.Start(); return 1"), "1");
    Pulse(1);
    EXPECT_EQ(CallText(s, "Log"), "2:P3,2,|");
    DeleteAllScriptTimers();
    // A timer whose function kicks the player it holds is deleted and not fired again.
    EXPECT_EQ(Exec(s, "out = \"\"; NewTimer(\"Kick\", 0, 0, FindPlayer(3)); return 1"), "1");
    Pulse(3);
    EXPECT_EQ(CallText(s, "Log"), "k");
    EXPECT_EQ(ScriptTimerTable.Count(), 0u);
    EXPECT_EQ(LookupPlayer(3), nullptr);
}

TEST_F(TimerTest, RemoteFunctionSets) {
    CRemoteFuncSet set;
    EXPECT_TRUE(set.Add("f"));
    EXPECT_TRUE(set.Add("f"));
    EXPECT_FALSE(set.Add(""));
    EXPECT_FALSE(set.Add(nullptr));
    EXPECT_TRUE(set.Contains("f"));
    EXPECT_FALSE(set.Contains("F"));
    EXPECT_FALSE(set.Remove("F"));
    EXPECT_FALSE(set.Remove("never"));
    EXPECT_TRUE(set.Remove("f"));
    EXPECT_FALSE(set.Contains("f"));

    const char* const source = R"(
top <- "";
try { RegisterRemoteFunc("x"); } catch (e) { top = e; }
function onScriptLoad() { return RegisterRemoteFunc("f") && RegisterRemoteFunc("f"); }
function Top() { return top; }
function Drop() { return UnregisterRemoteFunc("f") && UnregisterRemoteFunc("missing"); }
function Empty() { try { RegisterRemoteFunc(""); } catch (e) { return e; } }
)";
    CScript* s = Load("r.nut", source);
    EXPECT_EQ(CallText(s, "Top"), "RegisterRemoteFunc - Unable to find script");
    EXPECT_FALSE(s->RemoteFuncs()->Contains("x"));
    EXPECT_EQ(CallText(s, "onScriptLoad"), "true");
    EXPECT_TRUE(s->RemoteFuncs()->Contains("f"));
    EXPECT_FALSE(s->RemoteFuncs()->Contains("F"));
    EXPECT_EQ(CallText(s, "Empty"), "RegisterRemoteFunc - No function name was supplied");
    EXPECT_EQ(CallText(s, "Drop"), "true");
    EXPECT_FALSE(s->RemoteFuncs()->Contains("f"));
    EXPECT_EQ(CallText(s, "onScriptLoad"), "true");
    // A reloaded script starts with an empty set.
    DeleteScript(s);
    m_scripts.pop_back();
    s = Load("r.nut", source);
    EXPECT_FALSE(s->RemoteFuncs()->Contains("f"));
}

TEST_F(TimerTest, TimerCallResultsNameTheSameTimer) {
    CScript* a = Load("a.nut", std::string(RECORDER) + "function Make() { t = NewTimer(\"f\", 0, 0); return t; }");
    CScript* b = Load("b.nut", "function Stop(x) { return x.Stop(); }");
    a->BeginCall("Make");
    const CScriptVariant result = a->EndCallResult();
    ASSERT_EQ(result.type, SCRIPT_ARG_TIMER);
    CScopedVMSwitch vm(b->VM());
    sq_pushroottable(b->VM());
    sq_pushstring(b->VM(), "Stop", -1);
    sq_rawget(b->VM(), -2);
    sq_pushroottable(b->VM());
    ASSERT_TRUE(PushTimerInstanceLike(b->VM(), result.value.p));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(b->VM(), 2, SQFalse, SQTrue)));
    sq_settop(b->VM(), 0);
    sq_pushroottable(b->VM());
    EXPECT_FALSE(ScriptTimerTable.Lookup(0)->m_running);
    // Once the timer is gone, the result names nothing.
    DeleteAllScriptTimers();
    EXPECT_FALSE(PushTimerInstanceLike(b->VM(), result.value.p));
    sq_settop(b->VM(), 0);
    sq_pushroottable(b->VM());
}
