// Spawn classes through the real server: a script driven from the console ("run <code>") makes
// and changes classes, which every joined test client receives on family 138, and puts a
// player into a class or spawns him in one.
#include <gtest/gtest.h>

#include <chrono>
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

// The tests that expect no message wait this long before they look, since there is nothing to wait
// for. Too short a time would let a late message go unseen and the check pass.
constexpr int QUIET_MS = 300;
constexpr uint8_t FAMILY_SPAWNCLASS = 138;
constexpr uint8_t PLAYER_SPAWNED = 2;
constexpr uint8_t PLAYER_CLASS = 40;
constexpr uint8_t PLAYER_FORCE_SPAWN = 61;

// The two change handlers print the old value, the new value and then the live property, so a test
// can tell whether the event runs before or after the change is applied. Kicking Kim from inside
// the skin event removes the player halfway through a class assignment.
const char* const SCRIPT = R"(
function onPlayerCommand(p, cmd, args) {
  if (cmd == "run") compilestring(args)();
}
function onPlayerSkinChange(p, o, n) {
  print("ev skin " + p.ID + " " + o + " " + n + " " + p.Skin);
  if (p.Name == "Kim") KickPlayer(p);
  return 0;
}
function onPlayerTeamChange(p, o, n) { print("ev team " + p.ID + " " + o + " " + n + " " + p.Team); return 0; }
function onPlayerSpawn(p, c) { print("ev spawn " + p.ID + " " + typeof c + " " + c.ID); }
)";

// Fixture for the tests below. They keep the references Join returns while further players join,
// so a later Join must not move or destroy an earlier player.
class SpawnClassE2E : public CScriptedServerTest {
protected:
    void SetUp() override {
        StartWithScript("classes", SCRIPT);
        m_op = &Join("Op");
    }

    // Every message of the family a client has received so far, after a short settle.
    static std::vector<SReceivedMessage> Received(TestPlayer& p, uint8_t family, uint8_t sub, int settleMs) {
        // Messages of other families and sub-IDs are taken along with the wanted ones and dropped,
        // so wait for those before calling this.
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        p.client->Poll();
        std::vector<SReceivedMessage> out;
        for (SReceivedMessage& m : p.client->TakeMessages())
            if (m.family == family && m.subId == sub) out.push_back(std::move(m));
        return out;
    }
};

}  // namespace

// Compares whole messages rather than decoded fields, so a change in field order, width or padding
// fails the test even if the reader were changed to match.
TEST_F(SpawnClassE2E, ChangesReachEveryClientAsPackedByHand) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    struct Case {
        const char* code;
        uint8_t sub;
        std::vector<uint8_t> bytes;
    };
    // Numbers up to 15 travel as a 1 bit and four bits, larger bytes as a 0 bit and all eight.
    // RemoveWeapon(3) is C4 24 after the family byte, or 11000 10000 10010 and a padding bit:
    // sub-ID 8, class 0 and 2, because the script counts weapon positions from 1 and the message
    // from 0. Team 255 is 94 1F E0, or 10010 10000 011111111 and padding.
    const Case cases[] = {
        // The start-up default is class 0, so this one is class 1.
        {"AddSpawnClass(0, 255, Vector(0, 0, 0), 0.0, 0, 0)",
         0,
         {0x8A, 0x84, 0x60, 0xFF, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"FindSpawnClass(0).AddWeapon(4, 300, 3)", 7, {0x8A, 0xBC, 0x25, 0x44, 0xB0, 0x04}},
        {"FindSpawnClass(0).RemoveWeapon(3)", 8, {0x8A, 0xC4, 0x24}},
        {"FindSpawnClass(0).Team = 255", 2, {0x8A, 0x94, 0x1F, 0xE0}},
    };
    for (const Case& c : cases) {
        // Both queues are emptied before the change, so a message left from joining or from an
        // earlier case can't satisfy the wait.
        Drain(ann);
        Drain(bob);
        Run(c.code);
        for (TestPlayer* receiver : {&ann, &bob}) {
            auto got = receiver->client->WaitForMessage(FAMILY_SPAWNCLASS, c.sub, WAIT_MS);
            ASSERT_TRUE(got.has_value()) << c.code << " to " << receiver->client->Name();
            EXPECT_EQ(got->bytes, c.bytes) << c.code;
        }
    }

    // Refused changes send nothing.
    Drain(ann);
    // These calls share one line without a try, so an error thrown by one would keep those after
    // it from running.
    Run("local c = FindSpawnClass(0); c.AddWeapon(13); c.AddWeapon(1, 1, 13); c.RemoveWeapon(0)");
    // The catch only prints the error. What the test checks is that no message of the family goes
    // out, whatever the sub-ID.
    Run("try { FindSpawnClass(0).Pos = 5 } catch (e) { print(e) }");
    Run("try { FindSpawnClass(0).ID = 5 } catch (e) { print(e) }");
    Run("try { SpawnClass(1, 2, Vector(0, 0, 0), 0.0, 200, 0) } catch (e) { print(e) }");
    std::this_thread::sleep_for(std::chrono::milliseconds(QUIET_MS));
    ann.client->Poll();
    for (const SReceivedMessage& m : ann.client->TakeMessages())
        EXPECT_NE(m.family, FAMILY_SPAWNCLASS) << "sub-ID " << int(m.subId);
}

