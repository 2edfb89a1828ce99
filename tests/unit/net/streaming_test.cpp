/*
 * Tests which vehicles, pickups, checkpoints and spheres a player's client is given, at three
 * levels. Tables check the pure decisions, which turn a few facts into an action, and the planner
 * that picks the passes due in a round. The walks then run over real records, where a pass reads
 * positions and per-player bytes, applies the decision and keeps the streamed bits and the
 * player's counts in step. Long random runs finally compare the rows of bytes with the records,
 * and the walks with the exact distance test.
 */
#include "net/streaming.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <random>

#include "core/settings.h"
#include "net/stream_rules.h"
#include "world/checkpoint_pool.h"
#include "world/entity_kinds.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"
#include "world/vehicle_pool.h"

namespace {

// ---- the decisions as tables --------------------------------------------------------------------

struct VehicleCase {
    const char* name;
    // The nine facts about the vehicle and this player, filled by position in the table below, so
    // their order matters.
    CVehicleStreamView view;
    bool inRadius;
    StreamAction expected;
};

// The world is judged first: another world streams a vehicle out even when he drives it. A pending
// respawn takes out a streamed vehicle but does not hold back one that is not streamed. Beyond the
// radius a vehicle stays when he drives it, rides in it or is entering it. STREAM_KEEP means
// "change nothing", so it also answers for vehicles that stay out.
TEST(StreamRules, VehicleDecisionTable) {
    // streamed, respawn, sameWorld, wrecked, hasDriver, hasPassenger, playerDrives, playerInside, enterExit
    const VehicleCase cases[] = {
        {"near, not streamed: in", {false, false, true, false, false, false, false, false, false}, true, STREAM_IN},
        {"near, streamed: kept", {true, false, true, false, false, false, false, false, false}, true, STREAM_KEEP},
        {"wreck he drives alone: not in",
         {false, false, true, true, true, false, true, true, false},
         true,
         STREAM_KEEP},
        {"wreck he drives with a passenger: in",
         {false, false, true, true, true, true, true, true, false},
         true,
         STREAM_IN},
        {"wreck another drives: in", {false, false, true, true, true, false, false, false, false}, true, STREAM_IN},
        {"respawn to show: out",
         {true, true, true, false, false, false, false, false, false},
         true,
         STREAM_OUT_RESPAWN},
        {"respawn bit while not streamed: in",
         {false, true, true, false, false, false, false, false, false},
         true,
         STREAM_IN},
        {"other world, streamed: out",
         {true, false, false, false, false, false, false, false, false},
         true,
         STREAM_OUT},
        {"other world, streamed, his own car: out",
         {true, false, false, false, true, false, true, true, false},
         true,
         STREAM_OUT},
        {"other world, not streamed: nothing",
         {false, false, false, false, false, false, false, false, false},
         true,
         STREAM_KEEP},
        {"far, empty: out", {true, false, true, false, false, false, false, false, false}, false, STREAM_OUT},
        {"far, not streamed: nothing",
         {false, false, true, false, false, false, false, false, false},
         false,
         STREAM_KEEP},
        {"far, another drives: out", {true, false, true, false, true, false, false, false, false}, false, STREAM_OUT},
        {"far, he drives: kept", {true, false, true, false, true, false, true, true, false}, false, STREAM_KEEP},
        {"far, he is a passenger: kept",
         {true, false, true, false, true, true, false, true, false},
         false,
         STREAM_KEEP},
        {"far, entry in progress: kept",
         {true, false, true, false, false, true, false, false, true},
         false,
         STREAM_KEEP},
        {"far, reserved driver seat counts as a driver",
         {true, false, true, false, true, false, false, false, true},
         false,
         STREAM_KEEP},
    };
    for (const auto& c : cases) EXPECT_EQ(DecideVehicleStream(c.view, c.inRadius), c.expected) << c.name;
}

TEST(StreamRules, PickupAndMarkerDecisionTables) {
    struct PickupCase {
        const char* name;
        // Given by position in the rows below, in the order in which DecidePickupStream takes
        // them.
        bool streamed, respawn, hidden, sameWorld, inRadius;
        StreamAction expected;
    };
    // Leaving the world or the radius wins over a pending respawn. A pending bit on a pickup that
    // is not streamed is cleared when it is near or in another world, but a far one in the same
    // world keeps it.
    const PickupCase pickups[] = {
        {"near: in", false, false, false, true, true, STREAM_IN},
        {"hidden: not in", false, false, true, true, true, STREAM_KEEP},
        {"respawn pending, not streamed: bit cleared", false, true, false, true, true, STREAM_CLEAR_RESPAWN},
        {"respawn pending, streamed: reshow", true, true, false, true, true, STREAM_RESHOW},
        {"streamed, other world: out", true, true, false, false, true, STREAM_OUT},
        {"not streamed, other world, pending: bit cleared", false, true, false, false, true, STREAM_CLEAR_RESPAWN},
        {"streamed, far: out", true, true, false, true, false, STREAM_OUT},
        {"far, not streamed: nothing", false, true, false, true, false, STREAM_KEEP},
        {"streamed, near: kept", true, false, false, true, true, STREAM_KEEP},
    };
    for (const auto& c : pickups)
        EXPECT_EQ(DecidePickupStream(c.streamed, c.respawn, c.hidden, c.sameWorld, c.inRadius), c.expected) << c.name;

    struct MarkerCase {
        bool streamed, sameWorld;
        float distance;
        StreamAction expected;
    };
    // Markers use a fixed distance of 500 that is still inside: at 500 one is streamed in or kept,
    // at 500.1 it goes out.
    const MarkerCase markers[] = {
        {false, true, 600.0f, STREAM_KEEP}, {false, true, 400.0f, STREAM_IN}, {false, true, 500.0f, STREAM_IN},
        {true, true, 500.0f, STREAM_KEEP},  {true, true, 500.1f, STREAM_OUT}, {true, false, 1.0f, STREAM_OUT},
        {false, false, 1.0f, STREAM_KEEP},
    };
    for (const auto& c : markers)
        EXPECT_EQ(DecideMarkerStream(c.streamed, c.sameWorld, c.distance), c.expected) << c.distance;

    // Unlike the markers, the radius itself is outside: 250 against 250 is false.
    EXPECT_TRUE(InStreamRadius(250.0f, 249.99f));
    EXPECT_FALSE(InStreamRadius(250.0f, 250.0f));
    // The argument is taken off the 110 places, so 13 leaves 97.
    EXPECT_EQ(VehicleStreamLimit(0), 110);
    EXPECT_EQ(VehicleStreamLimit(13), 97);
}

// ---- the walks on records built directly -------------------------------------------------------

class StreamWalk : public ::testing::Test {
protected:
    // Clearing the tables makes IDs start from 0 again, which several tests rely on. The player
    // has ID 3, and as he stands at the origin the x of an entity is its distance from him.
    void SetUp() override {
        ReleaseAllEntityKinds();
        g_settings.stream_radius = 250;
        player = AllocatePlayer(3);
        player->m_joined = true;
    }
    void TearDown() override { ReleaseAllEntityKinds(); }

