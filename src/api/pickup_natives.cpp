/*
 * Gives scripts three global functions for making, finding and counting pickups. Creation goes
 * through CreateScriptPickup, the same path as the class constructor, and results are handed out
 * as new Pickup instances that hold only the ID.
 */
#include "api/pickup_natives.h"

#include "api/native_args.h"
#include "api/pickup_class.h"
#include "script/script.h"
#include "world/pickup_pool.h"

namespace {

SQInteger NativeCreatePickup(HSQUIRRELVM vm) {
    bool wrongInstance = false;
    const CPickupPool* pickup = CreateScriptPickup(vm, wrongInstance);
    if (wrongInstance) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    // Returning 0 pushes nothing, so the script gets null instead of an error.
    if (!pickup) return 0;
    PushPickupInstance(vm, pickup->Id());
    return 1;
}

SQInteger NativeFindPickup(HSQUIRRELVM vm) {
    // Cut to 16 bits before the lookup, so 65536 finds pickup 0.
    const uint16_t id = static_cast<uint16_t>(ReadIntArg(vm, 2));
    if (!LookupPickup(id) || !FindScriptByVM(vm)) return 0;
    PushPickupInstance(vm, id);
    return 1;
}

SQInteger NativeGetPickupCount(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    sq_pushinteger(vm, static_cast<SQInteger>(PickupCount()));
    return 1;
}

const ScriptNativeDecl kPickupNatives[] = {
    {"CreatePickup", NativeCreatePickup, 2, "i."},
    {"FindPickup", NativeFindPickup, 1, "i"},
    {"GetPickupCount", NativeGetPickupCount, 0, ""},
};

}  // namespace

const ScriptNativeGroup g_pickupNatives = {kPickupNatives, sizeof(kPickupNatives) / sizeof(kPickupNatives[0])};
