// The client families through the real server: a pickup taken by one client, checkpoint
// reports, a driver sync naming no vehicle, and client calls of script functions, as the
// other clients and the script see them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

namespace {

constexpr int WAIT_MS = 5000;

using Bytes = std::vector<uint8_t>;

const char* const SCRIPT = R"nut(
function onScriptLoad() { RegisterRemoteFunc("Hello"); }
function onPlayerCommand(p, cmd, args) {
  if (cmd == "run") compilestring(args)();
}
function Hello(...) {
  local s = "hello";
  foreach (v in vargv) s += " " + (v == null ? "null" : (typeof v == "Player" ? "P" + v.ID : v.tostring()));
  print(s);
}
function Other() { print("other ran"); }
function onVehicleHealthChange(v, a, b) { print("health " + v.ID + " " + a + " " + b); }
function onVehicleWrecked(v) { print("wrecked " + v.ID); }
function onPickupPickedUp(p, k) { print("picked " + p.ID + " " + k.ID); }
function onPlayerEnterCheckpoint(p, c) { print("enter " + p.ID + " " + c.ID); }
)nut";

struct TestPlayer {
    std::unique_ptr<CTestClient> client;
};

class ClientFamiliesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.WriteFile("Scripts/ftest/Script.xml", "<script file=\"main.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/ftest/main.nut", SCRIPT);
        m_server.WriteConfig("max_players 8\n");
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III")) << m_server.Output();
        ASSERT_TRUE(m_server.SendLine("load_script ftest"));
        ASSERT_TRUE(m_server.WaitForOutput("ftest has been loaded successfully")) << m_server.Output();
        m_answers.filesRoot = m_server.Dir();
        m_players.reserve(8);
    }
    void TearDown() override {
        for (TestPlayer& p : m_players) p.client.reset();
        EXPECT_EQ(m_server.Stop(), 0) << m_server.ErrorOutput();
        EXPECT_EQ(m_server.ErrorOutput().find("Sanitizer"), std::string::npos) << m_server.ErrorOutput();
        EXPECT_EQ(m_server.ErrorOutput().find("runtime error"), std::string::npos) << m_server.ErrorOutput();
    }

    TestPlayer& Join(const std::string& name) {
        m_players.emplace_back();
        TestPlayer& p = m_players.back();
        p.client = std::make_unique<CTestClient>(name);
        p.client->SetLog(nullptr);
        SConnectRequest request;
        request.nickname = name;
        request.identifier = std::string(40, 'A');
        const size_t from = m_server.Output().size();
        EXPECT_TRUE(ConnectAndJoin(*p.client, m_server.Port(), request, m_answers, 10000)) << name;
        EXPECT_NE(m_server.WaitForOutputAfter("CONNECTION: Joined [" + name + "]", from, WAIT_MS), std::string::npos)
            << m_server.Output();
        return p;
    }

    // Runs script code from a client's command line and waits for it to finish.
    void Run(TestPlayer& op, const std::string& code) {
        const std::string line = "run " + code + "; print(\"done\")";
        ASSERT_LE(line.size(), 127u) << line;
        const size_t from = m_server.Output().size();
        ASSERT_TRUE(op.client->Send(BuildCommand(line)));
        ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: done\n", from, WAIT_MS), std::string::npos)
            << code << "\n"
            << m_server.Output().substr(from);
    }

    // Sends the message, then a command that prints a marker; gives the output in between
    // (the server handles one client's messages in order).
    std::string OutputOf(TestPlayer& p, const Bytes& message) {
        const size_t from = m_server.Output().size();
        EXPECT_TRUE(p.client->SendBytes(message));
        Run(p, "print(\"mark\")");
        const std::string out = m_server.Output().substr(from);
        return out.substr(0, out.find("SCRIPT: mark"));
    }
    static Bytes Of(const CWireWriter& w) { return w.Data(); }

    static std::vector<SReceivedMessage> Drain(TestPlayer& p, int settleMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        p.client->Poll();
        return p.client->TakeMessages();
    }
    static size_t Count(const std::vector<SReceivedMessage>& all, uint8_t family, int sub) {
        size_t n = 0;
        for (const SReceivedMessage& m : all) n += m.family == family && m.subId == sub;
        return n;
    }

    CServerProcess m_server;
    SVerifyAnswers m_answers;
    std::vector<TestPlayer> m_players;
};

