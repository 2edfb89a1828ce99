#pragma once
// The spawn class natives: AddSpawnClass, FindSpawnClass and GetSpawnClassCount.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_spawnClassNatives;
