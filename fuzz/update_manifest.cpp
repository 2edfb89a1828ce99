// Arbitrary bodies through the update manifest parser and the version rule.
#include <cstdint>
#include <vector>

#include "net/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> body(data, data + size);
    static SManifestState previous;
    uint8_t version[4] = {};
    previous = ParseUpdateManifest(body.data(), body.size(), previous, version);
    if (previous.code == MANIFEST_OK) IsNewerVersion(version);
    return 0;
}
