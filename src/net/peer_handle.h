#pragma once
// The handle of the one network peer on the game port, which every sender uses. Its start,
// stop and per-tick pump are in net/peer.h.
//
// The peer handle is guarded by a shared lock (the peer guard): sends, closes and the pump hold
// it shared, start and stop hold it exclusively, so a stop on another thread waits until no
// thread is using the peer and no thread ever uses a destroyed one.

#include <cstdint>

namespace RakNet {
class RakPeerInterface;
}
class CPlayerPool;

// Console "max_players": the peer's maximum of incoming connections, when it runs.
void SetPeerMaximumIncomingConnections(unsigned short limit);
// Console "password" and SetPassword: the peer's incoming password, when it runs.
void SetPeerIncomingPassword(const char* password);

// Closes his connection (channel 0, LOW priority). With a notice the network reports the closed
// connection later, and only then is his record removed; until then nothing he sends is
// handled. Thread: game loop.
void ClosePlayerConnection(CPlayerPool& player, bool notify);
// True while a started peer exists. Thread: any.
bool IsNetworkRunning();

// Runs f(peer) with the peer held shared; f is not called while there is no peer. Reentrant on
// one thread. Thread: any.
template <typename F>
bool WithPeer(F&& f);

namespace peer_detail {
RakNet::RakPeerInterface* AcquireShared();  // null (and nothing held) while there is no peer
void ReleaseShared();

// The guard held exclusively for the scope: for the pump's start and stop, which create and
// destroy the handle. Never while this thread holds the guard shared.
class CExclusivePeer {
public:
    CExclusivePeer();
    ~CExclusivePeer();
    CExclusivePeer(const CExclusivePeer&) = delete;
    CExclusivePeer& operator=(const CExclusivePeer&) = delete;
    RakNet::RakPeerInterface*& Handle();
    void SetRunning(bool running);
};
}  // namespace peer_detail

template <typename F>
bool WithPeer(F&& f) {
    RakNet::RakPeerInterface* peer = peer_detail::AcquireShared();
    if (!peer) return false;
    f(peer);
    peer_detail::ReleaseShared();
    return true;
}
