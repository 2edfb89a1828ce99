// The world through the real server: the game data files it reads at start-up, the world and
// camera natives and the live console commands as joined test clients receive them, and what a
// configuration file sets as a joiner's server information shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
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

using Bytes = std::vector<uint8_t>;

// "run <code>" from the operator's client runs script code; the bridge event shows its
// argument's type.
const char* const SCRIPT = R"(
function onPlayerCommand(p, cmd, args) {
  if (cmd == "run") compilestring(args)();
}
function onSSVBridgeUpdate(up) { print("ev bridge " + typeof up + " " + up); }
)";

std::string WeaponLine(const std::string& name, const std::string& type = "INSTANT_HIT") {
    return name + " " + type + " 30.0 250 350 12 25 1.5 2.5 3.5 4.5 0.5 0.1 0.2 a b 10.0 20.0 30.0 40.0 173 192\r\n";
}

class WorldE2E : public CScriptedServerTest {
protected:
    void StartServer(const std::string& config = "") { StartWithScript("wtest", SCRIPT, "", config); }

    // The message's bytes after the timestamp, when it has one.
    static Bytes Unstamped(const SReceivedMessage& m) {
        const size_t skip = m.hasTimestamp ? 9 : 0;
        return Bytes(m.bytes.begin() + static_cast<long>(skip), m.bytes.end());
    }
    static Bytes Await(TestPlayer& p, uint8_t family, uint8_t sub) {
        auto m = p.client->WaitForMessage(family, sub, WAIT_MS);
        EXPECT_TRUE(m.has_value()) << int(family) << "/" << int(sub);
        return m ? Unstamped(*m) : Bytes();
    }
    static size_t CountOf(const std::vector<SReceivedMessage>& all, uint8_t family, int sub = -1) {
        size_t n = 0;
        for (const SReceivedMessage& m : all) n += m.family == family && (sub < 0 || m.subId == sub);
        return n;
    }
};

std::string Vec(CWireReader& r) {
    float x, y, z;
    r.ReadVector(x, y, z);
    char text[64];
    // The normalised form comes back within a small error: rounded to tenths, -0 shown as 0.
    auto tenths = [](float v) { return std::round(v * 10.0f) / 10.0f + 0.0f; };
    std::snprintf(text, sizeof(text), "%.1f %.1f %.1f", tenths(x), tenths(y), tenths(z));
    return text;
}

}  // namespace

