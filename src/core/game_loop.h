#pragma once
// The game-loop thread (the world's owner, one tick every 5 ms) and the sync thread (the
// streaming passes, every 50 ms), with what they share with the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

// Thread: game loop.  Lock: takes the world lock for each tick's work, never across the sleep.
// Ends the process with exit code 0 once the running flag is cleared.
void GameLoopThread();
// Thread: sync.  Lock: takes the world lock for each round of passes. Gives 0 when stopped.
int SyncThread();

// Cleared by ShutdownServer: the sync thread keeps sleeping but runs no more passes.
extern std::atomic<bool> g_syncEnabled;

// Set by the ReloadScripts native; the game loop does the reload at the end of the tick.
extern std::atomic<bool> g_scriptReloadRequested;

// Stream pass intervals in milliseconds, recomputed by the streaming code from the entity
// counts and read by the sync thread each round. The checkpoint pass is fixed at 500 ms.
// The vehicle interval lives with the vehicle table (world/vehicle_pool.h).
extern std::atomic<uint64_t> g_pickupStreamInterval;
extern std::atomic<uint64_t> g_sphereStreamInterval;

// Sends the content list to everyone, unloads every script folder and loads the content's
// scripts again. Thread: game loop.  Lock: world lock held.
void ReloadAllScripts();

// The console line slot: one pending line of at most 255 characters.
// Thread: main. Waits until the slot is empty, then stores the line; false (line dropped)
// when the running flag is cleared while waiting.
bool OfferConsoleLine(const char* line);
// Thread: game loop. Copies the pending line out and empties the slot; false when none.
bool TakeConsoleLine(char* out, size_t size);
