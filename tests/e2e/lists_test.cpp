// The world-state lists through the real binary: an accepted test client asks for each list and
// decodes the reply with the test client's own decoders; the records are compared with the
// state a content file, a handling file, a car colour file and a script set up. Also the stream
// reset of the vehicle list and the reload commands with joined clients.
#include "testclient/lists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

namespace {

// Upper limit for something that must arrive. Checks that nothing arrives use shorter times of
// their own, because they always spend the full time when they pass.
constexpr int WAIT_MS = 6000;

// Columns as the game's handling file has them; only the mass differs between the lines.
std::string HandlingLine(const std::string& name, const std::string& mass) {
    // The mass is the first column after the name. The shared columns are why the handling checks
    // can expect 5 gears and an abs of 0 in every record.
    return name + " " + mass +
           " 2.0 5.0 2.0 0.0 0.0 0.25 85 0.85 0.85 0.51 5 160.0 20.0 4 D 6.2 "
           "0.6 0 35.0 2.0 0.1 0.27 0.35 25000 0.25 -0.1 0.5 C00B 0 1\n";
}

// Palette 0 (10,20,30), 1 (40,50,60), 2 (70,80,90); the Landstalker's one pair is 1,2.
const char* const kCarColours = "col\n10,20,30\n40,50,60\n70,80,90\nend\ncar\nlandstal, 1,2\nend\n";

// IDs count from 0 in file order for each kind, so the pickup with model 5 is 0 and the one with
// model 6 is 1. The weapon's class='0' and the class's sscreen='0' refer to entries by that
// number. The script folder must match the one StartServer writes to.
const char* const kContent =
    "<colour r='1' g='2' b='3' a='4'/><colour r='200' g='100' b='50' a='255'/>"
    "<spawnscreen x='1' y='2' z='3' angle='0.25' camx='4' camy='5' camz='6' camlookx='7' camlooky='8' camlookz='9'/>"
    "<class skin='7' team='2' colour='3' sscreen='0' x='10' y='20' z='30' angle='1.5'/>"
    "<weapon class='0' model='5' ammo='100'/>"
    "<object model='1234' x='5' y='6' z='7' anglex='0.1' angley='0.2' anglez='0.3'/>"
    "<pickup model='5' x='1' y='2' z='3'/><pickup model='6' x='4' y='5' z='6'/>"
    "<script folder='lists'/>";

// The vehicles: 0 with two palette colours and its own handling record, 1 (model 97) with RGB
// colours and health 999.9, 2 (model 122) locked, 3 (model 91) plain.
const char* const kScript = R"(
function onServerStart() {
    local a = CreateVehicle(90, 10.0, 20.0, 30.0, 0.5, 0, 1);
    a.SetHandlingData(HANDLING_MASS, 1234.5);
    local b = CreateVehicle(97, 100.0, 0.0, 0.0, 0.0, 0, 1);
    b.RGBColour1 = Colour(11, 22, 33);
    b.RGBColour2 = Colour(44, 55, 66);
    b.Health = 999.9;
    b.VirtualWorld = 5;
    b.Alpha = 77;
    local c = CreateVehicle(122, 200.0, 0.0, 0.0, 0.0, 0, 1);
    c.Locked = true;
    c.Alpha = 99;
    local d = CreateVehicle(91, 300.0, 0.0, 0.0, 0.0, 2, 0);
    d.Alpha = 55;
    FindSpawnClass(0).AddWeapon(6, 50, 4);
    CreateCheckpoint(Vector(1.0, 2.0, 3.0), 4.5, 10, 20, 30);
    CreateSphere(Vector(4.0, 5.0, 6.0), 2.5, Colour(7, 8, 9));
    CreateBlip(12, Vector(7.0, 8.0, 9.0));
    print("LISTS READY");
}
function onPlayerCommand(p, cmd, args) { if (cmd == "run") compilestring(args)(); }
)";

void ExpectNear(const SListVec& v, float x, float y, float z, const char* what) {
    // The tolerance is absolute and allows for values such as 0.1 that a float cannot hold
    // exactly. EXPECT rather than ASSERT lets one run report all the axes that are off.
    EXPECT_NEAR(v.x, x, 0.01f) << what;
    EXPECT_NEAR(v.y, y, 0.01f) << what;
    EXPECT_NEAR(v.z, z, 0.01f) << what;
}

