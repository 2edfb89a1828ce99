// Pickups through the real server: script pickups as joined test clients receive them (family
// 131, checked byte for byte and with the test client's own decoder), removal by the script,
// by unloading it and by the tick's respawn step when a pickup's life ends; the same step
// respawning a wrecked vehicle and removing a wrecked one-time one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/scripted_fixture.h"
#include "testclient/encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "run <code>" from a client runs script code; the respawn event prints its pickup.
const char* const SCRIPT = R"(
function onPlayerCommand(p, cmd, args) {
  if (cmd == "run") compilestring(args)();
}
function onPickupRespawn(p) { print("respawned " + typeof p + " " + p.ID + " " + p.PickedUp); }
function onVehicleRespawn(v) { print("vehicle back " + v.ID + " " + v.Wrecked); }
)";

class PickupE2E : public CScriptedServerTest {
protected:
    void SetUp() override { StartWithScript("ptest", SCRIPT); }

    static Bytes Await(TestPlayer& p, uint8_t family, uint8_t sub) {
        auto m = p.client->WaitForMessage(family, sub, WAIT_MS);
        EXPECT_TRUE(m.has_value()) << int(family) << "/" << int(sub);
        return m ? m->bytes : Bytes();
    }
    static std::vector<SReceivedMessage> Of(const std::vector<SReceivedMessage>& all, uint8_t family, int sub) {
        std::vector<SReceivedMessage> out;
        for (const SReceivedMessage& m : all)
            if (m.family == family && m.subId == sub) out.push_back(m);
        return out;
    }
};

}  // namespace

TEST_F(PickupE2E, ScriptPickupsReachEveryClient) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    TestPlayer& cid = Join("Cid");
    for (TestPlayer* p : {&ann, &bob, &cid}) Drain(*p, 0);

    // The first pickup: 131/4, cid 0, cint 5, a vector of length 0.
    Run(ann, "CreatePickup(5, Vector(0, 0, 0))");
    for (TestPlayer* p : {&ann, &bob, &cid}) {
        auto m = p->client->WaitForMessage(131, 4, WAIT_MS);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->bytes, (Bytes{0x83, 0xA4, 0x02, 0x82, 0x80, 0x00, 0x00, 0x00, 0x00}));
        CWireReader r = m->Payload();
        EXPECT_EQ(r.ReadCompactId(), 0);
        EXPECT_EQ(r.ReadCompactInt(), 5);
        float x = 1, y = 1, z = 1;
        r.ReadVector(x, y, z);
        EXPECT_EQ(x + y + z, 0.0f);
        EXPECT_FALSE(r.IsShort());
    }

    // Pickup 7 into world 300: the low byte 44 travels; the same world again sends nothing.
    Run(ann, "for (local i = 1; i <= 7; ++i) CreatePickup(i, Vector(i, 0, 0))");
    Drain(bob, 200);
    Run(ann, "FindPickup(7).VirtualWorld = 300");
    EXPECT_EQ(Await(bob, 131, 12), (Bytes{0x83, 0xE4, 0x1C, 0x58}));
    Run(ann, "FindPickup(7).VirtualWorld = 300");
    EXPECT_TRUE(Of(Drain(bob, 300), 131, 12).empty());

    // Removal by the script that made it, then the rest by unloading the script.
    Run(ann, "print(\"removed \" + FindPickup(0).Remove() + \" \" + GetPickupCount())");
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: removed true 7\n")) << m_server.Output();
    EXPECT_EQ(Await(cid, 131, 5), (Bytes{0x83, 0xAE, 0x00}));
    Drain(cid, 100);
    ASSERT_TRUE(m_server.SendLine("unload_script ptest"));
    ASSERT_TRUE(m_server.WaitForOutput("ptest has been unloaded successfully")) << m_server.Output();
    const auto removed = Of(Drain(cid, 500), 131, 5);
    ASSERT_EQ(removed.size(), 7u);
    for (size_t i = 0; i < removed.size(); ++i) EXPECT_EQ(removed[i].Payload().ReadC16(), i + 1);
}

TEST_F(PickupE2E, RespawnEventAndTheRespawnStep) {
    TestPlayer& ann = Join("Ann");
    Drain(ann, 0);
    Run(ann, "P <- CreatePickup(3, Vector(1, 2, 3)); P.Respawn()");
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: respawned Pickup 0 false\n")) << m_server.Output();

    // A life of one second: the respawn step removes it within about two.
    Run(ann, "P.Life = 1");
    auto m = ann.client->WaitForMessage(131, 5, 4000);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->bytes, (Bytes{0x83, 0xAE, 0x00}));
    Run(ann, "print(\"count \" + GetPickupCount())");
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: count 0\n")) << m_server.Output();
}

TEST_F(PickupE2E, RespawnStepBringsWreckedVehiclesBack) {
    TestPlayer& ann = Join("Ann");
    Run(ann, "V <- CreateVehicle(90, Vector(0, 0, 0), 0.0, 1, 1); V.RespawnTime = 1");
    Run(ann, "W <- CreateVehicle(90, Vector(9, 0, 0), 0.0, 1, 1); W.OneTime = true; W.RespawnTime = 1");
    Drain(ann, 200);
    Run(ann, "V.Explode(FindPlayer(0)); W.Explode(FindPlayer(0))");
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: vehicle back 0 false\n")) << m_server.Output();
    const auto all = Drain(ann, 1500);
    const auto respawns = Of(all, 129, 5);
    ASSERT_EQ(respawns.size(), 1u);  // one per respawn, and only the respawned vehicle
    EXPECT_EQ(respawns[0].Payload().ReadCompactId(), 0);
    const auto removals = Of(all, 129, 7);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].Payload().ReadC16(), 1);
    Run(ann, "print(\"vehicles \" + GetVehicleCount())");
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: vehicles 1\n")) << m_server.Output();
    EXPECT_EQ(m_server.Output().find("vehicle back 1"), std::string::npos);
}
