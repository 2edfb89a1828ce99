// Sync relays and player reports through the real server: test players at known distances
// send on-foot reports, spawn and die; the receivers' counts follow the relay rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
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

constexpr uint8_t FAMILY_PLAYER = 128;
// The relay rules the test server is configured with: radius in metres, the minimum interval
// for far receivers in ms; a receiver in another world waits four intervals.
constexpr int SYNC_RADIUS = 250;
constexpr int SYNC_MIN_INTERVAL = 250;
constexpr int OTHER_WORLD_FACTOR = 4;
// The server stamps far relays by when reports arrive, which may spread a little wider than
// when they were sent.
constexpr int DELIVERY_SPREAD_MS = 50;

struct TestPlayer {
    std::unique_ptr<CTestClient> client;
    uint8_t id = 255;  // as the others see it in his relayed reports
};

class SyncE2E : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.WriteConfig("max_players 8\nsync_radius " + std::to_string(SYNC_RADIUS) + "\nsync_min_interval " +
                             std::to_string(SYNC_MIN_INTERVAL) + "\n");
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III"));
        m_answers.filesRoot = m_server.Dir();
    }

    TestPlayer& Join(const std::string& name) {
        m_players.emplace_back();
        TestPlayer& p = m_players.back();
        p.client = std::make_unique<CTestClient>(name);
        p.client->SetLog(nullptr);
        SConnectRequest request;
        request.nickname = name;
        EXPECT_TRUE(ConnectAndJoin(*p.client, m_server.Port(), request, m_answers, 10000))
            << name << "\n"
            << m_server.Output() << m_server.ErrorOutput();
        return p;
    }

    // Everything received so far, after a short settle.
    static std::vector<SReceivedMessage> Drain(TestPlayer& p, int settleMs = 300) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        p.client->Poll();
        return p.client->TakeMessages();
    }

    static std::vector<SReceivedMessage> OfKind(const std::vector<SReceivedMessage>& all, uint8_t sub) {
        std::vector<SReceivedMessage> out;
        for (const SReceivedMessage& m : all)
            if (m.family == FAMILY_PLAYER && m.subId == sub) out.push_back(m);
        return out;
    }

    CServerProcess m_server;
    SVerifyAnswers m_answers;
    std::vector<TestPlayer> m_players;
};

// The most reports a receiver limited to one per `intervalMs` may get over `spanMs` of
// reports: whenever the last one before them went, the span holds at most this many sends.
size_t RateLimitedBound(long long spanMs, int intervalMs) {
    return static_cast<size_t>((spanMs + DELIVERY_SPREAD_MS) / intervalMs + 1);
}

// The reduced on-foot form decodes to the sender's place: cvec at centimetres, velocity present.
void ExpectReducedAtSender(const SReceivedMessage& m, const char* who) {
    CWireReader r = m.Payload();
    r.ReadC8();
    float x, y, z;
    r.ReadCompressedVector(x, y, z);
    EXPECT_NEAR(x, 0.0f, 0.011f) << who;
    EXPECT_NEAR(z, 10.0f, 0.011f) << who;
    EXPECT_TRUE(r.ReadBit()) << who;
}

