// Streaming through the real server: the sync thread streams a script's vehicle in for a joined
// client that comes within the stream radius, and out when he leaves it or the vehicle goes to
// another world.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

namespace {

// Stream passes run every 250 ms with few vehicles; the first may wait for the start value.
constexpr int WAIT_MS = 6000;

const char* const SCRIPT = R"(
function onPlayerCommand(p, cmd, args) { if (cmd == "run") compilestring(args)(); }
)";

class StreamingE2E : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.WriteFile("Scripts/smain/Script.xml", "<script file=\"main.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/smain/main.nut", SCRIPT);
        m_server.WriteConfig("max_players 4\n");
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III")) << m_server.Output();
        ASSERT_TRUE(m_server.SendLine("load_script smain"));
        ASSERT_TRUE(m_server.WaitForOutput("smain has been loaded successfully")) << m_server.Output();
        m_answers.filesRoot = m_server.Dir();
        m_client = std::make_unique<CTestClient>("Ann");
        m_client->SetLog(nullptr);
        SConnectRequest request;
        request.nickname = "Ann";
        request.identifier = std::string(40, 'A');
        ASSERT_TRUE(ConnectAndJoin(*m_client, m_server.Port(), request, m_answers, 10000));
        ASSERT_TRUE(m_server.WaitForOutput("CONNECTION: Joined [Ann]")) << m_server.Output();
    }

    void TearDown() override {
        m_client.reset();
        EXPECT_EQ(m_server.Stop(), 0) << m_server.ErrorOutput();
        EXPECT_EQ(m_server.ErrorOutput().find("Sanitizer"), std::string::npos) << m_server.ErrorOutput();
    }

    void Run(const std::string& code) {
        const size_t from = m_server.Output().size();
        const std::string line = "run " + code + "; print(\"done\")";
        ASSERT_LE(line.size(), 127u) << line;
        ASSERT_TRUE(m_client->Send(BuildCommand(line)));
        ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: done\n", from, WAIT_MS), std::string::npos)
            << code << "\n"
            << m_server.Output().substr(from);
    }

    std::unique_ptr<CTestClient> JoinBob() {
        auto bob = std::make_unique<CTestClient>("Bob");
        bob->SetLog(nullptr);
        SConnectRequest request;
        request.nickname = "Bob";
        request.identifier = std::string(40, 'B');
        EXPECT_TRUE(ConnectAndJoin(*bob, m_server.Port(), request, m_answers, 10000));
        EXPECT_TRUE(m_server.WaitForOutput("CONNECTION: Joined [Bob]")) << m_server.Output();
        return bob;
    }

    // The next vehicle stream-in or stream-out for this client: sub-ID and vehicle ID; 0 and
    // 65535 when none came in time.
    std::pair<uint8_t, uint16_t> NextStream(CTestClient& c, int timeoutMs = WAIT_MS) {
        auto m = c.WaitForMessageIf(
            [](const SReceivedMessage& r) { return r.family == tc::FAMILY_VEHICLE && (r.subId == 3 || r.subId == 4); },
            timeoutMs);
        if (!m) return {0, 65535};
        return {m->subId, m->Payload().ReadC16()};
    }

    std::vector<uint8_t> Next(uint8_t sub) {
        auto m = m_client->WaitForMessage(tc::FAMILY_VEHICLE, sub, WAIT_MS);
        EXPECT_TRUE(m.has_value()) << "129/" << int(sub);
        return m ? m->bytes : std::vector<uint8_t>{};
    }

    CServerProcess m_server;
    SVerifyAnswers m_answers;
    std::unique_ptr<CTestClient> m_client;
};

using Bytes = std::vector<uint8_t>;

TEST_F(StreamingE2E, AVehicleStreamsInAndOutAsThePlayerMoves) {
    // Vehicles 0-4 far away, vehicle 5 200 units from the player.
    Run("P <- FindPlayer(0); P.Pos = Vector(0, 0, 0)");
    Run("for (local i = 0; i < 5; i++) CreateVehicle(90, 4000.0, 0.0, 0.0, 0.0, 1, 1)");
    Run("V <- CreateVehicle(90, 200.0, 0.0, 0.0, 0.0, 1, 1)");
    EXPECT_EQ(Next(3), (Bytes{0x81, 0x03, 0xD5, 0xFF, 0x00})) << "vehicle 5, no driver, no pairs";

    Run("P.Pos = Vector(-100, 0, 0)");  // 300 away
    EXPECT_EQ(Next(4), (Bytes{0x81, 0x04, 0xD4}));

    Run("P.Pos = Vector(-50, 0, 0)");  // exactly 250: still out after a few passes
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    m_client->Poll();
    for (const SReceivedMessage& m : m_client->TakeMessages())
        EXPECT_FALSE(m.family == tc::FAMILY_VEHICLE && m.subId == 3) << "streamed in on the radius";
    Run("P.Pos = Vector(0, 0, 0)");
    EXPECT_EQ(Next(3), (Bytes{0x81, 0x03, 0xD5, 0xFF, 0x00}));

    Run("V.VirtualWorld = 3");
    EXPECT_EQ(Next(4), (Bytes{0x81, 0x04, 0xD4})) << "another world";
}

TEST_F(StreamingE2E, EnterVehicleSucceedsOnceTheCarIsStreamedIn) {
    Run("P <- FindPlayer(0); P.Pos = Vector(0, 0, 0)");
    Run("W <- CreateVehicle(90, 5.0, 0.0, 0.0, 0.0, 1, 1)");
    ASSERT_FALSE(Next(3).empty());
    const size_t from = m_server.Output().size();
    Run("print(\"entered \" + P.EnterVehicle(W, 0))");
    EXPECT_NE(m_server.Output().find("entered true", from), std::string::npos) << m_server.Output().substr(from);
}

