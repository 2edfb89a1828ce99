#pragma once
// The one network peer on the game port, its pump and the dispatch by family.
//
// The peer handle is guarded by a shared lock: sends, closes and the pump hold it shared, start
// and stop hold it exclusively, so a stop on the updater's thread waits until no thread is using
// the peer and no thread ever uses a destroyed one. Never call StopNetwork from inside a handler
// or a send.

#include <cstdint>

namespace RakNet {
class RakPeerInterface;
}
class CPlayerPool;

// Creates and starts the peer. Thread: game loop (console listen_ip/listen_port too).
bool StartNetwork();
// Shuts the peer down and destroys it. Thread: game loop, or the updater.
void StopNetwork();
// One pump per tick: heartbeat, ping list, every received message. Thread: game loop.
void ProcessNetwork();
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
// True when a start was tried and none has succeeded in this process (the exit code tells a
// supervisor). Thread: any.
bool NetworkNeverStarted();

// Runs f(peer) with the peer held shared; f is not called while there is no peer. Reentrant on
// one thread. Thread: any.
template <typename F>
bool WithPeer(F&& f);

namespace peer_detail {
RakNet::RakPeerInterface* AcquireShared();  // null (and nothing held) while there is no peer
void ReleaseShared();
}  // namespace peer_detail

template <typename F>
bool WithPeer(F&& f) {
    RakNet::RakPeerInterface* peer = peer_detail::AcquireShared();
    if (!peer) return false;
    f(peer);
    peer_detail::ReleaseShared();
    return true;
}
