// Script events: delivery in load order, the cancel rule, nesting, the lock, entity lifetime.
#include "script/events.h"

#include <atomic>
#include <string>
#include <thread>

#include "script/host_api.h"
#include "script_fixture.h"

namespace {

// Handlers report through mark(), and the numbers arrive in g_marks in the order of the calls. One
// vector thus shows both which handlers ran and in what order.
class ScriptEventTest : public ScriptTest {
protected:
    // Three scripts whose handlers mark 1, 2, 3 and return what the second is given.
    void LoadThree(const char* secondReturns) {
        Load("one.nut", "function onTest(a) { mark(1); }\n");
        Load("two.nut", std::string("function onTest(a) { mark(2); ") + secondReturns + " }\n");
        Load("three.nut", "function onTest(a) { mark(3); }\n");
    }
    // Gives true when the event went through and false when a handler cancelled it.
    static bool Raise() {
        const SEventArg args[] = {IntArg(1)};
        return DeliverScriptEvent("onTest", args, 1);
    }
};

TEST_F(ScriptEventTest, OnlyTheIntegerZeroCancels) {
    struct Case {
        const char* statement;
        bool delivered;
    } cases[] = {
        {"return 0;", false},  {"return false;", true},   {"return null;", true},
        {"return 0.0;", true}, {"return \"0\";", true},   {"", true},
        {"return 1;", true},   {"throw \"boom\";", true}, {"local x = null; x.y = 1;", true},
    };
    for (const Case& c : cases) {
        g_marks.clear();
        LoadThree(c.statement);
        EXPECT_EQ(Raise(), c.delivered) << c.statement;
        // Cancelling also ends the delivery, so the third script is not called. After a throw it
        // still is: an error in one handler neither cancels the event nor keeps it from later
        // scripts.
        std::vector<int> expected = c.delivered ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 2};
        EXPECT_EQ(g_marks, expected) << c.statement;
        // The next case loads three scripts of its own. Without the deletion the old ones would
        // receive its event too, and m_scripts is cleared so that the deleted scripts are not used
        // again.
        for (CScript* s : m_scripts) DeleteScript(s);
        m_scripts.clear();
    }
}

TEST_F(ScriptEventTest, NestedEventHasItsOwnRecord) {
    Load("one.nut",
         "function onTest(a) { mark(10 + a); mark(raiseInner(a + 1) ? 1 : 0); mark(20 + a); }\n"
         "function onInner(b) { mark(100 + b); }\n");
    Load("two.nut", "function onTest(a) { mark(30 + a); } function onInner(b) { mark(200 + b); return 0; }\n");
    Load("three.nut", "function onInner(b) { mark(300 + b); }\n");
    // The outer argument is 1. The first script marks 11 and raises the inner event with 2, which
    // marks 102 and 202; the second script returns 0, so 302 never comes and raiseInner gives
    // false, marked as 0. Then follow 21 and, from the second script, 31.
    EXPECT_TRUE(Raise());
    // The inner event stops at the second script; the outer one goes on with its own argument.
    EXPECT_EQ(g_marks, std::vector<int>({11, 102, 202, 0, 21, 31}));
}

TEST_F(ScriptEventTest, ArgumentsAreCutAndNulled) {
    Load("a.nut",
         "function t(v) { return v == null ? \"null\" : v.tostring(); }\n"
         "function onArgs(a, b, c, d) { got <- t(a) + \"|\" + t(b).len() + \"|\" + t(c) + \"|\" + t(d); }\n"
         "function get() { return got; }\n");
    // The text of 300 characters arrives as 255, and the empty text arrives as null, not as "".
    std::string longText(300, 'q');
    const SEventArg args[] = {TextArg(""), TextArg(longText.c_str()), BoolArg(true), FloatArg(2.5f)};
    EXPECT_TRUE(DeliverScriptEvent("onArgs", args, 4));
    EXPECT_EQ(CallText(m_scripts[0], "get"), "null|255|true|2.5");
}

TEST_F(ScriptEventTest, NameIsCutAndExtraArgumentsDropped) {
    // The handler's name has 2 + 61 = 63 characters. The event is raised under a name of 70, which
    // reaches the handler only because it is cut to 63.
    std::string name63 = "on" + std::string(61, 'x');
    Load("a.nut", "function " + name63 + "(...) { mark(vargv.len()); }\n");
    SEventArg args[40];
    for (int i = 0; i < 40; ++i) args[i] = IntArg(i);
    EXPECT_TRUE(DeliverScriptEvent((name63 + "yyyyyyy").c_str(), args, 40));
    // Forty arguments were passed, and the handler counts the 32 it received.
    EXPECT_EQ(g_marks, std::vector<int>({32}));
}

TEST_F(ScriptEventTest, LockIsFreeAfterEveryOutcome) {
    // The second script cancels, so the delivery ends early, on a path where the unlocking is
    // easily missed.
    LoadThree("return 0;");
    EXPECT_FALSE(Raise());
    std::atomic<bool> locked{false};
    // The attempt has to come from another thread. On the thread that raised the event, a
    // recursive mutex still held would be granted again, and for a plain one the call would be
    // undefined.
    std::thread other([&] {
        locked = ScriptLock().try_lock();
        if (locked) ScriptLock().unlock();
    });
    other.join();
    EXPECT_TRUE(locked.load());
}

