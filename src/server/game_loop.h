#pragma once
// The game-loop thread (the world's owner, one tick every 5 ms) and the sync thread (the
// streaming passes, every 50 ms), with what they share with the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

// Starts the network, runs the ticks until the running flag is cleared, stops the network.
// The start-up's thread ends the process once it returns.
// Thread: game loop.  Lock: takes the world lock for each tick's work, never across the sleep.
void GameLoopThread();
// The ticks alone, without starting or stopping the network or ending the process: each tick
// takes the world lock, runs the tasks posted to the game loop, then the tick's work. Returns
// once the running flag is cleared. Thread: game loop.
void RunGameLoopTicks();
// Thread: sync.  Lock: takes the world lock for each round of passes. Gives 0 when stopped.
int SyncThread();

// Cleared by ShutdownServer: the sync thread keeps sleeping but runs no more passes.
extern std::atomic<bool> g_syncEnabled;

// Sends the content list to everyone, unloads every script folder and loads the content's
// scripts again. Thread: game loop.  Lock: world lock held.
void ReloadAllScripts();

// The console line slot: one pending line of at most 255 characters.
// Thread: main. Waits until the slot is empty, then stores the line; false (line dropped)
// when the running flag is cleared while waiting.
bool OfferConsoleLine(const char* line);
// Thread: game loop. Copies the pending line out and empties the slot; false when none.
bool TakeConsoleLine(char* out, size_t size);
