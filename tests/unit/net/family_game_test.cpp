/*
 * Checks the game message family in both directions: outgoing messages as exact bytes or read back
 * field by field, incoming ones through the dispatcher. The builders draw on player records,
 * g_settings and g_serverWide, so tests that change these two globals put them back, and
 * ScopedPlayer holds the records. The handshake tests send a connect request through the
 * registered rows and then look at the name, flags and closing state left in the player's record.
 */
#include "net/family_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BitStream.h"
#include "core/settings.h"
#include "net/codec.h"
#include "net/dispatch.h"
#include "net/handshake.h"
#include "net/send_triples.h"
#include "unit/net/wire_helpers.h"
#include "world/player_pool.h"

// Golden bytes below were packed by hand from the field list of each message: bits fill each
// byte from the top; c8 is 1+4 bits up to 15, else 0+8; cid 1+8 / 0+16; cuint 10+8, 01+16,
// 11+16 (minus 255), 00+32; multi-byte values little-endian. The string "hi" as str(N) is the
// string compressor's 28 bits E1 0C 22 B.

namespace {

using Bytes = std::vector<uint8_t>;

// The byte count is rounded up, so the unused low bits of the last byte show as zeros: 21 bits
// come out as 3 bytes.
Bytes BytesOf(const CBitWriter& w) {
    return Bytes(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
}

// The bytes after the timestamp of a stamped message (ID_TIMESTAMP and 8 bytes of time).
Bytes AfterTimestamp(const CBitWriter& w) {
    Bytes all = BytesOf(w);
    EXPECT_GE(all.size(), 9u);
    EXPECT_EQ(all[0], 27);
    // The time changes from run to run, so only what follows it can be compared with fixed bytes.
    return Bytes(all.begin() + 9, all.end());
}

// A player record in the table for the life of the test.
struct ScopedPlayer {
    // The name defaults to "hi" because its 28 packed bits are already worked out for the golden
    // bytes. The destructor frees the ID, so a loop can make a new record under the same ID in
    // each pass.
    explicit ScopedPlayer(uint8_t id, const char* colouredName = "hi") {
        player = AllocatePlayer(id);
        player->SetColouredName(colouredName);
        // Player 6 gets 1006, for example, and a message has to carry that guid to be taken as
        // his.
        player->m_guid.g = 1000 + id;
        player->m_guid.systemIndex = id;
    }
    ~ScopedPlayer() { DeletePlayer(player); }
    CPlayerPool* player;
};

}  // namespace

TEST(FamilyGameTest, BuilderPayloadsMatchHandPackedBytes) {
    // The lambdas look these records up by ID, so they must exist before the loop runs. Join 2
    // shows the packing: after 7F 0E comes 1 0010 for the ID, then E1 0C 22 B moved along by five
    // bits, giving 97 08 61 15 80 and 8 + 8 + 5 + 28 = 49 bits.
    ScopedPlayer two(2);
    ScopedPlayer zero(0);
    ScopedPlayer five(5);
    ScopedPlayer seven(7);

    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas cannot capture and each fetches its own player.
        // The second argument is passed as null and goes unused.
        void (*write)(CBitWriter&, CPlayerPool*);
        Bytes expected;
        size_t bits;
    };
    const Case cases[] = {
        {"rejected 3", [](CBitWriter& w, CPlayerPool*) { WriteConnectRejected(w, 3); }, {0x7F, 0x02, 0x98}, 21},
        {"part 5 crashed",
         [](CBitWriter& w, CPlayerPool*) { WritePlayerPart(w, LookupPlayer(5), PARTREASON_CRASHED); },
         {0x7F, 0x0F, 0xAD, 0x00},
         26},
        {"join 2",
         [](CBitWriter& w, CPlayerPool*) { WritePlayerJoin(w, LookupPlayer(2)); },
         {0x7F, 0x0E, 0x97, 0x08, 0x61, 0x15, 0x80},
         49},
        {"accepted 0",
         [](CBitWriter& w, CPlayerPool*) { WriteConnectAccepted(w, LookupPlayer(0), 0x01020304, 300); },
         {0x7F, 0x01, 0x80, 0x20, 0x18, 0x10, 0x0A, 0x58, 0x03, 0xC2, 0x18, 0x45, 0x60},
         99},
        {"chat from 7",
         [](CBitWriter& w, CPlayerPool*) { WriteChat(w, LookupPlayer(7), "hi"); },
         {0x7F, 0x1F, 0xBF, 0x08, 0x61, 0x15, 0x80},
         49},
        {"text",
         [](CBitWriter& w, CPlayerPool*) {
             // The fourth colour value is not sent: after the text come 01 02 03 alone, which
             // makes 8 + 8 + 28 + 24 = 68 bits.
             WriteTextMessage(w, "hi", SMessageColour{1, 2, 3, 4});
         },
         {0x7F, 0x20, 0xE1, 0x0C, 0x22, 0xB0, 0x10, 0x20, 0x30},
         68},
        {"text colour low 8 bits",
         [](CBitWriter& w, CPlayerPool*) {
             // Each value sent keeps its low 8 bits: 300 becomes 2C, -1 becomes FF and 256 becomes
             // 00.
             WriteTextMessage(w, "hi", SMessageColour{300, -1, 256, 0});
         },
         {0x7F, 0x20, 0xE1, 0x0C, 0x22, 0xB2, 0xCF, 0xF0, 0x00},
         68},
        {"pager",
         [](CBitWriter& w, CPlayerPool*) { WritePagerMessage(w, "hi", 1, 300, -1); },
         {0x7F, 0x22, 0xE1, 0x0C, 0x22, 0xB8, 0x08, 0xB0, 0x05, 0xFF, 0xFE},
         87},
        {"small",
         [](CBitWriter& w, CPlayerPool*) { WriteTimedMessage(w, ESend::SmallMessageToAll, "hi", 5000, 1); },
         {0x7F, 0x23, 0xE1, 0x0C, 0x22, 0xB6, 0x20, 0x4E, 0x02},
         71},
        {"surface 30 reads 0.0",
         [](CBitWriter& w, CPlayerPool*) { WriteSurfaceTraction(w, 30); },
         {0x7F, 0x37, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00},
         57},
        {"surface 1",
         [](CBitWriter& w, CPlayerPool*) { WriteSurfaceTraction(w, 1); },
         {0x7F, 0x37, 0x8B, 0x33, 0x33, 0x32, 0x00},
         53},
        {"pool counts",
         [](CBitWriter& w, CPlayerPool*) {
             // The counts reach both cid forms: 3 vehicles go as 1 00000011, 300 objects as 0 and
             // then 2C 01. The two colour counts add up to 65537, which leaves 1 in 16 bits and
             // goes as 1 00000001.
             SPoolCounts c;
             c.spawnClasses = 1;
             c.spawnScreens = 2;
             c.players = 1;  // only the receiver: 0 others
             c.vehicles = 3;
             c.objects = 300;
             c.customColours = 65535;
             c.carColours = 2;  // the sum wraps to 1
             WritePoolCounts(w, c);
         },
         {0x7F, 0x11, 0x8C, 0xA1, 0x03, 0x16, 0x00, 0xC0, 0x20, 0x10, 0x08, 0x40, 0x60, 0x08, 0x40, 0x20, 0x10},
         136},
        {"surface table",
         [](CBitWriter& w, CPlayerPool*) { WriteSurfaceTractionTable(w); },
         {0x7F, 0x36, 0x00, 0x00, 0xC0, 0x40, 0x66, 0x66, 0x66, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00,
          0x90, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0xC0, 0x40, 0xCD, 0xCC, 0x4C, 0x40, 0x00, 0x00,
          0x60, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0x3F, 0x9A, 0x99, 0x19, 0x40, 0x00, 0x00,
          0x00, 0x40, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x3F},
         496},
    };
    for (const Case& c : cases) {
        CBitWriter w;
        c.write(w, nullptr);
        EXPECT_EQ(BytesOf(w), c.expected) << c.label;
        // Checked as well because the bytes alone cannot tell a zero field at the end from
        // padding.
        EXPECT_EQ(w.GetNumberOfBitsUsed(), c.bits) << c.label;
    }
}

