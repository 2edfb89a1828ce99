// Script timers, script data and client calls through the real server: a script driven from
// the console ("run <code>" of a joined test client) makes timers and data, and the test
// clients decode what they receive with their own decoder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/scripted_fixture.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

namespace {

const char* const SCRIPT = R"(
function onPlayerCommand(p, cmd, args) { if (cmd == "run") compilestring(args)(); }
function tick(n) { print("tick " + n + " at " + GetTickCount()); }
function kick(p) { print("kick " + (p == null ? "null" : p.Name)); KickPlayer(p); }
function show(...) {
  local line = "show " + vargv.len() + ":";
  foreach (v in vargv) line += " " + (v == null ? "null" : (typeof v == "Player" ? v.Name + "@" + v.ID : v));
  print(line);
}
function selfdel() { print("selfdel"); T.Delete(); }
function kinds(...) {
  local line = "kinds " + vargv.len() + ":";
  foreach (v in vargv) line += " " + (v == null ? "null" : (typeof v == "integer" ? v : typeof v + "#" + v.ID));
  print(line);
}
)";

class ScriptUtilsE2E : public CScriptedServerTest {
protected:
    void SetUp() override {
        m_server.WriteFile("Scripts/top/Script.xml", "<script file=\"top.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/top/top.nut", "function f() {}\nNewTimer(\"f\", 1000, 0);\n");
        StartWithScript("utest", SCRIPT);
        m_op = &Join("Op");
    }

    static size_t Occurrences(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

}  // namespace

TEST_F(ScriptUtilsE2E, TimersFireTheirRepeatsAndFreeTheirSlots) {
    const size_t from = m_server.Output().size();
    Run("NewTimer(\"tick\", 1000, 3, 7)");
    std::vector<long long> times;
    size_t at = from;
    for (int i = 0; i < 3; ++i) {
        at = m_server.WaitForOutputAfter("SCRIPT: tick 7 at ", at, WAIT_MS);
        ASSERT_NE(at, std::string::npos) << m_server.Output().substr(from);
        times.push_back(std::atoll(m_server.Output().c_str() + at));
    }
    // Each period starts when the previous call has ended, so firings are at least 1000 ms apart.
    EXPECT_GE(times[1] - times[0], 1000);
    EXPECT_GE(times[2] - times[1], 1000);
    // The ended timer's slot is free again: all 50 can be made.
    const size_t made = m_server.Output().size();
    Run("local n = 0; for (local i = 0; i < 60; ++i) if (NewTimer(\"tick\", 600000, 1)) ++n; print(\"made \" + n)");
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: made 50\n", made, WAIT_MS), std::string::npos)
        << m_server.Output().substr(made);
    EXPECT_EQ(Occurrences(m_server.Output().substr(from), "SCRIPT: tick 7"), 3u);
}

TEST_F(ScriptUtilsE2E, TimerKickingItsPlayerIsDeletedAndTopLevelTimersGoWithTheirScript) {
    TestPlayer& kicky = Join("Kicky");
    ASSERT_GE(kicky.id, 0);
    const size_t from = m_server.Output().size();
    Run("NewTimer(\"kick\", 100, 0, FindPlayer(" + std::to_string(kicky.id) + "))");
    ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: kick Kicky\n", from, WAIT_MS), std::string::npos)
        << m_server.Output().substr(from);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Occurrences(m_server.Output().substr(from), "SCRIPT: kick"), 1u) << m_server.Output().substr(from);

    // Each load's top-level timer goes when that copy unloads, so the table never fills.
    for (int round = 0; round < 60; ++round) {
        const size_t before = m_server.Output().size();
        ASSERT_TRUE(m_server.SendLine("load_script top"));
        ASSERT_NE(m_server.WaitForOutputAfter("top has been loaded successfully", before, WAIT_MS), std::string::npos);
        ASSERT_TRUE(m_server.SendLine("unload_script top"));
        ASSERT_NE(m_server.WaitForOutputAfter("top has been unloaded successfully", before, WAIT_MS),
                  std::string::npos);
    }
    const size_t check = m_server.Output().size();
    Run("print(typeof NewTimer(\"tick\", 600000, 1))");
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: Timer\n", check, WAIT_MS), std::string::npos)
        << m_server.Output().substr(check);
}

