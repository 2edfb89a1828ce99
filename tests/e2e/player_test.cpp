// The Player class and the player natives through the real server: a script driven from the
// console ("run <code>") changes joined test clients' players; the clients receive the player
// messages, the script sees its events, chat follows muting and ignoring, and kicks and bans
// remove players.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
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

// Runs the commands "run <code>" of the operator's test client as script code, and prints
// what each event hands over. Every change handler answers 0: the change must happen all the
// same. The code runs inside the network pump, as every player command does.
const char* const SCRIPT = R"(
function onPlayerCommand(p, cmd, args) {
  if (cmd == "run") compilestring(args)();
  if (cmd == "kickme") KickPlayer(p);
}
function onPlayerHealthChange(p, o, n) { print("ev health " + p.ID + " " + o + " " + n + " " + p.Health); return 0; }
function onPlayerArmourChange(p, o, n) { print("ev armour " + p.ID + " " + o + " " + n + " " + p.Armour); return 0; }
function onPlayerSkinChange(p, o, n) { print("ev skin " + p.ID + " " + o + " " + n + " " + p.Skin); return 0; }
function onPlayerTeamChange(p, o, n) { print("ev team " + p.ID + " " + o + " " + n + " " + p.Team); return 0; }
function onPlayerScoreChange(p, o, n) { print("ev score " + p.ID + " " + o + " " + n + " " + p.Score); return 0; }
function onPlayerCashChange(p, o, n) { print("ev cash " + p.ID + " " + o + " " + n + " " + p.Cash); return 0; }
function onPlayerVirtualWorldChange(p, o, n) {
  print("ev world " + p.ID + " " + o + " " + n + " " + p.VirtualWorld); return 0;
}
function onPlayerSpawn(p, c) { print("ev spawn " + p.ID + " " + typeof c); return 0; }
function onPlayerPart(p, r) {
  print("ev part " + p + " " + r);
  if (p.Name == "Leaver") print("ban on leave " + BanPlayer(p));
}
function onPlayerUpdate(p) { if (p.Name == "Kicky") KickPlayer(p); }
function onPlayerChat(p, t) { if (t == "kick me") KickPlayer(p); }
function Show(p) {
  print("got " + p.Pos + " " + p.Angle + " " + p.Health + " " + p.Armour + " " + p.Weapon + " " + p.Name + " " + p.IP +
        " " + p.QFID.len() + " " + p.Spawned + " " + p.Ping);
}
function Gone(...) {
  local n = 0;
  foreach (name in vargv) if (FindPlayer(name) == null) ++n;
  print("gone " + n);
}
)";

// Fixture for the player tests. gtest builds a new one for each test, so every test gets its own
// SetUp: script values such as P or kept, and what the players were set to, do not carry over from
// one test to the next.
class PlayerE2E : public CScriptedServerTest {
protected:
    // Runs before the test body, so the operator has joined by the time a test calls Join or Run.
    // m_op keeps the address of what Join returns; that object has to stay in place while more
    // clients join.
    void SetUp() override {
        StartWithScript("ptest", SCRIPT);
        m_op = &Join("Op", std::string(40, 'O'));
    }

    // Counts the messages that match both family and sub-ID. A sub-ID alone is not enough, since
    // the game and player families number their messages separately.
    static size_t CountOf(const std::vector<SReceivedMessage>& all, uint8_t family, uint8_t sub) {
        size_t n = 0;
        // The comparison yields 0 or 1 and is added as such; both comparisons and the && bind
        // tighter than +=.
        for (const SReceivedMessage& m : all) n += m.family == family && m.subId == sub;
        return n;
    }
};

// Formats up to three numbers. The format may use fewer than three: snprintf ignores surplus
// arguments, so "%.2f" with 90.5 gives "90.50" and b and c go unused. The buffer cuts the result
// at 95 characters.
std::string Text(const char* format, double a, double b = 0, double c = 0) {
    char text[96];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

}  // namespace

