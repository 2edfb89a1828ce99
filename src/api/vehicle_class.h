#pragma once
// The Vehicle script class: instances name a road vehicle by its ID (api/entity_class.h), so an
// instance kept after its vehicle was removed is refused with "'self' is not an instance of
// Vehicle", and one whose ID a new vehicle took reaches the new vehicle.
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop
// (or the main thread at start-up) around every script call.

#include <squirrel.h>

#include <cstdint>

#include "api/entity_class.h"
#include "script/binding.h"

class CVehiclePool;

extern const ScriptClassDecl g_vehicleClassDecl;
extern const EntityClassInfo g_vehicleClassInfo;

// Pushes a new Vehicle instance for the vehicle with that ID (null when it cannot be made).
bool PushVehicleInstance(HSQUIRRELVM vm, uint32_t vehicleId);

// The creation shared by the constructor and CreateVehicle (the forms by argument count and by
// the type of x, the colours, the checks, the filing under the calling script). Null on any
// failure, with wrongInstance set when the position was no Vector. `forNative` (CreateVehicle)
// records the texts of a full table and a bad model as the VM's last error and counts a colour
// that is not a number as absent; the constructor reads it as 0.
CVehiclePool* CreateScriptVehicle(HSQUIRRELVM vm, bool forNative, bool& wrongInstance);