TEST_F(WorldE2E, NativesReachTheirReceivers) {
    StartServer();
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    ann.client->TakeMessages();
    bob.client->TakeMessages();
    Run(ann, "P <- FindPlayer(" + std::to_string(ann.id) + "); Q <- FindPlayer(" + std::to_string(bob.id) + ")");

    // Built-in weapon data without a weapon file.
    Run(ann, "print(\"w \" + GetWeaponData(5, 13) + \" \" + GetWeaponData(2, 2) + \" \" + GetWeaponData(2, 7))");
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: w 170 250 30\n")) << m_server.Output();

    struct Case {
        const char* code;
        uint8_t family, sub;
        Bytes bytes;
    };
    const Case cases[] = {
        {"FadeCamera(P, 1.5, true)", 134, 1, {0x86, 0x88, 0x00, 0x06, 0x01, 0xFC}},
        {"FadeCamera(P, 1.5, true, 300, 0, 0)", 134, 1, {0x86, 0x88, 0x00, 0x06, 0x01, 0xFE, 0x2C, 0x84, 0x00}},
        {"ShakeCamera(P, 300)", 134, 2, {0x86, 0x90, 0xB0, 0x04}},
        {"RestoreCamera(P)", 134, 0, {0x86, 0x80}},
        {"SetTime(12, 30)", 135, 2, {0x87, 0x97, 0x03, 0xC0}},
        {"SetWeatherLock(false); SetWeather(3)", 135, 0, {0x87, 0x84, 0xC0}},
        {"OpenGarage(26)", 135, 12, {0x87, 0xE0, 0x68}},
        {"CloseSSVBridge()", 135, 10, {0x87, 0xD0}},
        {"OpenSSVBridge()", 135, 11, {0x87, 0xD8}},
        {"CloseSSVBridge(true)", 135, 10, {0x87, 0xD4}},
    };
    for (const Case& c : cases) {
        Run(ann, c.code);
        EXPECT_EQ(Await(ann, c.family, c.sub), c.bytes) << c.code;
    }
    // The bridge events carry a bool.
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: ev bridge bool true\n")) << m_server.Output();
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: ev bridge bool false\n")) << m_server.Output();

    // The camera goes to its player only; eight numbers give the third vector (7th, 8th, 0).
    Drain(bob, 100);
    Run(ann, "SetCameraMatrix(P, 1, 2, 3, 4, 5, 6, 7, 8); SetCameraMatrix(P, 1, 2, 3, 4, 5, 6, 7, 8, 9)");
    for (const char* third : {"7.0 8.0 0.0", "0.0 0.0 0.0"}) {
        auto m = ann.client->WaitForMessage(134, 3, WAIT_MS);
        ASSERT_TRUE(m.has_value());
        CWireReader r = m->Payload();
        EXPECT_EQ(Vec(r), "1.0 2.0 3.0");
        EXPECT_EQ(Vec(r), third);
        EXPECT_EQ(Vec(r), "4.0 5.0 6.0");
    }
    EXPECT_EQ(CountOf(Drain(bob, 200), 134), 0u);

    // One player's switch reaches him alone.
    Drain(ann, 0);
    Run(ann, "SetFlyingCars(P, true)");
    auto flying = ann.client->WaitForMessage(128, 65, WAIT_MS);
    ASSERT_TRUE(flying.has_value());
    EXPECT_TRUE(flying->Payload().ReadBit());
    EXPECT_EQ(CountOf(Drain(bob, 200), 128, 65), 0u);

    // A departed player's instance sends nothing.
    bob.client->Disconnect();
    ASSERT_TRUE(m_server.WaitForOutput("[Bob]")) << m_server.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Drain(ann, 0);
    Run(ann, "print(\"gone \" + FadeCamera(Q, 1.0, true) + \" \" + RestoreCamera(Q))");
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: gone false false\n")) << m_server.Output();
    EXPECT_EQ(CountOf(Drain(ann, 200), 134), 0u);

    // A joiner after the server-wide switch has it in his options (third bit).
    Run(ann, "SetHandlingCheat(true)");
    TestPlayer& cid = Join("Cid");
    auto options = cid.client->WaitForMessage(127, 6, WAIT_MS);
    ASSERT_TRUE(options.has_value());
    CWireReader r = options->Payload();
    EXPECT_FALSE(r.ReadBit());
    EXPECT_FALSE(r.ReadBit());
    EXPECT_TRUE(r.ReadBit());
}

TEST_F(WorldE2E, LiveConsoleCommandsTellJoinedClients) {
    StartServer();
    TestPlayer& ann = Join("Ann");
    Drain(ann, 0);
    ASSERT_TRUE(m_server.SendLine("gravity 0.01"));
    {
        auto m = ann.client->WaitForMessage(135, 4, WAIT_MS);
        ASSERT_TRUE(m.has_value());
        EXPECT_FLOAT_EQ(m->Payload().ReadFloat(), 0.01f);
    }
    ASSERT_TRUE(m_server.SendLine("timelock 1"));
    {
        auto m = ann.client->WaitForMessage(135, 3, WAIT_MS);
        ASSERT_TRUE(m.has_value());
        EXPECT_TRUE(m->Payload().ReadBit());
    }
    ASSERT_TRUE(m_server.SendLine("islands 1"));
    {
        auto m = ann.client->WaitForMessage(127, 39, WAIT_MS);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->Payload().ReadUInt8(), 1);
    }
    ASSERT_TRUE(m_server.SendLine("time 12 30"));
    EXPECT_EQ(Await(ann, 135, 2), (Bytes{0x87, 0x97, 0x03, 0xC0}));
}