// Empty vehicles 10, 11, 12... units away, one more than the limit (110 less the 13 carriages
// while trains run): the pass streams them in in ID order up to the limit, then the last one
// finds the player at the limit and first streams out the farthest, the one before it.
TEST_F(StreamingE2E, TheVehicleBeyondTheLimitStreamsOutTheFarthestFirst) {
    struct Case {
        bool trains;
        uint16_t limit;
    };
    const Case cases[] = {{true, 97}, {false, 110}};
    Run("P <- FindPlayer(0); P.Pos = Vector(0, 0, 0); Vs <- []");
    for (const Case& c : cases) {
        if (!c.trains) {
            ASSERT_TRUE(m_server.SendLine("trains off"));
            for (int i = 0; i < 13; ++i) ASSERT_FALSE(Next(22).empty()) << "carriage " << i;
        }
        Run("for (local i = 0; i <= " + std::to_string(c.limit) +
            "; i++) Vs.append(CreateVehicle(90, 10.0 + i, 0.0, 0.0, 0.0, 1, 1))");
        for (uint16_t id = 0; id < c.limit; ++id)
            ASSERT_EQ(NextStream(*m_client), std::make_pair(uint8_t{3}, id)) << "trains " << c.trains;
        EXPECT_EQ(NextStream(*m_client), std::make_pair(uint8_t{4}, uint16_t(c.limit - 1))) << "trains " << c.trains;
        EXPECT_EQ(NextStream(*m_client), std::make_pair(uint8_t{3}, c.limit)) << "trains " << c.trains;
        Run("foreach (v in Vs) v.Remove(); Vs.clear()");
    }
}

// Ann drives car 0 and Bob car 1; when Ann moves 300 units away, Bob's car streams out for her
// and her own does not.
TEST_F(StreamingE2E, ACarAnotherDrivesStreamsOutBeyondTheRadiusHisOwnDoesNot) {
    auto bob = JoinBob();
    ASSERT_FALSE(HasFailure());
    Run("P <- FindPlayer(0); P.Pos = Vector(0, 0, 0); FindPlayer(1).Pos = Vector(0, 0, 0)");
    Run("A <- CreateVehicle(90, 5.0, 0.0, 0.0, 0.0, 1, 1); D <- CreateVehicle(90, 10.0, 0.0, 0.0, 0.0, 1, 1)");
    ASSERT_EQ(NextStream(*m_client), std::make_pair(uint8_t{3}, uint16_t{0}));
    ASSERT_EQ(NextStream(*m_client), std::make_pair(uint8_t{3}, uint16_t{1}));
    Run("P.Vehicle = A; FindPlayer(1).Vehicle = D");
    Run("print(\"drivers \" + P.Vehicle.ID + \" \" + FindPlayer(1).Vehicle.ID)");
    ASSERT_TRUE(m_server.WaitForOutput("SCRIPT: drivers 0 1")) << m_server.Output();

    Run("P.Pos = Vector(-300, 0, 0)");
    EXPECT_EQ(NextStream(*m_client), std::make_pair(uint8_t{4}, uint16_t{1})) << "Bob's car";
    EXPECT_EQ(NextStream(*m_client, 1000).first, 0) << "a few more passes: her own car stays streamed in";
    bob->Poll();
    for (const SReceivedMessage& m : bob->TakeMessages())
        EXPECT_FALSE(m.family == tc::FAMILY_VEHICLE && m.subId == 4) << "Bob keeps both: he stayed near";
}

// The sync thread's passes against a game loop that keeps changing the world: a timer removes
// and creates a vehicle and moves both players across the radius every 20 ms. Run under
// ThreadSanitizer by name. Once the churn ends with both players at the origin, each client's
// last word on the vehicle 50 units away is a stream-in, and the one 1000 units away is out.
TEST_F(StreamingE2E, PassesRaceTheGameLoopThread) {
    auto second = JoinBob();
    ASSERT_FALSE(HasFailure());

    Run("N <- CreateVehicle(90, 50.0, 0.0, 0.0, 0.0, 1, 1); F <- CreateVehicle(90, 1000.0, 0.0, 0.0, 0.0, 1, 1)");
    Run("C <- null; S <- 0");
    Run("function churn() { S++; if (C) C.Remove(); C = CreateVehicle(90, 100.0, 0.0, 0.0, 0.0, 1, 1); }");
    Run("function hop() { local x = (S % 2) ? 400 : 0; FindPlayer(0).Pos = Vector(x, 0, 0); }");
    Run("function hop2() { local x = (S % 2) ? 0 : 600; FindPlayer(1).Pos = Vector(x, 0, 0); }");
    Run("function last() { C.Remove(); FindPlayer(0).Pos = Vector(0, 0, 0); print(\"churned\"); }");
    Run("function tick() { churn(); hop(); hop2(); if (S == 150) last(); }");
    Run("NewTimer(\"tick\", 20, 150)");
    ASSERT_TRUE(m_server.WaitForOutput("SCRIPT: churned", 20000)) << m_server.Output();
    Run("FindPlayer(1).Pos = Vector(0, 0, 0)");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a few passes

    for (CTestClient* c : {m_client.get(), second.get()}) {
        c->Poll();
        int last[2] = {0, 0};  // the last stream sub-ID for vehicles 0 (near) and 1 (far)
        for (const SReceivedMessage& m : c->TakeMessages()) {
            if (m.family != tc::FAMILY_VEHICLE || (m.subId != 3 && m.subId != 4)) continue;
            const uint16_t id = m.Payload().ReadC16();
            if (id < 2) last[id] = m.subId;
        }
        EXPECT_EQ(last[0], 3) << c->Name();
        EXPECT_NE(last[1], 3) << c->Name();
    }
}

}  // namespace
