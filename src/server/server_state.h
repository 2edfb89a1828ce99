#pragma once
// Process-wide run state shared by the main, game-loop and sync threads.

#include <atomic>

#include "world/world_lock.h"

// Cleared by "quit", ShutdownServer and the updater's hand-over; every long-lived loop ends with it.
extern std::atomic<bool> g_running;