    CVehiclePool* Vehicle(float x, uint8_t world = 0) {
        CVehiclePool* v = AllocateVehicle();
        v->m_position = {x, 0.0f, 0.0f};
        v->m_virtualWorld = world;
        // A vehicle the player has not been told about is not streamed to him, so the helper marks
        // it as known and leaves position and world to decide.
        v->SetKnownTo(player->Id(), true);
        return v;
    }
    CPickupPool* Pickup(float x) {
        CPickupPool* k = AllocatePickup();
        k->m_position = {x, 0.0f, 0.0f};
        // As with vehicles, a pickup has to be known to the player before a walk will consider it.
        k->SetKnownTo(player->Id(), true);
        return k;
    }

    CPlayerPool* player = nullptr;
};

TEST_F(StreamWalk, VehiclesFollowTheRadiusAndTheWorld) {
    CVehiclePool* nearCar = Vehicle(200.0f);
    CVehiclePool* edge = Vehicle(250.0f);
    CVehiclePool* untold = Vehicle(10.0f);
    // Well inside the radius, yet it must stay out because the player has not been told of it.
    untold->SetKnownTo(player->Id(), false);
    StreamVehiclesFor(*player);
    EXPECT_TRUE(nearCar->IsStreamedFor(3));
    EXPECT_FALSE(edge->IsStreamedFor(3)) << "exactly on the radius is out";
    EXPECT_FALSE(untold->IsStreamedFor(3));
    EXPECT_EQ(player->m_streamedVehicles, 1);

    nearCar->m_virtualWorld = 2;
    StreamVehiclesFor(*player);
    EXPECT_FALSE(nearCar->IsStreamedFor(3));
    EXPECT_EQ(player->m_streamedVehicles, 0);

    nearCar->m_virtualWorld = 0;
    // Back in his world the car is streamed in again, so that the next pass has something to
    // stream out by distance.
    StreamVehiclesFor(*player);
    player->m_position = {-100.0f, 0.0f, 0.0f};  // 300 away
    StreamVehiclesFor(*player);
    EXPECT_FALSE(nearCar->IsStreamedFor(3));
    EXPECT_EQ(player->m_streamedVehicles, 0);
}

TEST_F(StreamWalk, RespawnStreamsOutThenInOnTheNextPass) {
    CVehiclePool* car = Vehicle(5.0f);
    StreamVehiclesFor(*player);
    ASSERT_TRUE(car->IsStreamedFor(3));
    car->ResetToSpawn();  // marks the respawn for players who have it streamed in
    ASSERT_TRUE(car->IsRespawnPendingFor(3));
    // The first pass takes the car out and clears the pending bit; the second finds an ordinary
    // near vehicle and brings it in. The count therefore ends at 1, not 2.
    StreamVehiclesFor(*player);
    EXPECT_FALSE(car->IsStreamedFor(3));
    EXPECT_FALSE(car->IsRespawnPendingFor(3));
    StreamVehiclesFor(*player);
    EXPECT_TRUE(car->IsStreamedFor(3));
    EXPECT_EQ(player->m_streamedVehicles, 1);
}

TEST_F(StreamWalk, TheVehicleBeyondTheLimitEvictsTheFarthestEmptyOne) {
    CVehiclePool* cars[111];
    // Odd ones stand at 100 + i and even ones at 10 + i, so car 109 is farthest at 209, while car
    // 110 at 120 is nearer and deserves a place.
    for (int i = 0; i < 111; ++i) cars[i] = Vehicle(static_cast<float>(i % 2 ? 100 + i : 10 + i));
    // The 111th is the one past the limit: 110 of the others are streamed in first.
    cars[110]->SetKnownTo(3, false);
    StreamVehiclesFor(*player);
    EXPECT_EQ(player->m_streamedVehicles, 110);
    cars[110]->SetKnownTo(3, true);
    // All 110 places are taken, so the farthest empty vehicle leaves and the count stays the same.
    StreamVehiclesFor(*player);
    EXPECT_EQ(player->m_streamedVehicles, 110);
    EXPECT_TRUE(cars[110]->IsStreamedFor(3));
    EXPECT_FALSE(cars[109]->IsStreamedFor(3)) << "x = 209 is the farthest";
}

TEST_F(StreamWalk, WhenEveryStreamedVehicleIsOccupiedTheCountPassesTheLimit) {
    // The drivers' IDs run from 10 to 109, so none is player 3. An occupied vehicle cannot be
    // evicted, which leaves nothing to make room with.
    for (int i = 0; i < 110; ++i) Vehicle(static_cast<float>(i))->SetDriver(static_cast<uint8_t>(i % 100 + 10));
    StreamVehiclesFor(*player);
    ASSERT_EQ(player->m_streamedVehicles, 110);
    CVehiclePool* extra = Vehicle(1.0f);
    // With no vehicle to evict the new one is streamed in all the same, and the count goes to 111.
    StreamVehiclesFor(*player);
    EXPECT_TRUE(extra->IsStreamedFor(3));
    EXPECT_EQ(player->m_streamedVehicles, 111);
}

TEST_F(StreamWalk, AWreckHeDrivesAloneIsNotStreamedIn) {
    CVehiclePool* wreck = Vehicle(5.0f);
    wreck->SetWrecked(true);
    // The player himself is the driver and there is no passenger, the one case in which a near
    // wreck is held back.
    wreck->SetDriver(3);
    StreamVehiclesFor(*player);
    EXPECT_FALSE(wreck->IsStreamedFor(3));
}

TEST_F(StreamWalk, PickupsHiddenAndReshown) {
    // These fill IDs 0 to 3999 without being made known to the player, so they are not streamed;
    // they push the tested pickups to high IDs that the walk has to reach.
    for (int i = 0; i < 4000; ++i) AllocatePickup();
    CPickupPool* far = Pickup(10.0f);  // ID 4000
    ASSERT_EQ(far->Id(), 4000);
    CPickupPool* hidden = Pickup(20.0f);
    hidden->SetFlag(PICKUP_PICKED_UP, true);
    StreamPickupsFor(*player);
    EXPECT_TRUE(far->IsStreamedFor(3));
    EXPECT_FALSE(hidden->IsStreamedFor(3));

    // Sets the pending bit for players who have the pickup streamed in. Unlike a vehicle, it is
    // shown again within one pass and stays streamed.
    far->MarkRespawnForStreamedPlayers();
    StreamPickupsFor(*player);
    EXPECT_TRUE(far->IsStreamedFor(3));
    EXPECT_FALSE(far->IsRespawnPendingFor(3)) << "re-shown and cleared";

    // No longer picked up, it becomes an ordinary near pickup and joins the other in the count.
    hidden->SetFlag(PICKUP_PICKED_UP, false);
    StreamPickupsFor(*player);
    EXPECT_TRUE(hidden->IsStreamedFor(3));
    EXPECT_EQ(player->m_streamedPickups, 2);
}

TEST_F(StreamWalk, CheckpointsAtFiveHundredAndTheSeventeenthEvictsTheFarthest) {
    CCheckpointPool* cp = AllocateCheckpoint();
    cp->m_position = {600.0f, 0.0f, 0.0f};
    cp->SetShownTo(3, 1);
    StreamCheckpointsFor(*player);
    EXPECT_EQ(cp->m_streamed[3], 0);
    // The distance falls from 600 to 400, inside the 500 that holds for checkpoints, whatever the
    // stream radius of 250 says.
    player->m_position = {200.0f, 0.0f, 0.0f};
    StreamCheckpointsFor(*player);
    EXPECT_EQ(cp->m_streamed[3], 1);
    player->m_virtualWorld = 1;
    StreamCheckpointsFor(*player);
    EXPECT_EQ(cp->m_streamed[3], 0);
    EXPECT_EQ(player->m_streamedCheckpoints, 0);

    player->m_virtualWorld = 0;
    player->m_position = {0.0f, 0.0f, 0.0f};
    DeleteCheckpoint(cp);
    CCheckpointPool* ring[17];
    for (int i = 0; i < 17; ++i) {
        ring[i] = AllocateCheckpoint();
        // The eighth stands at 450, the others between 10 and 26. All are within 500, so just the
        // number of places decides.
        ring[i]->m_position = {static_cast<float>(i == 7 ? 450 : 10 + i), 0.0f, 0.0f};
        // The last one is not shown yet, so the first pass fills the 16 places without it.
        ring[i]->SetShownTo(3, i < 16 ? 1 : 0);
    }
    StreamCheckpointsFor(*player);
    ASSERT_EQ(player->m_streamedCheckpoints, 16);
    ring[16]->SetShownTo(3, 1);
    // The seventeenth at 26 is nearer than the one at 450 and takes its place.
    StreamCheckpointsFor(*player);
    EXPECT_EQ(player->m_streamedCheckpoints, 16);
    EXPECT_EQ(ring[16]->m_streamed[3], 1);
    EXPECT_EQ(ring[7]->m_streamed[3], 0);
}

TEST_F(StreamWalk, PrivateSpheresShareTheFourteen) {
    CSpherePool* world[10];
    for (auto& s : world) {
        s = AllocateSphere();
        s->m_position = {10.0f, 0.0f, 0.0f};
        s->SetShownTo(3, 1);
    }
    CSpherePool* own[5];
    for (int i = 0; i < 5; ++i) {
        own[i] = AllocateClientSphere(3);
        ASSERT_NE(own[i], nullptr);
        // The first private sphere is the farthest of all fifteen, but still within range.
        own[i]->m_position = {static_cast<float>(i == 0 ? 300 : 20), 0.0f, 0.0f};
        own[i]->SetShownTo(3, 1);
    }
    // The shared ten go first and take 10 of the 14 places. The private walk then fills four more,
    // the one at 300 among them, and the fifth at 20 pushes that one out.
    StreamSpheresFor(*player);
    StreamPrivateSpheresFor(*player);
    EXPECT_EQ(player->m_streamedSpheres, 14);
    EXPECT_EQ(own[0]->m_streamed[3], 0) << "the farthest, a private one, made room for the fifth";
    for (int i = 1; i < 5; ++i) EXPECT_EQ(own[i]->m_streamed[3], 1) << i;
}

// The walks find their candidates sixteen at a time from a copy of the positions and the
// players' rows of bytes: the edge of the radius is decided as the clients measure it, whatever
// the ID's place in its block, and a slot's new entity inherits nothing of the last one's bytes.
TEST_F(StreamWalk, RadiusEdgesInEveryPlaceOfABlockAndAtTheLastId) {
    struct Case {
        float x;
        bool in;
    };
    // A float near 250 moves in steps of about 0.000015, so 249.99998f is the last value below 250
    // and must be in, while 250.0f must be out. The negative value checks that the sign of the
    // offset plays no part.
    const Case cases[] = {{0.0f, true},    {249.9f, true},  {249.99998f, true}, {250.0f, false},
                          {250.1f, false}, {250.2f, false}, {-249.5f, true},    {3000.0f, false}};
    for (size_t i = 0; i < MAX_VEHICLES; ++i) {
        CVehiclePool* v = Vehicle(5000.0f);
        const Case& c = cases[i % std::size(cases)];
        // A step of 41 shares no factor with 16 or with the 8 cases, so the chosen IDs wander
        // through the places of a block and through the edges: ID 3 takes case 3, ID 44 case 4, ID
        // 85 case 5. The rest stay 5000 away.
        if (i % 41 == 3 || i == MAX_VEHICLES - 1) v->m_position.x = c.x;
    }
    // A step of 13 does the same for pickups: ID 5 takes case 5, ID 18 case 2, ID 31 case 7.
    for (size_t i = 0; i < 4100; ++i) Pickup(i % 13 == 5 || i == 4099 ? cases[i % std::size(cases)].x : 5000.0f);
    StreamVehiclesFor(*player);
    StreamPickupsFor(*player);
    int vehicles = 0, pickups = 0;
    for (size_t i = 0; i < MAX_VEHICLES; ++i) {
        // Must repeat the placing condition used above, or the expected set would not match what
        // was placed.
        const bool placed = i % 41 == 3 || i == MAX_VEHICLES - 1;
        const bool in = placed && cases[i % std::size(cases)].in;
        vehicles += in;
        ASSERT_EQ(LookupVehicle(i)->IsStreamedFor(3), in) << "vehicle " << i;
    }
    for (size_t i = 0; i < 4100; ++i) {
        const bool placed = i % 13 == 5 || i == 4099;
        const bool in = placed && cases[i % std::size(cases)].in;
        pickups += in;
        ASSERT_EQ(LookupPickup(i)->IsStreamedFor(3), in) << "pickup " << i;
    }
    // Guards the test itself: at the limit of 110 evictions would begin, and the radius alone
    // would no longer explain the result.
    ASSERT_LT(vehicles, 110);
    EXPECT_EQ(player->m_streamedVehicles, vehicles);
    EXPECT_EQ(player->m_streamedPickups, pickups);
}

TEST_F(StreamWalk, ANewEntityInAReusedSlotStartsWithClearBytes) {
    Vehicle(5.0f);
    CVehiclePool* gone = Vehicle(6.0f);
    Pickup(5.0f);
    CPickupPool* goneK = Pickup(6.0f);
    StreamVehiclesFor(*player);
    StreamPickupsFor(*player);
    ASSERT_EQ(player->m_streamedVehicles, 2);
    ASSERT_EQ(player->m_streamedPickups, 2);
    gone->ResetToSpawn();  // a respawn bit left behind too
    ASSERT_TRUE(DeleteVehicle(gone));
    ASSERT_TRUE(DeletePickup(goneK));
    // Deleting a streamed entity gives its place back at once, without waiting for a pass.
    ASSERT_EQ(player->m_streamedVehicles, 1);
    ASSERT_EQ(player->m_streamedPickups, 1);

    // Far and told: a streamed bit left in the slot would stream it out and lower the count.
    CVehiclePool* car = Vehicle(900.0f);
    CPickupPool* pickup = Pickup(900.0f);
    // The new entities must really land in the freed slots, or the test would prove nothing about
    // leftover bytes.
    ASSERT_EQ(car->GetId(), 1u);
    ASSERT_EQ(pickup->Id(), 1);
    StreamVehiclesFor(*player);
    StreamPickupsFor(*player);
    EXPECT_EQ(player->m_streamedVehicles, 1);
    EXPECT_EQ(player->m_streamedPickups, 1);
    // Moved inside the radius, the same vehicle streams in normally, which shows that the slot
    // works for its new owner.
    car->m_position.x = 7.0f;
    StreamVehiclesFor(*player);
    EXPECT_TRUE(car->IsStreamedFor(3));
    EXPECT_EQ(player->m_streamedVehicles, 2);
}

// A whole pass copies the positions afresh: what moved since the last pass is seen.
TEST_F(StreamWalk, AWholePassSeesWhatMovedSinceTheLast) {
    CVehiclePool* car = Vehicle(900.0f);
    CPickupPool* pickup = Pickup(900.0f);
    // A second player, so that the pass is seen to use the new positions for more than the first
    // one it serves.
    CPlayerPool* other = AllocatePlayer(9);
    other->m_joined = true;
    car->SetKnownTo(9, true);
    pickup->SetKnownTo(9, true);
    StreamVehicles();
    StreamPickups();
    EXPECT_FALSE(car->IsStreamedFor(3));
    // From 900 to 10 between two passes: a copy kept from the first would leave both entities out.
    car->m_position.x = 10.0f;
    pickup->m_position.x = 10.0f;
    StreamVehicles();
    StreamPickups();
    for (uint8_t id : {uint8_t{3}, uint8_t{9}}) {
        EXPECT_TRUE(car->IsStreamedFor(id)) << int(id);
        EXPECT_TRUE(pickup->IsStreamedFor(id)) << int(id);
    }
}

// The rows the walks read against the records' own bytes, after long random runs of every
// operation that writes a per-player byte (creation in reused slots, deletion, respawns, a freed
// player ID), then the walks against the exact radius test over random and edge positions.
TEST_F(StreamWalk, RowsMatchTheRecordsAndCandidatesMatchTheExactTestAfterRandomRuns) {
    // A fixed seed repeats the same stream of numbers. Taking the remainder avoids the standard
    // distributions, whose results differ between libraries.
    std::mt19937 rng(1234);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // Four real IDs and the value for everybody. Where an operation needs a single player, the
    // code draws from the first four.
    const uint8_t players[] = {0, 3, 7, 127, ALL_PLAYERS};
    auto anyPlayer = [&] { return players[pick(std::size(players))]; };
    const size_t vehicleIds = 40, pickupIds = 40;
    // Compares the row byte with the record for each living entity and player; free slots are
    // skipped.
    auto check = [&](int step) {
        for (size_t i = 0; i < vehicleIds; ++i) {
            const CVehiclePool* v = LookupVehicle(i);
            if (!v) continue;
            for (uint8_t p = 0; p < MAX_PLAYERS; ++p) {
                // Rebuilds the byte from the record's three answers, a bool times its bit; the
                // mask below limits the row to the same bits. Pickups are compared as whole bytes.
                const uint8_t record =
                    static_cast<uint8_t>(v->IsStreamedFor(p) * VEHICLE_STREAMED_IN | v->IsKnownTo(p) * VEHICLE_TOLD |
                                         v->IsRespawnPendingFor(p) * VEHICLE_RESPAWN_TO_SHOW);
                ASSERT_EQ(VehicleRows.Get(p, i) & 0x07, record)
                    << "step " << step << " vehicle " << i << " p " << int(p);
            }
        }
        for (size_t i = 0; i < pickupIds; ++i) {
            const CPickupPool* k = LookupPickup(i);
            if (!k) continue;
            for (uint8_t p = 0; p < MAX_PLAYERS; ++p)
                ASSERT_EQ(PickupRows.Get(p, i), k->PlayerByte(p))
                    << "step " << step << " pickup " << i << " p " << int(p);
        }
    };
    for (int step = 0; step < 6000; ++step) {
        // The ID may be free, in which case the pointer is null; the operations that call a method
        // on the record test for that.
        CVehiclePool* v = LookupVehicle(pick(vehicleIds));
        CPickupPool* k = LookupPickup(pick(pickupIds));
        switch (pick(14)) {
            case 0:
                // Creation stops at 40, the number of IDs the check looks at, so free slots get
                // used again instead of new ones beyond it.
                if (VehicleTable.Count() < vehicleIds) AllocateVehicle();
                break;
            case 1:
                DeleteVehicle(v);
                break;
            case 2:
                if (v) v->SetStreamedFor(anyPlayer(), pick(2));
                break;
            case 3:
                if (v) v->SetKnownTo(anyPlayer(), pick(2));
                break;
            case 4:
                if (v) v->ResetToSpawn();
                break;
            case 5:
                if (v) v->ClearRespawnPending(anyPlayer());
                break;
            case 6:
                ForgetPlayerInVehicles(players[pick(4)]);
                break;
            case 7:
                if (PickupTable.Count() < pickupIds) AllocatePickup();
                break;
            case 8:
                DeletePickup(k);
                break;
            case 9:
                if (k) k->SetStreamedFor(anyPlayer(), pick(2));
                break;
            case 10:
                if (k) (pick(2) ? k->SetKnownTo(anyPlayer(), pick(2)) : k->SetRespawnPendingFor(anyPlayer(), pick(2)));
                break;
            case 11:
                if (k) (pick(2) ? k->MarkRespawnForStreamedPlayers() : k->ForgetStreamedState());
                break;
            case 12:
                if (k) k->ForgetPlayerByte(players[pick(4)]);
                break;
            default:
                // Emptying the tables comes up about once in 700 steps, some eight or nine times
                // in the run, which leaves long stretches for the bytes to build up.
                if (pick(50) == 0) {
                    ReleaseAllVehicles();
                    ReleaseAllPickups();
                }
                break;
        }
        // Checked after each step, so a mismatch points to the operation that caused it.
        check(step);
        // A failed ASSERT inside the lambda leaves just the lambda, so the test has to stop here
        // by itself.
        if (HasFatalFailure()) return;
    }

    // The walks: empty, told vehicles and pickups in the player's world at random and edge spots,
    // and the player at random and edge spots; each is streamed in exactly when the clients'
    // distance is inside the radius (no limit is reached: fewer than 110).
    ReleaseAllEntityKinds();
    // The fixture's player was released with the rest, so the pointer is taken anew with the same
    // ID.
    player = AllocatePlayer(3);
    player->m_joined = true;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values at which a shortcut could differ from the exact test. The square of 1e19 still fits a
    // float, that of 2e19 overflows to infinity, 1e-40 is below the normal range, and 176.7767 on
    // two axes gives a distance of about 250.
    const float edges[] = {0.0f,  249.99998f, 250.0f, -250.0f, 250.00002f, 1e19f,  -1e19f,    2e19f,
                           1e30f, 3.4e38f,    inf,    -inf,    nan,        1e-40f, 176.7767f, 176.77670f};
    // One time in four a bare edge value, one in four an edge added to the base, otherwise a spot
    // from 350 below the base to almost 350 above it.
    auto coordinate = [&](float base) {
        const uint32_t r = pick(4);
        if (r == 0) return edges[pick(std::size(edges))];
        if (r == 1) return base + edges[pick(std::size(edges))];
        return base + static_cast<float>(static_cast<int32_t>(pick(700)) - 350) +
               static_cast<float>(pick(1000)) / 1000.0f;
    };
    for (int round = 0; round < 200; ++round) {
        ReleaseAllVehicles();
        ReleaseAllPickups();
        player->m_streamedVehicles = player->m_streamedPickups = 0;
        // At a million a float moves in steps of 0.0625, so offsets near the radius are rounded
        // coarsely; about a third of the rounds run there.
        const float base = pick(3) == 0 ? 1e6f : 0.0f;
        player->m_position = {coordinate(base), coordinate(base), pick(2) ? base : coordinate(base)};
        const float at[3] = {player->m_position.x, player->m_position.y, player->m_position.z};
        for (int i = 0; i < 100; ++i) {
            CVector3 spot{coordinate(base), coordinate(base), pick(2) ? at[2] : coordinate(base)};
            if (i % 3 == 0) {  // on an axis from the player, around the radius
                // Takes one of the first five edges and adds up to two tiny steps. For example
                // 249.99998 plus 0.00002 rounds to exactly 250, which is out.
                const float d = edges[pick(5)] + static_cast<float>(pick(3)) * 0.00002f;
                spot = {at[0], at[1], at[2]};
                (pick(2) ? spot.x : spot.y) += pick(2) ? d : -d;
            }
            // The helper is used for its mark that the player knows the entity; the whole position
            // is then replaced.
            Vehicle(0.0f)->m_position = spot;
            Pickup(0.0f)->m_position = spot;
        }
        StreamVehicles();
        StreamPickups();
        for (int i = 0; i < 100; ++i) {
            const CVehiclePool* v = LookupVehicle(i);
            const float spot[3] = {v->m_position.x, v->m_position.y, v->m_position.z};
            // The expected answer comes from the plain distance on the stored position, so
            // overflow and NaN are judged by the same rule as ordinary spots.
            const bool in = InStreamRadius(250.0f, StreamDistance(at, spot));
            ASSERT_EQ(v->IsStreamedFor(3), in)
                << "round " << round << " vehicle " << i << " at " << at[0] << "," << at[1] << "," << at[2] << " spot "
                << spot[0] << "," << spot[1] << "," << spot[2];
            // The pickup with this ID stands on the same spot as the vehicle, so one answer serves
            // both.
            ASSERT_EQ(LookupPickup(i)->IsStreamedFor(3), in) << "round " << round << " pickup " << i;
        }
    }
}

TEST_F(StreamWalk, AStreamedCountNeverGoesBelowZero) {
    CVehiclePool* car = Vehicle(5.0f);
    // Streaming this car out would lower a count that is already 0, so the subtraction has to stop
    // there.
    car->SetStreamedFor(3, true);  // a bit set without its count
    player->m_position = {1000.0f, 0.0f, 0.0f};
    StreamVehiclesFor(*player);
    EXPECT_FALSE(car->IsStreamedFor(3));
    EXPECT_EQ(player->m_streamedVehicles, 0);
}

}  // namespace

