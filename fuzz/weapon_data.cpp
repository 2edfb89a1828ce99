// Feeds arbitrary "weapon.dat" contents to the weapon reader; every record it leaves is bounded.
#include "core/weapon_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "fuzz_file.h"

// Loads each input as an in-memory weapon file, checks the text fields of every slot that holds a
// record, then frees the records before the next input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetLogPaths("/dev/null", "/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzFile input(data, size);
    FILE* file = input.get();
    if (file == nullptr) return 0;
    LoadWeaponDataFrom(file);
    for (int slot = 0; slot < MAX_WEAPON_SLOTS; ++slot) {
        if (const CWeaponData* w = WeaponDataAt(slot)) {
            // A NUL in the last byte ends any string read within the array.
            if (w->name[sizeof(w->name) - 1] != '\0' || w->animation1[sizeof(w->animation1) - 1] != '\0') std::abort();
        }
    }
    FreeWeaponData();
    return 0;
}
