/*
 * Gives scripts global functions to create, find and count vehicles, and links the scripts' owned
 * lists to the vehicle table. CreateVehicle files the new vehicle under the calling script; filing
 * calls AnnounceVehicle, and removal from the list calls DestroyVehicle. InstallVehicleOwnedHooks
 * must therefore run before a script creates a vehicle, or it would be neither marked as owned nor
 * shown to clients.
 */
#include "api/vehicle_natives.h"

#include <cmath>

#include "api/handling_natives.h"
#include "api/native_args.h"
#include "api/player_class.h"
#include "api/vehicle_class.h"
#include "net/family_vehicle.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"

namespace {

// Vehicles this far from the player or farther are never the closest.
constexpr float CLOSEST_VEHICLE_RANGE = 5000.0f;

SQInteger NativeCreateVehicle(HSQUIRRELVM vm) {
    bool wrongInstance = false;
    const CVehiclePool* v = CreateScriptVehicle(vm, true, wrongInstance);
    if (wrongInstance) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (!v) return 0;
    PushVehicleInstance(vm, v->GetID());
    return 1;
}

SQInteger NativeFindVehicle(HSQUIRRELVM vm) {
    // The ID is cut to 16 bits, so 65537 finds vehicle 1. Returning 0 gives the script null.
    const uint16_t id = static_cast<uint16_t>(ReadIntArg(vm, 2));
    if (!LookupVehicle(id) || !FindScriptByVM(vm)) return 0;
    PushVehicleInstance(vm, id);
    return 1;
}

SQInteger NativeGetVehicleCount(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    sq_pushinteger(vm, static_cast<SQInteger>(VehicleCount()));
    return 1;
}

SQInteger NativeGetClosestVehicle(HSQUIRRELVM vm) {
    bool wrongClass = false;
    const CPlayerPool* player = GetPlayerArg(vm, 2, wrongClass);
    if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (!player) return 0;
    const CVehiclePool* closest = nullptr;
    // Starting at the limit lets one comparison handle both range and nearest: a vehicle at
    // exactly 5000 is not taken.
    float best = CLOSEST_VEHICLE_RANGE;
    // ID order, strictly nearer: on a tie the lower ID stays.
    VehicleTable.ForEach([&](const CVehiclePool* v) {
        const float dx = v->m_position.x - player->m_position.x;
        const float dy = v->m_position.y - player->m_position.y;
        const float dz = v->m_position.z - player->m_position.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance < best) {
            best = distance;
            closest = v;
        }
    });
    if (!closest) return 0;
    PushVehicleInstance(vm, closest->GetID());
    return 1;
}

// The counts leave out the implicit this: FindVehicle declares 1 and reads its argument at stack
// index 2.
const ScriptNativeDecl kVehicleNatives[] = {
    {"CreateVehicle", NativeCreateVehicle, 0, ""},
    {"FindVehicle", NativeFindVehicle, 1, "i"},
    {"GetVehicleCount", NativeGetVehicleCount, 0, ""},
    {"GetClosestVehicle", NativeGetClosestVehicle, 1, "x"},
    {"GetVehicleHandlingData", NativeGetVehicleHandlingData, 2, "ii"},
    {"SetVehicleHandlingData", NativeSetVehicleHandlingData, 3, "ii."},
};

void AnnounceVehicle(const ScriptEntityRef& ref) {
    CVehiclePool* v = LookupVehicle(ref.id);
    if (!v) return;
    // DestroyVehicle refuses a vehicle without this mark.
    v->SetFlag2(VEHICLE_SCRIPT_OWNED, true);
    SendVehicleCreate(*v);
}

void DestroyVehicle(const ScriptEntityRef& ref) {
    CVehiclePool* v = LookupVehicle(ref.id);
    // Only script-owned vehicles are listed, and they leave their table only through here.
    if (!v || !v->HasFlag2(VEHICLE_SCRIPT_OWNED)) return;
    // Sent before the deletion, while the vehicle can still be read.
    SendVehicleRemove(*v);
    DeleteVehicle(v);
}

}  // namespace

const ScriptNativeGroup g_vehicleNatives = {kVehicleNatives, sizeof(kVehicleNatives) / sizeof(kVehicleNatives[0])};

void InstallVehicleOwnedHooks() {
    SetOwnedKindHooks(OWNED_VEHICLE, {AnnounceVehicle, DestroyVehicle});
}

bool RemoveExpiredScriptVehicle(CVehiclePool* vehicle) {
    // A vehicle that is no longer the one registered under its ID is refused, so its successor is
    // not removed instead.
    if (!vehicle || LookupVehicle(vehicle->GetID()) != vehicle) return false;
    return RemoveOwnedEntityAnywhere(OWNED_VEHICLE, ScriptEntityRef{SCRIPT_ENTITY_VEHICLE, vehicle->GetID(), -1});
}