TEST_F(ScriptEventTest, ScriptsWithoutTheHandlerAreSkipped) {
    Load("one.nut", "function other() {}\n");
    Load("two.nut", "function onTest(a) { mark(2); }\n");
    EXPECT_TRUE(Raise());
    EXPECT_EQ(g_marks, std::vector<int>({2}));
}

TEST_F(ScriptEventTest, EntityOutlivesItsRemovalForTheWholeDelivery) {
    const ScriptEntityRef vehicle{SCRIPT_ARG_VEHICLE, 4, -1};
    m_hooks.Create(vehicle);
    // The first handler removes the vehicle; the later scripts still get it, alive.
    Load("one.nut", "function onVehicle(v) { mark(v.value()); deleteEntity(6, 4); }\n");
    Load("two.nut", "function onVehicle(v) { mark(v.value()); mark(entityAlive(6, 4) ? 1 : 0); }\n");
    const SEventArg arg = EntityArg(EEventArg::Vehicle, 4);
    EXPECT_TRUE(DeliverScriptEvent("onVehicle", &arg, 1));
    // The value 60004 combines the 6 and the 4 that the scripts pass for this vehicle. The final 1
    // comes from the second script, after the first had already deleted it: the removal waits
    // until the delivery is over.
    EXPECT_EQ(g_marks, std::vector<int>({60004, 60004, 1}));
    EXPECT_TRUE(m_hooks.Destroyed(vehicle));
    // A removed entity is passed as null afterwards.
    Load("three.nut", "function onVehicle(v) { mark(v == null ? -1 : 1); }\n");
    g_marks.clear();
    DeliverScriptEvent("onVehicle", &arg, 1);
    // The first two scripts are called again as well, but v.value() on null throws before they can
    // mark anything, so the -1 of the third stands alone.
    EXPECT_EQ(g_marks, std::vector<int>({-1}));
}

TEST_F(ScriptEventTest, TenThousandEventsLeaveStacksAndCountsAsTheyWere) {
    const ScriptEntityRef player{SCRIPT_ARG_PLAYER, 3, -1};
    const ScriptEntityRef vehicle{SCRIPT_ARG_VEHICLE, 12, -1};
    const ScriptEntityRef sphere{SCRIPT_ARG_SPHERE, 1, 3};
    m_hooks.Create(player);
    m_hooks.Create(vehicle);
    m_hooks.Create(sphere);
    Load("one.nut", "function onEnter(p, v, s, text) { local x = p.value() + v.value(); }\n");
    Load("two.nut", "function onEnter(p, v, s, text) { if (text == null) throw \"no text\"; return false; }\n");
    Load("three.nut", "function onEnter(p, v, s, text) { return s.value() > 0 ? 1 : 0; }\n");
    Load("four.nut", "function unrelated() {}\n");
    // The stack heights are taken before the first event, so that even one value left behind by a
    // call shows up in the comparison.
    std::vector<SQInteger> tops;
    for (CScript* s : m_scripts) tops.push_back(sq_gettop(s->VM()));
    for (int i = 0; i < 10000; ++i) {
        // Odd rounds carry a text and even rounds an empty one, which arrives as null and makes
        // the second script throw. Half of the deliveries thus go through the error path, where
        // stack and references are most easily left uneven.
        const SEventArg args[] = {PlayerArg(3), EntityArg(EEventArg::Vehicle, 12), EntityArg(EEventArg::Sphere, 1, 3),
                                  TextArg(i % 2 ? "text" : "")};
        DeliverScriptEvent("onEnter", args, 4);
    }
    for (size_t i = 0; i < m_scripts.size(); ++i) {
        EXPECT_EQ(sq_gettop(m_scripts[i]->VM()), tops[i]) << i;
        EXPECT_EQ(m_scripts[i]->OpenFrames(), 0u) << i;
    }
    // One reference each is what remains for the entities created above; anything kept per event
    // would have added up to thousands.
    EXPECT_EQ(m_hooks.Refs(player), 1);
    EXPECT_EQ(m_hooks.Refs(vehicle), 1);
    EXPECT_EQ(m_hooks.Refs(sphere), 1);
}

TEST_F(ScriptEventTest, ConsoleInputReachesHandlers) {
    Load("a.nut",
         "function onConsoleInput(word, args) { got <- word + \":\" + (args == null ? \"-\" : args); }\n"
         "function get() { return got; }\n");
    RaiseConsoleInput("hello", "");
    // The empty argument text arrives as null, so the handler puts "-" after the colon.
    EXPECT_EQ(CallText(m_scripts[0], "get"), "hello:-");
    RaiseServerStart();  // no handler: nothing happens, no lock left behind
    EXPECT_TRUE(ScriptLock().try_lock());
    ScriptLock().unlock();
}

}  // namespace
