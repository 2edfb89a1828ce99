// The pickup table: the stream interval that follows its count, the creation values, lookups at
// the edge and the streamed state that leaves with a pickup's slot.
#include "world/pickup_pool.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/settings.h"
#include "world/entity_kinds.h"
#include "world/player_pool.h"

namespace {

class PickupPoolTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = g_settings; }
    void TearDown() override {
        ReleaseAllPickups();
        ReleaseAllPlayers();
        g_settings = m_saved;
    }
    CServerSettings m_saved;
};

}  // namespace

TEST_F(PickupPoolTest, IntervalFollowsTheCount) {
    g_pickupStreamInterval = 2500;
    struct Step {
        size_t count;  // pickups after the step
        uint64_t interval;
    };
    const Step steps[] = {{1, 250}, {124, 250}, {125, 250}, {126, 252}, {500, 1000}, {501, 1000}, {5000, 1000}};
    for (const Step& s : steps) {
        while (PickupCount() < s.count) ASSERT_NE(AllocatePickup(), nullptr);
        EXPECT_EQ(g_pickupStreamInterval.load(), s.interval) << s.count;
    }
    EXPECT_EQ(AllocatePickup(), nullptr);  // full
    EXPECT_EQ(FindFreePickupSlot(), MAX_PICKUPS);
    EXPECT_NE(LookupPickup(4999), nullptr);
    EXPECT_EQ(LookupPickup(5000), nullptr);

    // Deleting down to 300 gives 600 ms; releasing all gives 250 ms.
    for (size_t id = 300; id < MAX_PICKUPS; ++id) ASSERT_TRUE(DeletePickup(LookupPickup(id)));
    EXPECT_EQ(g_pickupStreamInterval.load(), 600u);
    EXPECT_FALSE(DeletePickup(nullptr));
    ReleaseAllPickups();
    EXPECT_EQ(PickupCount(), 0u);
    EXPECT_EQ(FindFreePickupSlot(), 0u);
    EXPECT_EQ(g_pickupStreamInterval.load(), 250u);
    // The table's row counts it for 127/17 and the summary.
    ASSERT_NE(AllocatePickup(), nullptr);
    EXPECT_EQ(LiveCount(EntityKindInfo(EntityKind::Pickup)), 1u);
}

TEST_F(PickupPoolTest, DelayIsCopiedAtCreation) {
    g_settings.pickup_respawn_time = 10000;
    CPickupPool* p = AllocatePickup();
    ASSERT_NE(p, nullptr);
    g_settings.pickup_respawn_time = 60000;
    EXPECT_EQ(p->m_respawnDelay, 10000);
    EXPECT_EQ(AllocatePickup()->m_respawnDelay, 60000);
    EXPECT_EQ(p->m_flags, 0);
    EXPECT_EQ(p->m_expiryTime, 0u);
    EXPECT_EQ(p->m_virtualWorld, 0);
}

TEST_F(PickupPoolTest, RemovalWhilePinnedLowersCountsAtOnce) {
    CPlayerPool* two = AllocatePlayer(2);
    CPlayerPool* nine = AllocatePlayer(9);
    CPlayerPool* four = AllocatePlayer(4);
    ASSERT_TRUE(two && nine && four);
    CPickupPool* p = AllocatePickup();
    ASSERT_NE(p, nullptr);
    for (CPlayerPool* pl : {two, nine}) {
        p->SetStreamedFor(pl->Id(), true);
        pl->m_streamedPickups = 1;
    }
    p->SetKnownTo(ALL_PLAYERS, true);
    four->m_streamedPickups = 0;  // never below 0: four has it told, not streamed

    p->AddRef();  // an event still holds it
    ASSERT_TRUE(DeletePickup(p));
    EXPECT_EQ(two->m_streamedPickups, 0);
    EXPECT_EQ(nine->m_streamedPickups, 0);
    EXPECT_EQ(four->m_streamedPickups, 0);
    EXPECT_EQ(p->PlayerByte(2), 0);
    EXPECT_EQ(p->PlayerByte(4), 0);

    CPickupPool* reused = AllocatePickup();
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->Id(), 0);
    for (uint8_t id = 0; id < MAX_PLAYERS; ++id) EXPECT_EQ(reused->PlayerByte(id), 0) << int(id);
    p->Release();  // the last release finds nothing left to lower
    EXPECT_EQ(two->m_streamedPickups, 0);

    // A player's ID that becomes free takes his byte with it.
    reused->SetStreamedFor(ALL_PLAYERS, true);
    PickupsForgetPlayer(9);
    EXPECT_FALSE(reused->IsStreamedFor(9));
    EXPECT_TRUE(reused->IsStreamedFor(2));
    // 128..254 touch nothing; clearing with 255 clears all.
    reused->SetRespawnPendingFor(200, true);
    EXPECT_FALSE(reused->IsRespawnPendingFor(200));
    reused->SetStreamedFor(ALL_PLAYERS, false);
    EXPECT_FALSE(reused->IsStreamedFor(2));
}