TEST(FamilyGameTest, StampedMessagesCarryTheTimestampFirst) {
    SServerWideState saved = g_serverWide;
    // Switch bit 1 comes out as the second bit of the payload, which reads 40 because bytes fill
    // from the top.
    g_serverWide.clientSwitches = 0x02;  // flying cars only
    CBitWriter options;
    WriteServerOptions(options);
    EXPECT_EQ(AfterTimestamp(options), (Bytes{0x7F, 0x06, 0x40}));
    g_serverWide.clientSwitches = 0;
    CBitWriter none;
    WriteServerOptions(none);
    EXPECT_EQ(AfterTimestamp(none), (Bytes{0x7F, 0x06, 0x00}));

    CBitWriter heartbeat;
    // The values sit on either side of a cuint limit. 65790 - 255 = 65535 is the most the 11 form
    // can hold, while 65791 needs 00 and 32 bits, FF 00 01 00.
    WriteHeartbeat(heartbeat, 65790, 65791);
    EXPECT_EQ(AfterTimestamp(heartbeat), (Bytes{0x7F, 0x03, 0xFF, 0xFF, 0xCF, 0xF0, 0x00, 0x10, 0x00}));

    for (float& v : g_serverWide.lowerBoundary) v = 0.0f;
    for (float& v : g_serverWide.upperBoundary) v = 0.0f;
    CBitWriter boundaries;
    WriteBoundaries(boundaries);  // not stamped; a zero vector is its length alone
    EXPECT_EQ(BytesOf(boundaries), (Bytes{0x7F, 0x34, 0, 0, 0, 0, 0, 0, 0, 0}));
    g_serverWide = saved;
}

