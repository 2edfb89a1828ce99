#pragma once
// Process-wide run state shared by the main, game-loop and sync threads.

#include <atomic>
#include <mutex>

// Cleared by "quit", ShutdownServer and the updater's hand-over; every long-lived loop ends with it.
extern std::atomic<bool> g_running;

// The world lock. The game loop holds it for the whole of each tick's work (never across its
// sleep); the sync thread holds it for each streaming pass; the main thread holds it while it
// delivers "onServerStart". Entity tables, the player list and the settings are changed only by
// the game loop (or by the main thread before the threads start) and read by the sync thread
// under this lock. Other threads (the network library's, sockets', the updater's) never touch
// the world directly: they read published snapshots or queue work for the game loop.
// Recursive, because shutdown and nested script calls may take it again on the same thread.
extern std::recursive_mutex g_worldLock;
