// Script folder manifests ("Script.xml") and the folder rule applied to every name in them.
#include "script/manifest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptManifestEntry> entries;
    if (ParseScriptManifest(text.c_str(), entries)) {
        for (const ScriptManifestEntry& e : entries) {
            IsContainedName(e.file);
            ParseManifestBool(e.file.c_str());
        }
    }
    IsContainedName(text);
    return 0;
}