TEST(PickupTimes, SecondsClampAndDue) {
    EXPECT_EQ(SecondsToMs(30), 30000);
    EXPECT_EQ(SecondsToMs(-1), -1000);
    EXPECT_EQ(SecondsToMs(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(SecondsToMs(std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ClampDelayMs(-1000), -1000);
    EXPECT_EQ(ClampDelayMs(int64_t{1} << 40), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ClampDelayMs(-(int64_t{1} << 40)), std::numeric_limits<int32_t>::min());

    struct Case {
        uint8_t flags;
        uint64_t pickupTime, expiry;
        int32_t delay;
        uint64_t now;
        EPickupDue due;
    };
    constexpr uint8_t UP = PICKUP_PICKED_UP, ONE = PICKUP_ONE_TIME, OWN = PICKUP_SCRIPT_OWNED;
    const Case cases[] = {
        {UP, 1000, 0, 60000, 60999, EPickupDue::None},
        {UP, 1000, 0, 60000, 61000, EPickupDue::Respawn},
        {UP | OWN, 1000, 0, 60000, 61000, EPickupDue::Respawn},
        {UP | ONE, 1000, 0, 60000, 61000, EPickupDue::StayHidden},
        {UP | ONE | OWN, 1000, 0, 60000, 61000, EPickupDue::Remove},
        {UP, 5000, 0, -1000, 5000, EPickupDue::Respawn},   // a negative delay is due at once
        {UP, 5000, 0, 0, 4000, EPickupDue::None},          // stamped after now
        {UP | OWN, 0, 100, 60000, 200, EPickupDue::None},  // picked up: the expiry waits
        {OWN, 0, 100, 60000, 100, EPickupDue::Remove},
        {OWN, 0, 100, 60000, 99, EPickupDue::None},
        {0, 0, 100, 60000, 100, EPickupDue::None},  // content pickups never expire
        {OWN, 0, 0, 60000, 999999, EPickupDue::None},
    };
    CPickupPool p(0);
    for (const Case& c : cases) {
        p.m_flags = c.flags;
        p.m_pickupTime = c.pickupTime;
        p.m_expiryTime = c.expiry;
        p.m_respawnDelay = c.delay;
        EXPECT_EQ(PickupDueAt(p, c.now), c.due) << int(c.flags) << " at " << c.now;
    }
}

TEST_F(PickupPoolTest, ToldToTheConnectedPlayersOnly) {
    for (uint8_t id : {0, 5, 127}) ASSERT_NE(AllocatePlayer(id), nullptr);
    CPickupPool* p = AllocatePickup();
    ASSERT_NE(p, nullptr);
    // What the creation message marks after its send.
    p->SetKnownTo(ALL_PLAYERS, true);
    ASSERT_NE(AllocatePlayer(6), nullptr);  // connects later
    for (uint8_t id = 0; id < MAX_PLAYERS; ++id)
        EXPECT_EQ(p->IsKnownTo(id), id == 0 || id == 5 || id == 127) << int(id);
    EXPECT_FALSE(p->IsStreamedFor(5));  // the stream pass streams it in, not the announcement
}
