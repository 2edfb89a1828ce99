#pragma once
// Spawn classes (what a player picks on the class selection screen) and spawn screens (the
// camera set-up shown meanwhile): plain records in two tables of 150, created by the content
// file, the start-up defaults and scripts, freed only when the content is cleared.
// Thread: game loop (main thread during start-up); the sync thread does not read them.

#include <cstdint>

#include "world/entity_kinds.h"
#include "world/entity_table.h"
#include "world/player_pool.h"

constexpr int SPAWN_WEAPON_SLOTS = 12;
constexpr uint8_t MAX_SPAWN_WEAPON_ID = 12;

class CSpawnClass {
public:
    explicit CSpawnClass(size_t id) : m_id(static_cast<uint8_t>(id)) {}
    size_t GetId() const { return m_id; }

    // Puts the weapon into the first empty slot; gives the slot, or 12 when the weapon ID is
    // above 12 or every slot holds a weapon. Weapon 0 marks an empty slot, so it stays free.
    int AddWeapon(uint8_t weapon, int32_t ammo);

    uint8_t m_id;
    uint8_t m_skin = 0;
    uint8_t m_team = 255;
    uint8_t m_colour = 0;
    uint8_t m_spawnScreen = 0;
    CVector3 m_position;
    float m_angle = 0.0f;
    uint8_t m_weapons[SPAWN_WEAPON_SLOTS] = {};
    int32_t m_ammo[SPAWN_WEAPON_SLOTS] = {};
};

class CSpawnScreen {
public:
    explicit CSpawnScreen(size_t id) : m_id(static_cast<uint8_t>(id)) {}
    size_t GetId() const { return m_id; }

    uint8_t m_id;
    float m_angle = 349.99f;
    CVector3 m_playerPosition{1499.57f, -209.46f, 55.0f};
    CVector3 m_cameraPosition{1499.57f, -206.88f, 55.0f};
    CVector3 m_cameraLookAt{1499.57f, -209.46f, 55.0f};
};

using CSpawnClassTable = CEntityTable<CSpawnClass, MAX_SPAWN_CLASSES, EntityKind::SpawnClass>;
using CSpawnScreenTable = CEntityTable<CSpawnScreen, MAX_SPAWN_SCREENS, EntityKind::SpawnScreen>;

extern CSpawnClassTable SpawnClassTable;
extern CSpawnScreenTable SpawnScreenTable;

CSpawnClass* AllocateSpawnClass();
CSpawnScreen* AllocateSpawnScreen();
CSpawnClass* LookupSpawnClass(size_t id);
void ReleaseAllSpawnClasses();
void ReleaseAllSpawnScreens();
size_t FindFreeSpawnClassSlot();
size_t FindFreeSpawnScreenSlot();