// Table-driven: each case runs one line of script on Ann's player, then both clients are checked
// for the message with the given sub-ID, the leading player ID and the decoded value. Bob stands
// for everybody else.
TEST_F(PlayerE2E, SettersTellTheirReceivers) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    ASSERT_GE(ann.id, 0);
    Run("P <- FindPlayer(" + std::to_string(ann.id) + ")");

    using Decode = std::function<std::string(CWireReader&)>;
    const Decode c8 = [](CWireReader& r) { return std::to_string(r.ReadC8()); };
    const Decode bit = [](CWireReader& r) { return std::to_string(r.ReadBit()); };
    const Decode cint = [](CWireReader& r) { return std::to_string(r.ReadCompactInt()); };
    const Decode cid = [](CWireReader& r) { return std::to_string(r.ReadCompactId()); };
    const Decode f32 = [](CWireReader& r) { return Text("%.2f", r.ReadFloat()); };
    const Decode vec = [](CWireReader& r) {
        float x, y, z;
        r.ReadVector(x, y, z);
        return Text("%.1f %.1f %.1f", x, y, z);
    };
    // One setter call with the message it must cause. The value decoder starts where the optional
    // ID byte ends, so it must not read the ID itself.
    struct Case {
        const char* code;
        uint8_t sub;
        bool himOnly;    // only the subject receives it
        bool carriesId;  // c8 player ID before the value
        Decode value;
        std::string expected;
    };
    // For messages that carry nothing to compare after the optional ID; the empty text matches the
    // empty expectation.
    const Decode none = [](CWireReader&) { return std::string(); };
    // Several values are too large for their field on purpose, to pin down the cut: skin 300
    // arrives as 300 - 256 = 44, sprite 261 as 5, world 258 as 2, and colour 0x11234 keeps its low
    // 16 bits, 0x1234 = 4660. Health 255 fits a byte and still arrives as 100, so that one is a
    // limit and not a cut. The cases share one player, so each starts from the state the earlier
    // ones left.
    const Case cases[] = {
        {"P.Team = 7", 21, false, true, c8, "7"},
        {"P.Score = -5", 24, false, true, cint, "-5"},
        {"P.RemoveLimb(BODYPART_HEAD)", 27, false, true, c8, "2"},
        {"P.RemoveLimb(BODYPART_BODY)", 27, false, true, c8, "0"},
        {"P.Pos = Vector(10, -20, 5.5)", 35, false, true, vec, "10.0 -20.0 5.5"},
        {"P.Angle = 90.5", 36, false, true, f32, "90.50"},
        {"P.Health = 255", 37, false, true, c8, "100"},
        {"P.Armour = 40", 38, false, true, c8, "40"},
        {"P.Skin = 300", 41, false, true, c8, "44"},
        {"P.SetWeapon(3, 70000)", 42, false, true,
         [](CWireReader& r) {
             // Read in a statement of its own: the operands of + may be evaluated in any order,
             // and two reads in one expression could swap the fields.
             const int weapon = r.ReadC8();
             // The ammunition is cut to 16 bits: 70000 - 65536 = 4464.
             return std::to_string(weapon) + " " + std::to_string(r.ReadCompactId());
         },
         "3 4464"},
        {"P.Cash = 1234", 44, false, true, cint, "1234"},
        {"P.Frozen = true", 45, false, true, bit, "1"},
        {"P.ClearWeapons()", 46, false, true, none, ""},
        {"P.Marker = true", 49, false, true, c8, "2"},
        {"P.MarkerScale = 4", 50, false, true, c8, "4"},
        {"P.MarkerSprite = 261", 51, false, true, c8, "5"},
        {"P.Colour = 0x11234", 52, false, true, cid, "4660"},
        {"P.Nametag = false", 53, false, true, bit, "0"},
        {"P.NametagColour = Colour(10, 20, 300)", 54, false, true,
         [](CWireReader& r) {
             // Red and green are taken in separate statements to fix the read order; only the last
             // read may sit inside the expression. Each component is 32 bits wide on the wire, yet
             // 300 arrives as 44, so it was cut to a byte before it was written.
             const uint32_t red = r.ReadC32();
             const uint32_t green = r.ReadC32();
             return std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(r.ReadC32());
         },
         "10 20 44"},
        {"P.Drunk = true", 55, false, true, bit, "1"},
        {"P.VirtualWorld = 258", 56, false, true, c8, "2"},
        {"P.SetAnim(9)", 57, false, true, c8, "9"},
        {"P.WantedLevel = 4", 58, true, true, c8, "4"},
        {"P.Immune = true", 59, true, true, bit, "1"},
        {"P.Alpha = 128", 60, false, true, c8, "128"},
        {"P.ForceToSpawnScreen()", 62, true, false, none, ""},
        {"P.SetBoundaries(Vector(-10, -20, -30), Vector(10, 20, 30))", 63, true, true,
         [](CWireReader& r) {
             // The two corners follow each other in the payload, in the order the script passed
             // them: minimum first, then maximum.
             float x, y, z, u, v, w;
             r.ReadVector(x, y, z);
             r.ReadVector(u, v, w);
             return Text("%.0f %.0f %.0f", x, y, z) + " " + Text("%.0f %.0f %.0f", u, v, w);
         },
         "-10 -20 -30 10 20 30"},
        {"P.Name = \"Annie%\"", 48, false, true, [](CWireReader& r) { return r.ReadString(64); }, "Annie?"},
    };
    for (const Case& c : cases) {
        // Both clients are emptied before the code runs. Sub-ID 27 is used by two cases in a row,
        // and a leftover message of the first could otherwise answer for the second.
        Drain(ann);
        Drain(bob);
        Run(c.code);
        for (TestPlayer* receiver : {&ann, &bob}) {
            // Ann, the subject, is expected to receive every message of the table; Bob only those
            // not marked himOnly.
            const bool expected = receiver == &ann || !c.himOnly;
            // A message that must come gets the full wait and returns as soon as it is there. One
            // that must not come costs the whole wait, hence the short 300 ms.
            auto got = receiver->client->WaitForMessage(tc::FAMILY_PLAYER, c.sub, expected ? WAIT_MS : 300);
            // Fails both ways: when an expected message is missing and when Bob receives one meant
            // for Ann alone.
            ASSERT_EQ(got.has_value(), expected) << c.code << " to " << receiver->client->Name();
            // Reached without a message only if none was expected, so there is no payload to
            // check.
            if (!got) continue;
            CWireReader r = got->Payload();
            // The read also moves the reader past the ID byte; without it the value decoder would
            // start one byte early.
            if (c.carriesId) EXPECT_EQ(r.ReadC8(), ann.id) << c.code;
            EXPECT_EQ(c.value(r), c.expected) << c.code;
        }
    }

    // A spawn: the others learn of it, his own client is forced to spawn in his class.
    Drain(ann);
    Drain(bob);
    Run("P.Spawn()");
    // Bob is told with sub-ID 2, which carries the player ID and then the class.
    auto spawned = bob.client->WaitForMessage(tc::FAMILY_PLAYER, 2, WAIT_MS);
    ASSERT_TRUE(spawned.has_value());
    CWireReader sr = spawned->Payload();
    EXPECT_EQ(sr.ReadC8(), ann.id);
    EXPECT_EQ(sr.ReadC8(), 0);  // the default class
    // Ann gets sub-ID 61 instead, and its payload starts directly with the class, without a player
    // ID.
    auto forced = ann.client->WaitForMessage(tc::FAMILY_PLAYER, 61, WAIT_MS);
    ASSERT_TRUE(forced.has_value());
    EXPECT_EQ(forced->Payload().ReadC8(), 0);
    // Ann must not also get the message meant for the others; 300 ms are allowed for it to show
    // up.
    EXPECT_EQ(CountOf(Drain(ann, 300), tc::FAMILY_PLAYER, 2), 0u);

    // Muting sends nothing; a refused write sends nothing either.
    Drain(ann);
    Drain(bob);
    // Three of these writes are to be refused: wanted level 7, a float where Marker took a bool
    // above, and a name that another joined player already has.
    Run("P.Muted = true; P.WantedLevel = 7; P.Marker = 1.0; P.Name = \"Bob\"");
    const auto annAll = Drain(ann, 300);
    // 48, 49 and 58 are the sub-IDs of name, marker and wanted level in the table above. The cast
    // makes a failure print the number and not a character.
    for (uint8_t sub : {48, 49, 58}) EXPECT_EQ(CountOf(annAll, tc::FAMILY_PLAYER, sub), 0u) << int(sub);
}