TEST_F(ScriptUtilsE2E, TimerArgumentsSelfDeletionAndKeptInstances) {
    struct Case {
        std::string code;
        std::string line;  // printed once the timer fires
    };
    std::string thirty, first25;
    for (int i = 0; i < 30; ++i) thirty += "," + std::to_string(i);
    for (int i = 0; i < 25; ++i) first25 += " " + std::to_string(i);
    const Case cases[] = {
        {"NewTimer(\"show\", 0, 1, true, 7)", "show 1: 7"},
        {"NewTimer(\"show\", 0, 1, 1, Vector(1, 2, 3), \"x\", 2.5)", "show 3: 1 x 2.5"},
        {"NewTimer(\"show\", 0, 1" + thirty + ")", "show 25:" + first25},
        {"NewTimer(show, 0, 1, \"by function\")", "show 1: by function"},
    };
    for (const Case& c : cases) {
        const size_t from = m_server.Output().size();
        Run(c.code);
        EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: " + c.line + "\n", from, WAIT_MS), std::string::npos)
            << c.code << "\n"
            << m_server.Output().substr(from);
    }

    // An interval given as the string "100" is 0: three firings at three ticks.
    size_t from = m_server.Output().size();
    Run("NewTimer(\"show\", \"100\", 3, \"quick\")");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Occurrences(m_server.Output().substr(from), "SCRIPT: show 1: quick\n"), 3u);

    // A timer whose function deletes it fires once.
    from = m_server.Output().size();
    Run("T <- NewTimer(\"selfdel\", 0, 0)");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Occurrences(m_server.Output().substr(from), "SCRIPT: selfdel\n"), 1u);

    // A kept instance of an ended timer: the slot now holds another script's timer, which the
    // instance cannot reach.
    from = m_server.Output().size();
    Run("K <- NewTimer(\"show\", 0, 1, \"once\")");
    ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: show 1: once\n", from, WAIT_MS), std::string::npos);
    ASSERT_TRUE(m_server.SendLine("load_script top"));
    ASSERT_NE(m_server.WaitForOutputAfter("top has been loaded successfully", from, WAIT_MS), std::string::npos);
    from = m_server.Output().size();
    Run("try { K.Stop(); } catch (e) { print(\"kept: \" + e); }");
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: kept: 'self' is not an instance of Timer\n", from, WAIT_MS),
              std::string::npos)
        << m_server.Output().substr(from);
}

TEST_F(ScriptUtilsE2E, TimersHoldingPlayerThreeAfterHeLeaves) {
    TestPlayer& p1 = Join("One");
    TestPlayer& p2 = Join("Two");
    TestPlayer& p3 = Join("Three");
    ASSERT_EQ(p3.id, 3) << p1.id << " " << p2.id;
    Run("NewTimer(\"show\", 100, 0, FindPlayer(3), \"running\")");
    Run("S <- NewTimer(\"show\", 100, 0, FindPlayer(3), \"stopped\"); S.Stop()");
    size_t from = m_server.Output().size();
    ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: show 2: Three@3 running\n", 0, WAIT_MS), std::string::npos);
    p3.client->Disconnect();
    ASSERT_NE(m_server.WaitForOutputAfter("CONNECTION: Closed", from, WAIT_MS), std::string::npos);
    TestPlayer& four = Join("Four");
    ASSERT_EQ(four.id, 3);
    from = m_server.Output().size();
    // His departure deleted the running timer; the stopped one, started again, passes Four.
    Run("S.Start()");
    ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: show 2: Four@3 stopped\n", from, WAIT_MS), std::string::npos)
        << m_server.Output().substr(from);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Occurrences(m_server.Output().substr(from), "running"), 0u) << m_server.Output().substr(from);
}