TEST_F(WorldE2E, ConfigurationAndDataFilesShowInTheJoinersWorld) {
    std::string weapons = "# weapons\r\n" + WeaponLine("Uzi") + WeaponLine("Colt45", "melee") + "ENDWEAPONDATA\r\n";
    for (int i = 0; i < 12; ++i) weapons += WeaponLine("Shotgun");
    m_server.WriteFile("QF/data/weapon.dat", weapons);
    m_server.WriteFile("QF/data/carcols.dat", "col\r\n0,0,0\t# black\r\n1,2,3\r\n4,5\r\nend\r\ncar\r\nend\r\n");
    m_server.WriteFile("QF/data/surface.dat", "; surfaces\nX 9.0\n");
    // The client's copies are checked against the server's own, not the built-in checksums.
    m_server.WriteFile("QF/Anticheat.qac", "data//weapon.dat\n");
    StartServer("gravity 0.02\ntimelock 1\nislands 1\ntime 7 45\nfriendlyfire 1\n");
    EXPECT_TRUE(m_server.WaitForOutput("WeaponInfo: 13")) << m_server.Output();
    EXPECT_TRUE(m_server.WaitForFileText("Logs/ServerLog.log", "Error: Unknown Weapon Type."));
    EXPECT_TRUE(m_server.WaitForFileText("Logs/ServerLog.log", "Finished Loading Surface Data..."));

    TestPlayer& ann = Join("Ann");
    // Slot 0 is the first line's weapon (the Uzi) with the file's numbers.
    Run(ann, "print(\"w \" + GetWeaponData(0, 2) + \" \" + GetWeaponData(1, 1) + \" \" + GetWeaponData(0, 13))");
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: w 250 0 173\n")) << m_server.Output();

    std::vector<SReceivedMessage> all = Drain(ann, 100);
    // The configuration's values travel in the server information, not as world messages.
    EXPECT_EQ(CountOf(all, 135, 4), 0u);
    EXPECT_EQ(CountOf(all, 135, 3), 0u);
    EXPECT_EQ(CountOf(all, 127, 39), 0u);
    bool sawInfo = false, sawCounts = false, sawSurface = false;
    for (const SReceivedMessage& m : all) {
        CWireReader r = m.Payload();
        if (m.family == 127 && m.subId == 4) {
            sawInfo = true;
            r.ReadString(128);
            r.ReadString(50);
            r.ReadC8();  // max players
            r.ReadC8();  // weather
            EXPECT_EQ(r.ReadC8(), 7);
            EXPECT_EQ(r.ReadC8(), 45);
            EXPECT_FLOAT_EQ(r.ReadFloat(), 0.02f);
            EXPECT_FLOAT_EQ(r.ReadFloat(), 1.0f);
            EXPECT_EQ(r.ReadUInt8(), 1);
            for (int i = 0; i < 4; ++i) r.ReadCompactId();
            Vec(r);
            Vec(r);
            r.ReadBit();
            EXPECT_TRUE(r.ReadBit());   // time lock
            EXPECT_TRUE(r.ReadBit());   // friendly fire
            EXPECT_FALSE(r.ReadBit());  // islands 1 hold the bridge down
        } else if (m.family == 127 && m.subId == 17) {
            sawCounts = true;
            r.ReadC8();
            r.ReadC8();
            r.ReadC8();
            for (int i = 0; i < 5; ++i) r.ReadCompactId();
            r.ReadC8();
            EXPECT_EQ(r.ReadCompactId(), 2);  // custom colours and the palette's two entries
            r.ReadCompactUInt();
            EXPECT_EQ(r.ReadC8(), 13);  // weapon records
        } else if (m.family == 127 && m.subId == 54) {
            sawSurface = true;
            EXPECT_FLOAT_EQ(r.ReadFloat(), 9.0f);
            EXPECT_FLOAT_EQ(r.ReadFloat(), 3.6f);
        }
    }
    EXPECT_TRUE(sawInfo && sawCounts && sawSurface);
}
