/*
 * Checks who gets a player's report and how often, first on the bare decision and then through the
 * relays over the player table. DecideRelay takes the time of the last send by reference: a send
 * overwrites it with the current time and a skip leaves it, so the rule tests read it back after
 * the call. The fixture tests allocate five players, preset the stamps on the subject's own
 * record, one per receiver ID, run a relay and read the stamps again. A stamp that moves wrongly
 * is as much a failure as a wrong decision.
 */
#include "net/relay.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/settings.h"
#include "net/codec.h"
#include "platform/clock.h"
#include "world/player_pool.h"

namespace {

struct DecisionCase {
    const char* name;
    float receiver[3];
    uint8_t world;
    uint64_t lastSent;
    uint64_t now;
    bool farAllowed;
    RelayDecision expected;
    uint64_t stampAfter;
};

// Subject at (10, 20, 30) in world 0; radius 250, minimum interval 250 ms.
TEST(RelayRules, DecisionTable) {
    // The interval for another world is four times the far one, here 1000 ms, so a stamp of 4000
    // is due at 5000 and one of 4001 is not.
    const CRelayRules rules(250, 250);
    const float subject[3] = {10.0f, 20.0f, 30.0f};
    // The distance counts from the subject, not the origin: 260 - 10 = 250 is still near, and
    // offsets of 150 and 200 also give 250. For far receivers 5000 - 4750 = 250 is due, while 4751
    // leaves 249 and waits.
    const DecisionCase cases[] = {
        {"same spot", {10, 20, 30}, 0, 0, 5000, true, RELAY_NEAR, 5000},
        {"exactly on the radius is near", {260, 20, 30}, 0, 0, 5000, true, RELAY_NEAR, 5000},
        {"near ignores a fresh stamp", {110, 20, 30}, 0, 4999, 5000, true, RELAY_NEAR, 5000},
        {"3-4-5 diagonal on the radius", {160, 220, 30}, 0, 4999, 5000, true, RELAY_NEAR, 5000},
        {"just past the radius waits", {260.1f, 20, 30}, 0, 4800, 5000, true, RELAY_SKIP, 4800},
        {"far after a full interval", {410, 20, 30}, 0, 4750, 5000, true, RELAY_FAR, 5000},
        {"far one ms short", {410, 20, 30}, 0, 4751, 5000, true, RELAY_SKIP, 4751},
        {"far with a zero stamp goes at once", {410, 20, 30}, 0, 0, 5000, true, RELAY_FAR, 5000},
        {"other world near by distance still waits", {10, 20, 30}, 1, 4500, 5000, true, RELAY_SKIP, 4500},
        {"other world after four intervals", {10, 20, 30}, 1, 4000, 5000, true, RELAY_FAR, 5000},
        {"other world one ms short", {9999, 20, 30}, 7, 4001, 5000, true, RELAY_SKIP, 4001},
        {"nearby-only: near", {200, 20, 30}, 0, 0, 5000, false, RELAY_NEAR, 5000},
        {"nearby-only: far gets nothing, no stamp", {300, 20, 30}, 0, 0, 5000, false, RELAY_SKIP, 0},
        {"nearby-only: other world nothing", {10, 20, 30}, 3, 0, 5000, false, RELAY_SKIP, 0},
    };
    for (const DecisionCase& c : cases) {
        // DecideRelay writes to the stamp, so it works on a copy and the table stays constant.
        uint64_t stamp = c.lastSent;
        EXPECT_EQ(DecideRelay(rules, subject, 0, c.receiver, c.world, stamp, c.now, c.farAllowed), c.expected)
            << c.name;
        EXPECT_EQ(stamp, c.stampAfter) << c.name;
    }
}

TEST(RelayRules, FromSettingsValues) {
    const CRelayRules rules(100, 40);
    EXPECT_FLOAT_EQ(rules.radius, 100.0f);
    EXPECT_EQ(rules.farInterval, 40u);
    EXPECT_EQ(rules.otherWorldInterval, 160u);
}

// Over one second of reports every 10 ms, a far receiver in the same world gets at most four,
// one in another world at most one, as the stamps rate-limit them.
TEST(RelayRules, RateOverOneSecond) {
    const CRelayRules rules(250, 250);
    const float subject[3] = {0, 0, 0};
    const float far[3] = {400, 0, 0};
    uint64_t farStamp = 0, otherStamp = 0;
    int farCount = 0, otherCount = 0;
    const uint64_t start = 100000;
    // The loop runs from 100000 to 100990. The zero stamp lets the first report out at 100000,
    // then the far ones follow at 100250, 100500 and 100750; the next turn for either receiver
    // would be 101000, just past the end.
    for (uint64_t t = start; t < start + 1000; t += 10) {
        // The comparison adds 0 or 1. The two receivers have separate stamps, so a send to one
        // does not hold back the other.
        farCount += DecideRelay(rules, subject, 0, far, 0, farStamp, t, true) == RELAY_FAR;
        otherCount += DecideRelay(rules, subject, 0, far, 2, otherStamp, t, true) == RELAY_FAR;
    }
    EXPECT_EQ(farCount, 4);
    EXPECT_EQ(otherCount, 1);
}

// Stamps start at 0: the first far report goes out even on a clock still below the interval
// (the monotonic clock counts from boot).
TEST(RelayRules, FirstFarReportSoonAfterBoot) {
    const CRelayRules rules(250, 250);
    const float subject[3] = {0, 0, 0};
    const float far[3] = {400, 0, 0};
    // At 30 ms the difference from 0 is 30, far below 250, so a zero stamp has to mean "not sent
    // yet" rather than a time. Ten ms later the stamp is 30 and the ordinary wait applies, in both
    // worlds.
    for (uint8_t world : {0, 2}) {
        uint64_t stamp = 0;
        EXPECT_EQ(DecideRelay(rules, subject, 0, far, world, stamp, 30, true), RELAY_FAR) << int(world);
        EXPECT_EQ(stamp, 30u);
        EXPECT_EQ(DecideRelay(rules, subject, 0, far, world, stamp, 40, true), RELAY_SKIP) << int(world);
    }
}

}  // namespace

