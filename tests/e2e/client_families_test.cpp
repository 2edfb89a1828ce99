// The client families through the real server: pickups taken by one client (instant respawn,
// removal in the handler), checkpoint and sphere reports (the sender's own, the world's), the
// driver sync relayed to a near client and what stops it, vehicle reports and collisions,
// client calls of script functions with every argument tag, and content and file requests,
// as the other clients and the script see them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "e2e/scripted_fixture.h"
#include "testclient/encoder.h"
#include "testclient/file_sets.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const SCRIPT = R"nut(
function onScriptLoad() { RegisterRemoteFunc("Hello"); }
function onPlayerCommand(p, cmd, args) {
  if (cmd == "run") compilestring(args)();
}
function Show(v) {
  if (v == null) return "null";
  switch (typeof v) {
    case "Player": return "P" + v.ID;
    case "Vector": return "Vector:" + v.Length();
    case "integer": case "float": case "string": case "bool": return v.tostring();
  }
  return typeof v + v.ID;
}
function Hello(...) {
  local s = "hello";
  foreach (v in vargv) s += " " + Show(v);
  print(s);
}
function onPlayerChat(p, text) { print("chat " + text); return 1; }
Block <- 0;
KickIn <- false;
function onPlayerUpdate(p) { return Block ? 0 : 1; }
function onVehicleUpdate(v, p) {
  print("vupdate " + v.ID + " " + p.ID);
  if (KickIn) KickPlayer(p);
  return 1;
}
function Other() { print("other ran"); }
function onVehicleHealthChange(v, a, b) { print("health " + v.ID + " " + a + " " + b); }
function onVehicleWrecked(v) { print("wrecked " + v.ID); }
RemoveOnPick <- false;
function onPickupPickedUp(p, k) {
  print("picked " + p.ID + " " + k.ID);
  if (RemoveOnPick) k.Remove();
}
function onPickupRespawn(k) { print("respawn " + k.ID); }
function Owner(m) { return m.Owner == null ? "world" : "of " + m.Owner.ID; }
function onPlayerEnterCheckpoint(p, c) { print("enter " + p.ID + " " + c.ID + " " + Owner(c)); }
function onPlayerExitCheckpoint(p, c) { print("exit " + p.ID + " " + c.ID + " " + Owner(c)); }
function onPlayerEnterSphere(p, s) { print("enter sphere " + p.ID + " " + s.ID + " " + Owner(s)); }
function onPlayerExitSphere(p, s) { print("exit sphere " + p.ID + " " + s.ID + " " + Owner(s)); }
)nut";

class ClientFamiliesE2E : public CScriptedServerTest {
protected:
    void SetUp() override { StartWithScript("ftest", SCRIPT); }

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