CWireWriter Call(const std::string& script, const std::string& function) {
    CWireWriter w;
    w.WriteUInt8(136);
    w.WriteC8(0);
    w.WriteBit(true);
    w.WriteString(script, 128);
    w.WriteString(function, 128);
    return w;
}

}  // namespace

TEST_F(ClientFamiliesE2E, PickupTakenOnceReachesTheOthers) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    Run(ann, "for (local i = 0; i < 6; ++i) CreatePickup(5, Vector(0, 0, 0))");
    Drain(ann, 200);
    Drain(bob, 0);

    // Pickup 5 taken by Ann: cid 5 after the c8 sub-ID 0.
    EXPECT_NE(OutputOf(ann, Bytes{0x83, 0x84, 0x14}).find("SCRIPT: picked 0 5"), std::string::npos);
    auto told = bob.client->WaitForMessage(131, 0, WAIT_MS);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->bytes, (Bytes{0x83, 0x86, 0xA0}));
    // Hidden now: a second report raises nothing and tells nobody.
    EXPECT_EQ(OutputOf(ann, Bytes{0x83, 0x84, 0x14}).find("picked"), std::string::npos);
    EXPECT_EQ(Count(Drain(ann, 300), 131, 0), 0u);
    EXPECT_EQ(Count(Drain(bob, 0), 131, 0), 0u);
}

TEST_F(ClientFamiliesE2E, CheckpointsAndDriverSync) {
    TestPlayer& ann = Join("Ann");
    Run(ann, "for (local i = 0; i < 3; ++i) CreateCheckpoint(Vector(0, 0, 0), 1.0)");
    // World checkpoint 2 (own bit 0: 1 00000010 0), then 250 which does not exist.
    EXPECT_NE(OutputOf(ann, Bytes{0x84, 0x84, 0x08}).find("SCRIPT: enter 0 2"), std::string::npos);
    CWireWriter far;
    far.WriteUInt8(132);
    far.WriteC8(0);
    far.WriteCompactId(250);
    far.WriteBit(false);
    EXPECT_EQ(OutputOf(ann, Of(far)).find("enter"), std::string::npos);
    // His own checkpoint 0 (1 00000000, own bit 1: 84 02); before it exists nothing is raised.
    const std::string before = OutputOf(ann, Bytes{0x84, 0x84, 0x02});
    EXPECT_EQ(before.find("enter"), std::string::npos) << before;
    Run(ann, "CreateClientCheckpoint(Vector(0, 0, 0), 1.0, FindPlayer(0))");
    EXPECT_NE(OutputOf(ann, Bytes{0x84, 0x84, 0x02}).find("SCRIPT: enter 0 0"), std::string::npos);

    // A driver sync naming vehicle 9999 moves him all the same.
    CWireWriter sync;
    sync.WriteUInt8(129);
    sync.WriteUInt8(0);
    sync.WriteCompactId(9999);
    sync.WriteVector(0.0f, 0.0f, 40.0f);
    sync.WriteBit(false);
    sync.WriteBit(false);
    for (int i = 0; i < 10; ++i) sync.WriteFloat(0.0f);
    sync.WriteBit(false);
    ASSERT_TRUE(ann.client->SendBytes(Of(sync)));
    const size_t from = m_server.Output().size();
    Run(ann, "print(\"z \" + FindPlayer(0).Pos.z.tointeger())");
    EXPECT_NE(m_server.Output().find("SCRIPT: z 40", from), std::string::npos) << m_server.Output().substr(from);
}

