// Trains through the real server: the console switch removes and announces the 13 carriages at
// every joined client, the configuration file can keep them from being made, the train list
// names them, and the clients' train reports raise their events and reach the others.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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

constexpr int WAIT_MS = 5000;
using Bytes = std::vector<uint8_t>;

const char* const SCRIPT = R"SQ(
function onPlayerCommand(p, cmd, args) { if (cmd == "run") compilestring(args)(); }
function onPlayerEnteredTrain(p, value) { print("ev enteredtrain " + p.ID + " " + value); }
function onPlayerExitedTrain(p, value) { print("ev exitedtrain " + p.ID + " " + value); }
function onPlayerExitingVehicle(p, v) { print("ev exiting " + p.ID); }
)SQ";

class TrainE2E : public CScriptedServerTest {
protected:
    void StartServer(const std::string& config = "") { StartWithScript("trains", SCRIPT, "", config); }

    // Runs code in the script through the first client's command line and waits until it ran.
    void Run(const std::string& code) { CScriptedServerTest::Run(m_players[0], code); }

    // A family-128 report from one client, then a script round trip so that it was handled.
    void Report(TestPlayer& who, uint8_t sub, const std::function<void(CWireWriter&)>& fields) {
        CWireWriter w;
        w.WriteHeader(tc::FAMILY_PLAYER, sub);
        fields(w);
        ASSERT_TRUE(who.client->Send(w));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Run("local x = 0");
    }
    void EnteredTrain(TestPlayer& who, uint16_t train, uint8_t seat, uint8_t value) {
        Report(who, 31, [&](CWireWriter& w) {
            w.WriteCompactId(train);
            w.WriteC8(seat);
            w.WriteC8(value);
        });
    }
    void TrainSync(TestPlayer& who, int16_t train, uint8_t seat) {
        Report(who, 13, [&](CWireWriter& w) {
            w.WriteCompactShort(train);
            w.WriteVector(0.0f, 0.0f, 0.0f);
            w.WriteC8(seat);
        });
    }

    static void Drain(TestPlayer& p) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.client->Poll();
        p.client->TakeMessages();
    }
    // Every message of that family and sub-ID that arrives within the settle time, in order.
    static std::vector<SReceivedMessage> Collect(TestPlayer& p, uint8_t family, uint8_t sub, size_t want) {
        std::vector<SReceivedMessage> got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (got.size() < want && std::chrono::steady_clock::now() < until) {
            auto m = p.client->WaitForMessage(family, sub, 200);
            if (m) got.push_back(*m);
        }
        return got;
    }
    static bool NotGets(TestPlayer& p, uint8_t family, uint8_t sub) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        p.client->Poll();
        for (const SReceivedMessage& m : p.client->TakeMessages())
            if (m.family == family && m.subId == sub) return false;
        return true;
    }

    // The carriage count, the last field of the entity counts 127/17.
    static int CarriageCount(const SReceivedMessage& counts) {
        CWireReader r = counts.Payload();
        for (int i = 0; i < 3; ++i) r.ReadC8();
        for (int i = 0; i < 5; ++i) r.ReadCompactId();
        r.ReadC8();
        r.ReadCompactId();
        r.ReadCompactUInt();
        r.ReadC8();
        r.ReadCompactId();
        r.ReadCompactId();
        const int count = r.ReadC8();
        return r.IsShort() ? -1 : count;
    }

    // The train list's block: count, then (slot, carriage, track) per carriage.
    std::vector<std::vector<int>> TrainList(TestPlayer& p) {
        CWireWriter w;
        w.WriteHeader(tc::FAMILY_GAME, 30);
        EXPECT_TRUE(p.client->Send(w));
        auto m = p.client->WaitForMessage(tc::FAMILY_GAME, 30, WAIT_MS);
        EXPECT_TRUE(m.has_value()) << "no train list";
        std::vector<std::vector<int>> out;
        if (!m) return out;
        CWireReader r = m->Payload();
        std::vector<uint8_t> block;
        EXPECT_TRUE(r.ReadBlock(block));
        CWireReader records(block);
        const int count = records.ReadC8();
        for (int i = 0; i < count && !records.IsShort(); ++i) {
            const int slot = records.ReadC8();
            const int carriage = records.ReadC8();
            const int track = records.ReadC8();
            out.push_back({slot, carriage, track});
        }
        EXPECT_FALSE(records.IsShort());
        return out;
    }
};

