/*
 * Keeps one mutex and one string compressor pointer for the whole process, each set up on the
 * first call that needs it.
 */
#include "testclient/library.h"

#include "StringCompressor.h"

std::mutex& TestClientLibraryMutex() {
    static std::mutex mutex;
    return mutex;
}

RakNet::StringCompressor* TestClientStringCompressor() {
    // The initialiser runs once and locks the mutex itself, so the first call must not come from a
    // thread already holding it.
    static RakNet::StringCompressor* const instance = [] {
        std::lock_guard<std::mutex> lock(TestClientLibraryMutex());
        RakNet::StringCompressor::AddReference();
        return RakNet::StringCompressor::Instance();
    }();
    return instance;
}