    static size_t Count(const std::vector<SReceivedMessage>& all, uint8_t family, int sub) {
        size_t n = 0;
        for (const SReceivedMessage& m : all) n += m.family == family && m.subId == sub;
        return n;
    }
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

// A driver sync (129/0) for the vehicle at (0, 0, z) with a velocity along x and the nine
// floats the server stores and passes on.
CWireWriter DriverSync(uint16_t vehicle, float z, float velocityX, const std::vector<float>& further) {
    CWireWriter w;
    w.WriteUInt8(129);
    w.WriteUInt8(0);
    w.WriteCompactId(vehicle);
    w.WriteVector(0.0f, 0.0f, z);
    w.WriteBit(true);
    w.WriteFloat(velocityX);
    w.WriteFloat(0.0f);
    w.WriteFloat(0.0f);
    w.WriteBit(false);
    for (size_t i = 0; i < 9; ++i) w.WriteFloat(i < further.size() ? further[i] : 0.0f);
    w.WriteFloat(90.0f);
    w.WriteBit(false);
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
    ASSERT_TRUE(ann.client->SendBytes(Of(DriverSync(9999, 40.0f, 0.0f, {}))));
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
         {Call("ftest/main.nut", "Other"), Call("ftest/main.nut", "hello"), Call("ftest/other.nut", "Hello"),
          Call("", "Hello"), Call("ftest/main.nut", "")}) {
        CWireWriter w = refused;
        w.WriteCompactUInt(0);
        const std::string out = OutputOf(ann, Of(w));
        EXPECT_EQ(out.find("other ran"), std::string::npos);
        EXPECT_EQ(out.find("hello"), std::string::npos);
    }
    // A connection that was accepted but has not joined calls nothing.
    CTestClient stranger("Stranger");
    stranger.SetLog(nullptr);
    ASSERT_TRUE(ConnectToServer(stranger, m_server.Port(), WAIT_MS));
    SConnectRequest request;
    request.nickname = "Stranger";
    request.identifier = std::string(40, 'B');
    ASSERT_TRUE(stranger.Send(BuildConnectRequest(request)));
    ASSERT_TRUE(stranger.WaitForMessage(tc::FAMILY_GAME, tc::SERVER_CONNECT_ACCEPTED, WAIT_MS).has_value());
    CWireWriter unjoined = Call("ftest/main.nut", "Hello");
    unjoined.WriteCompactUInt(0);
    const size_t from = m_server.Output().size();
    ASSERT_TRUE(stranger.SendBytes(Of(unjoined)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Run(ann, "print(\"mark\")");
    EXPECT_EQ(m_server.Output().find("hello", from), std::string::npos) << m_server.Output().substr(from);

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
    // The same through a 129/2 status sync of vehicle 2.
    auto status = [](uint8_t byte) {
        CWireWriter w;
        w.WriteUInt8(129);
        w.WriteUInt8(2);
        w.WriteCompactId(2);
        w.WriteVector(0.0f, 0.0f, 0.0f);
        w.WriteFloat(0.0f);
        w.WriteBit(false);
        w.WriteBit(false);
        w.WriteC8(byte);
        w.WriteC8(0);
        w.WriteBit(false);
        w.WriteBit(false);
        return w.Data();
    };
    EXPECT_EQ(OutputOf(ann, status(250)).find("health"), std::string::npos);
    EXPECT_NE(OutputOf(ann, status(200)).find("SCRIPT: health 2 1000 800"), std::string::npos);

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

namespace {

struct SRelayedDriverSync {
    uint16_t vehicle = 0;
    uint8_t driver = 0;
    float z = 0;
    bool moving = false;
    float further[9] = {};
    bool complete = false;
};

SRelayedDriverSync DecodeDriverSync(const SReceivedMessage& m) {
    SRelayedDriverSync out;
    CWireReader r = m.Payload();
    out.vehicle = r.ReadCompactId();
    out.driver = r.ReadC8();
    float x, y;
    r.ReadVector(x, y, out.z);
    out.moving = r.ReadBit();
    if (out.moving)
        for (int i = 0; i < 3; ++i) r.ReadFloat();
    if (r.ReadBit())
        for (int i = 0; i < 3; ++i) r.ReadFloat();
    for (float& f : out.further) f = r.ReadFloat();
    r.ReadFloat();
    r.ReadBit();
    out.complete = !r.IsShort();
    return out;
}

}  // namespace

TEST_F(ClientFamiliesE2E, DriverSyncReachesANearClientUnlessStopped) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    Run(ann, "CreateVehicle(90, Vector(0, 0, 0), 0.0, 1, 1)");
    Drain(bob, 300);
    auto syncs = [](const std::vector<SReceivedMessage>& all) { return Count(all, 129, 0) + Count(all, 129, 1); };

    // Vehicle 9999: nobody is told (he moves all the same, see CheckpointsAndDriverSync).
    EXPECT_EQ(OutputOf(ann, Of(DriverSync(9999, 40.0f, 1.0f, {}))).find("vupdate"), std::string::npos);
    EXPECT_EQ(syncs(Drain(bob, 300)), 0u);

    // Vehicle 0, 40 m from Bob: "onVehicleUpdate", and Bob gets the driver sync as reported.
    EXPECT_NE(OutputOf(ann, Of(DriverSync(0, 40.0f, 1.0f, {7.0f}))).find("SCRIPT: vupdate 0 0"), std::string::npos);
    auto got = bob.client->WaitForMessage(129, 0, WAIT_MS);
    ASSERT_TRUE(got.has_value());
    SRelayedDriverSync d = DecodeDriverSync(*got);
    EXPECT_TRUE(d.complete);
    EXPECT_EQ(d.vehicle, 0);
    EXPECT_EQ(d.driver, 0);
    EXPECT_NEAR(d.z, 40.0f, 0.01f);
    EXPECT_TRUE(d.moving);
    EXPECT_EQ(d.further[0], 7.0f);

    // "onPlayerUpdate" returning 0: no "onVehicleUpdate" and no relay.
    Run(ann, "Block = 1");
    EXPECT_EQ(OutputOf(ann, Of(DriverSync(0, 40.0f, 1.0f, {}))).find("vupdate"), std::string::npos);
    EXPECT_EQ(syncs(Drain(bob, 300)), 0u);
    Run(ann, "Block = 0");

    // NaN and infinite components are relayed as 0, the finite ones bit for bit.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(OutputOf(ann, Of(DriverSync(0, 40.0f, nan, {inf, -inf, nan, 5.0f}))).find("SCRIPT: vupdate 0 0"),
              std::string::npos);
    got = bob.client->WaitForMessage(129, 0, WAIT_MS);
    ASSERT_TRUE(got.has_value());
    d = DecodeDriverSync(*got);
    EXPECT_TRUE(d.complete);
    EXPECT_FALSE(d.moving);
    EXPECT_EQ(d.further[0], 0.0f);
    EXPECT_EQ(d.further[1], 0.0f);
    EXPECT_EQ(d.further[2], 0.0f);
    EXPECT_EQ(d.further[3], 5.0f);

    // A driver kicked in "onVehicleUpdate" is relayed nothing.
    Run(ann, "KickIn = true");
    Drain(bob, 200);
    const size_t from = m_server.Output().size();
    ASSERT_TRUE(ann.client->SendBytes(Of(DriverSync(0, 40.0f, 1.0f, {}))));
    ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: vupdate 0 0", from, WAIT_MS), std::string::npos);
    EXPECT_EQ(syncs(Drain(bob, 500)), 0u);
}

TEST_F(ClientFamiliesE2E, CollisionsPastTheLastComponentChangeNothing) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    Run(ann, "CreateVehicle(90, Vector(0, 0, 0), 0.0, 1, 1)");
    Drain(bob, 300);
    auto hit = [](uint8_t component) {
        CWireWriter w;
        w.WriteUInt8(129);
        w.WriteUInt8(18);
        w.WriteCompactId(0);
        w.WriteC8(component);
        w.WriteFloat(1000.0f);
        return w.Data();
    };
    // Vehicle 0, component 18, impulse 1000.0, packed by hand.
    ASSERT_EQ(hit(18), (Bytes{0x81, 0x12, 0x80, 0x04, 0x80, 0x00, 0x1E, 0x91, 0x00}));
    OutputOf(ann, hit(18));
    OutputOf(ann, hit(255));
    const auto quiet = Drain(bob, 300);
    EXPECT_EQ(Count(quiet, 129, 41) + Count(quiet, 129, 42) + Count(quiet, 129, 43), 0u);
    Run(ann, "print(\"wheel \" + FindVehicle(0).GetWheelStatus(0))");
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: wheel 0\n")) << m_server.Output();
    // The same hit on component 1 (wheel 0) damages it and tells the others.
    OutputOf(ann, hit(1));
    EXPECT_TRUE(bob.client->WaitForMessage(129, 41, WAIT_MS).has_value());
}

