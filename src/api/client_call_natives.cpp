/*
 * Lets a script call functions in a player's client script and choose which of its own functions
 * clients may call. An outgoing call is checked first, then packed into one bit stream: a head
 * with the script name, function name and argument count, followed by one tagged value per
 * argument, and sent to that one player. Entities travel by ID, and a value with no wire form
 * still takes its place as a null. Registering and unregistering share one lookup, which either
 * finds the calling script's set of callable names or raises the script error.
 */
#include "api/client_call_natives.h"

#include <cstdio>

#include "api/checkpoint_class.h"
#include "api/entity_class.h"
#include "api/native_args.h"
#include "api/object_class.h"
#include "api/pickup_class.h"
#include "api/player_class.h"
#include "api/sphere_class.h"
#include "api/vector_class.h"
#include "api/vehicle_class.h"
#include "net/codec.h"
#include "net/family_script.h"
#include "script/remote_funcs.h"
#include "script/script.h"
#include "world/player_pool.h"

namespace {

// The entity classes besides Player that travel by ID, in the order they are tested.
struct CCallEntityClass {
    const EntityClassInfo* info;
    void (*write)(CBitWriter& w, uint32_t id);
};
// An entity class without a row here matches nothing in the loop below, so its instances travel as
// null.
const CCallEntityClass kCallEntityClasses[] = {
    {&g_vehicleClassInfo, WriteCallArgVehicle}, {&g_objectClassInfo, WriteCallArgObject},
    {&g_pickupClassInfo, WriteCallArgPickup},   {&g_checkpointClassInfo, WriteCallArgCheckpoint},
    {&g_sphereClassInfo, WriteCallArgSphere},
};

// An instance as a call argument: Player, then the entity classes above, then Vector. False
// for an instance of another class or one whose entity has gone (it travels as tag 0).
bool WriteInstanceArg(HSQUIRRELVM vm, SQInteger index, CBitWriter& w) {
    bool wrongClass = false;
    if (CPlayerPool* player = GetPlayerArg(vm, index, wrongClass)) {
        WriteCallArgPlayer(w, player->Id());
        return true;
    }
    if (!wrongClass) return false;  // a Player whose player has gone
    for (const CCallEntityClass& c : kCallEntityClasses) {
        EntityRef ref;
        const int got = FetchEntityArg(vm, index, *c.info, ref);
        // Negative means another class, so the next row is tried. Zero means the class matched but
        // the entity has gone, which ends the search.
        if (got < 0) continue;
        if (got == 0) return false;
        // A client checkpoint or sphere is looked up in the world table by its ID.
        c.write(w, ref.id);
        return true;
    }
    float v[3];
    if (ReadVectorArg(vm, index, v) > 0) {
        WriteCallArgVector(w, v[0], v[1], v[2]);
        return true;
    }
    return false;
}

// One script value as a call argument. Anything that cannot travel is tag 0.
void WriteCallArg(HSQUIRRELVM vm, SQInteger index, CBitWriter& w) {
    switch (sq_gettype(vm, index)) {
        case OT_INTEGER:
            // Only the low 32 bits travel: a script integer of 4294967297 would arrive as 1.
            WriteCallArgInteger(w, static_cast<int32_t>(ReadIntArg(vm, index)));
            return;
        case OT_FLOAT:
            WriteCallArgFloat(w, static_cast<float>(ReadFloatArg(vm, index)));
            return;
        case OT_STRING: {
            const SQChar* text = nullptr;
            sq_getstring(vm, index, &text);
            WriteCallArgString(w, text);
            return;
        }
        case OT_BOOL:
            WriteCallArgBool(w, ReadBoolArg(vm, index));
            return;
        case OT_INSTANCE:
            if (WriteInstanceArg(vm, index, w)) return;
            break;
        default:
            break;
    }
    // Written even for an unsupported value, because the head has already stated the argument
    // count and the later arguments must keep their positions.
    WriteCallArgNull(w);
}

// CallClientFunc(player, script name or null, function, arguments...)
SQInteger NativeCallClientFunc(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    // The count leaves out `this` at index 1, so the player, script name and function at indexes 2
    // to 4 make three.
    if (args < 3) return ReturnBool(vm, false);
    bool wrongClass = false;
    CPlayerPool* player = GetPlayerArg(vm, 2, wrongClass);
    // A value of the wrong class is a script error, while a player who has gone only gives false.
    if (wrongClass) return RaiseScriptError(vm, "invalid instance type");
    if (!player) return ReturnBool(vm, false);
    const SQObjectType scriptType = sq_gettype(vm, 3);
    if (scriptType != OT_STRING && scriptType != OT_NULL) return ReturnBool(vm, false);
    const SQChar* scriptName = nullptr;
    if (scriptType == OT_STRING) sq_getstring(vm, 3, &scriptName);
    const SQChar* function = nullptr;
    if (sq_gettype(vm, 4) == OT_STRING) sq_getstring(vm, 4, &function);
    if (!function || !*function) return ReturnBool(vm, false);

    CBitWriter w;
    WriteClientFunctionCallHead(w, scriptName, function, static_cast<uint32_t>(args - 3));
    // With 5 arguments the head states 5 - 3 = 2, and the loop writes the values at indexes 5 and
    // 6. The two expressions must change together.
    for (SQInteger i = 5; i <= args + 1; ++i) WriteCallArg(vm, i, w);
    SendClientFunctionCall(*player, w);
    return ReturnBool(vm, true);
}

// The calling script's set, or a raised error naming the native.
CRemoteFuncSet* CallerSet(HSQUIRRELVM vm, const char* native, const SQChar*& name, SQInteger& error) {
    char text[128];
    CScript* script = FindScriptByVM(vm);
    if (!script) {
        std::snprintf(text, sizeof(text), "%s - Unable to find script", native);
        error = RaiseScriptError(vm, text);
        return nullptr;
    }
    // sq_getstring leaves name alone when the value is not a string, so this null lets the test
    // below refuse that case as well as an empty name.
    name = nullptr;
    sq_getstring(vm, 2, &name);
    if (!name || !*name) {
        std::snprintf(text, sizeof(text), "%s - No function name was supplied", native);
        error = RaiseScriptError(vm, text);
        return nullptr;
    }
    if (!script->RemoteFuncs()) {
        std::snprintf(text, sizeof(text), "%s - Bad pointer for remote function calls in script", native);
        error = RaiseScriptError(vm, text);
        return nullptr;
    }
    return script->RemoteFuncs();
}

SQInteger NativeRegisterRemoteFunc(HSQUIRRELVM vm) {
    const SQChar* name = nullptr;
    SQInteger error = 0;
    CRemoteFuncSet* set = CallerSet(vm, "RegisterRemoteFunc", name, error);
    // CallerSet has already raised the error, and its return value must be passed on to the VM.
    if (!set) return error;
    set->Add(name);
    return ReturnBool(vm, true);
}

SQInteger NativeUnregisterRemoteFunc(HSQUIRRELVM vm) {
    const SQChar* name = nullptr;
    SQInteger error = 0;
    CRemoteFuncSet* set = CallerSet(vm, "UnregisterRemoteFunc", name, error);
    if (!set) return error;
    set->Remove(name);
    return ReturnBool(vm, true);
}

// CallClientFunc takes a varying number of arguments and so checks their count and types in its
// own body; the other two take one string.
const ScriptNativeDecl kClientCallNatives[] = {
    {"CallClientFunc", NativeCallClientFunc, 0, ""},
    {"RegisterRemoteFunc", NativeRegisterRemoteFunc, 1, "s"},
    {"UnregisterRemoteFunc", NativeUnregisterRemoteFunc, 1, "s"},
};

}  // namespace

const ScriptNativeGroup g_clientCallNatives = {kClientCallNatives,
                                               sizeof(kClientCallNatives) / sizeof(kClientCallNatives[0])};
