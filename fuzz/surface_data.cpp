// Feeds arbitrary "surface.dat" contents to the surface traction reader.
#include "core/surface_data.h"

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
    LoadSurfaceDataFrom(file);
    ResetSurfaceData();
    std::fclose(file);
    return 0;
}
