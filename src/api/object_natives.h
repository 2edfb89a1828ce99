#pragma once
// The object natives: CreateObject, FindObject and GetObjectCount.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_objectNatives;
