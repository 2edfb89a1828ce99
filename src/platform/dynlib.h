#pragma once
// Dynamic libraries: open by path with a reference of the caller's own, look up exports,
// release the reference. The library is unmapped when its last reference is released.

namespace qf {

// Null when the file cannot be loaded. Every successful call takes one more reference, also
// when the process has the library loaded already.
void* OpenLibrary(const char* path);
// The export of that name, or null.
void* FindLibrarySymbol(void* library, const char* name);
// Releases one reference taken by OpenLibrary.
void CloseLibrary(void* library);

}  // namespace qf
