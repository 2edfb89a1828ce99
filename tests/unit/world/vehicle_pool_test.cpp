// The vehicle record and table: the interface's kinds and seats, the resets, the table's IDs
// and handles, and what every player lets go of when a vehicle leaves its table.
#include "world/vehicle_pool.h"

#include <gtest/gtest.h>

#include "net/family_game.h"
#include "world/entity_kinds.h"
#include "world/player_pool.h"

namespace {

class Vehicles : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseAllVehicles();
        ReleaseAllPlayers();
    }
};

}  // namespace

TEST_F(Vehicles, KindsSeatsAndModels) {
    CVehiclePoolInterface bare(7);
    CVehiclePool road(3, 30000, 60000);
    const IVehiclePoolInterface& asBare = bare;
    const IVehiclePoolInterface& asRoad = road;
    EXPECT_EQ(asBare.GetVehicleKind(), VEHICLE_KIND_NONE);
    EXPECT_EQ(asRoad.GetVehicleKind(), VEHICLE_KIND_ROAD);
    EXPECT_EQ(asBare.GetID(), 7);
    EXPECT_EQ(asBare.GetDriver(), 255);
    EXPECT_FLOAT_EQ(asBare.GetHealth(), 1000.0f);
    EXPECT_EQ(asRoad.GetID(), 3);

    struct SeatCase {
        uint8_t seat, player;
        uint8_t count;
    };
    const SeatCase seats[] = {
        {3, 5, 1},    // a passenger seat counts
        {0, 5, 1},    // seat 0 does not
        {2, 254, 1},  // reserved by an entry: empty for the count
        {9, 6, 1},    // no such seat: nothing stored
        {3, 255, 0},  // emptied again
    };
    for (const SeatCase& c : seats) {
        road.SetSeatOccupant(c.seat, c.player);
        EXPECT_EQ(road.GetOccupiedSeatCount(), c.count) << int(c.seat) << " " << int(c.player);
    }
    EXPECT_EQ(road.GetSeatOccupant(0), 5);
    EXPECT_EQ(road.GetSeatOccupant(2), 254);
    EXPECT_EQ(road.GetSeatOccupant(9), 255);

    struct ModelCase {
        uint16_t model;
        uint32_t addon;
    };
    const ModelCase models[] = {{122, 2}, {120, 0}, {97, 1}, {135, 3}};
    for (const ModelCase& c : models) {
        road.SetModel(c.model);
        EXPECT_EQ(road.m_addon, c.addon) << c.model;
    }
    road.m_damage.doors[0] = 2;
    road.SetModel(114);  // the model that always shows doors 2..5 open
    EXPECT_EQ(road.m_damage.doors[0], 0);
    for (int door = 2; door < 6; ++door) EXPECT_EQ(road.m_damage.doors[door], 3) << door;
}

