#include "testclient/library.h"

#include "StringCompressor.h"

std::mutex& TestClientLibraryMutex() {
    static std::mutex mutex;
    return mutex;
}

RakNet::StringCompressor* TestClientStringCompressor() {
    static RakNet::StringCompressor* const instance = [] {
        std::lock_guard<std::mutex> lock(TestClientLibraryMutex());
        RakNet::StringCompressor::AddReference();
        return RakNet::StringCompressor::Instance();
    }();
    return instance;
}

#if defined(__SANITIZE_THREAD__)
#define QF_TESTCLIENT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QF_TESTCLIENT_TSAN 1
#endif
#endif

#ifdef QF_TESTCLIENT_TSAN
// The network library's own threads share flags and queues without synchronisation (its
// start-up and shutdown handshakes, the lockless command queues, the socket's receive
// loop). Those reports come from inside the library, which is built unmodified; races in
// the test client and the tests are still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:RakNet::RakPeer::\n"
           "race:RakNet::UpdateNetworkLoop\n"
           "race:RakNet::RNS2_Berkley::\n"
           "race:RakNet::LocklessUint32_t::\n"
           "race:DataStructures::Queue<RakNet::RakPeer::\n";
}
#endif
