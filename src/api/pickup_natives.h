#pragma once
// The pickup natives: CreatePickup, FindPickup and GetPickupCount.
// Thread: the thread running the calling script.  Lock: world lock held by the game loop.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_pickupNatives;
