#pragma once
// The world lock. The game loop holds it for the whole of each tick's work (never across its
// sleep); the sync thread holds it for each streaming pass; the main thread holds it during
// start-up and while it delivers "onServerStart". Entity tables, the player list and the
// settings are changed only by the game loop (or by the main thread before the threads start)
// and read by the sync thread under this lock. Other threads (the network library's, sockets',
// the updater's) never touch the world directly: they read published snapshots or post work to
// the game loop (PostToGameLoop, core/game_tasks.h). The order against the other locks is in
// server/locks.h.
// Recursive, because shutdown and nested script calls may take it again on the same thread.

#include <mutex>

extern std::recursive_mutex g_worldLock;
