/*
 * Checks a UDP server-query protocol from the bottom up: decoding a datagram, writing the reply,
 * filling the snapshot that replies are written from, and limiting how many replies go out. The
 * early tests call these stages directly, with fixed clocks and literal bytes, and the last group
 * runs them together behind a RakNet peer on loopback. Data flows from settings and player rows
 * into a CQueryCache, which the reply writer combines with a parsed request. The settings, player
 * list and budget limits are process-wide, so a test that changes them has to put them back.
 */
#include "net/query.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "RakPeerInterface.h"
#include "core/settings.h"
#include "world/player_pool.h"

using Bytes = std::vector<uint8_t>;

namespace {

// The prefix fills offsets 0 to 5, so the first tail byte is the version and the second the
// operation. Request({1}) is therefore a 7-byte datagram that ends before its operation.
Bytes Request(std::initializer_list<uint8_t> tail) {
    Bytes b = {0xFF, 0xFF, 'Q', 'G', 'P', 0};
    for (uint8_t x : tail) b.push_back(x);
    return b;
}

void Append(Bytes& b, std::initializer_list<uint8_t> bytes) {
    b.insert(b.end(), bytes);
}

// The length byte counts the terminating zero: "Srv" becomes 04 'S' 'r' 'v' 00. It can describe at
// most 254 characters (254 + 1 = 255); with 255 the cast would wrap to 0, so callers must stay
// below that.
void AppendText(Bytes& b, const std::string& text) {
    b.push_back(static_cast<uint8_t>(text.size() + 1));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}

// A reply repeats the request's six-byte prefix, then version 1, then the operation with its top
// bit set: information is operation 1, hence 0x81, and ping is 0, hence 0x80.
const Bytes INFO_HEADER = {0xFF, 0xFF, 0x51, 0x47, 0x50, 0x00, 0x01, 0x81};

// Keeps the process-wide settings as they were before each test.
class SettingsGuard : public ::testing::Test {
protected:
    // The copy is taken before the reset, so each test starts from default settings whatever ran
    // earlier.
    void SetUp() override {
        m_saved = new CServerSettings(g_settings);
        g_settings = CServerSettings{};
    }
    // GoogleTest runs this even after a failed ASSERT in the test body, so changed settings don't
    // leak into later tests.
    void TearDown() override {
        g_settings = *m_saved;
        delete m_saved;
    }
    // Owned by the fixture between SetUp and TearDown.
    CServerSettings* m_saved = nullptr;
};

}  // namespace

// ---- request parser --------------------------------------------------------------------------

TEST(QueryRequest, DecodesEveryKindOfDatagram) {
    struct Case {
        const char* what;
        Bytes datagram;
        QueryAction action;
        uint8_t error_code;
        // The four masks as they should look once bit 7, the continuation flag, is removed. They
        // stay 0 for a request that is not Info.
        uint8_t sections, info, players, sub;
    };
    // Error codes here are 0 for a ping or info reply sent as a request, 1 for a wrong version and
    // 4 for a missing sections mask. An incoming error reply is dropped, not answered, so two ends
    // can't keep sending errors to each other. Masks are read in the order of the section bits,
    // and one is read only if its section was asked for: with sections 06 there is no info mask,
    // so 11 belongs to section 4 and 42 to the players.
    const Case cases[] = {
        {"five bytes", {0xFF, 0xFF, 'Q', 'G', 'P'}, QueryAction::NotQuery, 0, 0, 0, 0, 0},
        {"other tag", {0xFF, 0xFF, 'Q', 'G', 'X', 0, 1, 0}, QueryAction::NotQuery, 0, 0, 0, 0, 0},
        {"tag without its zero", {0xFF, 0xFF, 'Q', 'G', 'P', 'X', 1, 0}, QueryAction::NotQuery, 0, 0, 0, 0, 0},
        {"magic alone: version reads 0", Request({}), QueryAction::Error, 1, 0, 0, 0, 0},
        {"version 2", Request({2, 0}), QueryAction::Error, 1, 0, 0, 0, 0},
        {"a ping reply", Request({1, 0x80}), QueryAction::Error, 0, 0, 0, 0, 0},
        {"an info reply", Request({1, 0x81}), QueryAction::Error, 0, 0, 0, 0, 0},
        {"an error reply", Request({1, 0xFF}), QueryAction::Drop, 0, 0, 0, 0, 0},
        {"another reply value", Request({1, 0x82}), QueryAction::Drop, 0, 0, 0, 0, 0},
        {"ping", Request({1, 0}), QueryAction::Ping, 0, 0, 0, 0, 0},
        {"7 bytes: operation reads 0", Request({1}), QueryAction::Ping, 0, 0, 0, 0, 0},
        {"unknown operation", Request({1, 2, 0x0F}), QueryAction::Drop, 0, 0, 0, 0, 0},
        {"info without sections mask", Request({1, 1}), QueryAction::Error, 4, 0, 0, 0, 0},
        {"all masks 7F", Request({1, 1, 0x0F, 0x7F, 0x7F, 0x7F, 0x7F}), QueryAction::Info, 0, 0x0F, 0x7F, 0x7F, 0x7F},
        {"masks past the end read 0", Request({1, 1, 0x03}), QueryAction::Info, 0, 0x03, 0, 0, 0},
        // 83 carries on through 81 82 to 03; then info 05, players 41 and its sub-fields 09.
        {"continuation bytes skipped", Request({1, 1, 0x83, 0x81, 0x82, 0x03, 0x05, 0x41, 0x09}), QueryAction::Info, 0,
         0x03, 0x05, 0x41, 0x09},
        {"no sub-fields without bit 6", Request({1, 1, 0x02, 0x3F, 0x55}), QueryAction::Info, 0, 0x02, 0, 0x3F, 0},
        // Order: info, section 4 (ignored), players.
        {"section 4 mask read before players", Request({1, 1, 0x06, 0x11, 0x42, 0x07}), QueryAction::Info, 0, 0x06, 0,
         0x42, 0x07},
        {"continuation to the end", Request({1, 1, 0x81, 0xFF, 0xFF}), QueryAction::Info, 0, 0x01, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Names the failing row, since the expectations below share the same lines for all rows.
        SCOPED_TRACE(c.what);
        const CQueryRequest r = ParseQueryRequest(c.datagram.data(), c.datagram.size());
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.error_code, c.error_code);
        EXPECT_EQ(r.sections, c.sections);
        EXPECT_EQ(r.info_fields, c.info);
        EXPECT_EQ(r.player_fields, c.players);
        EXPECT_EQ(r.player_subfields, c.sub);
    }
}

