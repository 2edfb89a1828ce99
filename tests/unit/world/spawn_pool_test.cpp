/*
 * Checks the tables of spawn classes and spawn screens, from start values to a full table. Each
 * holds 150 entries with IDs given from 0 upwards, and FreeSpawnTables empties both. Weapons are
 * added to a class one slot at a time, and the returned slot number doubles as the error signal.
 */
#include "world/spawn_pool.h"

#include <gtest/gtest.h>

#include "world/spawn_api.h"

namespace {

class SpawnTables : public ::testing::Test {
protected:
    void TearDown() override { FreeSpawnTables(); }
};

}  // namespace

TEST_F(SpawnTables, Defaults) {
    CSpawnClass* c = AllocateSpawnClass();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_id, 0);
    EXPECT_EQ(c->m_team, 255);
    EXPECT_EQ(c->m_skin, 0);
    EXPECT_EQ(c->m_spawnScreen, 0);
    for (int i = 0; i < SPAWN_WEAPON_SLOTS; ++i) {
        EXPECT_EQ(c->m_weapons[i], 0);
        EXPECT_EQ(c->m_ammo[i], 0);
    }
    CSpawnScreen* s = AllocateSpawnScreen();
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_angle, 349.99f);
    EXPECT_FLOAT_EQ(s->m_playerPosition.x, 1499.57f);
    EXPECT_FLOAT_EQ(s->m_playerPosition.y, -209.46f);
    EXPECT_FLOAT_EQ(s->m_playerPosition.z, 55.0f);
    // The camera stands 2.58 units from the player along y; the tolerance allows for float
    // rounding in the subtraction.
    EXPECT_NEAR(s->m_cameraPosition.y - s->m_playerPosition.y, 2.58f, 1e-3f);
    EXPECT_FLOAT_EQ(s->m_cameraPosition.x, s->m_playerPosition.x);
    EXPECT_FLOAT_EQ(s->m_cameraLookAt.y, -209.46f);
}

TEST_F(SpawnTables, CapacityAndCounts) {
    for (int i = 0; i < 150; ++i) {
        CSpawnClass* c = AllocateSpawnClass();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_id, i);
        ASSERT_NE(AllocateSpawnScreen(), nullptr);
    }
    EXPECT_EQ(AllocateSpawnClass(), nullptr);
    EXPECT_EQ(AllocateSpawnScreen(), nullptr);
    EXPECT_EQ(SpawnClassCount(), 150);
    EXPECT_EQ(SpawnScreenCount(), 150);
    // A full table reports 150, one past the last ID.
    EXPECT_EQ(FindFreeSpawnClassSlot(), 150u);
    EXPECT_EQ(LookupSpawnClass(150), nullptr);
    EXPECT_NE(LookupSpawnClass(149), nullptr);
    FreeSpawnTables();
    EXPECT_EQ(SpawnClassCount(), 0);
    EXPECT_EQ(FindFreeSpawnScreenSlot(), 0u);
    CreateDefaultSpawnClass();
    CreateDefaultSpawnScreen();
    EXPECT_EQ(SpawnClassCount(), 1);
    EXPECT_EQ(SpawnScreenCount(), 1);
}

TEST_F(SpawnTables, AddWeapon) {
    CSpawnClass* c = AllocateSpawnClass();
    // Slots are 0 to 11, so a result of 12 means nothing was stored, whether the weapon number was
    // too high or the class full.
    EXPECT_EQ(c->AddWeapon(13, 50), 12);  // refused, nothing stored
    EXPECT_EQ(c->m_weapons[0], 0);
    EXPECT_EQ(c->AddWeapon(0, 7), 0);    // weapon 0 keeps the slot empty...
    EXPECT_EQ(c->AddWeapon(4, 100), 0);  // ...so the next weapon takes it
    EXPECT_EQ(c->m_ammo[0], 100);
    EXPECT_EQ(c->AddWeapon(12, 1), 1);
    // Weapon 1 goes into ten slots, so duplicates are allowed; ammo equals the slot number, hence
    // 11 in the last.
    for (int slot = 2; slot < 12; ++slot) EXPECT_EQ(c->AddWeapon(1, slot), slot);
    EXPECT_EQ(c->AddWeapon(2, 5), 12);  // full
    EXPECT_EQ(c->m_weapons[11], 1);
    EXPECT_EQ(c->m_ammo[11], 11);
}