// ---- the relays over the player table -------------------------------------------------------
// Without a running peer nothing leaves the process; the stamps show whom a relay chose.

namespace {

struct Placed {
    uint8_t id;
    float x;
    uint8_t world;
};

class RelayOverPlayers : public ::testing::Test {
protected:
    void SetUp() override {
        // g_settings is shared by the whole test program, so both values are put back in TearDown.
        m_savedRadius = g_settings.sync_radius;
        m_savedInterval = g_settings.sync_min_interval;
        g_settings.sync_radius = 250;
        // Long enough that "within one interval" cannot lapse while the test runs.
        g_settings.sync_min_interval = 60000;
        // Player 0 is the subject. Against a radius of 250, player 1 is near, 2 is far, 3 stands
        // on the same spot in another world, and 4 is exactly on the radius, which counts as near.
        const Placed placed[] = {{0, 0, 0}, {1, 100, 0}, {2, 400, 0}, {3, 0, 5}, {4, 250, 0}};
        for (const Placed& p : placed) {
            CPlayerPool* player = AllocatePlayer(p.id);
            ASSERT_NE(player, nullptr);
            player->m_position.x = p.x;
            player->m_virtualWorld = p.world;
        }
        m_subject = LookupPlayer(0);
    }
    void TearDown() override {
        ReleaseAllPlayers();
        g_settings.sync_radius = m_savedRadius;
        g_settings.sync_min_interval = m_savedInterval;
    }

    CPlayerPool* m_subject = nullptr;
    uint16_t m_savedRadius = 0;
    uint16_t m_savedInterval = 0;
};

TEST_F(RelayOverPlayers, StampsFollowTheRules) {
    CBitWriter full, reduced;
    full.WriteUInt8(1);
    reduced.WriteUInt8(2);
    const uint64_t recent = qf::GetTimeMs();

    struct Case {
        const char* name;
        // The relays take different arguments; lambdas without captures convert to this one
        // pointer type, so the table can hold them side by side.
        void (*relay)(CPlayerPool*, const CBitWriter&, const CBitWriter&);
        // Stamp before the call, per receiver 1..4; then whether the call stamped it.
        bool recentBefore[5];
        bool stamped[5];
    };
    const Case cases[] = {
        {"in range, fresh stamps: everybody",
         [](CPlayerPool* s, const CBitWriter& f, const CBitWriter& r) { RelayToPlayersInRange(s, f, &r); },
         {false, false, false, false, false},
         {false, true, true, true, true}},
        {"in range, recent stamps: only the near ones",
         [](CPlayerPool* s, const CBitWriter& f, const CBitWriter& r) { RelayToPlayersInRange(s, f, &r); },
         {false, true, true, true, true},
         {false, true, false, false, true}},
        {"key states share the rules",
         [](CPlayerPool* s, const CBitWriter& f, const CBitWriter&) { RelayKeyStatesInRange(s, f); },
         {false, true, false, true, false},
         {false, true, true, false, true}},
        {"vehicle sync walks by ID with the same rules",
         [](CPlayerPool* s, const CBitWriter& f, const CBitWriter& r) { RelayVehicleSyncInRange(s, f, &r); },
         {false, false, true, false, false},
         {false, true, false, true, true}},
        {"nearby: never far or other world",
         [](CPlayerPool* s, const CBitWriter& f, const CBitWriter&) { RelayToPlayersNearby(s, f); },
         {false, false, false, false, false},
         {false, true, false, false, true}},
    };
    for (const Case& c : cases) {
        // The relays change the stamps, so they are set anew for each case, or one case would
        // decide the next.
        for (int q = 0; q < 5; ++q) m_subject->m_lastRelayTimes[q] = c.recentBefore[q] ? recent : 0;
        // Read after the presets and before the call, so a stamp written by the relay cannot be
        // earlier than this.
        const uint64_t before = qf::GetTimeMs();
        c.relay(m_subject, full, reduced);
        for (int q = 0; q < 5; ++q) {
            const uint64_t stamp = m_subject->m_lastRelayTimes[q];
            if (c.stamped[q])
                EXPECT_GE(stamp, before) << c.name << " receiver " << q;
            else
                EXPECT_EQ(stamp, c.recentBefore[q] ? recent : 0) << c.name << " receiver " << q;
        }
        // The subject is never a receiver of his own report.
        EXPECT_EQ(m_subject->m_lastRelayTimes[0], 0u) << c.name;
    }
}

TEST_F(RelayOverPlayers, NullSubjectDoesNothing) {
    CBitWriter full;
    full.WriteUInt8(1);
    RelayToPlayersInRange(nullptr, full, nullptr);
    RelayToPlayersNearby(nullptr, full);
    // The subject's stamps are still the 0 of a new record, so a relay that picked receivers
    // without a subject would show here.
    for (int q = 0; q < 5; ++q) EXPECT_EQ(m_subject->m_lastRelayTimes[q], 0u);
}

}  // namespace