TEST_F(TrainE2E, TheConsoleSwitchRemovesAndAnnouncesTheCarriages) {
    StartServer();
    m_players.reserve(1);
    TestPlayer& ann = Join("Ann");
    auto counts = ann.client->WaitForMessage(tc::FAMILY_GAME, 17, WAIT_MS);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(CarriageCount(*counts), 13) << "made at start-up";
    const auto list = TrainList(ann);
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(list[4], (std::vector<int>{4, 4, 0}));
    EXPECT_EQ(list[12], (std::vector<int>{12, 7, 1}));
    Drain(ann);

    ASSERT_TRUE(m_server.SendLine("trains off"));
    const auto removed = Collect(ann, tc::FAMILY_VEHICLE, 22, 13);
    ASSERT_EQ(removed.size(), 13u);
    EXPECT_EQ(removed[0].bytes, (Bytes{0x81, 0x16, 0x80}));
    EXPECT_EQ(removed[12].bytes, (Bytes{0x81, 0x16, 0xE0}));
    for (size_t i = 0; i < removed.size(); ++i) EXPECT_EQ(removed[i].Payload().ReadC8(), i);
    EXPECT_TRUE(TrainList(ann).empty());

    ASSERT_TRUE(m_server.SendLine("trains on"));
    const auto created = Collect(ann, tc::FAMILY_VEHICLE, 21, 13);
    ASSERT_EQ(created.size(), 13u);
    EXPECT_EQ(created[0].bytes, (Bytes{0x81, 0x15, 0x84, 0x20}));
    EXPECT_EQ(created[5].bytes, (Bytes{0x81, 0x15, 0xAC, 0x22}));
    EXPECT_EQ(created[12].bytes, (Bytes{0x81, 0x15, 0xE5, 0xE2}));

    ASSERT_TRUE(m_server.SendLine("trains on"));
    EXPECT_TRUE(NotGets(ann, tc::FAMILY_VEHICLE, 21)) << "already on";
    EXPECT_EQ(TrainList(ann).size(), 13u);

    // The script's switch does the same.
    Run("print(\"et \" + EnableTrains(false))");
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: et true"));
    EXPECT_EQ(Collect(ann, tc::FAMILY_VEHICLE, 22, 13).size(), 13u);
    Run("EnableTrains(true)");
    EXPECT_EQ(Collect(ann, tc::FAMILY_VEHICLE, 21, 13).size(), 13u);
    EXPECT_EQ(TrainList(ann).size(), 13u);
}

TEST_F(TrainE2E, TrainsOffInTheConfigurationMakesNoCarriage) {
    StartServer("trains 0\n");
    m_players.reserve(1);
    TestPlayer& ann = Join("Ann");
    auto counts = ann.client->WaitForMessage(tc::FAMILY_GAME, 17, WAIT_MS);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(CarriageCount(*counts), 0);
    EXPECT_TRUE(TrainList(ann).empty());
}

