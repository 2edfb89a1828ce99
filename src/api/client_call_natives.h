#pragma once
// CallClientFunc, which calls a function of a player's client script, and RegisterRemoteFunc
// and UnregisterRemoteFunc, which decide which of the calling script's functions clients may
// call.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_clientCallNatives;