// The limit is inclusive: a datagram of exactly QUERY_MAX_REQUEST bytes is still parsed, and its
// zero padding after the ping is ignored. One more byte turns the same ping into a drop.
TEST(QueryRequest, LongQueriesAreDroppedAtTheLimit) {
    Bytes at = Request({1, 0});
    at.resize(QUERY_MAX_REQUEST, 0);
    EXPECT_EQ(ParseQueryRequest(at.data(), at.size()).action, QueryAction::Ping);
    at.push_back(0);
    EXPECT_EQ(ParseQueryRequest(at.data(), at.size()).action, QueryAction::Drop);
}

// ---- reply writer ----------------------------------------------------------------------------

namespace {

// The values make layout mistakes visible in the bytes. accept_time has eight different bytes, so
// a wrong byte order shows; deaths is negative to exercise sign handling; rule "K" has an empty
// value, which must still be written as a text.
CQueryCache SampleCache() {
    CQueryCache c;
    c.flags = 0x05;
    c.server_name = "Srv";
    c.gamemode_name = "M";
    c.map_name = "LC";
    c.player_count = 1;
    c.max_players = 2;
    CQueryPlayerRow p;
    p.id = 3;
    std::strcpy(p.name, "Bob");
    p.score = 10;
    p.kills = 2;
    p.deaths = -1;
    p.ping = 45;
    p.accept_time = 0x0102030405060708ull;
    p.x = 1.0f;
    p.y = -2.0f;
    p.z = 0.5f;
    p.health = 100;
    p.armour = 50;
    p.skin = 7;
    c.players.push_back(p);
    c.rules = {{"Version", "0.1.0.17"}, {"K", ""}};
    return c;
}

// Runs parser and writer together, as one exchange. The cache may be null for requests whose reply
// needs no server data, and the result is empty when the request is dropped.
Bytes Reply(const Bytes& request, const CQueryCache* cache) {
    Bytes out;
    WriteQueryReply(ParseQueryRequest(request.data(), request.size()), cache, out);
    return out;
}

}  // namespace

// None of these replies reads the cache, hence the null pointer. The error reply has 0xFF in the
// operation byte, followed by the error code.
TEST(QueryReply, PingAndErrorsByteForByte) {
    EXPECT_EQ(Reply(Request({1, 0}), nullptr), (Bytes{0xFF, 0xFF, 0x51, 0x47, 0x50, 0x00, 0x01, 0x80}));
    EXPECT_EQ(Reply(Request({2, 0}), nullptr), (Bytes{0xFF, 0xFF, 0x51, 0x47, 0x50, 0x00, 0x01, 0xFF, 0x01}));
    EXPECT_EQ(Reply(Request({1, 0x81}), nullptr), (Bytes{0xFF, 0xFF, 0x51, 0x47, 0x50, 0x00, 0x01, 0xFF, 0x00}));
    EXPECT_EQ(Reply(Request({1, 1}), nullptr), (Bytes{0xFF, 0xFF, 0x51, 0x47, 0x50, 0x00, 0x01, 0xFF, 0x04}));
    EXPECT_TRUE(Reply(Request({1, 0xFF}), nullptr).empty());
}