SConnectRequest Request(const std::string& name, char id) {
    SConnectRequest request;
    request.nickname = name;
    // The identifier is one letter repeated 40 times, so clients given different letters have
    // different identifiers.
    request.identifier = std::string(40, id);
    return request;
}

std::vector<SReceivedMessage> Drain(CTestClient& client, int ms) {
    // Sleeping first lets messages pile up, so that one poll collects a batch. Callers that need
    // more must call again.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    client.Poll();
    return client.TakeMessages();
}

// Fixture that gives each test its own server, folder and port, because GoogleTest builds a new
// object per test. A test writes extra data files first, then calls StartServer, then Join for
// each client; TearDown ends the server and judges how it went.
class ListsE2E : public ::testing::Test {
protected:
    void StartServer(const std::string& content, const std::string& script) {
        // The configuration, content and scripts have to be in place before Start, since the
        // server reads them as it comes up.
        m_server.WriteConfig("max_players 8\n");
        m_server.WriteFile("QF/content.xml", content);
        m_server.WriteFile("Scripts/lists/Script.xml", "<script file=\"main.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/lists/main.nut", script);
        // A fatal assertion in a helper returns only from the helper. The test goes on, and its
        // next step against the server then fails.
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III")) << m_server.Output();
        // Points the client's answers to file checks at the server's own folder, so both sides
        // look at the same files. This has to be set before the first Join.
        m_answers.filesRoot = m_server.Dir();
    }

    std::unique_ptr<CTestClient> Join(const std::string& name, char id) {
        auto client = std::make_unique<CTestClient>(name);
        client->SetLog(nullptr);
        // EXPECT is used because ASSERT cannot leave a function that returns a value. The client
        // is returned even when joining failed, so a test that depends on it checks IsConnected.
        EXPECT_TRUE(ConnectAndJoin(*client, m_server.Port(), Request(name, id), m_answers, 10000));
        // The client can finish before the server has handled the join, so the server's own line
        // is awaited too. The search begins at the start of the output, so a name used twice in
        // one test would match its first join.
        EXPECT_TRUE(m_server.WaitForOutput("CONNECTION: Joined [" + name + "]")) << m_server.Output();
        return client;
    }

    void Run(CTestClient& client, const std::string& code) {
        // Remembered before the command goes out, so that the "done" of an earlier Run cannot
        // satisfy this one.
        const size_t from = m_server.Output().size();
        // The script's onPlayerCommand compiles everything after "run". The print comes last, so
        // "done" shows that the code before it has finished; code that throws never prints it and
        // the wait times out. Scripts without that handler cannot be used with Run.
        const std::string line = "run " + code + "; print(\"done\")";
        // The wrapper takes 19 characters, 4 in front and 15 behind, which leaves 108 for the
        // code.
        ASSERT_LE(line.size(), 127u) << line;
        ASSERT_TRUE(client.Send(BuildCommand(line)));
        ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: done\n", from, WAIT_MS), std::string::npos)
            << code << "\n"
            << m_server.Output().substr(from);
    }

    SReceivedMessage Ask(CTestClient& client, uint8_t list) {
        EXPECT_TRUE(client.Send(BuildGameRequest(list)));
        // The reply carries the same number as the request, so list serves for both.
        auto m = client.WaitForMessage(tc::FAMILY_GAME, list, WAIT_MS);
        EXPECT_TRUE(m.has_value()) << "127/" << int(list);
        // An empty message on time-out lets the caller's decoder report the failure, where reading
        // an empty optional would be undefined.
        return m ? *m : SReceivedMessage{};
    }

    void TearDown() override {
        // Only a normal end with code 0 passes: a server that Stop had to kill gives 128 plus the
        // signal, and one that never started gives NOT_EXITED. This runs after a failed assertion
        // as well.
        EXPECT_EQ(m_server.Stop(), 0) << m_server.ErrorOutput();
        // Sanitizer reports go to standard error and name the tool, for example "ThreadSanitizer",
        // so one word finds them all.
        EXPECT_EQ(m_server.ErrorOutput().find("Sanitizer"), std::string::npos) << m_server.ErrorOutput();
    }