TEST_F(ClientFamiliesE2E, ClientCallArgumentsByTag) {
    TestPlayer& ann = Join("Ann");
    Run(ann, "CreateVehicle(90, Vector(0, 0, 0), 0.0, 1, 1); CreateObject(1000, Vector(0, 0, 0))");
    Run(ann, "CreatePickup(5, Vector(0, 0, 0)); CreateCheckpoint(Vector(0, 0, 0), 1.0)");
    Run(ann, "CreateSphere(Vector(0, 0, 0), 1.0)");
    CWireWriter w = Call("ftest/main.nut", "Hello");
    w.WriteCompactUInt(16);
    w.WriteC8(0);
    w.WriteC8(1);
    w.WriteInt32(-7);
    w.WriteC8(2);
    w.WriteFloat(1.5f);
    w.WriteC8(3);
    w.WriteString("", 128);
    w.WriteC8(4);
    w.WriteBit(true);
    w.WriteC8(5);
    w.WriteC8(7);  // no such player
    for (uint8_t tag = 6; tag <= 10; ++tag) {
        w.WriteC8(tag);
        w.WriteCompactId(0);
    }
    w.WriteC8(6);
    w.WriteCompactId(1);  // no such vehicle
    w.WriteC8(11);
    w.WriteVector(0.0f, 0.0f, 2.0f);
    w.WriteC8(12);  // skipped, reads nothing: the integer after it is the next argument
    w.WriteC8(1);
    w.WriteInt32(5);
    // Past the end: null.
    const std::string out = OutputOf(ann, Of(w));
    EXPECT_NE(out.find("SCRIPT: hello null -7 1.5 null true null Vehicle0 Object0 Pickup0 Checkpoint0 Sphere0 null "
                       "Vector:2 5 null\n"),
              std::string::npos)
        << out;

    // Counts of 65 and 4294967295 run nothing; the client's next chat line is still answered.
    for (uint32_t count : {65u, 4294967295u}) {
        CWireWriter over = Call("ftest/main.nut", "Hello");
        over.WriteCompactUInt(count);
        for (int i = 0; i < 65; ++i) over.WriteC8(0);
        const size_t from = m_server.Output().size();
        ASSERT_TRUE(ann.client->SendBytes(Of(over)));
        ASSERT_TRUE(ann.client->Send(BuildChat("still here")));
        ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: chat still here\n", from, WAIT_MS), std::string::npos)
            << m_server.Output().substr(from);
        EXPECT_EQ(m_server.Output().find("hello", from), std::string::npos) << count;
    }
}

