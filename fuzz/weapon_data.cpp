// Feeds arbitrary "weapon.dat" contents to the weapon reader; every record it leaves is bounded.
#include "core/weapon_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetLogPaths("/dev/null", "/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> copy(data, data + size);
    FILE* file = fmemopen(copy.data(), copy.size(), "r");
    if (file == nullptr) return 0;
    LoadWeaponDataFrom(file);
    for (int slot = 0; slot < MAX_WEAPON_SLOTS; ++slot) {
        if (const CWeaponData* w = WeaponDataAt(slot)) {
            if (w->name[sizeof(w->name) - 1] != '\0' || w->animation1[sizeof(w->animation1) - 1] != '\0') std::abort();
        }
    }
    FreeWeaponData();
    std::fclose(file);
    return 0;
}
