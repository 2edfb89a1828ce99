// Feeds arbitrary "carcols.dat" contents to the car colour reader, then picks a pair of every set.
#include "core/car_colours.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetLogPaths("/dev/null", "/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzFile input(data, size);
    FILE* file = input.get();
    if (file == nullptr) return 0;
    LoadCarColoursFrom(file);
    for (int model = FIRST_COLOUR_MODEL; model < FIRST_COLOUR_MODEL + COLOUR_MODEL_SLOTS; ++model) {
        if (CCarColourSet* set = CarColourSetOf(model)) {
            if (set->pairCount > MAX_COLOUR_PAIRS) std::abort();
            set->ChooseRandomPair();
        }
    }
    FreeCarColourSets();
    FreePalette();
    return 0;
}