TEST_F(ClientFamiliesE2E, ClientCallsRunOnlyRegisteredFunctions) {
    TestPlayer& ann = Join("Ann");
    CWireWriter hello = Call("ftest/main.nut", "Hello");
    hello.WriteCompactUInt(3);
    hello.WriteC8(1);
    hello.WriteInt32(42);
    hello.WriteC8(5);
    hello.WriteC8(0);
    hello.WriteC8(3);
    hello.WriteString("text", 128);
    EXPECT_NE(OutputOf(ann, Of(hello)).find("SCRIPT: hello 42 P0 text"), std::string::npos);

    for (const CWireWriter& refused :
         {Call("ftest/main.nut", "Other"), Call("ftest/main.nut", "hello"), Call("ftest/other.nut", "Hello")}) {
        CWireWriter w = refused;
        w.WriteCompactUInt(0);
        const std::string out = OutputOf(ann, Of(w));
        EXPECT_EQ(out.find("other ran"), std::string::npos);
        EXPECT_EQ(out.find("hello"), std::string::npos);
    }
    // A count the stack cannot take runs nothing, and the server goes on answering.
    CWireWriter huge = Call("ftest/main.nut", "Hello");
    huge.WriteCompactUInt(4294967295u);
    EXPECT_EQ(OutputOf(ann, Of(huge)).find("hello"), std::string::npos);
}

TEST_F(ClientFamiliesE2E, VehicleReportsReachTheOthers) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    Run(ann, "for (local i = 0; i < 3; ++i) CreateVehicle(90, Vector(0, 0, 0), 0.0, 1, 1)");
    Drain(bob, 300);

    // 129/10 for vehicle 1: byte 250 (1000.0, unchanged) raises nothing, 200 raises 1000 -> 800.
    auto health = [](uint8_t byte) {
        CWireWriter w;
        w.WriteUInt8(129);
        w.WriteUInt8(10);
        w.WriteCompactId(1);
        w.WriteC8(byte);
        w.WriteC8(0);
        return w.Data();
    };
    EXPECT_EQ(OutputOf(ann, health(250)).find("health"), std::string::npos);
    EXPECT_NE(OutputOf(ann, health(200)).find("SCRIPT: health 1 1000 800"), std::string::npos);

    // 129/9: byte 62 (248.0) sends the others the wreck message, 63 (252.0) a status sync; a
    // second report for a wrecked vehicle does nothing.
    auto wreck = [](uint16_t id, uint8_t byte) {
        CWireWriter w;
        w.WriteUInt8(129);
        w.WriteUInt8(9);
        w.WriteCompactId(id);
        w.WriteVector(0.0f, 0.0f, 0.0f);
        w.WriteFloat(0.0f);
        w.WriteUInt8(byte);
        w.WriteUInt8(0);
        return w.Data();
    };
    Drain(bob, 200);
    EXPECT_NE(OutputOf(ann, wreck(0, 62)).find("SCRIPT: wrecked 0"), std::string::npos);
    EXPECT_TRUE(bob.client->WaitForMessage(129, 8, WAIT_MS).has_value());
    EXPECT_NE(OutputOf(ann, wreck(2, 63)).find("SCRIPT: wrecked 2"), std::string::npos);
    EXPECT_TRUE(bob.client->WaitForMessage(129, 2, WAIT_MS).has_value());
    EXPECT_EQ(OutputOf(ann, wreck(0, 62)).find("wrecked"), std::string::npos);
    const auto rest = Drain(bob, 300);
    EXPECT_EQ(Count(rest, 129, 8) + Count(rest, 129, 2), 0u);
    EXPECT_EQ(Count(Drain(ann, 0), 129, 8), 0u);
}

TEST_F(ClientFamiliesE2E, ContentListRequestAnswersTheRequester) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    Drain(ann, 200);
    Drain(bob, 0);
    ASSERT_TRUE(ann.client->SendBytes(Bytes{0x89, 0x80}));  // 137, c8 sub-ID 0 (1 0000)
    EXPECT_TRUE(ann.client->WaitForMessage(137, 0, WAIT_MS).has_value());
    EXPECT_EQ(Count(Drain(bob, 300), 137, 0), 0u);
}
