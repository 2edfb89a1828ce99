/*
 * Holds the spawn class and spawn screen tables and passes creation, lookup and clearing on to
 * them. The default records are ordinary allocations that keep their member initialisers, so they
 * count like the content's own.
 */
#include "world/spawn_pool.h"

#include "world/spawn_api.h"

CSpawnClassTable SpawnClassTable;
CSpawnScreenTable SpawnScreenTable;

int CSpawnClass::AddWeapon(uint8_t weapon, int32_t ammo) {
    if (weapon > MAX_SPAWN_WEAPON_ID) return SPAWN_WEAPON_SLOTS;
    for (int slot = 0; slot < SPAWN_WEAPON_SLOTS; ++slot) {
        // Weapon 0 gets a slot number but leaves the slot empty: on a new class AddWeapon(0, 50)
        // gives 0, then AddWeapon(5, 30) gives 0 again and overwrites the ammo.
        if (m_weapons[slot] != 0) continue;
        m_weapons[slot] = weapon;
        m_ammo[slot] = ammo;
        return slot;
    }
    return SPAWN_WEAPON_SLOTS;
}

CSpawnClass* AllocateSpawnClass() {
    return SpawnClassTable.Allocate();
}
CSpawnScreen* AllocateSpawnScreen() {
    return SpawnScreenTable.Allocate();
}
CSpawnClass* LookupSpawnClass(size_t id) {
    return SpawnClassTable.Lookup(id);
}
void ReleaseAllSpawnClasses() {
    SpawnClassTable.ReleaseAll();
}
void ReleaseAllSpawnScreens() {
    SpawnScreenTable.ReleaseAll();
}
size_t FindFreeSpawnClassSlot() {
    return SpawnClassTable.FindFreeSlot();
}
size_t FindFreeSpawnScreenSlot() {
    return SpawnScreenTable.FindFreeSlot();
}

int SpawnClassCount() {
    return static_cast<int>(SpawnClassTable.Count());
}
int SpawnScreenCount() {
    return static_cast<int>(SpawnScreenTable.Count());
}
void CreateDefaultSpawnClass() {
    AllocateSpawnClass();
}
void CreateDefaultSpawnScreen() {
    AllocateSpawnScreen();
}
void FreeSpawnTables() {
    ReleaseAllSpawnClasses();
    ReleaseAllSpawnScreens();
}
