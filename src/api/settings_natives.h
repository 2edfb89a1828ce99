#pragma once
// Server settings natives: the names, the password, the port, the player limit, the custom
// query rules, the player count and the MTU.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_settingsNatives;
