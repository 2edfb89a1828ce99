#include "net/dispatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BitStream.h"
#include "MessageIdentifiers.h"
#include "core/log.h"
#include "core/settings.h"
#include "net/peer.h"
#include "net/send.h"
#include "world/player_pool.h"

namespace {

struct CCall {
    uint8_t family;
    uint8_t subId;
    uint8_t player;
    int firstPayloadByte;  // -1 when the stream had nothing left
};
std::vector<CCall> g_calls;

template <uint8_t Family, uint8_t SubId>
void Record(CPlayerPool& player, CBitReader& in) {
    const uint8_t next = in.ReadUInt8();
    const int first = in.IsShort() ? -1 : next;
    g_calls.push_back({Family, SubId, player.m_id, first});
}

const CHandlerRow kGameRows[] = {
    {0, ConnState::Connected, &Record<127, 0>, "connect request"},
    {9, ConnState::Connected, &Record<127, 9>, "file-name reply"},
    {0x11, ConnState::Accepted, &Record<127, 0x11>, "accepted only"},
    {31, ConnState::Joined, &Record<127, 31>, "chat"},
};
const CHandlerRow kActionRows[] = {{7, ConnState::Accepted, &Record<128, 7>, "action 7"}};
const CHandlerRow kVehicleRows[] = {{3, ConnState::Accepted, &Record<129, 3>, "vehicle 3"}};
const CHandlerRow kPickupRows[] = {{5, ConnState::Accepted, &Record<131, 5>, "pickup 5"}};

const RakNet::RakNetGUID kGuid(0x1122334455667788ULL);
constexpr uint16_t kIndex = 3;

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        ClearFamilyHandlers();
        ASSERT_TRUE(RegisterFamilyHandlers(ID_GAME_MESSAGE, kGameRows, 4));
        ASSERT_TRUE(RegisterFamilyHandlers(ID_PLAYER_ACTION, kActionRows, 1));
        ASSERT_TRUE(RegisterFamilyHandlers(ID_VEHICLE_MESSAGE, kVehicleRows, 1));
        ASSERT_TRUE(RegisterFamilyHandlers(ID_PICKUP_MESSAGE, kPickupRows, 1));
        g_calls.clear();
        m_player = AllocatePlayer(kIndex);
        m_player->m_guid = kGuid;
        m_player->m_accepted = true;
        m_player->m_joined = true;
    }
    void TearDown() override {
        ClearFamilyHandlers();
        ReleaseAllPlayers();
    }
    void Send(std::vector<uint8_t> bytes, uint16_t index = kIndex, RakNet::RakNetGUID guid = kGuid) {
        CIncomingMessage message;
        message.data = bytes.data();
        message.length = bytes.size();
        message.systemIndex = index;
        message.guid = guid;
        DispatchMessage(message);
    }
    static std::vector<uint8_t> Stamped(std::vector<uint8_t> body, uint8_t firstTimeByte = 0x40) {
        std::vector<uint8_t> bytes = {ID_TIMESTAMP, firstTimeByte, 1, 2, 3, 4, 5, 6, 7};
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    }

    CPlayerPool* m_player = nullptr;
};

}  // namespace

TEST_F(Dispatch, LibraryIdsAreThoseOfThisBuild) {
    EXPECT_EQ(ID_TIMESTAMP, 27);
    EXPECT_NE(ID_NEW_INCOMING_CONNECTION, ID_DISCONNECTION_NOTIFICATION);
}

// Families 128 and 129 reach the same handler with the same payload with or without the
// library's timestamp in front.
TEST_F(Dispatch, TimestampIsUnwrappedInFamilies128And129) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t family, subId;
    };
    const Case cases[] = {
        {{128, 7, 0xAB}, 128, 7},
        {Stamped({128, 7, 0xAB}), 128, 7},
        {{129, 3, 0xAB}, 129, 3},
        {Stamped({129, 3, 0xAB}), 129, 3},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        Send(c.bytes);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].family, c.family);
        EXPECT_EQ(g_calls[0].subId, c.subId);
        EXPECT_EQ(g_calls[0].player, kIndex);
        EXPECT_EQ(g_calls[0].firstPayloadByte, 0xAB);
    }
}

// Elsewhere the sub-ID is read right after the first byte: a stamped family-127 message takes
// its sub-ID from the first byte of the time.
TEST_F(Dispatch, OtherFamiliesUnwrapNoPrefix) {
    Send(Stamped({127, 31, 0xAB}, 0x11));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].subId, 0x11);
    EXPECT_EQ(g_calls[0].firstPayloadByte, 1);  // the second byte of the time

    g_calls.clear();
    Send(Stamped({127, 31}, 0x99));    // no handler at 0x99
    Send(Stamped({131, 0xA8}, 0x00));  // c8 read from the time bytes: not 5
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Dispatch, CompressedSubIdInFamilies130AndAbove) {
    Send({131, 0xA8});  // c8 5: the bits 1 0101 (nibble flag, then the low nibble)
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].family, 131);
    EXPECT_EQ(g_calls[0].subId, 5);
}

