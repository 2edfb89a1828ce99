#pragma once
// CreateVehicle, FindVehicle, GetVehicleCount and GetClosestVehicle, and the vehicle list of a
// script's ownership record: filing a vehicle marks it script-owned and announces it to every
// client; removing it (the script's Remove, its unloading, an expired one-time vehicle) tells
// every client and deletes it.
//
// Thread: the thread running the calling script.  Lock: the world lock, held around script calls.

#include "api/native_registry.h"

class CVehiclePool;

extern const ScriptNativeGroup g_vehicleNatives;

// Installs the vehicle list's hooks into the ownership records. Once at start-up.
void InstallVehicleOwnedHooks();

// A script-owned vehicle whose time is up goes instead of respawning: the script that lists it
// removes it (message, unlisting, deletion). False when no script lists it.
bool RemoveExpiredScriptVehicle(CVehiclePool* vehicle);