namespace {

TEST(StreamRules, TheSyncRound) {
    // In the order vehicles, pickups, checkpoints, spheres, in ms; the pass times follow the same
    // order, and the counts add the private spheres at the end.
    const CStreamIntervals every{250, 2500, 500, 1000};
    struct Case {
        const char* name;
        CStreamRoundCounts counts;
        CStreamPassTimes last;
        uint64_t now;
        uint8_t expected;
        uint64_t sphereTimeAfter;
    };
    // Both sphere walks share one time, so either moves it, and a kind with a count of 0 gets no
    // pass. For vehicles 100000 - 99751 = 249 waits and 99750 gives 250 and runs. A last time of
    // 100100 wraps to a huge difference and is due.
    const Case cases[] = {
        {"nothing to stream: no pass", {0, 0, 0, 0, 0}, {}, 100000, 0, 0},
        {"private spheres alone run and move the shared time",
         {0, 0, 0, 0, 2},
         {},
         100000,
         ROUND_PRIVATE_SPHERES,
         100000},
        {"both sphere walks", {0, 0, 0, 1, 2}, {}, 100000, ROUND_SPHERES | ROUND_PRIVATE_SPHERES, 100000},
        {"sphere pass not due", {0, 0, 0, 1, 0}, {0, 0, 0, 99500}, 100000, 0, 99500},
        {"all due",
         {1, 1, 1, 1, 0},
         {},
         100000,
         ROUND_VEHICLES | ROUND_PICKUPS | ROUND_CHECKPOINTS | ROUND_SPHERES,
         100000},
        {"vehicles one ms short", {1, 0, 0, 0, 0}, {99751, 0, 0, 0}, 100000, 0, 0},
        {"vehicles exactly due", {1, 0, 0, 0, 0}, {99750, 0, 0, 0}, 100000, ROUND_VEHICLES, 0},
        {"a last time ahead of the clock is due (unsigned difference)",
         {1, 0, 0, 0, 0},
         {100100, 0, 0, 0},
         100000,
         ROUND_VEHICLES,
         0},
        {"checkpoints every 500", {0, 0, 3, 0, 0}, {0, 0, 99500, 0}, 100000, ROUND_CHECKPOINTS, 0},
    };
    for (const auto& c : cases) {
        // The planner stamps the passes it chooses, so it gets a copy of the times.
        CStreamPassTimes last = c.last;
        EXPECT_EQ(PlanStreamRound(c.now, c.counts, every, last), c.expected) << c.name;
        EXPECT_EQ(last.spheres, c.sphereTimeAfter) << c.name;
    }
    // A new interval counts from the round that reads it: the pass stamped at 100000 with 250
    // runs again at 100252 under 252, not at 100250.
    CStreamPassTimes last;
    const CStreamRoundCounts cars{126, 0, 0, 0, 0};
    // Stamps the vehicle pass at 100000; the two calls below then measure 250 and 252 ms against
    // the new interval of 252.
    ASSERT_EQ(PlanStreamRound(100000, cars, every, last), ROUND_VEHICLES);
    const CStreamIntervals longer{252, 2500, 500, 1000};
    EXPECT_EQ(PlanStreamRound(100250, cars, longer, last), 0);
    EXPECT_EQ(PlanStreamRound(100252, cars, longer, last), ROUND_VEHICLES);
}

}  // namespace
