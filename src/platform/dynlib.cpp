#include "platform/dynlib.h"

#include <dlfcn.h>

namespace qf {

void* OpenLibrary(const char* path) {
    if (!path || !*path) return nullptr;
    // A path without '/' would search the library path: keep it relative to the working folder.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* FindLibrarySymbol(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

void CloseLibrary(void* library) {
    if (library) dlclose(library);
}

}  // namespace qf