// Each handler prints the old value, the new value and the property as read during the event. That
// third number equals the old one, which shows that the event precedes the write; the "now" line
// printed afterwards shows that the change was made although the handler returned 0.
TEST_F(PlayerE2E, EventsComeBeforeTheChangeAndNeverUndoIt) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    const std::string id = std::to_string(ann.id);
    Run("P <- FindPlayer(" + id + ")");
    struct Case {
        const char* code;
        std::string event;   // the handler's line: old, new, then the value stored while it ran
        std::string stored;  // the value read afterwards
    };
    // The order matters for health: 255 is limited to 100, so the next case again starts from 100.
    // Its 300 becomes 300 - 256 = 44 before the event is raised. Skin differs: the event hands
    // over the full 300 and only the stored value is cut to 44. Armour 256 + 20 reaches the event
    // as 20 already.
    const Case cases[] = {
        {"P.Health = 255; print(\"now \" + P.Health)", "ev health " + id + " 100 100 100", "now 100"},
        {"P.Health = 300; print(\"now \" + P.Health)", "ev health " + id + " 100 44 100", "now 44"},
        {"P.Armour = 256 + 20; print(\"now \" + P.Armour)", "ev armour " + id + " 0 20 0", "now 20"},
        {"P.Skin = 300; print(\"now \" + P.Skin)", "ev skin " + id + " 0 300 0", "now 44"},
        {"P.Team = 3; print(\"now \" + P.Team)", "ev team " + id + " 255 3 255", "now 3"},
        {"P.Score = 17; print(\"now \" + P.Score)", "ev score " + id + " 0 17 0", "now 17"},
        {"P.Cash = -40; print(\"now \" + P.Cash)", "ev cash " + id + " 0 -40 0", "now -40"},
        {"P.VirtualWorld = 5; print(\"now \" + P.VirtualWorld)", "ev world " + id + " 0 5 0", "now 5"},
        {"P.Spawn(); print(\"now \" + P.Spawned)", "ev spawn " + id + " SpawnClass", "now true"},
    };
    for (const Case& c : cases) {
        // Remembers where the output ends now, so that only lines printed by this case are
        // searched.
        const size_t from = m_server.Output().size();
        Run(c.code);
        const std::string out = m_server.Output().substr(from);
        // The trailing newline makes the match exact; without it "now 4" would also be found in
        // "now 44".
        const size_t event = out.find("SCRIPT: " + c.event + "\n");
        const size_t stored = out.find("SCRIPT: " + c.stored + "\n");
        EXPECT_NE(event, std::string::npos) << c.code << "\n" << out;
        EXPECT_NE(stored, std::string::npos) << c.code << "\n" << out;
        // The event line has to come before the line printed after the assignment, so the handler
        // ran inside the assignment and not later.
        EXPECT_LT(event, stored) << c.code;
    }

    // The same world again: no event, no message, still true.
    Drain(ann, 300);
    Drain(bob);
    const size_t from = m_server.Output().size();
    // The last world case above left the world at 5, so this assignment changes nothing.
    Run("print(\"same \" + (P.VirtualWorld = 5))");
    EXPECT_EQ(m_server.Output().find("ev world", from), std::string::npos);
    // 56 is the virtual world message, which Bob does receive when the world really changes.
    EXPECT_EQ(CountOf(Drain(bob, 300), tc::FAMILY_PLAYER, 56), 0u);

    // The spawn told the others and forced his own client.
    EXPECT_NE(m_server.Output().find("SPAWNED: Ann Spawned.\n"), std::string::npos) << m_server.Output();
}