    CServerProcess m_server;
    SVerifyAnswers m_answers;
};

}  // namespace

// Walks through the lists one by one against a single server. The blocks share Ann's connection
// and build on each other, so their order matters: Bob connects only after the list with the
// requester alone has been checked.
TEST_F(ListsE2E, EachListDecodesToTheServersState) {
    m_server.WriteFile("QF/data/carcols.dat", kCarColours);
    // Each line has a mass of its own, so the mass in a handling record tells which line it came
    // from.
    m_server.WriteFile("QF/data/handling.cfg", HandlingLine("LANDSTAL", "1800.0") + HandlingLine("IDAHO", "1500.0") +
                                                   HandlingLine("PONY", "2000.0") + HandlingLine("BORGNINE", "2100.0") +
                                                   HandlingLine("GHOST", "5000.0"));
    // The client's copy of the handling file is checked against the server's own.
    m_server.WriteFile("QF/Anticheat.qac", "data//handling.cfg\n");
    StartServer(kContent, kScript);
    // The script prints this as the last step of onServerStart, so its vehicles, checkpoint,
    // sphere and blip all exist by then.
    ASSERT_TRUE(m_server.WaitForOutput("SCRIPT: LISTS READY")) << m_server.Output();
    auto ann = Join("Ann", 'A');
    ASSERT_TRUE(ann->IsConnected());

    // The requester alone: c8 0, which is the one byte 1 0000 000.
    {
        SReceivedMessage m = Ask(*ann, tc::WORLD_LIST_PLAYERS);
        // Guards the two index reads below. 0x7F is 127, the message family, and 0x15 is 21, the
        // number of the player list; they come before the list block itself.
        ASSERT_GE(m.bytes.size(), 2u);
        EXPECT_EQ(m.bytes[0], 0x7F);
        EXPECT_EQ(m.bytes[1], 0x15);
        std::vector<uint8_t> plain;
        ASSERT_TRUE(ReadListBlock(m, plain));
        EXPECT_EQ(plain, (std::vector<uint8_t>{0x80}));
    }

    // A connection not yet accepted gets no list.
    {
        CTestClient carl("Carl");
        carl.SetLog(nullptr);
        // Carl opens a connection but never sends a connect request. The block ends his connection
        // before Bob comes, who is expected to get ID 1.
        ASSERT_TRUE(ConnectToServer(carl, m_server.Port(), WAIT_MS));
        carl.Send(BuildGameRequest(tc::WORLD_LIST_SPAWN_CLASSES));
        // Passing costs the full 1.5 seconds, as only silence over that time shows that no list
        // was sent.
        EXPECT_FALSE(carl.WaitForMessage(tc::FAMILY_GAME, tc::WORLD_LIST_SPAWN_CLASSES, 1500));
    }

    // Bob is accepted but has not joined: Ann sees his ID and a 0 bit, he sees Ann joined.
    CTestClient bob("Bob");
    bob.SetLog(nullptr);
    ASSERT_TRUE(ConnectToServer(bob, m_server.Port(), WAIT_MS));
    bob.Send(BuildConnectRequest(Request("Bob", 'B')));
    // Bob stops here instead of using Join, which would take him all the way in; accepted but not
    // joined is the state under test.
    ASSERT_TRUE(bob.WaitForMessage(tc::FAMILY_GAME, tc::SERVER_CONNECT_ACCEPTED, WAIT_MS));
    {
        std::vector<SPlayerRecord> players;
        ASSERT_TRUE(DecodePlayerList(Ask(*ann, tc::WORLD_LIST_PLAYERS), players));
        // One record, not two: the requester is left out of his own list, as Bob's view below
        // confirms with only Ann in it.
        ASSERT_EQ(players.size(), 1u);
        EXPECT_EQ(players[0].id, 1);
        EXPECT_FALSE(players[0].joined);
        ASSERT_TRUE(DecodePlayerList(Ask(bob, tc::WORLD_LIST_PLAYERS), players));
        ASSERT_EQ(players.size(), 1u);
        EXPECT_EQ(players[0].id, 0);
        EXPECT_TRUE(players[0].joined);
        EXPECT_EQ(players[0].name, "Ann");
        EXPECT_FALSE(players[0].spawned);
    }

    {
        std::vector<SColourRecord> colours;
        ASSERT_TRUE(DecodeColourList(Ask(*ann, tc::WORLD_LIST_COLOURS), colours));
        ASSERT_EQ(colours.size(), 2u);
        // Collecting the fields in a vector of int makes one failure show the whole record and
        // prints byte values as numbers instead of characters.
        EXPECT_EQ((std::vector<int>{colours[0].id, colours[0].r, colours[0].g, colours[0].b, colours[0].a}),
                  (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ((std::vector<int>{colours[1].id, colours[1].r, colours[1].g, colours[1].b, colours[1].a}),
                  (std::vector<int>{1, 200, 100, 50, 255}));
    }
    {
        std::vector<SSpawnClassRecord> classes;
        ASSERT_TRUE(DecodeSpawnClassList(Ask(*ann, tc::WORLD_LIST_SPAWN_CLASSES), classes));
        ASSERT_EQ(classes.size(), 1u);
        const SSpawnClassRecord& c = classes[0];
        EXPECT_EQ((std::vector<int>{c.id, c.skin, c.team, c.colour, c.spawnScreen}), (std::vector<int>{0, 7, 2, 3, 0}));
        ExpectNear(c.position, 10, 20, 30, "class position");
        EXPECT_FLOAT_EQ(c.angle, 1.5f);
        // Slots 0 and 3 only.
        for (int slot = 0; slot < 12; ++slot) {
            // Slot 0 holds the content file's weapon 5 with 100 rounds, and the script's
            // AddWeapon(6, 50, 4) is expected at index 3 with 50. The other ten slots must be 0.
            const int weapon = slot == 0 ? 5 : slot == 3 ? 6 : 0;
            EXPECT_EQ(c.weapons[slot], weapon) << slot;
        }
        EXPECT_EQ(c.ammo[0], 100u);
        EXPECT_EQ(c.ammo[3], 50u);
    }
    {
        std::vector<SSpawnScreenRecord> screens;
        ASSERT_TRUE(DecodeSpawnScreenList(Ask(*ann, tc::WORLD_LIST_SPAWN_SCREENS), screens));
        ASSERT_EQ(screens.size(), 1u);
        ExpectNear(screens[0].playerPosition, 1, 2, 3, "screen player");
        EXPECT_FLOAT_EQ(screens[0].angle, 0.25f);
        ExpectNear(screens[0].cameraPosition, 4, 5, 6, "screen camera");
        ExpectNear(screens[0].cameraLookAt, 7, 8, 9, "screen look-at");
    }
    {
        std::vector<SVehicleRecord> vehicles;
        ASSERT_TRUE(DecodeVehicleList(Ask(*ann, tc::WORLD_LIST_VEHICLES), vehicles));
        ASSERT_EQ(vehicles.size(), 4u);
        // The report column is the expected hasReportValues. It is set for vehicle 1, with changed
        // health and world, and for the locked vehicle 2; vehicle 3 shows that a changed alpha
        // alone does not set it.
        struct Expected {
            int id, model, health;
            std::vector<int> rgb;
            bool report;
            int world, alpha;
            bool locked;
        };
        // Health is expected as a quarter with the fraction cut off: 999.9 / 4 is 249.975 and
        // gives 249, where rounding would give 250. Palette numbers are expected as the colours
        // themselves, so vehicle 3 with colours 2 and 0 lists 70,80,90 and then 10,20,30.
        const Expected expected[] = {
            {0, 90, 250, {10, 20, 30, 40, 50, 60}, false, 0, 255, false},  // palette 0 and 1
            {1, 97, 249, {11, 22, 33, 44, 55, 66}, true, 5, 77, false},    // RGB, 999.9
            {2, 122, 250, {10, 20, 30, 40, 50, 60}, true, 0, 99, true},
            {3, 91, 250, {70, 80, 90, 10, 20, 30}, false, 0, 55, false},
        };
        for (size_t i = 0; i < 4; ++i) {
            const SVehicleRecord& v = vehicles[i];
            const Expected& e = expected[i];
            // Names the model in each failure of this pass, since the checks read the same for all
            // four vehicles.
            SCOPED_TRACE(e.model);
            EXPECT_EQ(v.id, e.id);
            EXPECT_EQ(v.model, e.model);
            EXPECT_EQ(v.health, e.health);
            // Six values in a row: red, green and blue of the first colour, then of the second.
            EXPECT_EQ(std::vector<int>(v.rgb, v.rgb + 6), e.rgb);
            EXPECT_EQ(v.hasReportValues, e.report);
            EXPECT_EQ(v.virtualWorld, e.world);
            EXPECT_EQ(v.alpha, e.alpha);
            EXPECT_EQ(v.locked, e.locked);
            EXPECT_FALSE(v.wrecked);
        }
        ExpectNear(vehicles[0].position, 10, 20, 30, "vehicle 0");
        EXPECT_FLOAT_EQ(vehicles[0].angle, 0.5f);
    }
    {
        std::vector<SObjectRecord> objects;
        ASSERT_TRUE(DecodeObjectList(Ask(*ann, tc::WORLD_LIST_OBJECTS), objects));
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].id, 0);
        EXPECT_EQ(objects[0].model, 1234);
        ExpectNear(objects[0].position, 5, 6, 7, "object");
        ExpectNear(objects[0].rotation, 0.1f, 0.2f, 0.3f, "object rotation");
    }
    {
        // Ann picks up pickup 0; it waits for its respawn and is listed with the bit set.
        CWireWriter pick;
        // The header gives family 131 and number 0; the compact ID after it names the pickup.
        pick.WriteHeader(131, 0);
        pick.WriteCompactId(0);
        ASSERT_TRUE(ann->Send(pick));
        // The test waits for no answer to the pick-up, so this pause gives the server time to
        // handle it before the list is asked for.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<SPickupRecord> pickups;
        ASSERT_TRUE(DecodePickupList(Ask(*ann, tc::WORLD_LIST_PICKUPS), pickups));
        ASSERT_EQ(pickups.size(), 2u);
        EXPECT_EQ((std::vector<int>{pickups[0].id, pickups[0].model, pickups[0].pickedUp}),
                  (std::vector<int>{0, 5, 1}));
        // The untouched second pickup shows that the bit belongs to one record and is not set for
        // the whole list.
        EXPECT_EQ((std::vector<int>{pickups[1].id, pickups[1].model, pickups[1].pickedUp}),
                  (std::vector<int>{1, 6, 0}));
        ExpectNear(pickups[1].position, 4, 5, 6, "pickup 1");
    }
    {
        std::vector<SCheckpointRecord> checkpoints;
        ASSERT_TRUE(DecodeCheckpointList(Ask(*ann, tc::WORLD_LIST_CHECKPOINTS), checkpoints));
        ASSERT_EQ(checkpoints.size(), 1u);
        const SCheckpointRecord& c = checkpoints[0];
        ExpectNear(c.position, 1, 2, 3, "checkpoint");
        EXPECT_FLOAT_EQ(c.radius, 4.5f);
        // The script passed 10, 20 and 30 as separate arguments, while the sphere below gets a
        // Colour object; both must come back as plain components.
        EXPECT_EQ((std::vector<uint32_t>{c.r, c.g, c.b, c.reserved}), (std::vector<uint32_t>{10, 20, 30, 0}));
    }
    {
        std::vector<SSphereRecord> spheres;
        ASSERT_TRUE(DecodeSphereList(Ask(*ann, tc::WORLD_LIST_SPHERES), spheres));
        ASSERT_EQ(spheres.size(), 1u);
        ExpectNear(spheres[0].position, 4, 5, 6, "sphere");
        EXPECT_FLOAT_EQ(spheres[0].radius, 2.5f);
        EXPECT_EQ((std::vector<int>{spheres[0].r, spheres[0].g, spheres[0].b}), (std::vector<int>{7, 8, 9}));
    }
    {
        std::vector<SBlipRecord> blips;
        ASSERT_TRUE(DecodeBlipList(Ask(*ann, tc::WORLD_LIST_BLIPS), blips));
        ASSERT_EQ(blips.size(), 1u);
        EXPECT_EQ(blips[0].icon, 12);
        EXPECT_EQ((std::vector<int>{blips[0].reserved1, blips[0].reserved2}), (std::vector<int>{0, 0}));
        ExpectNear(blips[0].position, 7, 8, 9, "blip");
    }
    {
        std::vector<SWeaponRecord> weapons;
        // Only the decoding is checked for weapons; their number is left open.
        EXPECT_TRUE(DecodeWeaponList(Ask(*ann, tc::WORLD_LIST_WEAPONS), weapons));
        std::vector<SCarriageRecord> carriages;
        EXPECT_TRUE(DecodeTrainList(Ask(*ann, tc::WORLD_LIST_TRAINS), carriages));
        // The 13 carriages made at start-up, in slot order.
        ASSERT_EQ(carriages.size(), 13u);
        for (size_t i = 0; i < carriages.size(); ++i) EXPECT_EQ(carriages[i].slot, i);
    }

    // Handling: the tuned vehicle's own record first (slot 0, model field 0, final bit 1), then
    // the models in order, 149 not at all; as many messages as the pool counts announced.
    {
        auto counts = ann->WaitForMessage(tc::FAMILY_GAME, tc::SERVER_POOL_COUNTS, WAIT_MS);
        ASSERT_TRUE(counts.has_value());
        CWireReader r = counts->Payload();
        // The twelve fields in front of the handling count are read only to get past them. Each
        // must be read with its own type, because a wrong one would shift all later reads.
        for (int i = 0; i < 3; ++i) r.ReadC8();
        for (int i = 0; i < 5; ++i) r.ReadCompactId();
        r.ReadC8();
        r.ReadCompactId();
        r.ReadCompactUInt();
        r.ReadC8();
        const uint16_t announced = r.ReadCompactId();
        // Six is one record for the tuned vehicle plus one for each of the five handling lines.
        EXPECT_EQ(announced, 6);

        // One request brings a series of messages, one per record, so it is sent once and the loop
        // waits six times.
        ann->Send(BuildGameRequest(tc::WORLD_LIST_HANDLING));
        struct Expected {
            int id, model, handlingIndex;
            float mass;
            bool vehicleRecord;
        };
        // The order of this table is the order required on the wire. The first row's 1234.5 is the
        // mass the script set on vehicle 0, while model 90 still lists the 1800 from the file.
        const Expected expected[] = {{0, 0, 0, 1234.5f, true},       {90, 90, 0, 1800.0f, false},
                                     {91, 91, 1, 1500.0f, false},    {103, 103, 13, 2000.0f, false},
                                     {148, 148, 56, 2100.0f, false}, {150, 150, 0, 5000.0f, false}};
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.id);
            auto m = ann->WaitForMessage(tc::FAMILY_GAME, tc::WORLD_LIST_HANDLING, WAIT_MS);
            ASSERT_TRUE(m.has_value());
            SHandlingListRecord h;
            ASSERT_TRUE(DecodeHandlingListMessage(*m, h));
            // The bool goes into the vector as 0 or 1, so a vehicle record taken for a model
            // record shows up next to the IDs.
            EXPECT_EQ((std::vector<int>{h.id, h.model, h.handlingIndex, h.vehicleRecord}),
                      (std::vector<int>{e.id, e.model, e.handlingIndex, e.vehicleRecord}));
            EXPECT_FLOAT_EQ(h.floats[0], e.mass);
            EXPECT_EQ(h.gears, 5);
            EXPECT_EQ(h.abs, 0);
        }
        // A further second of silence shows that the series ends at the announced number.
        EXPECT_FALSE(ann->WaitForMessage(tc::FAMILY_GAME, tc::WORLD_LIST_HANDLING, 1000)) << "one message too many";
    }
}