TEST_F(TrainE2E, TrainReportsRaiseTheirEventsAndReachTheOthers) {
    StartServer();
    m_players.reserve(3);
    Join("Op");
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    for (TestPlayer* p : {&m_players[0], &ann, &bob}) Drain(*p);
    const std::string annId = std::to_string(ann.id);

    size_t from = m_server.Output().size();
    EnteredTrain(ann, 2, 1, 7);
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: ev enteredtrain " + annId + " 7\n", from, WAIT_MS),
              std::string::npos)
        << m_server.Output().substr(from);
    auto entered = bob.client->WaitForMessage(tc::FAMILY_PLAYER, 31, WAIT_MS);
    ASSERT_TRUE(entered.has_value());
    CWireReader r = entered->Payload();
    EXPECT_EQ(r.ReadC8(), ann.id);
    EXPECT_EQ(r.ReadCompactId(), 2);
    EXPECT_EQ(r.ReadC8(), 1);
    EXPECT_TRUE(NotGets(ann, tc::FAMILY_PLAYER, 31)) << "not to the reporter";

    from = m_server.Output().size();
    Report(ann, 32, [](CWireWriter& w) {
        w.WriteCompactId(2);
        w.WriteC8(4);
    });
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: ev exitedtrain " + annId + " 4\n", from, WAIT_MS),
              std::string::npos);
    auto exited = bob.client->WaitForMessage(tc::FAMILY_PLAYER, 32, WAIT_MS);
    ASSERT_TRUE(exited.has_value());
    r = exited->Payload();
    EXPECT_EQ(r.ReadC8(), ann.id);
    EXPECT_EQ(r.ReadCompactId(), 2);

    // A carriage that does not exist is ignored.
    from = m_server.Output().size();
    EnteredTrain(ann, 13, 1, 7);
    EXPECT_EQ(m_server.Output().find("ev enteredtrain", from), std::string::npos);

    // ExitVehicle in a carriage: the exit message (kind 13, the carriage's ID), no event.
    EnteredTrain(ann, 4, 0, 0);
    Drain(ann);
    from = m_server.Output().size();
    Run("print(\"exit \" + FindPlayer(" + annId + ").ExitVehicle())");
    EXPECT_NE(m_server.Output().find("SCRIPT: exit true", from), std::string::npos) << m_server.Output().substr(from);
    EXPECT_EQ(m_server.Output().find("ev exiting", from), std::string::npos);
    auto exitMessage = ann.client->WaitForMessage(tc::FAMILY_PLAYER, 75, WAIT_MS);
    ASSERT_TRUE(exitMessage.has_value());
    r = exitMessage->Payload();
    EXPECT_EQ(r.ReadC8(), ann.id);
    EXPECT_EQ(r.ReadC8(), 13);
    EXPECT_EQ(r.ReadCompactUInt(), 4u);
}

// One client rides, another is mid-entry (75 kind 100, his seat at 254): switching the trains
// off leaves both on foot, so their next train sync changes no seat and goes on with 65535.
TEST_F(TrainE2E, TrainsOffLeavesRidersAndEntrantsWithoutAVehicle) {
    StartServer();
    m_players.reserve(3);
    Join("Op");
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    EnteredTrain(ann, 2, 1, 0);
    Report(bob, 75, [](CWireWriter& w) {
        w.WriteC8(100);
        w.WriteCompactUInt(3);
        w.WriteCompactUInt(2);
    });
    // The entry goes on to him and the others with the seat.
    auto entering = ann.client->WaitForMessage(tc::FAMILY_PLAYER, 75, WAIT_MS);
    ASSERT_TRUE(entering.has_value());
    CWireReader r = entering->Payload();
    EXPECT_EQ(r.ReadC8(), bob.id);
    EXPECT_EQ(r.ReadC8(), 100);
    EXPECT_EQ(r.ReadCompactUInt(), 3u);
    EXPECT_EQ(r.ReadCompactUInt(), 2u);

    // While riding, his sync names the carriage.
    for (TestPlayer* p : {&m_players[0], &ann, &bob}) Drain(*p);
    TrainSync(ann, 2, 1);
    auto riding = bob.client->WaitForMessage(tc::FAMILY_PLAYER, 13, WAIT_MS);
    ASSERT_TRUE(riding.has_value());
    r = riding->Payload();
    EXPECT_EQ(r.ReadC8(), ann.id);
    EXPECT_EQ(r.ReadCompactId(), 2);

    ASSERT_TRUE(m_server.SendLine("trains off"));
    ASSERT_EQ(Collect(bob, tc::FAMILY_VEHICLE, 22, 13).size(), 13u);
    for (TestPlayer* p : {&m_players[0], &ann, &bob}) Drain(*p);

    struct Case {
        TestPlayer* sender;
        TestPlayer* receiver;
        int16_t train;
    };
    for (const Case& c : {Case{&ann, &bob, 2}, Case{&bob, &ann, 3}}) {
        TrainSync(*c.sender, c.train, 2);
        auto sync = c.receiver->client->WaitForMessage(tc::FAMILY_PLAYER, 13, WAIT_MS);
        ASSERT_TRUE(sync.has_value());
        r = sync->Payload();
        EXPECT_EQ(r.ReadC8(), c.sender->id);
        EXPECT_EQ(r.ReadCompactId(), 65535) << "no carriage";
    }
}

