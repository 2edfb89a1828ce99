#pragma once
// The world natives: garages, surface traction, boundaries, the lifting bridge, fires and
// explosions, friendly fire, the time and weather locks, islands, game speed, gravity, the
// clock, the weather, trains, spawn screens and the weapon data.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_worldNatives;
