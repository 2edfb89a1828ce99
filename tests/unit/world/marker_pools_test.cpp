// The checkpoint, sphere and blip tables: IDs per row, the totals, the sphere pass interval,
// the streamed counts a deletion lowers and what a leaving player's ID takes with it.
#include <gtest/gtest.h>

#include "world/blip_pool.h"
#include "world/checkpoint_pool.h"
#include "world/entity_kinds.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"

namespace {

// After each test the release must empty all six tables, world and client. The sum is unsigned and
// compared with 0, so one record left behind in any table fails the test that made it.
class MarkerPoolsTest : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseAllEntityKinds();
        EXPECT_EQ(CheckpointTable.Count() + ClientCheckpointTable.Count() + SphereTable.Count() +
                      ClientSphereTable.Count() + BlipTable.Count() + ClientBlipTable.Count(),
                  0u);
    }
};

// The expected values fit 8 ms per world sphere with a floor of 1000 ms: 125 spheres give 1000,
// 126 give 1008 and 127 give 1016. The interval must follow the count down as well as up, both on
// a single deletion and on a full release.
TEST_F(MarkerPoolsTest, SphereIntervalFollowsTheWorldSphereCount) {
    CSpherePool* spheres[126] = {};
    for (int i = 0; i < 125; ++i) spheres[i] = AllocateSphere();
    EXPECT_EQ(CurrentSphereStreamInterval(), 1000u);
    spheres[125] = AllocateSphere();
    ASSERT_NE(spheres[125], nullptr);
    EXPECT_EQ(CurrentSphereStreamInterval(), 1008u);
    EXPECT_TRUE(DeleteSphere(spheres[125]));
    EXPECT_EQ(CurrentSphereStreamInterval(), 1000u);
    AllocateSphere();
    AllocateSphere();
    EXPECT_EQ(CurrentSphereStreamInterval(), 1016u);
    ReleaseAllSpheres();
    EXPECT_EQ(CurrentSphereStreamInterval(), 1000u);
    // Client spheres never count.
    AllocatePlayer(0);
    // Were these counted, 130 spheres would give 1040 ms.
    for (int i = 0; i < 130; ++i) AllocateClientSphere(0);
    EXPECT_EQ(CurrentSphereStreamInterval(), 1000u);
}

// The sphere and checkpoint hold one streamed byte per player, while each player holds totals. The
// test sets both sides by hand, because no stream pass runs here, and then checks that deletion
// brings them back into step.
TEST_F(MarkerPoolsTest, DeletionLowersTheStreamedCountsOfThePlayersItWasStreamedFor) {
    CPlayerPool* four = AllocatePlayer(4);
    CPlayerPool* five = AllocatePlayer(5);
    CCheckpointPool* c = AllocateCheckpoint();
    CSpherePool* s = AllocateSphere();
    c->m_streamed[4] = 1;
    four->m_streamedCheckpoints = 1;
    s->m_streamed[4] = 1;
    s->m_streamed[5] = 1;
    four->m_streamedSpheres = 1;
    // A total of 2 with one sphere deleted must end at 1, which tells a decrement from a reset to
    // 0.
    five->m_streamedSpheres = 2;
    c->AddRef();  // a call still holds it: the count falls at deletion all the same
    EXPECT_TRUE(DeleteCheckpoint(c));
    EXPECT_EQ(four->m_streamedCheckpoints, 0);
    // Gives back the reference taken above; c must not be used after this.
    c->Release();
    EXPECT_TRUE(DeleteSphere(s));
    EXPECT_EQ(four->m_streamedSpheres, 0);
    EXPECT_EQ(five->m_streamedSpheres, 1);
    EXPECT_FALSE(DeleteCheckpoint(nullptr));
}

