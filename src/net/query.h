#pragma once
// Query protocol on the game port (connectionless datagrams beginning FF FF "QGP" 00).

namespace RakNet {
class RakPeerInterface;
}

// Hooks the query handler into a started peer's datagram path. Thread: game loop.
void InstallQueryHandler(RakNet::RakPeerInterface* peer);
// Detaches it before the peer is shut down. Thread: game loop (or the updater, with the peer guard held).
void UninstallQueryHandler(RakNet::RakPeerInterface* peer);
// Rebuilds the snapshot when a calendar second has passed. Thread: game loop.
void BuildQueryCache();
// Adds or replaces a custom rule (console "server_rule", native SetServerRule). Thread: game loop / main.
void AddServerRule(const char* key, const char* value);