TEST_F(Vehicles, StartValuesAndResets) {
    CVehiclePool* v = AllocateVehicle();
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->m_health, 1000.0f);
    EXPECT_EQ(v->m_alpha, 255);
    EXPECT_EQ(v->m_driver, 255);
    EXPECT_EQ(v->GetStatusByte(), 1);
    EXPECT_EQ(v->m_markerScale, 2);
    EXPECT_EQ(v->m_handlingSlot, -1);
    EXPECT_EQ(v->m_rgbColour1.r, 0);
    EXPECT_EQ(v->m_rgbColour1.a, 255);
    EXPECT_EQ(v->m_respawnDelay, 30000u);
    EXPECT_EQ(v->m_idleRespawnDelay, 60000u);
    EXPECT_EQ(v->RefCount(), 1);

    for (uint8_t id : {1, 2, 4}) AllocatePlayer(id);
    v->SetStreamedFor(1, true);
    v->SetStreamedFor(4, true);
    v->SetStreamedFor(200, true);  // no such player: nothing
    v->m_spawnPosition = CVector3{1, 2, 3};
    v->m_spawnColour1 = 6;
    v->m_spawnStatusByte = 3;
    v->m_health = 100.0f;
    v->m_engineDamage = 250;
    v->SetDriver(2);
    v->SetSeatOccupant(4, 1);
    v->SetWrecked(true);
    v->SetFlag2(VEHICLE_SIREN | VEHICLE_LOCKED, true);
    v->m_wheelStatus[1] = 2;
    v->ResetToSpawn();
    EXPECT_FLOAT_EQ(v->m_position.y, 2.0f);
    EXPECT_EQ(v->m_colour1, 6);
    EXPECT_EQ(v->GetStatusByte(), 3);
    EXPECT_FLOAT_EQ(v->m_health, 1000.0f);
    EXPECT_EQ(v->m_engineDamage, 0);
    EXPECT_EQ(v->GetDriver(), 255);
    EXPECT_EQ(v->GetOccupiedSeatCount(), 0);
    EXPECT_EQ(v->GetSeatOccupant(4), 255);
    EXPECT_FALSE(v->GetWrecked());
    EXPECT_FALSE(v->HasFlag2(VEHICLE_SIREN));
    EXPECT_TRUE(v->HasFlag2(VEHICLE_LOCKED));  // not a respawn's business
    EXPECT_EQ(v->m_wheelStatus[1], 0);
    for (uint8_t id = 0; id < MAX_PLAYERS; ++id) EXPECT_EQ(v->IsRespawnPendingFor(id), id == 1 || id == 4) << int(id);
    v->ClearRespawnPending(ALL_PLAYERS);
    EXPECT_FALSE(v->IsRespawnPendingFor(4));
}

TEST_F(Vehicles, PerPlayerBitsFollowTheEveryPlayerRule) {
    CVehiclePool* v = AllocateVehicle();
    AllocatePlayer(0);
    AllocatePlayer(9);
    v->SetKnownTo(ALL_PLAYERS, true);
    for (uint8_t id = 0; id < MAX_PLAYERS; ++id) EXPECT_EQ(v->IsKnownTo(id), id == 0 || id == 9) << int(id);
    v->m_playerBytes[50] = VEHICLE_TOLD;  // a byte of nobody: clearing for everyone reaches it too
    v->SetKnownTo(ALL_PLAYERS, false);
    EXPECT_EQ(v->m_playerBytes[50], 0);
    EXPECT_FALSE(v->IsStreamedFor(128));
}

// Nothing keeps a vehicle that left its table: the driver, a player holding a seat with an
// entry and a player who streamed it in let go of it at once.
TEST_F(Vehicles, DeletingLetsEveryPlayerGo) {
    CVehiclePool* v = AllocateVehicle();
    ASSERT_NE(v, nullptr);
    CPlayerPool* driver = AllocatePlayer(3);
    CPlayerPool* entering = AllocatePlayer(5);
    CPlayerPool* watcher = AllocatePlayer(6);
    const CEntityHandle handle = VehicleTable.HandleOf(v);
    v->SetDriver(3);
    driver->m_vehicle = handle;
    driver->m_entryDoor = ENTRY_DOOR_DRIVER;
    v->SetSeatOccupant(2, 254);
    entering->m_entryVehicle = handle;
    entering->m_entryDoor = 12;
    entering->m_passenger = true;
    for (CPlayerPool* p : {driver, watcher}) {
        v->SetStreamedFor(p->Id(), true);
        p->m_streamedVehicles = 1;
    }
    entering->m_streamedVehicles = 0;
    v->SetStreamedFor(5, true);  // a count already at 0 stays there
    v->AddRef();                 // a call frame still holds it

    ASSERT_TRUE(DeleteVehicle(v));
    EXPECT_EQ(LookupVehicle(0), nullptr);
    for (CPlayerPool* p : {driver, entering}) {
        EXPECT_TRUE(p->m_vehicle.IsNull()) << int(p->Id());
        EXPECT_TRUE(p->m_entryVehicle.IsNull()) << int(p->Id());
        EXPECT_EQ(p->m_entryDoor, ENTRY_DOOR_NONE) << int(p->Id());
        EXPECT_FALSE(p->m_passenger) << int(p->Id());
    }
    EXPECT_EQ(driver->m_streamedVehicles, 0);
    EXPECT_EQ(watcher->m_streamedVehicles, 0);
    EXPECT_EQ(entering->m_streamedVehicles, 0);
    for (uint8_t id = 0; id < MAX_PLAYERS; ++id) EXPECT_EQ(v->m_playerBytes[id] & 3, 0) << int(id);
    EXPECT_FALSE(DeleteVehicle(v));  // already gone from its slot
    v->Release();

    // A handle that a player kept from before never reaches the vehicle that takes the ID.
    CVehiclePool* next = AllocateVehicle();
    ASSERT_EQ(next->GetId(), 0u);
    EXPECT_EQ(VehicleTable.Resolve(handle), next);
    EXPECT_EQ(VehicleTable.ResolveExact(handle), nullptr);
}

