// Checkpoints, spheres and radar blips through the real server: a script driven from the
// operator's console command ("run <code>") creates and changes them; the joined test clients
// A and B receive exactly the bytes of each message, world entities' messages reach both and
// client entities' only their owner, and a leaving owner's client entities tell nobody.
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

constexpr uint8_t FAMILY_CHECKPOINT = 132;
constexpr uint8_t FAMILY_SPHERE = 133;
constexpr uint8_t FAMILY_BLIP = 141;

const char* const SCRIPT = R"(
function onPlayerCommand(p, cmd, args) {
  if (cmd == "run") compilestring(args)();
}
function A() { return FindPlayer("Ann"); }
)";

using Bytes = std::vector<uint8_t>;

class MarkerE2E : public CScriptedServerTest {
protected:
    void SetUp() override {
        m_server.WriteFile("Scripts/mother/Script.xml", "<script file=\"main.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/mother/main.nut", SCRIPT);
        StartWithScript("mtest", SCRIPT);
        m_op = &Join("Op", std::string(40, 'O'));
    }

    // Code run with A's and B's queues empty; each then receives the message (bytes given) or
    // nothing of that family and sub-ID.
    void Expect(const std::string& code, uint8_t family, uint8_t sub, const Bytes& toA, const Bytes& toB) {
        Drain(*m_a);
        Drain(*m_b);
        Run(code);
        for (auto [p, bytes] : {std::make_pair(m_a, &toA), std::make_pair(m_b, &toB)}) {
            auto got = p->client->WaitForMessage(family, sub, bytes->empty() ? 300 : WAIT_MS);
            ASSERT_EQ(got.has_value(), !bytes->empty()) << code << " to " << p->client->Name();
            if (got) EXPECT_EQ(got->bytes, *bytes) << code << " to " << p->client->Name();
        }
    }

    TestPlayer* m_a = nullptr;
    TestPlayer* m_b = nullptr;
};

}  // namespace

TEST_F(MarkerE2E, WorldEntitiesReachEveryoneAndClientEntitiesTheirOwner) {
    m_a = &Join("Ann");
    m_b = &Join("Bob");
    ASSERT_EQ(m_a->id, 1);
    const Bytes none;

    // Checkpoints.
    const Bytes create = {0x84, 0x94, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0E, 0xFF, 0xF0, 0xF0};
    Expect("CreateCheckpoint(Vector(0, 0, 0), 0.0)", FAMILY_CHECKPOINT, 2, create, create);
    const Bytes radius = {0x84, 0xCC, 0x00, 0x00, 0x00, 0x00, 0x80};
    Expect("FindCheckpoint(0).Radius = 2.0", FAMILY_CHECKPOINT, 9, radius, radius);
    const Bytes colour = {0x84, 0xD4, 0x01, 0xDF, 0xFE, 0x1E, 0x00};
    Expect("FindCheckpoint(0).Colour = Colour(255, 0, 0)", FAMILY_CHECKPOINT, 10, colour, colour);
    Run("CreateClientCheckpoint(Vector(), 1.0, A())");
    // c8 9 | cid 0 | bit 1 | float 2.0
    Expect("FindCheckpoint(0, A()).Radius = 2.0", FAMILY_CHECKPOINT, 9, {0x84, 0xCC, 0x02, 0x00, 0x00, 0x00, 0x80},
           none);
    Expect("FindCheckpoint(0, A()).Remove()", FAMILY_CHECKPOINT, 3, {0x84, 0x98, 0x00, 0x04}, none);

    // Spheres: A's client spheres 0 and 1, world spheres 0 to 2.
    Run("CreateClientSphere(Vector(), 1.0, A()); CreateClientSphere(Vector(), 1.0, A())");
    Expect("FindSphere(1, A()).Type = 2", FAMILY_SPHERE, 11, {0x85, 0xDC, 0x06, 0x04}, none);
    Run("for (local i = 0; i < 3; ++i) CreateSphere(Vector(), 1.0)");
    const Bytes world7 = {0x85, 0xE4, 0x09, 0x70};
    Expect("FindSphere(2).VirtualWorld = 7", FAMILY_SPHERE, 12, world7, world7);
    Expect("FindSphere(2).VirtualWorld = 263", FAMILY_SPHERE, 12, none, none);

    // Blips.
    const Bytes created = {0x8D, 0x84, 0x10, 0x84, 0xA5, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00};
    Expect("CreateBlip(5, 0.0, 0.0, 0.0)", FAMILY_BLIP, 0, created, created);
    Run("for (local i = 0; i < 3; ++i) CreateBlip(1, Vector())");
    const Bytes colour44 = {0x8D, 0xBC, 0xC2, 0xC0};
    Expect("FindBlip(3).Colour = 300", FAMILY_BLIP, 7, colour44, colour44);
    Expect("CreateClientBlip(A(), 5, 0.0, 0.0, 0.0)", FAMILY_BLIP, 0,
           {0x8D, 0x84, 0x30, 0x84, 0xA5, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00}, none);
    Expect("FindBlip(0, A()).Size = 3", FAMILY_BLIP, 5, {0x8D, 0xAC, 0x33}, none);
    Expect("FindBlip(0, A()).Remove()", FAMILY_BLIP, 1, {0x8D, 0x8C, 0x20}, none);
}

TEST_F(MarkerE2E, LeavingOwnerClientEntitiesTellNobody) {
    ASSERT_TRUE(m_server.SendLine("load_script mother"));
    ASSERT_TRUE(m_server.WaitForOutput("mother has been loaded successfully")) << m_server.Output();
    m_a = &Join("Ann");
    m_b = &Join("Bob");
    const int annId = m_a->id;
    // Both scripts run every command: each makes a client checkpoint, sphere and blip for Ann.
    Run("CreateClientCheckpoint(Vector(), 1.0, A()); CreateClientSphere(Vector(), 1.0, A())");
    Run("CreateClientBlip(A(), 1, Vector()); print(\"made \" + GetBlipCount(A()))");
    ASSERT_TRUE(m_server.WaitForOutput("SCRIPT: made 2")) << m_server.Output();
    Drain(*m_b);
    const size_t from = m_server.Output().size();
    m_a->client.reset();
    ASSERT_NE(m_server.WaitForOutputAfter("CONNECTION: ", from, WAIT_MS), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    m_b->client->Poll();
    for (const SReceivedMessage& m : m_b->client->TakeMessages())
        EXPECT_TRUE(m.family != FAMILY_CHECKPOINT && m.family != FAMILY_SPHERE && m.family != FAMILY_BLIP)
            << int(m.family) << "/" << int(m.subId);
    // The next player in Ann's slot gets client IDs from 0.
    TestPlayer& newcomer = Join("Ann", std::string(40, 'N'));
    ASSERT_EQ(newcomer.id, annId);
    Run("print(\"ids \" + CreateClientCheckpoint(Vector(), 1.0, A()).ID + CreateClientBlip(A(), 1, Vector()).ID)");
    ASSERT_TRUE(m_server.WaitForOutput("SCRIPT: ids 00")) << m_server.Output();
}
