// Feeds arbitrary "carcols.dat" contents to the car colour reader, then picks a pair of every set.
#include "core/car_colours.h"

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
    LoadCarColoursFrom(file);
    for (int model = FIRST_COLOUR_MODEL; model < FIRST_COLOUR_MODEL + COLOUR_MODEL_SLOTS; ++model) {
        if (CCarColourSet* set = CarColourSetOf(model)) {
            if (set->pairCount > MAX_COLOUR_PAIRS) std::abort();
            set->ChooseRandomPair();
        }
    }
    FreeCarColourSets();
    FreePalette();
    std::fclose(file);
    return 0;
}