// 60 empty vehicles near the player, all streamed in; the vehicle list asked twice resets his
// stream state, and the next passes stream all 60 in again without evicting any.
TEST_F(ListsE2E, VehicleListResetsTheStreamState) {
    // The vehicles stand at x 0 to 59 and y 5, so the farthest is about 59.2 units from the
    // origin, where the player is put next.
    StartServer("<script folder='lists'/>",
                "function onServerStart() { for (local i = 0; i < 60; i++) CreateVehicle(90, i.tofloat(), 5.0, 0.0, "
                "0.0, 1, 1); }\n"
                "function onPlayerCommand(p, cmd, args) { if (cmd == \"run\") compilestring(args)(); }\n");
    auto ann = Join("Ann", 'A');
    Run(*ann, "FindPlayer(0).Pos = Vector(0, 0, 0)");
    // The vehicles existed before he joined: he hears of them through the list, as a joining
    // client does.
    ASSERT_FALSE(Ask(*ann, tc::WORLD_LIST_VEHICLES).bytes.empty());

    // Collects stream messages until enough different vehicles have come in or the time is up.
    // Number 3 is streamed in and 4 streamed out. The set counts a vehicle once however often it
    // is announced, and any streamed-out message fails the check.
    auto streamedIn = [&](int needed, int ms) {
        std::set<uint16_t> in;
        int out = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && static_cast<int>(in.size()) < needed) {
            for (const SReceivedMessage& m : Drain(*ann, 100)) {
                if (m.family != tc::FAMILY_VEHICLE) continue;
                // The vehicle's ID is the first field, so a fresh reader on the payload needs to
                // read nothing else.
                if (m.subId == 3) in.insert(m.Payload().ReadC16());
                if (m.subId == 4) ++out;
            }
        }
        EXPECT_EQ(out, 0) << "streamed out";
        return in.size();
    };
    EXPECT_EQ(streamedIn(60, 10000), 60u);

    // A streaming pass may fall between the two requests and announce some vehicles, which the
    // second request then resets. Their repeated IDs do no harm in the set.
    for (int i = 0; i < 2; ++i) {
        std::vector<SVehicleRecord> vehicles;
        EXPECT_TRUE(DecodeVehicleList(Ask(*ann, tc::WORLD_LIST_VEHICLES), vehicles));
        EXPECT_EQ(vehicles.size(), 60u);
    }
    EXPECT_EQ(streamedIn(60, 10000), 60u);
    // A few more passes: nothing goes out once all 60 are in.
    EXPECT_EQ(streamedIn(61, 1500), 0u);
}