TEST_F(ScriptUtilsE2E, ScriptDataAndClientCallsOnTheWire) {
    CTestClient& op = *m_op->client;
    op.TakeMessages();
    Run("SetScriptData(\"a\", 5)");
    auto add = op.WaitForMessage(136, 1, WAIT_MS);
    ASSERT_TRUE(add.has_value());
    CWireReader r = add->Payload();
    const uint32_t id = r.ReadC32();
    EXPECT_EQ(r.ReadString(128), "a");
    EXPECT_EQ(r.ReadString(256), "5");
    EXPECT_FALSE(r.IsShort());

    Run("SetScriptData(\"a\", 6)");
    auto update = op.WaitForMessage(136, 3, WAIT_MS);
    ASSERT_TRUE(update.has_value());
    r = update->Payload();
    EXPECT_EQ(r.ReadC32(), id);
    EXPECT_EQ(r.ReadString(256), "6");

    ASSERT_EQ(id, 0u);
    Run("DelScriptData(\"a\")");
    auto del = op.WaitForMessage(136, 2, WAIT_MS);
    ASSERT_TRUE(del.has_value());
    EXPECT_EQ(del->bytes, std::vector<uint8_t>({0x88, 0x97, 0x80}));

    // The list in slot order: x in 0, z in 2 after y left slot 1.
    Run("SetScriptData(\"x\", \"1\"); SetScriptData(\"y\", 2); SetScriptData(\"z\", 3.5); DelScriptData(\"y\")");
    op.Poll();
    op.TakeMessages();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(op.Send(BuildGameRequest(5)));
    auto list = op.WaitForMessage(127, 5, WAIT_MS);
    ASSERT_TRUE(list.has_value());
    r = list->Payload();
    EXPECT_EQ(r.ReadCompactUInt(), 2u);
    EXPECT_EQ(r.ReadC32(), 0u);
    EXPECT_EQ(r.ReadString(128), "x");
    EXPECT_EQ(r.ReadString(256), "1");
    EXPECT_EQ(r.ReadC32(), 2u);
    EXPECT_EQ(r.ReadString(128), "z");
    EXPECT_EQ(r.ReadString(256), "3.500000");
    EXPECT_FALSE(r.IsShort());
    // Five quick requests get four replies.
    int replies = 1;
    while (op.WaitForMessage(127, 5, 1000)) ++replies;
    EXPECT_EQ(replies, 4);

    const std::string me = "FindPlayer(" + std::to_string(m_op->id) + ")";
    const size_t from = m_server.Output().size();
    Run("print(\"call \" + CallClientFunc(" + me + ", null, \"f\", 1, 2.0, \"\", null))");
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: call true\n", from, WAIT_MS), std::string::npos);
    auto call = op.WaitForMessage(136, 0, WAIT_MS);
    ASSERT_TRUE(call.has_value());
    r = call->Payload();
    EXPECT_FALSE(r.ReadBit());  // no client script name
    EXPECT_EQ(r.ReadString(128), "f");
    EXPECT_EQ(r.ReadCompactUInt(), 4u);
    EXPECT_EQ(r.ReadC8(), 1);
    EXPECT_EQ(r.ReadInt32(), 1);
    EXPECT_EQ(r.ReadC8(), 2);
    EXPECT_EQ(r.ReadFloat(), 2.0f);
    EXPECT_EQ(r.ReadC8(), 0);
    EXPECT_EQ(r.ReadC8(), 0);
    EXPECT_FALSE(r.IsShort());

    const size_t refused = m_server.Output().size();
    Run("print(\"call \" + CallClientFunc(" + me + ", 5, \"f\"))");
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: call false\n", refused, WAIT_MS), std::string::npos);
    EXPECT_FALSE(op.WaitForMessage(136, 0, 500).has_value());
}

