/*
 * Keeps the weapon table as 13 owned records, filled from text lines or from built-in rows, and
 * hands out raw pointers to them by slot. A load first empties the table, then creates one record
 * per data line until the slots run out, so the count doubles as the next free slot. The pointers
 * and g_weaponCount must change together, which is why filling goes through CreateWeaponData and
 * emptying through FreeWeaponData. Freeing, reloading or recreating a slot invalidates the
 * pointers handed out for it.
 */
#include "core/weapon_data.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/containers.h"
#include "core/data_lines.h"
#include "core/log.h"
#include "core/names.h"

namespace {

std::unique_ptr<CWeaponData> g_weapons[MAX_WEAPON_SLOTS];
int g_weaponCount = 0;

const char* const FIELD_SEPARATORS = " \t";

int32_t FireTypeFromText(const char* text) {
    static const char* const kFireTypes[] = {"MELEE", "INSTANT_HIT", "PROJECTILE", "AREA_EFFECT"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(text, kFireTypes[i]) == 0) return i;
    LogServerMessage("%s", LOG_WARNING, "Error: Unknown Weapon Type.");
    // An unknown or missing type is stored as the same 0 that a MELEE line gives.
    return 0;
}

// One weapon line: 22 blank-separated fields. Reading stops at the first field that is
// missing or does not convert; the fields not read keep their initial values.
void ReadWeaponLine(const char* line, CWeaponData& w) {
    const char* p = line;
    char field[32];
    char fireType[32] = "";
    // Once ok is false, the && chains skip every later read. A line that ends after its damage
    // value therefore keeps speed at 0 and modelId at -1.
    bool ok = NextDataField(p, FIELD_SEPARATORS, w.name, sizeof(w.name));
    ok = ok && NextDataField(p, FIELD_SEPARATORS, fireType, sizeof(fireType));
    // The arrays follow the column order of the line: range, four whole numbers, then seven
    // decimals. Moving an entry would put values into the wrong fields.
    float* const floatsA[] = {&w.range};
    int32_t* const ints[] = {&w.fireRate, &w.reload, &w.clipAmmo, &w.damage};
    float* const floatsB[] = {&w.speed,         &w.radius,        &w.lifeSpan,     &w.spread,
                              &w.fireOffset[0], &w.fireOffset[1], &w.fireOffset[2]};
    for (float* f : floatsA)
        ok = ok && NextDataField(p, FIELD_SEPARATORS, field, sizeof(field)) && ParseDataFloat(field, *f);
    for (int32_t* i : ints)
        ok = ok && NextDataField(p, FIELD_SEPARATORS, field, sizeof(field)) && ParseDataInt(field, *i);
    for (float* f : floatsB)
        ok = ok && NextDataField(p, FIELD_SEPARATORS, field, sizeof(field)) && ParseDataFloat(field, *f);
    ok = ok && NextDataField(p, FIELD_SEPARATORS, w.animation1, sizeof(w.animation1));
    ok = ok && NextDataField(p, FIELD_SEPARATORS, w.animation2, sizeof(w.animation2));
    for (float& t : w.animationTimes)
        ok = ok && NextDataField(p, FIELD_SEPARATORS, field, sizeof(field)) && ParseDataFloat(field, t);
    ok = ok && NextDataField(p, FIELD_SEPARATORS, field, sizeof(field)) && ParseDataInt(field, w.modelId);
    ok = ok && NextDataField(p, FIELD_SEPARATORS, field, sizeof(field)) && ParseDataInt(field, w.flags);
    // Done for incomplete lines too: a line with only a name still gets its ID, while its empty
    // type text logs the warning.
    w.weaponId = static_cast<uint8_t>(WeaponIdFromName(w.name));
    w.fireType = FireTypeFromText(fireType);
}

}  // namespace

CWeaponData* WeaponDataAt(int slot) {
    if (slot < 0 || slot >= MAX_WEAPON_SLOTS) return nullptr;
    return g_weapons[slot].get();
}

CWeaponData* CreateWeaponData(int slot) {
    if (slot < 0 || slot >= MAX_WEAPON_SLOTS) return nullptr;
    // Only a slot that was empty raises the count; replacing a record leaves it as it is.
    if (!g_weapons[slot]) ++g_weaponCount;
    g_weapons[slot] = std::make_unique<CWeaponData>();
    g_weapons[slot]->slot = static_cast<uint8_t>(slot);
    return g_weapons[slot].get();
}

int WeaponDataCount() {
    return g_weaponCount;
}

void FreeWeaponData() {
    for (auto& w : g_weapons) w.reset();
    g_weaponCount = 0;
}

void BuildDefaultWeaponData() {
    struct Row {
        uint8_t id;
        const char* name;
        int32_t model;
    };
    // Indexed by slot, not by ID: slot 5 holds the Grenade with ID 11, and the AK47 with ID 5 sits
    // in slot 9.
    static const Row kDefaultWeapons[MAX_WEAPON_SLOTS] = {
        {0, "Unarmed", -1},       {1, "BaseballBat", 172}, {2, "Colt45", 173},   {3, "Uzi", 178},
        {4, "Shotgun", 176},      {11, "Grenade", 170},    {10, "Molotov", 174}, {8, "RocketLauncher", 175},
        {9, "FlameThrower", 181}, {5, "AK47", 171},        {6, "M16", 180},      {7, "SniperRifle", 177},
        {12, "Detonator", 182},
    };
    FreeWeaponData();
    for (int slot = 0; slot < MAX_WEAPON_SLOTS; ++slot) {
        CWeaponData* w = CreateWeaponData(slot);
        w->weaponId = kDefaultWeapons[slot].id;
        CopyStringBounded(w->name, kDefaultWeapons[slot].name, sizeof(w->name));
        w->modelId = kDefaultWeapons[slot].model;
    }
    // The game's standard values are only known here for the pistol; the others stay 0.
    CWeaponData* colt = g_weapons[2].get();
    colt->fireType = 1;
    colt->fireRate = 250;
    colt->reload = 350;
    colt->clipAmmo = 12;
    colt->damage = 25;
    colt->flags = 192;
    colt->range = 30.0f;
}

int LoadWeaponDataFrom(FILE* file) {
    FreeWeaponData();
    LogServerMessage("%s", LOG_PROGRESS, "Loading Weapon Info...");
    char line[DATA_LINE_CHARS + 1];
    while (ReadDataLine(file, line, sizeof(line))) {
        if (line[0] == '\0' || line[0] == '#') continue;
        if (std::strcmp(line, "ENDWEAPONDATA") == 0) continue;
        // Must come before the next line: for a 14th record CreateWeaponData would give null,
        // which is dereferenced there.
        if (g_weaponCount >= MAX_WEAPON_SLOTS) continue;
        ReadWeaponLine(line, *CreateWeaponData(g_weaponCount));
    }
    LogServerMessage("%s", LOG_PROGRESS, "Finished Loading Weapon Info...");
    return g_weaponCount;
}

int LoadWeaponData(const char* path) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        BuildDefaultWeaponData();
        // Counts records read from a file, so it is 0 here although WeaponDataCount now gives 13.
        return 0;
    }
    const int count = LoadWeaponDataFrom(file);
    std::fclose(file);
    return count;
}
