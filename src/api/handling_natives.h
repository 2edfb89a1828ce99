#pragma once
// The handling natives: Vehicle::GetHandlingData and Vehicle::SetHandlingData on one vehicle
// (its own copy once a script has tuned it, else its model's record), GetVehicleHandlingData
// and SetVehicleHandlingData on a model's default record. Their rows are in the Vehicle
// class's method table and in the vehicle native group.
//
// A vehicle's first change makes its copy and announces it (record, then slot) before the
// field is looked at, so even a refused field leaves the copy. A model without a record (no
// handling.cfg line for it) cannot be tuned: no copy is made and false is given.
//
// Thread: the thread running the calling script.  Lock: the world lock, held around script calls.

#include <squirrel.h>

// Vehicle methods: (field) and (field, value).
SQInteger VehicleGetHandlingData(HSQUIRRELVM vm);
SQInteger VehicleSetHandlingData(HSQUIRRELVM vm);
// Globals: (model, field) and (model, field, value).
SQInteger NativeGetVehicleHandlingData(HSQUIRRELVM vm);
SQInteger NativeSetVehicleHandlingData(HSQUIRRELVM vm);
