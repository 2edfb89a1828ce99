#pragma once
// What the rest of the server tells the updater.
// Thread: set by the game loop ("checkupdates", the join handshake); read by the updater.

#include <atomic>

// Check on the updater's next wake instead of waiting for its interval.
extern std::atomic<bool> g_updateCheckForced;
// Print the outcome of that check at the console ("checkupdates" asked for it).
extern std::atomic<bool> g_updaterReport;
