// Feeds arbitrary "surface.dat" contents to the surface traction reader.
#include "core/surface_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "fuzz_file.h"

// Runs each input through LoadSurfaceDataFrom as an in-memory file, with logging sent to
// /dev/null, then calls ResetSurfaceData before the next input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetLogPaths("/dev/null", "/dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzFile input(data, size);
    FILE* file = input.get();
    if (file == nullptr) return 0;
    LoadSurfaceDataFrom(file);
    ResetSurfaceData();
    return 0;
}
