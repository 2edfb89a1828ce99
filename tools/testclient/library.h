#pragma once
// Shared state of the network library inside one test process.

#include <mutex>

namespace RakNet {
class StringCompressor;
}

// The library counts references to its string compressor without a lock, and every peer
// takes one when it is created and drops it when destroyed: peers are created and destroyed
// under this mutex.
std::mutex& TestClientLibraryMutex();

// The string compressor, with a reference held for the life of the process so that strings
// can be encoded before any peer exists.
RakNet::StringCompressor* TestClientStringCompressor();