TEST(QueryReply, FullInformationReplyByteForByte) {
    const CQueryCache cache = SampleCache();
    Bytes want = INFO_HEADER;
    Append(want, {0x01, 0x0B});  // format, sections: 0x0F & offered 0x0B
    // Info section.
    Append(want, {0x7F, 0x0A, 'Q', 'u', 'i', 'l', 'l', 'f', 'a', 's', 't', 0x00, 0x05});
    // The info fields follow their mask in bit order: product, flags, server name, mode, map, then
    // player count 1 and maximum 2 as single bytes.
    Append(want, {0x04, 'S', 'r', 'v', 0x00, 0x02, 'M', 0x00, 0x03, 'L', 'C', 0x00, 0x01, 0x02});
    // Players: count, fields 0x7F & 0x7B, sub-fields 0x7F & 0x3F, then the one record.
    Append(want, {0x01, 0x7B, 0x3F, 0x03, 0x04, 'B', 'o', 'b', 0x00});
    // Score, kills and deaths are 32-bit little-endian: 10 is 0A 00 00 00 and -1 is FF FF FF FF.
    Append(want, {0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    // Ping takes two bytes (45 = 2D 00) and the accept time eight, lowest byte first.
    Append(want, {0x2D, 0x00, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
    // Position as three little-endian IEEE floats: 1.0 is 3F800000, -2.0 is C0000000 and 0.5 is
    // 3F000000.
    Append(want, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F});
    // Health 100, armour 50 and skin 7 take one byte each, unlike the counters above.
    Append(want, {0x64, 0x32, 0x07});
    // Rules.
    Append(want, {0x02, 0x08, 'V', 'e', 'r', 's', 'i', 'o', 'n', 0x00});
    Append(want, {0x09, '0', '.', '1', '.', '0', '.', '1', '7', 0x00, 0x02, 'K', 0x00, 0x01, 0x00});
    EXPECT_EQ(Reply(Request({1, 1, 0x0F, 0x7F, 0x7F, 0x7F, 0x7F}), &cache), want);
}

TEST(QueryReply, SelectedFieldsOnly) {
    const CQueryCache cache = SampleCache();
    struct Case {
        const char* what;
        Bytes request;
        Bytes body;  // after the header
    };
    // The masks written back are the requested ones cut down to what is offered. Player fields
    // 0x25 have bits 0, 2 and 5; bit 2 isn't offered, so 0x21 is written, followed by ID 3 and
    // deaths -1. In the last row 0xC1 continues into the next byte, which is skipped, and loses
    // its bits 6 and 7 to leave 0x01, the ping.
    const Case cases[] = {
        {"flags and player count", Request({1, 1, 0x01, 0x22}), {0x01, 0x01, 0x22, 0x05, 0x01}},
        {"section 4 is never written", Request({1, 1, 0x04, 0x7F}), {0x01, 0x00}},
        {"player ID and deaths, bit 2 dropped",
         Request({1, 1, 0x02, 0x25}),
         {0x01, 0x02, 0x01, 0x21, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"sub-fields health and skin", Request({1, 1, 0x02, 0x40, 0x28}), {0x01, 0x02, 0x01, 0x40, 0x28, 0x64, 0x07}},
        {"sub-fields mask with bit 7",
         Request({1, 1, 0x02, 0x40, 0xC1, 0x00}),
         {0x01, 0x02, 0x01, 0x40, 0x01, 0x2D, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes want = INFO_HEADER;
        want.insert(want.end(), c.body.begin(), c.body.end());
        EXPECT_EQ(Reply(c.request, &cache), want);
    }
}

// The count in the player section comes from the rows, not from player_count, which is still 1
// here while the reply says 0.
TEST(QueryReply, EmptyPlayerSectionWithAndWithoutSubFields) {
    CQueryCache cache = SampleCache();
    cache.players.clear();
    Bytes without = INFO_HEADER;
    Append(without, {0x01, 0x02, 0x00});
    EXPECT_EQ(Reply(Request({1, 1, 0x02, 0x3F, 0x3F}), &cache), without);
    Bytes with = INFO_HEADER;
    Append(with, {0x01, 0x02, 0x00, 0x3F});  // no fields byte, the sub-fields byte stays
    EXPECT_EQ(Reply(Request({1, 1, 0x02, 0x7F, 0x7F}), &cache), with);
}

// The border is 254 characters, whose length byte is 255. A text of 255 would need 256, so it is
// left out whole, not cut short. The info mask stays 0x0C and the rule count stays 2 even though
// one text of each section is missing.
TEST(QueryReply, TextsTooLongForTheLengthByteAreLeftOut) {
    CQueryCache cache = SampleCache();
    cache.server_name = std::string(254, 'a');
    cache.gamemode_name = std::string(255, 'b');
    cache.rules = {{"K", std::string(255, 'v')}, {std::string(254, 'k'), "x"}};
    Bytes want = INFO_HEADER;
    Append(want, {0x01, 0x09, 0x0C});
    AppendText(want, cache.server_name);
    // Rules: the count, "K" without its value, then the 254-character key with its value.
    Append(want, {0x02, 0x02, 'K', 0x00});
    AppendText(want, cache.rules[1].key);
    AppendText(want, "x");
    EXPECT_EQ(Reply(Request({1, 1, 0x09, 0x0C}), &cache), want);
}

// ---- snapshot from the settings --------------------------------------------------------------

using QueryCacheTest = SettingsGuard;

// Built-in rules come first (Version, Website, Owner), then the added ones in the order they were
// added. The player count is the number of rows passed in, and the flags are 0x04 as long as no
// password is set.
TEST_F(QueryCacheTest, TakesSettingsPlayersAndRules) {
    SetServerNameSetting("Test Server");
    std::strcpy(g_settings.website, "example.invalid");
    g_settings.max_players = 16;
    AddServerRule("mode", "tdm");
    AddServerRule("map", "lc");

    CQueryPlayerRow row;
    row.id = 5;
    std::memset(row.name, 'n', sizeof row.name);  // no terminator: cut to 31 characters
    auto cache = MakeQueryCache({row, CQueryPlayerRow{}});

    EXPECT_EQ(cache->flags, 0x04);
    EXPECT_EQ(cache->product, "Quillfast");
    EXPECT_EQ(cache->server_name, "Test Server");
    EXPECT_EQ(cache->player_count, 2);
    EXPECT_EQ(cache->max_players, 16);
    ASSERT_EQ(cache->players.size(), 2u);
    EXPECT_EQ(std::string(cache->players[0].name), std::string(31, 'n'));
    std::vector<std::string> rules;
    for (const auto& r : cache->rules) rules.push_back(r.key + "=" + r.value);
    EXPECT_THAT(rules, ::testing::ElementsAre("Version=0.1.0.17", "Website=example.invalid", "Owner=Nobody", "mode=tdm",
                                              "map=lc"));

    // A password sets bit 0 of the flags, so 0x04 becomes 0x05. An empty owner removes its rule
    // entirely, where an added rule with an empty value would stay.
    SetPasswordSetting("secret");
    std::strcpy(g_settings.owner, "");
    cache = MakeQueryCache({});
    EXPECT_EQ(cache->flags, 0x05);
    EXPECT_EQ(cache->rules.size(), 4u);  // Version, Website, mode, map
}

// The built-in rules count towards the 128. Website is empty by default and is skipped, so Version
// and Owner take two places and 126 are left for r0 to r125; later rules are cut off.
TEST_F(QueryCacheTest, AtMost128RulesInAll) {
    for (int i = 0; i < MAX_SERVER_RULES; ++i) AddServerRule(("r" + std::to_string(i)).c_str(), "v");
    auto cache = MakeQueryCache({});
    ASSERT_EQ(cache->rules.size(), 128u);
    EXPECT_EQ(cache->rules[1].key, "Owner");
    EXPECT_EQ(cache->rules.back().key, "r125");
}

// Replacing a value keeps the rule in its slot, so the order clients see doesn't change. A null
// value is stored as an empty text, and an empty key marks the first free slot.
TEST_F(QueryCacheTest, AddServerRuleReplacesByKey) {
    AddServerRule("a", "1");
    AddServerRule("b", "2");
    AddServerRule("a", "3");
    AddServerRule("b", nullptr);
    EXPECT_STREQ(g_settings.server_rule[0].key, "a");
    EXPECT_STREQ(g_settings.server_rule[0].value, "3");
    EXPECT_STREQ(g_settings.server_rule[1].key, "b");
    EXPECT_STREQ(g_settings.server_rule[1].value, "");
    EXPECT_EQ(g_settings.server_rule[2].key[0], '\0');

    // A key longer than a record holds is matched as stored, not added again each time.
    const std::string longKey(40, 'k');
    // The key is stored as 31 characters. The second call has to compare the cut form; comparing
    // all 40 would find no match and fill another slot on every update.
    AddServerRule(longKey.c_str(), std::string(300, 'v').c_str());
    AddServerRule(longKey.c_str(), "w");
    EXPECT_EQ(std::string(g_settings.server_rule[2].key), std::string(31, 'k'));
    EXPECT_STREQ(g_settings.server_rule[2].value, "w");
    EXPECT_EQ(g_settings.server_rule[3].key[0], '\0');

    // An empty key is refused, as a record holding one would look like a free slot.
    AddServerRule("", "x");
    EXPECT_EQ(g_settings.server_rule[3].key[0], '\0');
}

// A full table turns away new keys but still accepts new values for the keys it has.
TEST_F(QueryCacheTest, FullRuleTableAddsNothing) {
    for (int i = 0; i < MAX_SERVER_RULES; ++i) AddServerRule(("r" + std::to_string(i)).c_str(), "v");
    AddServerRule("extra", "x");
    for (const CServerRule& r : g_settings.server_rule) EXPECT_STRNE(r.key, "extra");
    AddServerRule("r127", "changed");
    EXPECT_STREQ(g_settings.server_rule[127].value, "changed");
}

// Rows keep the order in which players were allocated, so ID 9 comes before ID 2.
TEST(QueryPlayers, RowsFollowThePlayerList) {
    ReleaseAllPlayers();
    CPlayerPool* a = AllocatePlayer(9);
    CPlayerPool* b = AllocatePlayer(2);
    ASSERT_TRUE(a && b);
    a->SetName(std::string(40, 'a').c_str());
    a->m_score = -5;
    a->m_kills = 3;
    a->m_deaths = 4;
    a->m_acceptTime = 1234;
    a->m_position = {1.5f, 2.5f, 3.5f};
    a->m_health = 80;
    a->m_armour = 20;
    a->m_skin = 11;
    std::vector<CQueryPlayerRow> rows;
    GatherQueryPlayerRows(rows);
    // Released before the checks, for two reasons: a failing ASSERT returns early and would leave
    // the players behind for other tests, and the rows must stay valid as copies once their
    // players are gone.
    ReleaseAllPlayers();

    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 9);
    EXPECT_EQ(std::string(rows[0].name), std::string(31, 'a'));
    EXPECT_EQ(rows[0].score, -5);
    EXPECT_EQ(rows[0].kills, 3);
    EXPECT_EQ(rows[0].deaths, 4);
    EXPECT_EQ(rows[0].ping, 0xFFFF);  // not measured yet
    EXPECT_EQ(rows[0].accept_time, 1234u);
    EXPECT_EQ(rows[0].y, 2.5f);
    EXPECT_EQ(rows[0].health, 80);
    EXPECT_EQ(rows[0].armour, 20);
    EXPECT_EQ(rows[0].skin, 11);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_STREQ(rows[1].name, "Player");
}

// ---- reply budget ----------------------------------------------------------------------------

namespace {

// Counts how many of the tries are granted. The clock stays at `now` throughout, so nothing
// refills between tries and the result is what the buckets held at that moment.
int TakeMany(CQueryBudget& b, uint32_t address, uint64_t now, CQueryBudget::Kind kind, size_t bytes, int tries,
             const CQueryBudgetSettings& limits) {
    int taken = 0;
    for (int i = 0; i < tries; ++i) taken += b.Take(address, now, kind, bytes, limits) ? 1 : 0;
    return taken;
}

}  // namespace

// The default is 10 information replies a second for each address, so one comes back every 100 ms.
// The five refused tries at 1099 must not discard the 0.99 already gathered, or the reply at 1100
// would fail.
TEST(QueryBudget, PerAddressBucketRefillsOnTheClock) {
    auto budget = std::make_unique<CQueryBudget>();
    const CQueryBudgetSettings limits;
    using K = CQueryBudget::Kind;
    EXPECT_TRUE(budget->HasAddressBudget(1, 1000, K::Info, limits));
    EXPECT_EQ(TakeMany(*budget, 1, 1000, K::Info, 100, 50, limits), 10);
    EXPECT_FALSE(budget->HasAddressBudget(1, 1000, K::Info, limits));
    EXPECT_EQ(TakeMany(*budget, 1, 1099, K::Info, 100, 5, limits), 0);  // 0.99 of a reply
    EXPECT_EQ(TakeMany(*budget, 1, 1100, K::Info, 100, 5, limits), 1);
    EXPECT_EQ(TakeMany(*budget, 1, 60000, K::Info, 100, 50, limits), 10);  // never more than a second's worth
    // Other addresses and the small replies have buckets of their own.
    EXPECT_EQ(TakeMany(*budget, 2, 60000, K::Info, 100, 50, limits), 10);
    EXPECT_EQ(TakeMany(*budget, 1, 60000, K::Small, 9, 50, limits), 20);
    // A browser polling every few seconds is answered every time.
    for (uint64_t t = 100000; t < 160000; t += 3000) EXPECT_TRUE(budget->Take(7, t, K::Info, 5000, limits));
    // A burst across a second's boundary gets one second's worth, not two; the rest comes back
    // at the rate.
    EXPECT_EQ(TakeMany(*budget, 3, 200999, K::Info, 100, 50, limits), 10);
    EXPECT_EQ(TakeMany(*budget, 3, 201001, K::Info, 100, 50, limits), 0);
    // 501 ms have passed since the burst at 200999, which at 10 a second gives 5.01 replies, so 5.
    EXPECT_EQ(TakeMany(*budget, 3, 201500, K::Info, 100, 50, limits), 5);
}

// A reply above 1400 bytes counts against two global buckets, 50 a second for large ones and 500
// for all information replies. The 50 large ones granted first leave 500 - 50 = 450 for the rest.
// Each address asks once, so its own limit of 10 plays no part.
TEST(QueryBudget, GlobalBucketsCapAllSenders) {
    auto budget = std::make_unique<CQueryBudget>();
    const CQueryBudgetSettings limits;
    using K = CQueryBudget::Kind;
    int large = 0, small = 0;
    for (uint32_t a = 1; a <= 100; ++a) large += TakeMany(*budget, a, 5000, K::Info, 1401, 1, limits);
    EXPECT_EQ(large, 50);
    // Replies of up to 1400 bytes still go out, up to the global limit.
    for (uint32_t a = 1000; a < 2000; ++a) small += TakeMany(*budget, a, 5000, K::Info, 1400, 1, limits);
    EXPECT_EQ(small, 450);
    // A refused reply took nothing from its address.
    EXPECT_TRUE(budget->HasAddressBudget(1999, 5000, K::Info, limits));
    EXPECT_EQ(TakeMany(*budget, 1999, 5000, K::Info, 10, 1, limits), 0);
    EXPECT_EQ(TakeMany(*budget, 1999, 5100, K::Info, 10, 1, limits), 1);  // 50 refilled in 100 ms
}

TEST(QueryBudget, MoreAddressesThanTheTableHolds) {
    auto budget = std::make_unique<CQueryBudget>();
    CQueryBudgetSettings limits;
    // 100 addresses ask in each simulated millisecond, and 100000 a second refills exactly that
    // many. The global bucket thus never runs out, and a refusal could come only from the address
    // table.
    limits.info_total = 100000;
    int taken = 0;
    for (uint32_t a = 0; a < 5 * CQueryBudget::TABLE_SIZE; ++a)
        taken += TakeMany(*budget, a, 1000 + a / 100, CQueryBudget::Kind::Info, 10, 1, limits);
    // With five times more addresses than entries, old ones must give way. A newcomer has to start
    // with a full bucket and not inherit a spent one, or some of these takes would fail.
    EXPECT_EQ(taken, static_cast<int>(5 * CQueryBudget::TABLE_SIZE));
    // The most recent address is still tracked.
    const uint32_t last = 5 * CQueryBudget::TABLE_SIZE - 1;
    // The clock is the same as for this address's take in the loop, so 10 - 1 = 9 remain. Getting
    // 10 would mean its entry had been lost.
    EXPECT_EQ(TakeMany(*budget, last, 1000 + last / 100, CQueryBudget::Kind::Info, 10, 20, limits), 9);
}

TEST(QueryBudget, SettingsAreClampedToOne) {
    const CQueryBudgetSettings saved = GetQueryBudgetSettings();
    CQueryBudgetSettings zero{0, 0, 0, 0, 0};
    SetQueryBudgetSettings(zero);
    const CQueryBudgetSettings got = GetQueryBudgetSettings();
    EXPECT_EQ(got.info_per_address, 1u);
    EXPECT_EQ(got.small_total, 1u);
    // The limits are process-wide and this test has no fixture to restore them; the server tests
    // below rely on the defaults.
    SetQueryBudgetSettings(saved);
    EXPECT_EQ(GetQueryBudgetSettings().info_total, 500u);
}

// ---- a real peer on a loopback port, queried with plain UDP sockets --------------------------

namespace {

// A plain UDP socket bound to one loopback address.
class CUdpClient {
public:
    // Port 0 lets the system pick a free port. Different 127.0.0.x addresses make one machine look
    // like several senders, which the ban and the per-address limits need. A constructor can't
    // return failure, so tests have to assert Bound() before using the client.
    explicit CUdpClient(const char* bindAddress) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = 0;
        inet_pton(AF_INET, bindAddress, &local.sin_addr);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        // Room for replies to queue up unread: the flood test reads them only after the flood has
        // ended.
        int size = 1 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    ~CUdpClient() { ::close(m_fd); }
    bool Bound() const { return m_bound; }
    void Send(uint16_t port, const Bytes& datagram) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One datagram, or empty when none arrives within wait_ms.
    Bytes Receive(int wait_ms) {
        // Splits milliseconds into seconds and microseconds: 300 gives 0 s and 300000 us, 2000
        // gives 2 s and 0 us.
        timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // Larger than any UDP payload, so recv can't cut a reply short.
        Bytes buf(65536);
        const ssize_t n = ::recv(m_fd, buf.data(), buf.size(), 0);
        // recv returns -1 on a timeout, which becomes an empty result like an empty datagram
        // would.
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buf;
    }
    // Returns the next datagram queued on the socket without matching it to the question. An
    // unread earlier reply would be taken for this answer, so each question's reply must be read
    // before the next is asked.
    Bytes Ask(uint16_t port, const Bytes& datagram, int wait_ms = 2000) {
        Send(port, datagram);
        return Receive(wait_ms);
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// Cuts off the 8 header bytes, leaving format, sections and data. A missing or header-only reply
// gives an empty result, which then fails the comparison.
Bytes Body(const Bytes& reply) {
    return reply.size() > 8 ? Bytes(reply.begin() + 8, reply.end()) : Bytes{};
}

}  // namespace

class QueryThreadTest : public SettingsGuard {
protected:
    void SetUp() override {
        SettingsGuard::SetUp();
        m_peer = RakNet::RakPeerInterface::GetInstance();
        // Nothing but the banned client in the tests below uses this address.
        m_peer->AddToBanList("127.0.0.3");
        // Hooked before Startup: the library reads its hook pointer on its receive thread.
        InstallQueryHandler(m_peer);
        // Port 0 again: the system chooses, and the real port is read back once Startup has bound
        // the socket. If Startup fails, the ASSERT leaves SetUp, the test body is skipped and
        // TearDown still cleans up.
        RakNet::SocketDescriptor sd(0, "127.0.0.1");
        ASSERT_EQ(m_peer->Startup(4, &sd, 1), RakNet::RAKNET_STARTED);
        m_peer->SetMaximumIncomingConnections(4);
        m_port = m_peer->GetMyBoundAddress().GetPort();
    }
    // Undoes SetUp in reverse. The handler comes off while the peer still exists, and the settings
    // are restored last, once the peer is shut down and destroyed.
    void TearDown() override {
        UninstallQueryHandler(m_peer);
        m_peer->Shutdown(100);
        RakNet::RakPeerInterface::DestroyInstance(m_peer);
        SettingsGuard::TearDown();
    }
    RakNet::RakPeerInterface* m_peer = nullptr;
    uint16_t m_port = 0;
};

TEST_F(QueryThreadTest, AnswersPingsErrorsAndInformation) {
    CUdpClient client("127.0.0.1");
    ASSERT_TRUE(client.Bound());
    EXPECT_EQ(client.Ask(m_port, Request({1, 0})), (Bytes{0xFF, 0xFF, 0x51, 0x47, 0x50, 0x00, 0x01, 0x80}));
    // The version is checked before the operation, so an information request with version 2 gets
    // error 1 and no data.
    EXPECT_EQ(client.Ask(m_port, Request({2, 1, 0x0F})), (Bytes{0xFF, 0xFF, 0x51, 0x47, 0x50, 0x00, 0x01, 0xFF, 0x01}));
    EXPECT_EQ(client.Ask(m_port, Request({1, 1})), (Bytes{0xFF, 0xFF, 0x51, 0x47, 0x50, 0x00, 0x01, 0xFF, 0x04}));

    const Bytes full = client.Ask(m_port, Request({1, 1, 0x0F, 0x7F, 0x7F, 0x7F, 0x7F}));
    ASSERT_GE(full.size(), 10u);
    EXPECT_EQ(Bytes(full.begin(), full.begin() + 8), INFO_HEADER);
    EXPECT_EQ(full[8], 0x01);
    EXPECT_EQ(full[9], 0x0B);
    // Searched for as an encoded text, length byte and terminator included, so the check doesn't
    // depend on its offset in the reply.
    Bytes name;
    AppendText(name, "Unknown Server");
    EXPECT_NE(std::search(full.begin(), full.end(), name.begin(), name.end()), full.end());

    // Flags without and with a join password; the snapshot is rebuilt by the game loop.
    EXPECT_EQ(Body(client.Ask(m_port, Request({1, 1, 0x01, 0x02}))), (Bytes{0x01, 0x01, 0x02, 0x04}));
    SetPasswordSetting("secret");
    // The test plays the game loop's part here: the new password reaches the replies through a
    // rebuilt snapshot.
    BuildQueryCacheFrom({});
    EXPECT_EQ(Body(client.Ask(m_port, Request({1, 1, 0x01, 0x02}))), (Bytes{0x01, 0x01, 0x02, 0x05}));

    // No players: the count alone, or with bit 6 the count and the sub-fields byte.
    EXPECT_EQ(Body(client.Ask(m_port, Request({1, 1, 0x02, 0x3F}))), (Bytes{0x01, 0x02, 0x00}));
    EXPECT_EQ(Body(client.Ask(m_port, Request({1, 1, 0x02, 0x7F, 0x7F}))), (Bytes{0x01, 0x02, 0x00, 0x3F}));
}

TEST_F(QueryThreadTest, RulesSection) {
    CUdpClient client("127.0.0.1");
    ASSERT_TRUE(client.Bound());
    // With the owner emptied and no website set, Version is the one built-in rule left. With
    // "long" and the twice-set "mode" that makes the count of 3 expected below.
    std::strcpy(g_settings.owner, "");
    AddServerRule("long", std::string(255, 'v').c_str());
    AddServerRule("mode", "dm");
    AddServerRule("mode", "tdm");
    BuildQueryCacheFrom({});
    Bytes want = {0x01, 0x08, 0x03};
    AppendText(want, "Version");
    AppendText(want, "0.1.0.17");
    AppendText(want, "long");  // its value is too long to write
    AppendText(want, "mode");
    AppendText(want, "tdm");
    EXPECT_EQ(Body(client.Ask(m_port, Request({1, 1, 0x08}))), want);
}

TEST_F(QueryThreadTest, IgnoresWhatIsNotAQueryAndBannedSenders) {
    CUdpClient client("127.0.0.1");
    ASSERT_TRUE(client.Bound());
    // Where silence is expected the full wait is spent, so it is 300 ms here and not the default
    // 2000.
    EXPECT_TRUE(client.Ask(m_port, {0xFF, 0xFF, 'Q', 'G', 'X', 0, 1, 0}, 300).empty());
    EXPECT_TRUE(client.Ask(m_port, Request({1, 0xFF}), 300).empty());

    CUdpClient banned("127.0.0.3");
    ASSERT_TRUE(banned.Bound());
    EXPECT_TRUE(banned.Ask(m_port, Request({1, 0}), 300).empty());
    EXPECT_TRUE(banned.Ask(m_port, Request({1, 1, 0x0F, 0x7F, 0x7F, 0x7F, 0x7F}), 300).empty());

    // Everything else still reaches the library: its unconnected ping gets its pong (0x1C).
    Bytes ping = {0x01, 1, 2, 3, 4, 5, 6, 7, 8};
    Append(ping, {0x00, 0xFF, 0xFF, 0x00, 0xFE, 0xFE, 0xFE, 0xFE, 0xFD, 0xFD, 0xFD, 0xFD, 0x12, 0x34, 0x56, 0x78});
    Append(ping, {9, 9, 9, 9, 9, 9, 9, 9});
    const Bytes pong = client.Ask(m_port, ping);
    ASSERT_FALSE(pong.empty());
    EXPECT_EQ(pong[0], 0x1C);

    // Uninstalled, queries are no longer answered.
    UninstallQueryHandler(m_peer);
    EXPECT_TRUE(client.Ask(m_port, Request({1, 0}), 300).empty());
}

TEST_F(QueryThreadTest, FloodFromOneAddressDoesNotStarveAnother) {
    CUdpClient flooder("127.0.0.1");
    CUdpClient browser("127.0.0.2");
    ASSERT_TRUE(flooder.Bound());
    ASSERT_TRUE(browser.Bound());
    const Bytes info = Request({1, 1, 0x0F, 0x7F, 0x7F, 0x7F, 0x7F});

    // Written by the flood thread and read by this one, hence atomic.
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread flood([&] {
        for (int i = 0; i < 1000; ++i) {
            flooder.Send(m_port, info);
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
        }
        done = true;
    });
    int browserAnswers = 0, browserPolls = 0;
    // The browser asks at most once every 400 ms, well within 10 a second, so each poll should be
    // answered however hard the other address sends. No ASSERT belongs in this loop: leaving
    // before the join would destroy a running thread and end the process.
    while (!done) {
        ++browserPolls;
        if (!browser.Ask(m_port, info, 900).empty()) ++browserAnswers;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    flood.join();
    // Taken after the join and before the replies are drained, so the 300 ms waits below don't
    // raise the allowed maximum.
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    int floodAnswers = 0;
    while (!flooder.Receive(300).empty()) ++floodAnswers;
    // One second's burst plus the refill over the time the flood took.
    const long limit = CQueryBudgetSettings{}.info_per_address;
    EXPECT_GE(floodAnswers, limit);
    // For a flood of 1100 ms this allows 10 + 11 + 1 = 22 replies to 1000 requests; the extra one
    // covers rounding in the integer division.
    EXPECT_LE(floodAnswers, limit + limit * elapsedMs / 1000 + 1);
    EXPECT_GE(browserPolls, 1);
    EXPECT_EQ(browserAnswers, browserPolls);
}
