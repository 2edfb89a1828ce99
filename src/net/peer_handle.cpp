#include "net/peer_handle.h"

#include <atomic>
#include <cstring>
#include <shared_mutex>

#include "RakPeerInterface.h"
#include "world/player_pool.h"

namespace {

// Sends (any thread) hold the guard shared; start and stop hold it exclusively.
std::shared_mutex g_peerGuard;
RakNet::RakPeerInterface* g_peer = nullptr;  // written only with the guard held exclusively
std::atomic<bool> g_peerRunning{false};
// How often this thread holds the guard shared, so a send from inside a handler does not lock
// it a second time.
thread_local int t_sharedDepth = 0;

}  // namespace

namespace peer_detail {

RakNet::RakPeerInterface* AcquireShared() {
    if (t_sharedDepth == 0) g_peerGuard.lock_shared();
    if (!g_peer) {
        if (t_sharedDepth == 0) g_peerGuard.unlock_shared();
        return nullptr;
    }
    ++t_sharedDepth;
    return g_peer;
}

void ReleaseShared() {
    if (--t_sharedDepth == 0) g_peerGuard.unlock_shared();
}

CExclusivePeer::CExclusivePeer() {
    g_peerGuard.lock();
}

CExclusivePeer::~CExclusivePeer() {
    g_peerGuard.unlock();
}

RakNet::RakPeerInterface*& CExclusivePeer::Handle() {
    return g_peer;
}

void CExclusivePeer::SetRunning(bool running) {
    g_peerRunning = running;
}

}  // namespace peer_detail

bool IsNetworkRunning() {
    return g_peerRunning.load();
}

void SetPeerMaximumIncomingConnections(unsigned short limit) {
    WithPeer([limit](RakNet::RakPeerInterface* peer) { peer->SetMaximumIncomingConnections(limit); });
}

void SetPeerIncomingPassword(const char* password) {
    WithPeer([password](RakNet::RakPeerInterface* peer) {
        if (password && password[0])
            peer->SetIncomingPassword(password, static_cast<int>(strlen(password)));
        else
            peer->SetIncomingPassword(nullptr, 0);
    });
}

void ClosePlayerConnection(CPlayerPool& player, bool notify) {
    player.m_closing = true;
    const RakNet::RakNetGUID guid = player.m_guid;
    WithPeer([&](RakNet::RakPeerInterface* peer) { peer->CloseConnection(guid, notify, 0, LOW_PRIORITY); });
}
