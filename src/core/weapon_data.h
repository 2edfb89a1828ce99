#pragma once
// The game's weapon table, read from "QF//data//weapon.dat" in the game's own format, or built
// in when that file is missing. Scripts read and change single fields by slot (the table's
// line order, not the weapon ID); the table goes to joining clients in the weapon list.
//
// Thread: main during start-up and shutdown, game loop afterwards.

#include <cstdint>
#include <cstdio>

constexpr int MAX_WEAPON_SLOTS = 13;

struct CWeaponData {
    uint8_t slot = 0;
    uint8_t weaponId = 0;  // 255 when the name is not a weapon name
    char name[32] = "";
    int32_t fireType = 0;  // 0 melee, 1 instant hit, 2 projectile, 3 area effect
    int32_t fireRate = 0;
    int32_t reload = 0;
    int32_t clipAmmo = 0;
    int32_t damage = 0;
    int32_t flags = 0;
    char animation1[32] = "";
    char animation2[32] = "";
    float animationTimes[4] = {};
    float range = 0.0f;
    float speed = 0.0f;
    float radius = 0.0f;
    float lifeSpan = 0.0f;
    float spread = 0.0f;
    float fireOffset[3] = {};
    int32_t modelId = -1;  // -1: the weapon has no model
};

constexpr const char* WEAPON_DATA_PATH = "QF//data//weapon.dat";

// Reads the file into the table (freeing what it held) and gives the number of records read;
// without the file builds the built-in table and gives 0.
int LoadWeaponData(const char* path = WEAPON_DATA_PATH);
// The same from an open file (the caller closes it).
int LoadWeaponDataFrom(FILE* file);
// The built-in table: the game's 13 weapons with their IDs and models.
void BuildDefaultWeaponData();
void FreeWeaponData();

// The record of a slot, or null (an empty slot, or 13 and above).
CWeaponData* WeaponDataAt(int slot);
// A new record in a slot below 13 (replacing what it held), or null.
CWeaponData* CreateWeaponData(int slot);
int WeaponDataCount();
