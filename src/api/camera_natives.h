#pragma once
// The camera natives (SetCameraMatrix, ShakeCamera, FadeCamera, RestoreCamera) and the client
// switches (handling cheat, flying cars, cinematic border: a setter and a getter each).

#include "api/native_registry.h"

extern const ScriptNativeGroup g_cameraNatives;
