// Feeds arbitrary documents to the content file loaders: every element loader runs over the
// parsed text, then the content is cleared again.
#include "server/content_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "world/spawn_api.h"
#include "world/vehicle_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadContentText(std::string(reinterpret_cast<const char*>(data), size));
    // Scripts are left out: a folder name would reach the disk.
    LoadContentColours();
    LoadContentSpawnScreens();
    LoadContentClasses();
    LoadContentVehicles();
    LoadContentObjects();
    LoadContentPickups();
    ClearContent();
    ReleaseAllVehicles();
    FreeSpawnTables();
    return 0;
}