namespace {

const char* const CLIENT_SCRIPT = "// runs on the client\nprint(\"client side\");\n";

// A folder with a client script, two sounds and a sprite, announced in the content list.
class ClientFilesE2E : public ClientFamiliesE2E {
protected:
    void SetUp() override {
        m_server.WriteFile("Scripts/ftest/client.nut", CLIENT_SCRIPT);
        m_server.WriteFile("Sounds/beep.wav", std::string(3000, 'b'));
        m_server.WriteFile("Sounds/gone.wav", "RIFF");
        StartWithScript("ftest", SCRIPT,
                        "<script file=\"client.nut\" client=\"true\" />\n<sound file=\"beep.wav\" />\n"
                        "<sound file=\"gone.wav\" />\n");
    }

    // Sends a 137/1 request for set 7 and gives the files of the answer: the header's count
    // and then that many files.
    std::vector<SFileSetFile> Request(TestPlayer& p, const std::function<void(CWireWriter&)>& entries) {
        Drain(p, 0);
        CWireWriter w;
        w.WriteUInt8(137);
        w.WriteC8(1);
        w.WriteCompactId(7);
        entries(w);
        EXPECT_TRUE(p.client->SendBytes(w.Data()));
        auto head = p.client->WaitForMessage(34, 0, WAIT_MS);
        EXPECT_TRUE(head.has_value());
        SFileSetHeader h;
        if (!head || !DecodeFileSetHeader(*head, h)) return {};
        EXPECT_EQ(h.setId, 7);
        std::vector<SFileSetFile> files;
        for (uint32_t i = 0; i < h.fileCount; ++i) {
            auto m = p.client->WaitForMessage(35, 0, WAIT_MS);
            EXPECT_TRUE(m.has_value());
            SFileSetFile f;
            EXPECT_TRUE(m && DecodeFileSetFile(*m, f));
            EXPECT_EQ(f.setId, 7);
            files.push_back(f);
        }
        EXPECT_EQ(Count(Drain(p, 300), 35, 0), 0u);
        return files;
    }
    static std::string Text(const SFileSetFile& f) { return std::string(f.inflated.begin(), f.inflated.end()); }
};

void Script(CWireWriter& w, uint16_t id) {
    w.WriteC8(0);
    w.WriteCompactId(id);
}
void Sound(CWireWriter& w, uint8_t id) {
    w.WriteC8(1);
    w.WriteBit(true);
    w.WriteUInt8(id);
}

}  // namespace

TEST_F(ClientFilesE2E, FileRequestsSendTheAnnouncedFiles) {
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    Drain(bob, 0);

    auto one = Request(ann, [](CWireWriter& w) {
        w.WriteCompactId(1);
        Script(w, 0);
    });
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].filename, "0-0-client.nut");
    EXPECT_EQ(Text(one[0]), CLIENT_SCRIPT);

    // The same entry twice travels once.
    EXPECT_EQ(Request(ann,
                      [](CWireWriter& w) {
                          w.WriteCompactId(2);
                          Script(w, 0);
                          Script(w, 0);
                      })
                  .size(),
              1u);

    // A kind-3 entry between two valid ones adds nothing, and the entry after it still travels.
    auto three = Request(ann, [](CWireWriter& w) {
        w.WriteCompactId(3);
        Script(w, 0);
        w.WriteC8(3);
        Sound(w, 0);
    });
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[0].filename, "0-0-client.nut");
    EXPECT_EQ(three[1].filename, "1-0-beep.wav");
    EXPECT_EQ(Text(three[1]), std::string(3000, 'b'));

    // A sound ID without a record, a script ID without one, and a sound whose file went away.
    ASSERT_EQ(std::remove(m_server.Path("Sounds/gone.wav").c_str()), 0);
    EXPECT_TRUE(Request(ann, [](CWireWriter& w) {
                    w.WriteCompactId(3);
                    Sound(w, 5);
                    Script(w, 1);
                    Sound(w, 1);
                }).empty());
    // Only the requester gets anything.
    const auto others = Drain(bob, 0);
    EXPECT_EQ(Count(others, 34, 0) + Count(others, 35, 0), 0u);
}