TEST_F(SpawnClassE2E, PlayerClassAndSpawnInAClass) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    ASSERT_GE(ann.id, 0);
    const std::string id = std::to_string(ann.id);
    // P and C are made with <- in the root table because each Run compiles its own function, and a
    // local would be gone by the next call.
    Run("P <- FindPlayer(" + id + "); C <- AddSpawnClass(33, 5, Vector(1, 2, 3), 90.0, 12, 0)");
    Run("print(\"class \" + C.ID)");
    ASSERT_TRUE(m_server.WaitForOutput("SCRIPT: class 1\n"));

    // The class assignment: both events with the old values, then 128/40 to everyone.
    Drain(ann);
    Drain(bob);
    // Remembering the output length keeps events printed earlier, while the players joined, out of
    // the search.
    size_t from = m_server.Output().size();
    Run("P.Class = C; print(\"now \" + P.Class.ID + \" \" + P.Skin + \" \" + P.Team + \" \" + P.Colour)");
    const std::string out = m_server.Output().substr(from);
    // The last number is the property read inside the event: skin 0 and team 255 are still the old
    // values while 33 and 5 are being announced. The line after them shows all the new values once
    // the assignment has returned.
    const size_t skin = out.find("SCRIPT: ev skin " + id + " 0 33 0\n");
    const size_t team = out.find("SCRIPT: ev team " + id + " 255 5 255\n");
    const size_t now = out.find("SCRIPT: now 1 33 5 12\n");
    EXPECT_NE(skin, std::string::npos) << out;
    EXPECT_NE(team, std::string::npos) << out;
    EXPECT_NE(now, std::string::npos) << out;
    EXPECT_LT(skin, team);
    EXPECT_LT(team, now);
    for (TestPlayer* receiver : {&ann, &bob}) {
        auto got = receiver->client->WaitForMessage(tc::FAMILY_PLAYER, PLAYER_CLASS, WAIT_MS);
        ASSERT_TRUE(got.has_value()) << receiver->client->Name();
        // Reads go in wire order, the player's ID first and then the class ID.
        CWireReader r = got->Payload();
        EXPECT_EQ(r.ReadC8(), ann.id);
        EXPECT_EQ(r.ReadC8(), 1);
    }
    // Not respawned.
    EXPECT_TRUE(Received(bob, tc::FAMILY_PLAYER, PLAYER_SPAWNED, QUIET_MS).empty());

    // Spawn into the default class: the event hands it over, the others hear of the spawn and
    // he is forced to spawn in it.
    Drain(ann);
    from = m_server.Output().size();
    // Spawn runs before its result is joined to the text, so the event's line comes out ahead of
    // "spawned true".
    Run("print(\"spawned \" + P.Spawn(FindSpawnClass(0)))");
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: ev spawn " + id + " SpawnClass 0\n", from, WAIT_MS),
              std::string::npos);
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: spawned true\n", from, WAIT_MS), std::string::npos);
    // Bob needs no Drain here: the Received call above already emptied his queue, so this spawn
    // message can only be a new one.
    auto spawned = bob.client->WaitForMessage(tc::FAMILY_PLAYER, PLAYER_SPAWNED, WAIT_MS);
    ASSERT_TRUE(spawned.has_value());
    CWireReader sr = spawned->Payload();
    EXPECT_EQ(sr.ReadC8(), ann.id);
    EXPECT_EQ(sr.ReadC8(), 0);
    // The forced spawn carries just the class ID, as it goes to the player concerned.
    auto forced = ann.client->WaitForMessage(tc::FAMILY_PLAYER, PLAYER_FORCE_SPAWN, WAIT_MS);
    ASSERT_TRUE(forced.has_value());
    EXPECT_EQ(forced->Payload().ReadC8(), 0);

    // Two arguments: false, no event, nothing sent.
    Drain(bob);
    from = m_server.Output().size();
    Run("print(\"two \" + P.Spawn(C, 1))");
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: two false\n", from, WAIT_MS), std::string::npos);
    // No further wait is needed: an event would have printed its line before "two false", which
    // has already arrived.
    EXPECT_EQ(m_server.Output().find("ev spawn", from), std::string::npos);
    EXPECT_TRUE(Received(bob, tc::FAMILY_PLAYER, PLAYER_SPAWNED, QUIET_MS).empty());
}

// Kim is kicked in the skin event, the first step of the assignment, so neither the team event nor
// the class message may follow. Bob is there to witness what is sent to the others.
TEST_F(SpawnClassE2E, KickDuringTheClassAssignmentSendsNothing) {
    TestPlayer& bob = Join("Bob");
    TestPlayer& kim = Join("Kim");
    ASSERT_GE(kim.id, 0);
    Run("C <- AddSpawnClass(7, 8, Vector(0, 0, 0), 0.0, 1, 0)");
    // The longer drain lets messages caused by joining and by the new class arrive and be
    // discarded first.
    Drain(bob, QUIET_MS);
    const size_t from = m_server.Output().size();
    // The null test runs in the same script line, right after the assignment, so it also shows
    // that the script carries on and the kick has already taken effect.
    Run("FindPlayer(" + std::to_string(kim.id) + ").Class = C; print(\"gone \" + (FindPlayer(\"Kim\") == null))");
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: gone true\n", from, WAIT_MS), std::string::npos);
    EXPECT_EQ(m_server.Output().find("ev team", from), std::string::npos) << m_server.Output().substr(from);
    EXPECT_TRUE(Received(bob, tc::FAMILY_PLAYER, PLAYER_CLASS, QUIET_MS).empty());
}
