#pragma once
// The one network peer on the game port, its pump and the dispatch by family.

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