TEST(FamilyGameTest, ServerInfoFieldsInOrder) {
    // Both globals are saved whole because the builder reads them directly. Fields that are not
    // set here, such as the lower boundary read back as -2000, show their defaults, so a changed
    // default fails this test.
    CServerSettings savedSettings = g_settings;
    SServerWideState savedWorld = g_serverWide;
    SetServerNameSetting("Quill");
    g_settings.max_players = 32;
    g_settings.hour = 12;
    g_settings.minute = 30;
    g_settings.islands = 3;
    g_settings.sync_radius = 300;
    g_settings.timelock = true;
    g_serverWide.weather = 4;
    g_serverWide.upperBoundary[0] = 100.0f;
    g_serverWide.upperBoundary[1] = g_serverWide.upperBoundary[2] = 0.0f;

    // The three states go out as a single bit, set for state 2 alone.
    const struct {
        uint8_t bridge;
        bool raisedBit;
    } bridges[] = {{0, false}, {1, false}, {2, true}};
    for (const auto& b : bridges) {
        g_serverWide.bridgeState = b.bridge;
        CBitWriter w;
        WriteServerInfo(w);
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        r.SkipBytes(9);
        EXPECT_EQ(r.ReadUInt8(), 127);
        EXPECT_EQ(r.ReadUInt8(), 4);  // server information
        EXPECT_EQ(r.ReadString(128), "Quill");
        EXPECT_EQ(r.ReadString(50), "Nobody");
        EXPECT_EQ(r.ReadC8(), 32);
        EXPECT_EQ(r.ReadC8(), 4);
        EXPECT_EQ(r.ReadC8(), 12);
        EXPECT_EQ(r.ReadC8(), 30);
        EXPECT_FLOAT_EQ(r.ReadFloat(), 0.008f);
        EXPECT_FLOAT_EQ(r.ReadFloat(), 1.0f);
        EXPECT_EQ(r.ReadUInt8(), 3);
        EXPECT_EQ(r.ReadCompactId(), 300);
        EXPECT_EQ(r.ReadCompactId(), 250);
        EXPECT_EQ(r.ReadCompactId(), 250);
        EXPECT_EQ(r.ReadCompactId(), 30);
        float x, y, z;
        r.ReadVector(x, y, z);  // upper corner first here
        EXPECT_NEAR(x, 100.0f, 0.01f);
        EXPECT_NEAR(y, 0.0f, 0.01f);
        r.ReadVector(x, y, z);
        EXPECT_NEAR(x, -2000.0f, 0.1f);
        EXPECT_FALSE(r.ReadBit());
        EXPECT_TRUE(r.ReadBit());   // time lock
        EXPECT_FALSE(r.ReadBit());  // friendly fire
        EXPECT_EQ(r.ReadBit(), b.raisedBit) << "bridge state " << int(b.bridge);
        EXPECT_FALSE(r.IsShort());
        // Only padding may be left. With 5 bits used in the last byte that is (8 - 5) % 8 = 3, and
        // the outer % 8 turns 8 into 0 when the message ends on a byte boundary. A field added to
        // the builder but not read here would leave more.
        EXPECT_EQ(r.GetUnreadBits(), (8 - w.GetNumberOfBitsUsed() % 8) % 8);
    }
    g_settings = savedSettings;
    g_serverWide = savedWorld;
}

