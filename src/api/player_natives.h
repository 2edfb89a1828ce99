#pragma once
// FindPlayer, GetClosestPlayer, KickPlayer, BanPlayer and the ban list natives BanIP, UnbanIP,
// BanQFID, UnbanQFID and UnbanName.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_playerNatives;
