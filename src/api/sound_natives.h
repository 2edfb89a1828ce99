#pragma once
// The sound natives: FindSound, and the game's own front-end sounds, music tracks and the
// suspect-last-seen announcement for one player's client.
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_soundNatives;