TEST(FamilyGameTest, SequencedMessagesNeverShareAChannelWithOrderedOnes) {
    bool orderedOn[32] = {}, sequencedOn[32] = {};
    for (const SSendEntry& e : SEND_TABLE) {
        const int channel = e.triple.channel;
        // RakNet numbers its ordering channels 0 to 31. The check has to stop the test before the
        // channel is used as an index into the two arrays.
        ASSERT_LT(channel, 32) << e.builder;
        if (e.triple.reliability == RELIABLE_ORDERED) orderedOn[channel] = true;
        if (e.triple.reliability == RELIABLE_SEQUENCED || e.triple.reliability == UNRELIABLE_SEQUENCED)
            sequencedOn[channel] = true;
    }
    for (int c = 0; c < 32; ++c) EXPECT_FALSE(orderedOn[c] && sequencedOn[c]) << "channel " << c;
    EXPECT_EQ(TripleOf(ESend::ChatToAll).reliability, RELIABLE_ORDERED);
    EXPECT_EQ(TripleOf(ESend::ChatToAll).channel, 1);
    EXPECT_EQ(TripleOf(ESend::ConnectAccepted).priority, HIGH_PRIORITY);
    EXPECT_EQ(TripleOf(ESend::PingListTimed).reliability, RELIABLE_SEQUENCED);
}

// ---- the handshake at the dispatcher, without a network ---------------------------------------

namespace {

int g_chatCalls = 0;
void CountChat(CPlayerPool&, CBitReader&) {
    ++g_chatCalls;
}
// Stands for ordinary traffic: the row asks for an accepted connection, so the counter shows
// whether the dispatcher let the message through.
const CHandlerRow kChatRow[] = {{GAME_CHAT, ConnState::Accepted, CountChat, "chat"}};

struct HandshakeGateTest : ::testing::Test {
    void SetUp() override {
        ClearFamilyHandlers();
        RegisterHandshakeHandlers();
        // Joins the handshake rows, and the tests need both sets in place. The 1 is the number of
        // rows in kChatRow.
        RegisterFamilyHandlers(ID_GAME_MESSAGE, kChatRow, 1);
        g_chatCalls = 0;
    }
    void TearDown() override { ClearFamilyHandlers(); }

    void Dispatch(const ScopedPlayer& p, const CBitWriter& w) { DispatchFrom(*p.player, w); }
    // The defaults make a request that gets accepted, so a test changes just the field it is
    // about. The reader goes by position, so order and widths here must match it.
    static void ConnectRequest(CBitWriter& w, const char* nick, const std::string& id = std::string(40, 'a'),
                               uint8_t game = 1) {
        BeginGameMessage(GAME_CONNECT_REQUEST, w);
        w.WriteString(nick, 64);
        w.WriteC8(game);
        w.WriteC8(1);
        w.WriteC8(0);
        w.WriteC8(17);
        w.WriteCompactUInt(50);
        w.WriteBit(true);
        // The limit of 42 lets 41 characters arrive as 41, so such an identifier is refused for
        // its length instead of being cut to a valid 40.
        w.WriteString(id.c_str(), 42);
    }
    static void Chat(CBitWriter& w) {
        BeginGameMessage(GAME_CHAT, w);
        w.WriteString("hello", 128);
    }
};

}  // namespace

