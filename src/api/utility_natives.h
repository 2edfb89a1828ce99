#pragma once
// The natives that compute without changing the world: text tests and tokens, distances, the
// point-in-polygon test, district names, the machine's clock, random text, and the names and
// IDs of vehicle models, weapons and body parts.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_utilityNatives;
