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
// start-up and shutdown handshakes, the command queue's counters, the socket's receive loop,
// the non-reentrant address lookup). They are named by the library functions involved, so a
// race in the test client or a test still shows. Weak: the server library and a test binary
// may bring their own list.
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions() {
    return "race:RakNet::RakPeer::Startup\n"
           "race:RakNet::RakPeer::Shutdown\n"
           "race:RakNet::UpdateNetworkLoop\n"
           "race:RakNet::RNS2_Berkley::BlockOnStopRecvPollingThread\n"
           "race:RakNet::RNS2_Berkley::SignalStopRecvPollingThread\n"
           "race:RakNet::RNS2_Berkley::~RNS2_Berkley\n"
           "race:RakNet::RNS2_Linux::~RNS2_Linux\n"
           "race:RakNet::SignaledEvent::CloseEvent\n"
           "race:RakNet::LocklessUint32_t\n"
           "race:DataStructures::Queue<RakNet::RakPeer::BufferedCommandStruct*>\n"
           "race:RakNet::RNS2_Berkley::RecvFromBlockingIPV4\n"
           "race:GetMyIP_Windows_Linux_IPV4\n";
}
#endif
