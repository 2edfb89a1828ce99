#pragma once
// SetScriptData, GetScriptData, IncScriptData, DecScriptData and DelScriptData over the script
// data store (script/script_data.h); each change is sent to every client.

#include "api/native_registry.h"

extern const ScriptNativeGroup g_scriptDataNatives;