// reload_content removes the content vehicles at a joined client (one 129/7 each), the vehicle
// list is then empty, reload_scripts loads the file's scripts again, and the car colours are
// loaded again: a vehicle created without colours takes its model's pair.
TEST_F(ListsE2E, ReloadContentTellsTheClientsAndKeepsTheCarColours) {
    // The colour file must be there before the start: the pair 1,2 checked below comes from its
    // "landstal" line.
    m_server.WriteFile("QF/data/carcols.dat", kCarColours);
    StartServer("<vehicle model='91'/><vehicle model='92' x='5'/><vehicle model='93' x='9'/><script folder='lists'/>",
                "function onScriptLoad() { print(\"LISTS LOADED\"); }\n"
                "function onPlayerCommand(p, cmd, args) { if (cmd == \"run\") compilestring(args)(); }\n");
    auto ann = Join("Ann", 'A');
    // The script joins the two numbers as text, so the colours 1 and 2 print as "pair 12". With
    // Run's wrapper the line has 106 of the 127 characters allowed.
    const std::string pair =
        "local v = CreateVehicle(90, 1.0, 2.0, 3.0, 0.0); print(\"pair \" + v.Colour1 + v.Colour2)";
    Run(*ann, pair);
    EXPECT_TRUE(m_server.WaitForOutput("SCRIPT: pair 12\n")) << m_server.Output();

    // Taken before the reload, so that the "LISTS LOADED" printed at start-up lies in front of it
    // and cannot be mistaken for the new one.
    size_t at = m_server.Output().size();
    ASSERT_TRUE(m_server.SendLine("reload_content"));
    std::multiset<uint16_t> removed;
    for (int i = 0; i < 4; ++i) {
        // The first three removals get the full time and the fourth one second. A missing message
        // ends the loop early, and the comparison then shows which IDs came.
        auto m = ann->WaitForMessage(tc::FAMILY_VEHICLE, 7, i < 3 ? WAIT_MS : 1000);
        if (!m) break;
        removed.insert(m->Payload().ReadC16());
    }
    // The script's own vehicle (3) goes with its script.
    EXPECT_EQ(removed, (std::multiset<uint16_t>{0, 1, 2, 3}));
    std::vector<SVehicleRecord> vehicles;
    EXPECT_TRUE(DecodeVehicleList(Ask(*ann, tc::WORLD_LIST_VEHICLES), vehicles));
    EXPECT_TRUE(vehicles.empty());

    // The command handler lives in the script, so the scripts have to be loaded again before Run
    // can work.
    ASSERT_TRUE(m_server.SendLine("reload_scripts"));
    ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: LISTS LOADED", at), std::string::npos) << m_server.Output();
    at = m_server.Output().size();
    Run(*ann, pair);
    // The same text from the first Run is still in the output, so the search must begin at the new
    // mark.
    EXPECT_NE(m_server.WaitForOutputAfter("SCRIPT: pair 12\n", at), std::string::npos) << m_server.Output();
}