TEST_F(Vehicles, TableFillsAndReusesTheLowestId) {
    for (size_t i = 0; i < MAX_VEHICLES; ++i) {
        CVehiclePool* v = AllocateVehicle();
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->GetID(), i);
    }
    EXPECT_EQ(AllocateVehicle(), nullptr);
    EXPECT_EQ(g_vehicleStreamInterval.load(), 1000u);
    EXPECT_EQ(LookupVehicle(MAX_VEHICLES), nullptr);
    const CEntityHandle old = VehicleTable.HandleOf(LookupVehicle(12));
    ASSERT_TRUE(DeleteVehicle(LookupVehicle(12)));
    EXPECT_EQ(FindFreeVehicleSlot(), 12u);
    CVehiclePool* again = AllocateVehicle();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetID(), 12);
    EXPECT_EQ(VehicleTable.ResolveExact(old), nullptr);
    EXPECT_EQ(VehicleTable.ResolveExact(VehicleTable.HandleOf(again)), again);
    ReleaseAllVehicles();
    EXPECT_EQ(VehicleCount(), 0u);
    EXPECT_EQ(g_vehicleStreamInterval.load(), 250u);
}

TEST_F(Vehicles, StreamIntervalFollowsTheCount) {
    const std::pair<size_t, uint64_t> cases[] = {{0, 250},    {124, 250},  {125, 250},  {126, 252},
                                                 {500, 1000}, {501, 1000}, {2500, 1000}};
    for (const auto& c : cases) EXPECT_EQ(VehicleStreamIntervalFor(c.first), c.second) << c.first;
}

TEST_F(Vehicles, ContentReleaseSparesScriptVehiclesAndLeavingPlayersAreForgotten) {
    CVehiclePool* content = AllocateVehicle();
    CVehiclePool* script = AllocateVehicle();
    script->SetFlag2(VEHICLE_SCRIPT_OWNED, true);
    AllocatePlayer(4);
    script->SetStreamedFor(4, true);
    script->SetKnownTo(4, true);
    script->m_playerBytes[4] |= VEHICLE_RESPAWN_TO_SHOW;
    ASSERT_NE(content, nullptr);

    ReleaseContentVehicles();
    EXPECT_EQ(LookupVehicle(0), nullptr);
    EXPECT_EQ(LookupVehicle(1), script);
    EXPECT_EQ(VehicleCount(), 1u);

    // Through the registry row, as DeletePlayer runs it.
    ASSERT_TRUE(DeletePlayer(LookupPlayer(4)));
    EXPECT_EQ(script->m_playerBytes[4], VEHICLE_RESPAWN_TO_SHOW);
    EXPECT_EQ(LiveCount(EntityKindInfo(EntityKind::Vehicle)), 1u);
    EXPECT_EQ(CurrentPoolCounts().vehicles, 1u);  // what a joining client is told
}