TEST_F(Dispatch, IgnoredMessages) {
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {130, 0xA8},  // server-to-client family
        {138, 0xA8},
        {139, 0xA8},
        {126, 0},
        {200, 0},
        {127},  // no sub-ID
        {128},
        {131},
        {ID_TIMESTAMP},  // a timestamp and nothing else
        {ID_TIMESTAMP, 1, 2, 3, 4, 5, 6, 7, 8},
        Stamped({128}),  // stamped, no sub-ID
        Stamped({130, 0xA8}),
        {127, 200},  // sub-ID without a handler
        {128, 8},
    };
    for (const auto& bytes : cases) Send(bytes);
    EXPECT_TRUE(g_calls.empty());
}

// A sub-ID no row handles leaves one debug line per family and sub-ID in the server log, so a
// client repeating it cannot fill the log; the sender's record is not touched.
TEST_F(Dispatch, UnknownSubIdIsLoggedOncePerFamilyAndSubId) {
    char dir[] = "/tmp/qf-dispatch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/server.log";
    const std::string savedServer = ServerLogPath(), savedScript = ScriptLogPath();
    const int savedThreshold = LogThreshold();
    SetLogPaths(log, std::string(dir) + "/script.log");
    SetLogThreshold(1);

    for (int i = 0; i < 3; ++i) Send({128, 8});
    Send({128, 9});
    Send({127, 200});
    Send({131, 0xA8 + 0x02});  // c8 5 plus a payload bit: handled, not logged

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("> ") + 2));
    EXPECT_EQ(lines, (std::vector<std::string>{"[DEBUG] No handler for family 128 sub-ID 8",
                                               "[DEBUG] No handler for family 128 sub-ID 9",
                                               "[DEBUG] No handler for family 127 sub-ID 200"}));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(m_player->m_keys, 0);

    SetLogPaths(savedServer, savedScript);
    SetLogThreshold(savedThreshold);
    std::remove(log.c_str());
    rmdir(dir);
}

TEST_F(Dispatch, SenderMustBeTheConnectionInTheSlot) {
    Send({127, 0}, kIndex, RakNet::RakNetGUID(0x99));  // another connection's identifier
    Send({127, 0}, 4);                                 // empty slot
    Send({127, 0}, 200);
    Send({127, 0}, 0xFFFF);
    EXPECT_TRUE(g_calls.empty());
    Send({127, 0});
    EXPECT_EQ(g_calls.size(), 1u);
}

// Until the connect request is accepted only the Connected rows (handshake, verification) run;
// the Joined rows wait for the join.
TEST_F(Dispatch, StateGate) {
    struct Case {
        bool accepted, joined;
        std::vector<uint8_t> handled;  // sub-IDs of family 127 that reach their handler
    };
    const Case cases[] = {
        {false, false, {0, 9}},
        {true, false, {0, 9, 0x11}},
        {true, true, {0, 9, 0x11, 31}},
        {false, true, {0, 9}},
    };
    for (const Case& c : cases) {
        m_player->m_accepted = c.accepted;
        m_player->m_joined = c.joined;
        g_calls.clear();
        for (uint8_t sub : {0, 9, 0x11, 31}) Send({127, sub});
        Send({128, 7});
        std::vector<uint8_t> handled;
        for (const CCall& call : g_calls)
            if (call.family == 127) handled.push_back(call.subId);
        EXPECT_EQ(handled, c.handled) << c.accepted << c.joined;
        const bool actionHandled = g_calls.size() > handled.size();
        EXPECT_EQ(actionHandled, c.accepted);
    }
}

TEST_F(Dispatch, RegistrationRefusesServerOnlyFamilies) {
    for (uint8_t family : {126, 130, 134, 135, 138, 139, 140, 141})
        EXPECT_FALSE(RegisterFamilyHandlers(family, kPickupRows, 1)) << int(family);
    for (uint8_t family : {127, 128, 129, 131, 132, 133, 136, 137})
        EXPECT_TRUE(RegisterFamilyHandlers(family, kPickupRows, 0)) << int(family);
}

