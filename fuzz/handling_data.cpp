// Feeds arbitrary "handling.cfg" contents to the handling reader; every model record it leaves
// sits in its own model's slot (149 in 103's) and none is reached twice.
#include "core/handling_data.h"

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
    std::fclose(file);
    return 0;
}