// Threads under load for 30 s (run under ThreadSanitizer by name): both clients cross the
// stream radius with on-foot reports, every report's "onPlayerUpdate" removes and creates a
// vehicle, the console switches the trains off and on, and one client keeps asking for the
// vehicle list. Once it all stops with both players at the origin, each client's last stream
// word on the vehicles 50 and 100 units away is a stream-in, and the one 1000 units away is out.
TEST_F(TrainE2E, StreamingRacesTheTrainSwitchAndTheGameLoop) {
    StartServer();
    m_players.reserve(2);
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    Run("N <- CreateVehicle(90, 50.0, 0.0, 0.0, 0.0, 1, 1); F <- CreateVehicle(90, 1000.0, 0.0, 0.0, 0.0, 1, 1)");
    Run("C <- null");
    Run("function onPlayerUpdate(p) { if (C) C.Remove(); C = CreateVehicle(90, 100.0, 0.0, 0.0, 0.0, 1, 1); }");

    auto onFoot = [](TestPlayer& p, float x) {
        CWireWriter w;
        w.WriteHeader(tc::FAMILY_PLAYER, 10);
        w.WriteUInt16(0);
        w.WriteFloat(x);
        w.WriteFloat(0.0f);
        w.WriteFloat(0.0f);
        w.WriteVector(0.0f, 0.0f, 0.0f);
        w.WriteFloat(0.0f);
        w.WriteC8(1);
        w.WriteC8(0);
        w.WriteC8(100);
        w.WriteBit(false);
        return p.client->Send(w, LOW_PRIORITY, UNRELIABLE);
    };

    // The last stream sub-ID each client got for vehicles 0 (50 away), 1 (1000) and 2 (100).
    int last[2][3] = {};
    auto absorb = [&]() {
        for (int c = 0; c < 2; ++c) {
            TestPlayer& p = c == 0 ? ann : bob;
            p.client->Poll();
            for (const SReceivedMessage& m : p.client->TakeMessages()) {
                if (m.family != tc::FAMILY_VEHICLE || (m.subId != 3 && m.subId != 4)) continue;
                const uint16_t id = m.Payload().ReadC16();
                if (id < 3) last[c][id] = m.subId;
            }
        }
    };

    const auto start = std::chrono::steady_clock::now();
    auto lastSwitch = start;
    bool trainsOn = true;
    for (int round = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(30); ++round) {
        const bool far = round % 2 != 0;
        onFoot(ann, far ? 400.0f : 0.0f);
        onFoot(bob, far ? 0.0f : 600.0f);
        if (std::chrono::steady_clock::now() - lastSwitch > std::chrono::milliseconds(700)) {
            lastSwitch = std::chrono::steady_clock::now();
            trainsOn = !trainsOn;
            ASSERT_TRUE(m_server.SendLine(trainsOn ? "trains on" : "trains off"));
            ASSERT_TRUE(bob.client->Send(BuildGameRequest(22)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        absorb();
        ASSERT_TRUE(m_server.Running()) << m_server.ErrorOutput();
    }
    // The last reports put both at the origin; then a few passes.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(onFoot(ann, 0.0f));
        ASSERT_TRUE(onFoot(bob, 0.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Run("local x = 0");
    const auto settle = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - settle < std::chrono::milliseconds(2000)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        absorb();
    }
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(last[c][0], 3) << c;
        EXPECT_NE(last[c][1], 3) << c;
        EXPECT_EQ(last[c][2], 3) << c;
    }
}

}  // namespace