TEST_F(Dispatch, ConnectionEvents) {
    ReleaseAllPlayers();
    CIncomingMessage message;
    uint8_t incoming[] = {ID_NEW_INCOMING_CONNECTION};
    message.data = incoming;
    message.length = 1;
    message.systemIndex = 4;
    message.guid = RakNet::RakNetGUID(77);
    message.address = RakNet::SystemAddress("127.0.0.1", 5555);

    testing::internal::CaptureStdout();
    DispatchMessage(message);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CONNECTION: Incoming [127.0.0.1] | Index [4]"), std::string::npos) << out;
    CPlayerPool* player = LookupPlayer(4);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->HasFlag(PLAYER_CONNECTING));
    EXPECT_STREQ(player->m_addressText, "127.0.0.1");
    EXPECT_EQ(player->m_guid, RakNet::RakNetGUID(77));
    EXPECT_EQ(player->m_systemIndex, 4);
    EXPECT_GT(player->m_connectTime, 0u);

    // A closed event for another connection in that slot is not his.
    uint8_t closed[] = {ID_DISCONNECTION_NOTIFICATION};
    message.data = closed;
    message.guid = RakNet::RakNetGUID(78);
    DispatchMessage(message);
    EXPECT_EQ(LookupPlayer(4), player);

    message.guid = RakNet::RakNetGUID(77);
    testing::internal::CaptureStdout();
    DispatchMessage(message);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CONNECTION: Closed [127.0.0.1] | Index [4]"), std::string::npos) << out;
    EXPECT_EQ(LookupPlayer(4), nullptr);
    EXPECT_TRUE(PlayerList().empty());

    // Lost, and an index without a record: only the incoming line, no record.
    uint8_t lost[] = {ID_CONNECTION_LOST};
    message.data = incoming;
    testing::internal::CaptureStdout();
    DispatchMessage(message);
    message.data = lost;
    DispatchMessage(message);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CONNECTION: Lost [127.0.0.1] | Index [4]"), std::string::npos) << out;
    EXPECT_EQ(LookupPlayer(4), nullptr);

    message.data = incoming;
    message.systemIndex = 130;
    testing::internal::CaptureStdout();
    DispatchMessage(message);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Incoming [127.0.0.1] | Index [130]"), std::string::npos) << out;
    EXPECT_EQ(PlayerTable.Count(), 0u);
}

// A client can put any byte after a timestamp; a connection event is taken only from the library
// itself, never from a stamped message.
TEST_F(Dispatch, StampedConnectionIdsAreNotConnectionEvents) {
    const size_t before = PlayerTable.Count();
    for (uint8_t id :
         {uint8_t(ID_NEW_INCOMING_CONNECTION), uint8_t(ID_DISCONNECTION_NOTIFICATION), uint8_t(ID_CONNECTION_LOST)}) {
        std::vector<uint8_t> bytes = Stamped({id});
        CIncomingMessage message;
        message.data = bytes.data();
        message.length = bytes.size();
        message.systemIndex = kIndex;
        message.guid = kGuid;
        message.address = RakNet::SystemAddress("127.0.0.1", 5555);
        DispatchMessage(message);
    }
    EXPECT_EQ(PlayerTable.Count(), before);
    EXPECT_EQ(LookupPlayer(kIndex), m_player);
    EXPECT_TRUE(m_player->m_accepted);
}

// Builders send from several threads while the network is stopped and started again (the
// updater's stop): no send may reach a destroyed peer.
TEST(PeerThread, SendsWhileTheNetworkStopsAndStarts) {
    CopyBounded(g_settings.listen_ip, sizeof(g_settings.listen_ip), "127.0.0.1");
    g_settings.listen_port = 0;
    ASSERT_TRUE(StartNetwork());
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&] {
            RakNet::BitStream message;
            message.Write(static_cast<uint8_t>(ID_GAME_MESSAGE));
            message.Write(static_cast<uint8_t>(3));
            const CSendTriple triple{HIGH_PRIORITY, RELIABLE_ORDERED, 0};
            const CPlayerPool nobody(0, 0);  // a record of no connection, outside the table
            while (!stop) {
                SendToAll(message, triple);
                SendToAllExcept(nobody, message, triple);
                SendToPlayer(nobody, message, triple);
                ++sent;
            }
        });
    for (int round = 0; round < 10; ++round) {
        StopNetwork();
        EXPECT_FALSE(IsNetworkRunning());
        EXPECT_TRUE(StartNetwork());
    }
    stop = true;
    for (std::thread& t : senders) t.join();
    StopNetwork();
    RakNet::BitStream message;
    message.Write(static_cast<uint8_t>(ID_GAME_MESSAGE));
    EXPECT_FALSE(SendToAll(message, CSendTriple{HIGH_PRIORITY, RELIABLE, 0}));  // nothing without a peer
    EXPECT_GT(sent.load(), 0);
}