// Both reloads over and over while two clients move across the stream radius and ask for lists,
// so the sync thread's passes and the relays run against a game loop that frees and creates the
// content and the scripts' vehicles. Run under ThreadSanitizer by name.
TEST_F(ListsE2E, ReloadsRaceMovingClients) {
    // The vehicles are made in onScriptLoad and not in onServerStart, so that every script reload
    // makes its 30 again.
    StartServer("<vehicle model='91'/><pickup model='5'/><object model='300'/><script folder='lists'/>",
                "function onScriptLoad() {\n"
                "  for (local i = 0; i < 30; i++) CreateVehicle(90, i.tofloat(), 5.0, 10.0, 0.0, 1, 1);\n"
                "  print(\"RACE LOADED\");\n"
                "}\n");
    auto ann = Join("Ann", 'A');
    auto bob = Join("Bob", 'B');

    // Written by the test's thread and read by both movers without a lock, hence atomic.
    std::atomic<bool> stop{false};
    // Body of both mover threads. Each pass sends one position, with x going between 0 and far,
    // then polls, answers checks and throws the received messages away so that they do not pile
    // up.
    auto move = [&](CTestClient* client, float far) {
        for (int i = 0; !stop; ++i) {
            CWireWriter w;
            w.WriteHeader(tc::FAMILY_PLAYER, 10);
            w.WriteUInt16(0);
            w.WriteFloat(i % 2 ? far : 0.0f);
            w.WriteFloat(0.0f);
            w.WriteFloat(10.0f);
            w.WriteVector(0.5f, 0.0f, 0.0f);
            w.WriteFloat(180.0f);
            w.WriteC8(1);
            w.WriteC8(0);
            w.WriteC8(100);
            w.WriteBit(false);
            client->Send(w, LOW_PRIORITY, RELIABLE, 0);
            // Every 25th pass, about twice a second at 20 ms each, asks for a list: pickups at 0,
            // 50 and 100, vehicles at 25, 75 and 125.
            if (i % 25 == 0) client->Send(BuildGameRequest(i % 50 ? tc::WORLD_LIST_VEHICLES : tc::WORLD_LIST_PICKUPS));
            client->Poll();
            // The mover is the only one serving its client while it runs, so checks from the
            // server have to be answered here.
            AnswerPendingChecks(*client, m_answers);
            client->TakeMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    // From here until the joins each client belongs to its own thread; the test's thread uses only
    // m_server.
    std::thread annMoves(move, ann.get(), 400.0f);
    std::thread bobMoves(move, bob.get(), 600.0f);
    size_t at = 0;
    for (int round = 0; round < 8; ++round) {
        m_server.SendLine("reload_content");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        m_server.SendLine("reload_scripts");
        // The search goes on from the end of the last match, so each round uses up one "RACE
        // LOADED" line.
        at = m_server.WaitForOutputAfter("SCRIPT: RACE LOADED", at);
        // Leaves the loop instead of asserting, because returning with the threads still running
        // would destroy joinable threads and end the whole test process. The assertion follows
        // after the joins.
        if (at == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    stop = true;
    annMoves.join();
    bobMoves.join();
    ASSERT_NE(at, std::string::npos) << m_server.Output();
    // Being still connected shows that neither client was dropped during the reloads; a crash or a
    // sanitizer report is caught in TearDown.
    EXPECT_TRUE(ann->IsConnected());
    EXPECT_TRUE(bob->IsConnected());
}