TEST_F(HandshakeGateTest, OnlyHandshakeRowsRunBeforeTheRequestIsAccepted) {
    ScopedPlayer p(3, "");
    p.player->SetFlag(PLAYER_CONNECTING, true);
    // Kept and sent again after the accept: the same bytes are ignored first and counted later, so
    // the connection state makes the difference.
    CBitWriter chat;
    Chat(chat);
    Dispatch(p, chat);
    EXPECT_EQ(g_chatCalls, 0);

    CBitWriter join;
    BeginGameMessage(GAME_PLAYER_JOIN, join);
    Dispatch(p, join);
    EXPECT_FALSE(p.player->m_joined);  // a join notice before any connect request does nothing

    CBitWriter request;
    ConnectRequest(request, "[#FF0000]Bob");
    Dispatch(p, request);
    ASSERT_TRUE(p.player->m_accepted);
    // The colour tag is dropped from the plain name and kept in the coloured one.
    EXPECT_EQ(p.player->GetName(), "Bob");
    EXPECT_STREQ(p.player->GetColouredName(), "[#FF0000]Bob");
    // Accepting ends the connecting state and leaves the CRC and file steps pending.
    EXPECT_FALSE(p.player->HasFlag(PLAYER_CONNECTING));
    EXPECT_TRUE(p.player->HasFlag(PLAYER_CRC_PENDING));
    EXPECT_TRUE(p.player->HasFlag(PLAYER_FILES_PENDING));

    Dispatch(p, chat);
    EXPECT_EQ(g_chatCalls, 1);

    // A second request after the accept does not rename him, and is not a duplicate either.
    CBitWriter again;
    ConnectRequest(again, "Alice");
    Dispatch(p, again);
    EXPECT_EQ(p.player->GetName(), "Bob");
    EXPECT_FALSE(p.player->m_closing);

    Dispatch(p, join);
    EXPECT_TRUE(p.player->m_joined);
    EXPECT_FALSE(p.player->HasFlag(PLAYER_MEMORY_PENDING));  // no network: nothing was asked
}

TEST_F(HandshakeGateTest, RejectedConnectionIsIgnoredWhileItCloses) {
    const struct {
        const char* label;
        const char* nick;
        std::string id;
        uint8_t game;
    } cases[] = {
        {"default name is taken by his own record", "Player", std::string(40, 'a'), 1},
        {"identifier of 39", "Carl", std::string(39, 'a'), 1},
        {"identifier of 41 arrives cut to 41", "Carl", std::string(41, 'a'), 1},
        {"game 2", "Carl", std::string(40, 'a'), 2},
    };
    for (const auto& c : cases) {
        // A new record for each case, because the closing state left by one would make the
        // dispatcher ignore the next request.
        ScopedPlayer p(4);
        p.player->SetFlag(PLAYER_CONNECTING, true);
        CBitWriter request;
        ConnectRequest(request, c.nick, c.id, c.game);
        Dispatch(p, request);
        EXPECT_FALSE(p.player->m_accepted) << c.label;
        EXPECT_TRUE(p.player->m_closing) << c.label;

        // Nothing from a closing record is handled, a valid request included.
        CBitWriter valid;
        ConnectRequest(valid, "Dave");
        Dispatch(p, valid);
        EXPECT_FALSE(p.player->m_accepted) << c.label;
        // ScopedPlayer sets only the coloured name, so the plain one is still the default
        // "Player". That is also why the nick in the first case counts as taken.
        EXPECT_EQ(p.player->GetName(), "Player") << c.label;
    }
}

TEST_F(HandshakeGateTest, MessageFromAnotherConnectionInTheSlotIsIgnored) {
    ScopedPlayer p(6);
    p.player->SetFlag(PLAYER_CONNECTING, true);
    CBitWriter request;
    ConnectRequest(request, "Erin");
    // Filled by hand so that slot and guid can disagree, as slot 6 holds guid 1006. The request is
    // otherwise valid, which leaves the guid as the reason it is ignored.
    CIncomingMessage m;
    m.data = request.GetData();
    m.length = request.GetNumberOfBytesUsed();
    m.systemIndex = 6;
    m.guid.g = 999999;  // not his connection
    DispatchMessage(m);
    EXPECT_FALSE(p.player->m_accepted);
}