TEST_F(ClientFamiliesE2E, InstantRespawnAndRemovalInTheHandler) {
    auto pick = [](uint16_t id) {
        CWireWriter w;
        w.WriteUInt8(131);
        w.WriteC8(0);
        w.WriteCompactId(id);
        return w.Data();
    };
    ASSERT_EQ(pick(0), (Bytes{0x83, 0x84, 0x00}));
    TestPlayer& ann = Join("Ann");
    TestPlayer& bob = Join("Bob");
    // Pickup 0 respawns at once; Bob has it streamed in (both stand at its place).
    Run(ann, "CreatePickup(5, Vector(0, 0, 0)).InstantRespawn = true; CreatePickup(5, Vector(0, 0, 0))");
    ASSERT_TRUE(bob.client->WaitForMessage(131, 1, WAIT_MS).has_value());
    Drain(bob, 300);
    const std::string out = OutputOf(ann, pick(0));
    const size_t picked = out.find("SCRIPT: picked 0 0");
    ASSERT_NE(picked, std::string::npos) << out;
    EXPECT_NE(out.find("SCRIPT: respawn 0", picked), std::string::npos) << out;
    EXPECT_TRUE(bob.client->WaitForMessage(131, 0, WAIT_MS).has_value());
    auto reshow = bob.client->WaitForMessage(131, 3, WAIT_MS);  // on the next streaming pass
    ASSERT_TRUE(reshow.has_value());
    EXPECT_EQ(reshow->Payload().ReadC16(), 0);
    // Shown again: a second report is a second pick-up.
    EXPECT_NE(OutputOf(ann, pick(0)).find("SCRIPT: picked 0 0"), std::string::npos);

    // A handler that removes pickup 1 leaves the others only its removal.
    Run(ann, "RemoveOnPick = true");
    Drain(bob, 300);
    EXPECT_NE(OutputOf(ann, pick(1)).find("SCRIPT: picked 0 1"), std::string::npos);
    const auto after = Drain(bob, 500);
    EXPECT_EQ(Count(after, 131, 5), 1u);
    EXPECT_EQ(Count(after, 131, 0), 0u);
}

TEST_F(ClientFamiliesE2E, OwnMarkersNameTheSendersOwn) {
    std::vector<TestPlayer*> players;
    for (const char* name : {"Ann", "Bob", "Cid", "Dan"}) players.push_back(&Join(name));
    TestPlayer& dan = *players[3];
    // Three world checkpoints and spheres, three own ones of Bob (1) and of Dan (3).
    Run(dan, "for (local i = 0; i < 3; ++i) { CreateCheckpoint(Vector(), 1.0); CreateSphere(Vector(), 1.0); }");
    for (const char* who : {"1", "3"}) {
        const std::string p = std::string("FindPlayer(") + who + ")";
        Run(dan, "for (local i = 0; i < 3; ++i) CreateClientCheckpoint(Vector(), 1.0, " + p + ")");
        Run(dan, "for (local i = 0; i < 3; ++i) CreateClientSphere(Vector(), 1.0, " + p + ")");
    }
    auto report = [](uint8_t family, uint8_t sub, uint16_t id, bool own) {
        CWireWriter w;
        w.WriteUInt8(family);
        w.WriteC8(sub);
        w.WriteCompactId(id);
        w.WriteBit(own);
        return w.Data();
    };
    ASSERT_EQ(report(132, 0, 2, true), (Bytes{0x84, 0x84, 0x0A}));
    struct Case {
        uint8_t family, sub;
        uint16_t id;
        bool own;
        const char* raised;  // nullptr: nothing
    } cases[] = {
        {132, 0, 2, true, "SCRIPT: enter 3 2 of 3\n"},
        {132, 1, 2, true, "SCRIPT: exit 3 2 of 3\n"},
        {132, 0, 2, false, "SCRIPT: enter 3 2 world\n"},
        {133, 0, 2, true, "SCRIPT: enter sphere 3 2 of 3\n"},
        {133, 1, 1, true, "SCRIPT: exit sphere 3 1 of 3\n"},
        {133, 0, 2, false, "SCRIPT: enter sphere 3 2 world\n"},
        {132, 0, 250, true, nullptr},
        {133, 0, 250, false, nullptr},
        {132, 0, 3, true, nullptr},  // an empty slot of his own
        {133, 1, 3, false, nullptr},
    };
    for (const Case& c : cases) {
        const std::string out = OutputOf(dan, report(c.family, c.sub, c.id, c.own));
        if (c.raised) {
            EXPECT_NE(out.find(c.raised), std::string::npos) << out;
            EXPECT_EQ(out.find("of 1"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("enter"), std::string::npos) << out;
            EXPECT_EQ(out.find("exit"), std::string::npos) << out;
        }
    }
}