// Each entity kind as a timer argument and as a client call argument. A timer stores vehicles,
// objects and pickups by ID and leaves other kinds out; a call carries each kind's tag and ID.
// An instance whose entity has gone is left out by the timer and travels as tag 0.
TEST_F(ScriptUtilsE2E, EntityArgumentsThroughTimersAndClientCalls) {
    Run("V <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); O <- CreateObject(1000, Vector(0, 0, 0))");
    Run("K <- CreatePickup(5, Vector(0, 0, 0)); C <- CreateCheckpoint(Vector(0, 0, 0), 1.0)");
    Run("S <- CreateSphere(Vector(0, 0, 0), 1.0)");
    Run("G <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); print(\"ids \" + V.ID + G.ID + O.ID + K.ID); G.Remove()");
    ASSERT_NE(m_server.Output().find("SCRIPT: ids 0100\n"), std::string::npos) << m_server.Output();
    struct Case {
        const char* arg;
        const char* timerLine;  // what the timer's function prints
        uint8_t tag;            // the call's tag; the ID 0 follows every entity tag
    };
    const Case cases[] = {
        {"V", "kinds 2: Vehicle#0 7", 6},
        {"O", "kinds 2: Object#0 7", 7},
        {"K", "kinds 2: Pickup#0 7", 8},
        {"C", "kinds 1: 7", 9},
        {"S", "kinds 1: 7", 10},
        {"G", "kinds 1: 7", 0},
        {"CreateBlip(1, Vector(0, 0, 0))", "kinds 1: 7", 0},
        // Client checkpoints travel by the world checkpoint of their ID: there is one for 0.
        {"Q", "kinds 1: 7", 9},
        {"R", "kinds 1: 7", 0},
    };
    CTestClient& op = *m_op->client;
    const std::string me = "FindPlayer(" + std::to_string(m_op->id) + ")";
    Run("Q <- CreateClientCheckpoint(Vector(0, 0, 0), 1.0, " + me + ")");
    Run("R <- CreateClientCheckpoint(Vector(0, 0, 0), 1.0, " + me + "); print(\"client \" + Q.ID + R.ID)");
    ASSERT_NE(m_server.Output().find("SCRIPT: client 01\n"), std::string::npos) << m_server.Output();
    for (const Case& c : cases) {
        size_t from = m_server.Output().size();
        Run(std::string("NewTimer(\"kinds\", 0, 1, ") + c.arg + ", 7)");
        EXPECT_NE(m_server.WaitForOutputAfter(std::string("SCRIPT: ") + c.timerLine + "\n", from, WAIT_MS),
                  std::string::npos)
            << c.arg << "\n"
            << m_server.Output().substr(from);

        op.Poll();
        op.TakeMessages();
        Run("CallClientFunc(" + me + ", null, \"f\", " + c.arg + ")");
        auto call = op.WaitForMessage(136, 0, WAIT_MS);
        ASSERT_TRUE(call.has_value()) << c.arg;
        CWireReader r = call->Payload();
        EXPECT_FALSE(r.ReadBit());
        EXPECT_EQ(r.ReadString(128), "f");
        EXPECT_EQ(r.ReadCompactUInt(), 1u);
        EXPECT_EQ(r.ReadC8(), c.tag) << c.arg;
        if (c.tag != 0) EXPECT_EQ(r.ReadCompactId(), 0u) << c.arg;
        EXPECT_FALSE(r.IsShort()) << c.arg;
    }

    // Removed after it was stored: null in its place, the later argument where it was.
    const size_t from = m_server.Output().size();
    Run("W <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); NewTimer(\"kinds\", 200, 1, W, 7); W.Remove()");
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: kinds 2: null 7\n", from, WAIT_MS), std::string::npos)
        << m_server.Output().substr(from);
}