// Builds an on-foot report by hand with a distinct number in nearly every field, so that a getter
// reading the wrong field shows up in the printed line.
TEST_F(PlayerE2E, GettersReadWhatTheClientReported) {
    TestPlayer& ann = Join("Ann");
    CWireWriter w;
    // The writes below must keep this order and these widths: the server reads the fields by
    // position.
    w.WriteHeader(tc::FAMILY_PLAYER, 10);
    w.WriteUInt16(0);
    w.WriteFloat(12.5f);
    w.WriteFloat(-3.0f);
    w.WriteFloat(7.0f);
    w.WriteVector(0.0f, 0.0f, 0.0f);
    w.WriteFloat(45.0f);
    w.WriteC8(1);
    w.WriteC8(4);   // weapon
    w.WriteC8(77);  // health
    // Tells that an armour byte follows. The report in the last test writes false here and ends
    // without one.
    w.WriteBit(true);
    w.WriteC8(33);  // armour
    // Sent reliable, so that a lost datagram cannot leave the loop below waiting for nothing.
    ASSERT_TRUE(ann.client->Send(w, LOW_PRIORITY, RELIABLE, 0));
    // The report is handled in a later tick than the join; wait until it is stored.
    const std::string id = std::to_string(ann.id);
    // Asks up to 50 times with 50 ms between tries, about 2.5 s plus the time of the commands.
    // Running out is not a failure here; the check after the loop then reports it.
    for (int i = 0; i < 50; ++i) {
        const size_t from = m_server.Output().size();
        Run("print(\"health \" + FindPlayer(" + id + ").Health)");
        // 77 can only come from the report, as a player starts with health 100.
        if (m_server.Output().find("SCRIPT: health 77", from) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const size_t from = m_server.Output().size();
    Run("Show(FindPlayer(" + id + "))");
    // The order is that of Show, not that of the message: armour 33 comes before weapon 4. The 40
    // is the length of the identifier, and false means that a report alone does not make him
    // spawned. The text stops before the ping, which varies from run to run.
    EXPECT_NE(m_server.Output().find("SCRIPT: got 12.50 -3.00 7.00 45 77 33 4 Ann 127.0.0.1 40 false", from),
              std::string::npos)
        << m_server.Output().substr(from);
}

// Ann says one numbered line per case, and each of the three clients either gets it or does not.
// The cases build on each other: a setup first undoes what the one before it did.
TEST_F(PlayerE2E, ChatFollowsMutingAndIgnoring) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    TestPlayer& cid = Join("Cid");
    // Script text that looks the player up anew at each use, ready to be pasted into the setups.
    const std::string a = "FindPlayer(" + std::to_string(ann.id) + ")";
    const std::string b = "FindPlayer(" + std::to_string(bob.id) + ")";
    struct Case {
        std::string setup;
        bool ann, bob, cid;  // who gets Ann's line
    };
    // Muting Ann silences her line for everybody, herself included. Ignoring works per receiver:
    // with Bob ignoring her only Bob misses it, and when Ann ignores herself only she does.
    const Case cases[] = {
        {"", true, true, true},
        {a + ".Muted = true", false, false, false},
        {a + ".Muted = false; " + b + ".SetIgnored(" + a + ", true)", true, false, true},
        {b + ".SetIgnored(" + a + ", false); " + a + ".SetIgnored(" + a + ", true)", false, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (!c.setup.empty()) Run(c.setup);
        for (TestPlayer* p : {&ann, &bob, &cid}) Drain(*p);
        // The number keeps the lines apart, so a log entry or message of an earlier case cannot
        // pass for this one.
        const std::string line = "line " + std::to_string(++n);
        ASSERT_TRUE(ann.client->Send(BuildChat(line)));
        // The server logs the line even when Ann is muted. Waiting for it proves that the chat was
        // handled, so a client that then receives nothing was really left out.
        ASSERT_TRUE(m_server.WaitForOutput("CHAT: Ann: " + line, WAIT_MS));
        // Same order as receivers below; the loop pairs the two arrays by index.
        const bool expected[] = {c.ann, c.bob, c.cid};
        TestPlayer* receivers[] = {&ann, &bob, &cid};
        for (int i = 0; i < 3; ++i) {
            auto got =
                receivers[i]->client->WaitForMessage(tc::FAMILY_GAME, tc::SERVER_CHAT, expected[i] ? WAIT_MS : 400);
            EXPECT_EQ(got.has_value(), expected[i]) << c.setup << " to " << receivers[i]->client->Name();
            if (!got) continue;
            CWireReader r = got->Payload();
            EXPECT_EQ(r.ReadC8(), ann.id);
            EXPECT_EQ(r.ReadString(128), line);
        }
    }
}

// The order of the steps is part of the test: Ann observes the departures of Cid and Dan, so she
// has to stay until the end, when she is banned herself.
TEST_F(PlayerE2E, KickAndBanRemoveThePlayer) {
    TestPlayer& ann = Join("Ann");
    // Cid and Dan get identifiers of their own, so the later ban on Dan's identifier fits nobody
    // else here.
    TestPlayer& cid = Join("Cid", std::string(40, 'C'));
    TestPlayer& dan = Join("Dan", std::string(40, 'D'));
    ASSERT_GE(dan.id, 0);

    // Kick: his client is disconnected, the others told, the script sees reason 2.
    Drain(ann);
    RunExpect("print(\"kicked \" + KickPlayer(FindPlayer(\"Cid\")))", "kicked true");
    EXPECT_TRUE(cid.client->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
    auto part = ann.client->WaitForMessage(tc::FAMILY_GAME, tc::SERVER_PLAYER_PART, WAIT_MS);
    ASSERT_TRUE(part.has_value());
    CWireReader r = part->Payload();
    // The payload is the ID of the player who left, then the reason.
    EXPECT_EQ(r.ReadC8(), cid.id);
    EXPECT_EQ(r.ReadC8(), 2);
    std::string out = m_server.Output();
    EXPECT_NE(out.find("CONNECTION: Kicked [127.0.0.1] | Index [" + std::to_string(cid.id) + "]"), std::string::npos)
        << out;
    EXPECT_NE(out.find("SCRIPT: ev part Cid 2\n"), std::string::npos) << out;
    // Once kicked, he can no longer be found by name.
    RunExpect("print(\"after \" + (FindPlayer(\"Cid\") == null))", "after true");

    // A player still connecting (accepted, never joined) is kicked all the same, and the
    // scripts hear of it.
    CTestClient newbie("Newbie");
    newbie.SetLog(nullptr);
    SConnectRequest first;
    first.nickname = "Newbie";
    first.identifier = std::string(40, 'N');
    ASSERT_TRUE(newbie.Connect(m_server.Port()));
    // This is only the network connection; the server has no nickname until the request below is
    // sent.
    ASSERT_EQ(newbie.WaitForConnection(WAIT_MS), EClientEvent::Accepted);
    ASSERT_TRUE(newbie.Send(BuildConnectRequest(first)));
    // Once the request is accepted the script can find him by name. He is kicked at this stage,
    // before he has answered any check.
    ASSERT_TRUE(newbie.WaitForMessage(tc::FAMILY_GAME, tc::SERVER_CONNECT_ACCEPTED, WAIT_MS).has_value());
    RunExpect("print(\"kicked \" + KickPlayer(FindPlayer(\"Newbie\")))", "kicked true");
    EXPECT_TRUE(newbie.WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
    EXPECT_NE(m_server.Output().find("SCRIPT: ev part Newbie 2\n"), std::string::npos) << m_server.Output();

    // Ban by identifier: written to banlist.xml, the client refused when he comes back.
    Drain(ann);
    RunExpect("print(\"banned \" + BanPlayer(FindPlayer(\"Dan\"), BANTYPE_QFID))", "banned true");
    EXPECT_TRUE(dan.client->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
    // Ann was drained before the ban, so this cannot be the message about an earlier departure.
    part = ann.client->WaitForMessage(tc::FAMILY_GAME, tc::SERVER_PLAYER_PART, WAIT_MS);
    ASSERT_TRUE(part.has_value());
    r = part->Payload();
    EXPECT_EQ(r.ReadC8(), dan.id);
    // Reason 3 stands for a ban, where the kick above gave 2.
    EXPECT_EQ(r.ReadC8(), 3);
    out = m_server.Output();
    EXPECT_NE(out.find("CONNECTION: Banned [127.0.0.1] | Index [" + std::to_string(dan.id) + "]"), std::string::npos);
    EXPECT_NE(out.find("SCRIPT: ev part Dan 3\n"), std::string::npos) << out;
    const std::string bans = m_server.ReadFile("banlist.xml");
    // The row records address, identifier and name alike; the type says which of them counts. Type
    // 3 is the ban by identifier, and type 2 further down is the one by address.
    EXPECT_NE(bans.find("ip=\"127.0.0.1\" qfid=\"" + std::string(40, 'D') + "\" name=\"Dan\" type=\"3\""),
              std::string::npos)
        << bans;
    CTestClient again("Dan again");
    again.SetLog(nullptr);
    SConnectRequest request;
    request.nickname = "Dan";
    request.identifier = std::string(40, 'D');
    ASSERT_TRUE(again.Connect(m_server.Port()));
    // He comes from the same address as before and the network still lets him in: a ban by
    // identifier can only take effect once the request has named the identifier.
    ASSERT_EQ(again.WaitForConnection(WAIT_MS), EClientEvent::Accepted);
    ASSERT_TRUE(again.Send(BuildConnectRequest(request)));
    auto reject = again.WaitForMessage(tc::FAMILY_GAME, tc::SERVER_CONNECT_REJECTED, WAIT_MS);
    EXPECT_TRUE(reject.has_value());
    EXPECT_TRUE(again.WaitForEvent(EClientEvent::Disconnected, WAIT_MS));

    // The ban list natives edit the file; unbanning what is not banned is still true.
    RunExpect("print(BanIP(\"10.1.2.3\") + \" \" + UnbanName(\"Nobody\"))", "true true");
    RunExpect("print(UnbanQFID(\"" + std::string(40, 'D') + "\"))", "true");
    const std::string edited = m_server.ReadFile("banlist.xml");
    // A ban on a bare address has no identifier or name, so both are written as "0".
    EXPECT_NE(edited.find("ip=\"10.1.2.3\" qfid=\"0\" name=\"0\" type=\"2\""), std::string::npos) << edited;
    // Lifting the ban on Dan's identifier removed his whole row.
    EXPECT_EQ(edited.find("name=\"Dan\""), std::string::npos) << edited;

    // Ban by address (the default): the next connection from it is refused by the network.
    // Last: the network library then drops every datagram from the address, also those of the
    // players still connected from it.
    RunExpect("print(\"banned \" + BanPlayer(FindPlayer(\"Ann\")))", "banned true");
    EXPECT_TRUE(ann.client->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
    EXPECT_NE(m_server.ReadFile("banlist.xml").find("name=\"Ann\" type=\"2\""), std::string::npos);
    CTestClient refused("Ann again");
    refused.SetLog(nullptr);
    ASSERT_TRUE(refused.Connect(m_server.Port()));
    // Refused at the connection itself, before any request is sent, unlike the ban by identifier,
    // where the connection was accepted first.
    EXPECT_EQ(refused.WaitForConnection(WAIT_MS), EClientEvent::Banned);
}

// A script may hold on to a Player instance for longer than the player stays. Using it must then
// end in a script error and not reach into a player who is gone.
TEST_F(PlayerE2E, InstanceKeptAfterThePlayerLeft) {
    TestPlayer& eve = Join("Eve");
    // The instance is stored in a script global, so it outlives this command; joined to a string
    // it gives the player's name.
    RunExpect("kept <- FindPlayer(\"Eve\"); print(\"kept \" + kept)", "kept Eve");
    const size_t from = m_server.Output().size();
    eve.client->Disconnect();
    // The instance counts as dead only after the server has handled the leave, so the test waits
    // for the log line before using it.
    ASSERT_NE(m_server.WaitForOutputAfter("CONNECTION: Closed [127.0.0.1]", from, WAIT_MS), std::string::npos);
    // One use of each kind: reading a property, writing one, calling a method, and calling one
    // with the dead instance as its argument too.
    for (const char* use :
         {"print(kept.Name)", "kept.Health = 5", "kept.SetWeapon(1)", "print(kept.GetIgnored(kept))"}) {
        const size_t at = m_server.Output().size();
        // Each of these ends in a script error, so the error text is what the test waits for,
        // searched from the output position taken just before.
        SendCode(use);
        EXPECT_NE(m_server.WaitForOutputAfter("'self' is not an instance of Player", at, WAIT_MS), std::string::npos)
            << use << "\n"
            << m_server.Output().substr(at);
    }
    // KickPlayer takes the dead instance as an argument and answers false instead of raising an
    // error.
    RunExpect("print(\"gone \" + KickPlayer(kept))", "gone false");
}

// Handlers of a player's own messages that remove him: the server goes on with the message
// safely, and a leaving player is not removed a second time.
TEST_F(PlayerE2E, RemovedFromHisOwnMessagesHandlers) {
    // The names matter: the script picks out "Kicky" in onPlayerUpdate and "Leaver" in
    // onPlayerPart. The other two are removed because of what they send.
    TestPlayer& kicky = Join("Kicky");
    TestPlayer& chatty = Join("Chatty");
    TestPlayer& cmd = Join("Commander");
    TestPlayer& leaver = Join("Leaver");
    CWireWriter w;
    w.WriteHeader(tc::FAMILY_PLAYER, 10);
    w.WriteUInt16(0);
    for (int i = 0; i < 3; ++i) w.WriteFloat(1.0f);
    w.WriteVector(0.0f, 0.0f, 0.0f);
    w.WriteFloat(45.0f);
    w.WriteC8(1);
    w.WriteC8(4);
    w.WriteC8(77);
    // No armour byte follows, so the report ends here.
    w.WriteBit(false);
    // The report raises onPlayerUpdate, which kicks the sender while his own report is being
    // handled.
    ASSERT_TRUE(kicky.client->Send(w, LOW_PRIORITY, RELIABLE, 0));
    EXPECT_TRUE(kicky.client->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
    // The chat handler compares the whole text, so it has to be exactly "kick me".
    ASSERT_TRUE(chatty.client->Send(BuildChat("kick me")));
    EXPECT_TRUE(chatty.client->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
    ASSERT_TRUE(cmd.client->Send(BuildCommand("kickme")));
    EXPECT_TRUE(cmd.client->WaitForEvent(EClientEvent::Disconnected, WAIT_MS));
    // A script that bans him from "onPlayerPart" while he leaves gets false; the leave goes on.
    const size_t from = m_server.Output().size();
    leaver.client->Disconnect();
    EXPECT_NE(m_server.WaitForOutputAfter("CONNECTION: Closed [127.0.0.1]", from, WAIT_MS), std::string::npos);
    // The whole output can be searched, since nobody is successfully banned in this test.
    EXPECT_EQ(m_server.Output().find("Banned ["), std::string::npos);
    EXPECT_EQ(m_server.Output().find("ban on leave true"), std::string::npos);
    // Gone counts the names that can no longer be found, so 4 means all of them. The answer also
    // shows that the server is still running and still hears the operator.
    RunExpect("Gone(\"Kicky\", \"Chatty\", \"Commander\", \"Leaver\")", "gone 4");
}
