#pragma once
// The natives by which a script acts on scripts: CallFunc, LoadScript, UnloadScript,
// ReloadScripts and LoadModule.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_scriptNatives;