TEST_F(MarkerPoolsTest, ClientEntitiesHaveRowsOfTheirOwnAndNeedAConnectedOwner) {
    AllocatePlayer(1);
    AllocatePlayer(2);
    CCheckpointPool* a = AllocateClientCheckpoint(1);
    CCheckpointPool* b = AllocateClientCheckpoint(2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both get ID 0 because IDs are counted within the owner's row, so an ID alone does not
    // identify a client checkpoint.
    EXPECT_EQ(a->GetId(), 0u);
    EXPECT_EQ(b->GetId(), 0u);
    EXPECT_EQ(ClientCheckpointTable.Count(), 2u);
    EXPECT_EQ(CheckpointTable.Count(), 0u);
    EXPECT_EQ(AllocateClientCheckpoint(3), nullptr);    // nobody there
    EXPECT_EQ(AllocateClientCheckpoint(200), nullptr);  // no player ID
    // 0x81 is 129, past the last player ID, 127.
    EXPECT_EQ(AllocateClientBlip(0x81), nullptr);
    // Rows of 250 checkpoints, 64 blips.
    for (int i = 1; i < 250; ++i) ASSERT_NE(AllocateClientCheckpoint(1), nullptr);
    // Row 1 already held a, so the 249 added by the loop bring it to its limit of 250. Row 2 had
    // no blip yet, so its loop starts at 0.
    EXPECT_EQ(AllocateClientCheckpoint(1), nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_NE(AllocateClientBlip(2), nullptr);
    EXPECT_EQ(AllocateClientBlip(2), nullptr);
    EXPECT_FALSE(DeleteClientBlip(nullptr));
}

TEST_F(MarkerPoolsTest, BlipTableHoldsSixtyFourAndReusesTheLowestFreeId) {
    CRadarPool* blips[64] = {};
    for (int i = 0; i < 64; ++i) ASSERT_NE(blips[i] = AllocateBlip(), nullptr);
    EXPECT_EQ(AllocateBlip(), nullptr);
    // Opens a single gap in a full table, so the next allocation can succeed only by taking ID 10.
    EXPECT_TRUE(DeleteBlip(blips[10]));
    CRadarPool* again = AllocateBlip();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetId(), 10u);
    EXPECT_EQ(again->m_size, 2);
    EXPECT_EQ(again->m_displayType, 2);
    EXPECT_EQ(again->m_colour, 0);
    EXPECT_EQ(again->m_icon, 0);
    EXPECT_FALSE(DeleteClientBlip(again));  // a world blip has no owner
}

TEST_F(MarkerPoolsTest, StartValuesOfANewCheckpointAndSphere) {
    const CCheckpointPool* c = AllocateCheckpoint();
    const CSpherePool* s = AllocateSphere();
    EXPECT_EQ(c->m_radius, 0.0f);
    EXPECT_EQ(c->m_owner, INVALID_PLAYER_ID);
    // Packs red into the top byte and alpha into the lowest: red 255, green 0, blue 0, alpha 255.
    EXPECT_EQ((c->m_red << 24) | (c->m_green << 16) | (c->m_blue << 8) | c->m_alpha, 0xFF0000FF);
    EXPECT_EQ(s->m_radius, 4.0f);
    EXPECT_EQ(s->m_red, 0);
    EXPECT_EQ(s->m_green, 128);
    EXPECT_EQ(s->m_blue, 255);
    EXPECT_EQ(s->m_alpha, 255);
}

TEST_F(MarkerPoolsTest, LeavingPlayerTakesHisRowsAndHisBytesInWorldEntities) {
    AllocatePlayer(3);
    AllocatePlayer(4);
    CCheckpointPool* c = AllocateCheckpoint();
    CSpherePool* s = AllocateSphere();
    c->m_shown[3] = c->m_streamed[3] = 1;
    s->m_shown[3] = s->m_streamed[3] = 1;
    // Player 4's byte must survive the departure of player 3, as must his blip below; the cleanup
    // covers one ID.
    c->m_shown[4] = 1;
    AllocateClientCheckpoint(3);
    AllocateClientSphere(3);
    AllocateClientBlip(3);
    AllocateClientBlip(4);
    DeletePlayer(LookupPlayer(3));
    EXPECT_FALSE(c->IsShownTo(3));
    EXPECT_EQ(c->m_streamed[3], 0);
    EXPECT_FALSE(s->IsShownTo(3));
    EXPECT_EQ(s->m_streamed[3], 0);
    EXPECT_TRUE(c->IsShownTo(4));
    EXPECT_EQ(ClientCheckpointTable.Count(), 0u);
    EXPECT_EQ(ClientSphereTable.Count(), 0u);
    EXPECT_EQ(ClientBlipTable.Count(), 1u);
    // The next player with the ID starts with empty rows.
    AllocatePlayer(3);
    // ID 0 is free again because the departure emptied the whole row, not just the table's count.
    EXPECT_EQ(AllocateClientCheckpoint(3)->GetId(), 0u);
    EXPECT_EQ(AllocateClientBlip(3)->GetId(), 0u);
}

TEST_F(MarkerPoolsTest, ShownStoreFollowsThePerPlayerRule) {
    AllocatePlayer(0);
    AllocatePlayer(7);
    CCheckpointPool* c = AllocateCheckpoint();
    c->SetShownTo(ALL_PLAYERS, 1);  // connected players only
    EXPECT_TRUE(c->IsShownTo(0));
    EXPECT_TRUE(c->IsShownTo(7));
    EXPECT_FALSE(c->IsShownTo(1));
    c->SetShownTo(200, 1);  // names nobody
    EXPECT_FALSE(c->IsShownTo(1));
    // Written directly, since a store for all players skips ID 99 while nobody has it. Setting
    // reaches connected players, but clearing has to reach absent ones too, or a later player with
    // that ID would inherit the byte.
    c->m_shown[99] = 1;
    c->SetShownTo(ALL_PLAYERS, 0);  // clears all 128
    for (uint8_t id = 0; id < MAX_PLAYERS; ++id) EXPECT_FALSE(c->IsShownTo(id));
}

}  // namespace
