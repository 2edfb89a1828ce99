#pragma once
// The network pump: starting and stopping the one peer on the game port, and the per-tick
// receive loop with the dispatch by family, the heartbeat and the ping list. Players left over
// from a stopped peer leave as lost connections when it starts again. Never call StopNetwork
// from inside a handler or a send. Files that only send or close connections include the peer
// handle (net/peer_handle.h) alone.

#include "net/peer_handle.h"

// Creates and starts the peer. Thread: game loop (console listen_ip/listen_port too).
bool StartNetwork();
// Shuts the peer down and destroys it. Thread: game loop.
void StopNetwork();
// One pump per tick: heartbeat, ping list, every received message. Thread: game loop.
void ProcessNetwork();
// True when a start was tried and none has succeeded in this process (the exit code tells a
// supervisor). Thread: any.
bool NetworkNeverStarted();