TEST_F(SyncE2E, NearFarOtherWorldAndSender) {
    // A player command "run <code>" runs script code, as the operator's client would.
    m_server.WriteFile("Scripts/world/Script.xml", "<script file=\"main.nut\" client=\"false\" />\n");
    m_server.WriteFile("Scripts/world/main.nut",
                       "function onPlayerCommand(p, cmd, args) { if (cmd == \"run\") compilestring(args)(); }\n");
    ASSERT_TRUE(m_server.SendLine("load_script world"));
    ASSERT_TRUE(m_server.WaitForOutput("world has been loaded successfully"));

    m_players.reserve(4);
    TestPlayer& sender = Join("Sender");
    TestPlayer& nearP = Join("Near");
    TestPlayer& farP = Join("Far");
    TestPlayer& other = Join("Other");
    const std::vector<TestPlayer*> everybody = {&sender, &nearP, &farP, &other};

    // The last one moves to world 1 before anybody reports.
    const size_t from = m_server.Output().size();
    ASSERT_TRUE(other.client->Send(
        BuildCommand("run local p = FindPlayer(\"Other\"); p.VirtualWorld = 1; print(\"world \" + p.VirtualWorld)")));
    ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: world 1\n", from, 5000), std::string::npos)
        << m_server.Output().substr(from);

    // Everybody reports his place once; the sender stays at the origin, the one in the other
    // world is as near as the near one.
    ASSERT_TRUE(nearP.client->Send(BuildOnFootReport(100.0f, 0.0f, 10.0f, 0), LOW_PRIORITY, RELIABLE, 0));
    ASSERT_TRUE(farP.client->Send(BuildOnFootReport(400.0f, 0.0f, 10.0f, 0), LOW_PRIORITY, RELIABLE, 0));
    ASSERT_TRUE(other.client->Send(BuildOnFootReport(100.0f, 0.0f, 10.0f, 0), LOW_PRIORITY, RELIABLE, 0));
    ASSERT_TRUE(sender.client->Send(BuildOnFootReport(0.0f, 0.0f, 10.0f, 0), LOW_PRIORITY, RELIABLE, 0));
    for (TestPlayer* p : everybody) Drain(*p, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (TestPlayer* p : everybody) Drain(*p, 0);

    // Two seconds of reports every 20 ms, then the receivers count.
    const int reports = 100;
    const auto first = std::chrono::steady_clock::now();
    for (int i = 0; i < reports; ++i) {
        ASSERT_TRUE(sender.client->Send(BuildOnFootReport(0.0f, 0.0f, 10.0f, static_cast<uint16_t>(1000 + i)),
                                        LOW_PRIORITY, RELIABLE, 0));
        sender.client->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto spanMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - first).count();

    const auto nearAll = Drain(nearP, 500);
    const auto farAll = Drain(farP, 0);
    const auto otherAll = Drain(other, 0);
    const auto senderAll = Drain(sender, 0);

    // Near (100 m, same world): every report, full form, in order.
    const auto nearFull = OfKind(nearAll, 10);
    EXPECT_EQ(nearFull.size(), static_cast<size_t>(reports));
    EXPECT_TRUE(OfKind(nearAll, 11).empty());
    for (size_t i = 0; i < nearFull.size(); ++i) {
        CWireReader r = nearFull[i].Payload();
        r.ReadC8();
        EXPECT_EQ(r.ReadUInt16(), 1000 + i);
    }

    // Far (400 m): reduced form only, at most one per minimum interval.
    const auto farReduced = OfKind(farAll, 11);
    EXPECT_TRUE(OfKind(farAll, 10).empty());
    EXPECT_GE(farReduced.size(), 1u);
    EXPECT_LE(farReduced.size(), RateLimitedBound(spanMs, SYNC_MIN_INTERVAL));
    if (!farReduced.empty()) ExpectReducedAtSender(farReduced.front(), "far");

    // Other world (100 m, world 1): nearness does not count; the reduced form, at most one per
    // four minimum intervals.
    const auto otherReduced = OfKind(otherAll, 11);
    EXPECT_TRUE(OfKind(otherAll, 10).empty());
    EXPECT_GE(otherReduced.size(), 1u);
    EXPECT_LE(otherReduced.size(), RateLimitedBound(spanMs, OTHER_WORLD_FACTOR * SYNC_MIN_INTERVAL));
    if (!otherReduced.empty()) ExpectReducedAtSender(otherReduced.front(), "other world");

    // The sender hears nothing of his own reports.
    EXPECT_TRUE(OfKind(senderAll, 10).empty());
    EXPECT_TRUE(OfKind(senderAll, 11).empty());
}

TEST_F(SyncE2E, SpawnAndDeathReports) {
    // A script that prints what its event handlers receive.
    m_server.WriteFile("Scripts/watch/Script.xml", "<script file=\"main.nut\" client=\"false\" />\n");
    m_server.WriteFile("Scripts/watch/main.nut",
                       "function onPlayerSpawn(player, cls) { print(\"spawn \" + typeof cls + \" \" + cls.ID); }\n"
                       "function onPlayerDeath(player, reason) { print(\"death \" + reason); }\n"
                       "function onPlayerKill(killer, victim, reason, part) {\n"
                       "  print(\"kill \" + reason + \" \" + part); }\n");
    ASSERT_TRUE(m_server.SendLine("load_script watch"));
    ASSERT_TRUE(m_server.WaitForOutput("watch has been loaded successfully"));
    m_players.reserve(2);
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    // Learn each other's IDs from a relayed report.
    ASSERT_TRUE(ann.client->Send(BuildOnFootReport(5.0f, 0.0f, 10.0f, 0), LOW_PRIORITY, RELIABLE, 0));
    ASSERT_TRUE(bob.client->Send(BuildOnFootReport(6.0f, 0.0f, 10.0f, 0), LOW_PRIORITY, RELIABLE, 0));
    auto annSeen = bob.client->WaitForMessage(FAMILY_PLAYER, 10, 3000);
    auto bobSeen = ann.client->WaitForMessage(FAMILY_PLAYER, 10, 3000);
    ASSERT_TRUE(annSeen && bobSeen);
    ann.id = annSeen->Payload().ReadC8();
    bob.id = bobSeen->Payload().ReadC8();
    ASSERT_NE(ann.id, bob.id);
    Drain(ann, 100);
    Drain(bob, 0);

    struct Case {
        const char* name;
        uint8_t sub;
        uint8_t spawnClass;  // spawn
        uint8_t killer;      // death: 0xFE = Ann herself, 0xFD = Bob
        uint8_t reason;
        std::string console;
        std::string script;  // the handler's line; empty: no event
    };
    const Case cases[] = {
        {"spawn with the default class", 2, 0, 0, 0, "Ann Spawned.", "SCRIPT: spawn SpawnClass 0"},
        {"spawn with a missing class", 2, 99, 0, 0, "Ann Spawned.", ""},
        {"death without a killer", 3, 0, 255, 20, "Ann Died.", "SCRIPT: death 20"},
        {"death by her own hand", 3, 0, 0xFE, 2, "Ann killed himself. (Colt 45)", "SCRIPT: death 2"},
        {"death by another player", 3, 0, 0xFD, 3, "Bob killed Ann. (Uzi)", "SCRIPT: kill 3 7"},
    };
    size_t from = m_server.Output().size();
    for (const Case& c : cases) {
        CWireWriter w;
        w.WriteHeader(FAMILY_PLAYER, c.sub);
        uint8_t killer = c.killer == 0xFE ? ann.id : c.killer == 0xFD ? bob.id : c.killer;
        if (c.sub == 2) {
            w.WriteC8(c.spawnClass);
            w.WriteVector(3.0f, 4.0f, 0.0f);
            w.WriteFloat(90.0f);
        } else {
            w.WriteUInt8(killer);
            w.WriteUInt8(c.reason);
            w.WriteUInt8(7);
        }
        ASSERT_TRUE(ann.client->Send(w)) << c.name;
        const size_t at = m_server.WaitForOutputAfter(c.console, from, 5000);
        ASSERT_NE(at, std::string::npos) << c.name << "\n" << m_server.Output().substr(from);
        if (!c.script.empty())
            EXPECT_NE(m_server.WaitForOutputAfter(c.script, from, 5000), std::string::npos) << c.name;
        from = at;

        // Bob is told; Ann is not.
        auto told = bob.client->WaitForMessage(FAMILY_PLAYER, c.sub, 3000);
        ASSERT_TRUE(told) << c.name;
        CWireReader r = told->Payload();
        EXPECT_EQ(r.ReadC8(), ann.id) << c.name;
        if (c.sub == 2) {
            EXPECT_EQ(r.ReadC8(), 0) << c.name;  // her class: the missing one changes nothing
            float x, y, z;
            r.ReadVector(x, y, z);
            EXPECT_NEAR(x, 3.0f, 0.01f) << c.name;
            EXPECT_NEAR(y, 4.0f, 0.01f) << c.name;
            EXPECT_EQ(r.ReadFloat(), 90.0f) << c.name;
        } else {
            EXPECT_EQ(r.ReadUInt8(), killer) << c.name;
            EXPECT_EQ(r.ReadUInt8(), c.reason) << c.name;
            EXPECT_EQ(r.ReadUInt8(), 7) << c.name;
        }
        EXPECT_FALSE(r.IsShort()) << c.name;
    }
    // The spawn with a missing class raised no event: one spawn line in all.
    const std::string out = m_server.Output();
    size_t spawnLines = 0;
    for (size_t at = out.find("SCRIPT: spawn"); at != std::string::npos; at = out.find("SCRIPT: spawn", at + 1))
        ++spawnLines;
    EXPECT_EQ(spawnLines, 1u);
    EXPECT_TRUE(OfKind(Drain(ann, 200), 2).empty());
    EXPECT_TRUE(OfKind(Drain(ann, 0), 3).empty());
}

// Player changes reported by a client: who hears of them, carrying the reported value.
TEST_F(SyncE2E, ReportRelaysReachTheirReceivers) {
    m_players.reserve(2);
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    struct Case {
        const char* name;
        uint8_t sub;
        void (*payload)(CWireWriter&);
        std::string (*decode)(CWireReader&);  // the fields after the c8 player ID
        std::string expected;
        bool reporterToo;
    };
    auto c8 = [](CWireReader& r) { return std::to_string(r.ReadC8()); };
    const Case cases[] = {
        {"skin comes back to the reporter", 20, [](CWireWriter& w) { w.WriteC8(42); }, c8, "42", true},
        {"cash", 25, [](CWireWriter& w) { w.WriteCompactInt(-5); },
         [](CWireReader& r) { return std::to_string(r.ReadCompactInt()); }, "-5", false},
        {"island", 26, [](CWireWriter& w) { w.WriteC8(2); }, c8, "2", false},
        {"armour", 15, [](CWireWriter& w) { w.WriteC8(50); }, c8, "50", false},
        {"weapon and ammo", 22,
         [](CWireWriter& w) {
             w.WriteC8(4);
             w.WriteCompactUInt(300);
         },
         [](CWireReader& r) {
             const int weapon = r.ReadC8();
             return std::to_string(weapon) + "/" + std::to_string(r.ReadCompactUInt());
         },
         "4/300", false},
        {"health 14", 14, [](CWireWriter& w) { w.WriteC8(60); }, c8, "60", false},
        {"health 37", 37, [](CWireWriter& w) { w.WriteC8(40); }, c8, "40", false},
        {"limb", 27, [](CWireWriter& w) { w.WriteC8(3); }, c8, "3", false},
        {"action 1", 1, [](CWireWriter&) {}, [](CWireReader&) { return std::string(); }, "", false},
    };
    for (const Case& c : cases) {
        CWireWriter w;
        w.WriteHeader(FAMILY_PLAYER, c.sub);
        c.payload(w);
        ASSERT_TRUE(ann.client->Send(w)) << c.name;
        auto told = bob.client->WaitForMessage(FAMILY_PLAYER, c.sub, 3000);
        ASSERT_TRUE(told) << c.name;
        CWireReader r = told->Payload();
        r.ReadC8();
        EXPECT_EQ(c.decode(r), c.expected) << c.name;
        EXPECT_FALSE(r.IsShort()) << c.name;
        auto back = ann.client->WaitForMessage(FAMILY_PLAYER, c.sub, c.reporterToo ? 3000 : 300);
        EXPECT_EQ(back.has_value(), c.reporterToo) << c.name;
    }
}

// A client's infinite or NaN floats reach nobody: the others get 0 in their place, and the
// finite values around them exactly as sent.
TEST_F(SyncE2E, NonFiniteFloatsReachTheOthersAsZero) {
    m_players.reserve(2);
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto bitsOf = [](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    };

    // 128/10: NaN x, a velocity of infinite length (its components follow), NaN heading.
    CWireWriter onFoot;
    onFoot.WriteHeader(FAMILY_PLAYER, 10);
    onFoot.WriteUInt16(7);
    onFoot.WriteFloat(nan);
    onFoot.WriteFloat(2.5f);
    onFoot.WriteFloat(10.0f);
    onFoot.WriteFloat(inf);
    onFoot.WriteUInt16(0xFFFF);
    onFoot.WriteUInt16(0x7FFF);
    onFoot.WriteUInt16(0);
    onFoot.WriteFloat(nan);
    onFoot.WriteC8(1);
    onFoot.WriteC8(0);
    onFoot.WriteC8(100);
    onFoot.WriteBit(false);
    ASSERT_TRUE(ann.client->Send(onFoot));
    auto told = bob.client->WaitForMessage(FAMILY_PLAYER, 10, 3000);
    ASSERT_TRUE(told);
    {
        CWireReader r = told->Payload();
        r.ReadC8();
        EXPECT_EQ(r.ReadUInt16(), 7);
        EXPECT_EQ(bitsOf(r.ReadFloat()), 0u);
        EXPECT_EQ(r.ReadFloat(), 2.5f);
        EXPECT_EQ(r.ReadFloat(), 10.0f);
        EXPECT_EQ(bitsOf(r.ReadFloat()), 0u);  // the velocity's length: standing still
        EXPECT_EQ(bitsOf(r.ReadFloat()), 0u);  // heading
        EXPECT_EQ(r.ReadC8(), 1);
        EXPECT_EQ(r.ReadC8(), 0);
        EXPECT_EQ(r.ReadC8(), 100);
        EXPECT_FALSE(r.IsShort());
    }

    // 128/18: all twelve aim floats NaN or infinite.
    CWireWriter weapon;
    weapon.WriteHeader(FAMILY_PLAYER, 18);
    for (int i = 0; i < 12; ++i) weapon.WriteFloat(i % 2 ? -inf : nan);
    weapon.WriteC8(2);
    weapon.WriteC8(22);
    weapon.WriteCompactUInt(500);
    ASSERT_TRUE(ann.client->Send(weapon));
    told = bob.client->WaitForMessage(FAMILY_PLAYER, 18, 3000);
    ASSERT_TRUE(told);
    {
        CWireReader r = told->Payload();
        r.ReadUInt8();
        for (int i = 0; i < 12; ++i) EXPECT_EQ(bitsOf(r.ReadFloat()), 0u) << i;
        EXPECT_EQ(r.ReadC8(), 2);
        EXPECT_EQ(r.ReadC8(), 22);
        EXPECT_EQ(r.ReadCompactUInt(), 500u);
        EXPECT_FALSE(r.IsShort());
    }
}

}  // namespace
