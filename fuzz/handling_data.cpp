// Feeds arbitrary "handling.cfg" contents to the handling reader; every model record it leaves
// sits in its own model's slot (149 in 103's) and none is reached twice.
#include "core/handling_data.h"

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
    BuildDefaultHandlingData();
    LoadHandlingDataFrom(file);
    size_t seen = 0;
    for (int model = 90; model <= 150; ++model) {
        const CHandlingData* h = LookupModelHandling(model);
        if (!h || model == 149) continue;
        ++seen;
        if (h->index != model - 90 || !h->modelRecord) std::abort();
    }
    if (seen != ModelHandlingCount()) std::abort();
    FreeHandlingData();
    return 0;
}
