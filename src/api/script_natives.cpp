#include "api/script_natives.h"

#include <string>

#include "api/checkpoint_class.h"
#include "api/entity_class.h"
#include "api/native_args.h"
#include "api/object_class.h"
#include "api/pickup_class.h"
#include "api/player_class.h"
#include "api/socket_class.h"
#include "api/sphere_class.h"
#include "api/timer_class.h"
#include "api/vehicle_class.h"
#include "script/host_api.h"
#include "script/modules.h"
#include "script/script.h"
#include "script/script_resource.h"
#include "world/player_pool.h"

namespace {

// The entity classes an argument may be, in the order they are tested.
struct PassedClass {
    const EntityClassInfo* info;
    uint32_t kind;  // ScriptEntityKind
};
const PassedClass kPassedClasses[] = {
    {&g_playerClassInfo, SCRIPT_ENTITY_PLAYER},         {&g_vehicleClassInfo, SCRIPT_ENTITY_VEHICLE},
    {&g_objectClassInfo, SCRIPT_ENTITY_OBJECT},         {&g_pickupClassInfo, SCRIPT_ENTITY_PICKUP},
    {&g_checkpointClassInfo, SCRIPT_ENTITY_CHECKPOINT}, {&g_sphereClassInfo, SCRIPT_ENTITY_SPHERE},
};

// One argument of the caller passed on to the target frame by its type. Values that cannot
// travel (null, tables, arrays, instances of other classes) are left out.
void PassArgument(HSQUIRRELVM vm, SQInteger index, CScript* target) {
    switch (sq_gettype(vm, index)) {
        case OT_INTEGER: {
            SQInteger value = 0;
            sq_getinteger(vm, index, &value);
            target->PushWholeInteger(value);
            return;
        }
        case OT_FLOAT: {
            SQFloat value = 0;
            sq_getfloat(vm, index, &value);
            target->PushFloat(value);
            return;
        }
        case OT_BOOL:
            target->PushBool(ReadBoolArg(vm, index));
            return;
        case OT_USERPOINTER: {
            SQUserPointer value = nullptr;
            sq_getuserpointer(vm, index, &value);
            target->PushUserPointer(value);
            return;
        }
        case OT_STRING: {
            const SQChar* text = nullptr;
            sq_getstring(vm, index, &text);
            target->PushString(text);
            return;
        }
        case OT_INSTANCE:
            for (const PassedClass& c : kPassedClasses) {
                EntityRef ref;
                const int got = FetchEntityArg(vm, index, *c.info, ref);
                if (got > 0) {
                    target->PushEntity(ScriptEntityRef{c.kind, ref.id, ref.owner});
                    return;
                }
                if (got == 0) {
                    target->PushNull();  // an instance whose entity has gone keeps its place, as null
                    return;
                }
            }
            return;
        default:
            return;
    }
}

// The callee's result as a value of the calling VM.
void PushResult(HSQUIRRELVM vm, const CScriptVariant& result) {
    switch (result.type) {
        case SCRIPT_ARG_STRING:
            sq_pushstring(vm, result.value.s, -1);
            return;
        case SCRIPT_ARG_INTEGER:
            sq_pushinteger(vm, result.integer);
            return;
        case SCRIPT_ARG_FLOAT:
            sq_pushfloat(vm, result.value.f);
            return;
        case SCRIPT_ARG_BOOL:
            sq_pushbool(vm, result.value.b ? SQTrue : SQFalse);
            return;
        case SCRIPT_ARG_USERPOINTER:
            sq_pushuserpointer(vm, result.value.p);
            return;
        case SCRIPT_ARG_PLAYER: {
            EntityRef ref;
            if (DecodeEntityRef(result.value.p, ref) && g_playerClassInfo.exists(ref)) {
                PushEntityInstance(vm, g_playerClassInfo, ref);
                return;
            }
            break;
        }
        case SCRIPT_ARG_VEHICLE: {
            EntityRef ref;
            if (DecodeEntityRef(result.value.p, ref) && g_vehicleClassInfo.exists(ref)) {
                PushEntityInstance(vm, g_vehicleClassInfo, ref);
                return;
            }
            break;
        }
        case SCRIPT_ARG_TIMER:
            PushTimerInstanceLike(vm, result.value.p);
            return;
        case SCRIPT_ARG_SOCKET:
            PushSocketInstanceLike(vm, result.value.p);
            return;
        default:
            break;
    }
    sq_pushnull(vm);
}

// CallFunc(script path, function, arguments...)
SQInteger NativeCallFunc(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args < 2) return ReturnBool(vm, false);
    std::string path;
    std::string function;
    if (!ReadStringArg(vm, 2, path) || !ReadStringArg(vm, 3, function) || path.empty()) return ReturnBool(vm, false);
    CScript* target = FindScriptByPath(path.c_str());
    if (!target) return ReturnBool(vm, false);

    CScriptVariant result;
    {
        // The callee's VM is current while it runs; the caller's again afterwards.
        CScopedVMSwitch restore(vm);
        CScopedScriptCall call(target, function.c_str());
        if (call.IsOpen())
            for (SQInteger i = 4; i <= args + 1; ++i) PassArgument(vm, i, target);
        result = call.EndResult();
    }
    SelectVM(vm);
    PushResult(vm, result);
    return 1;
}

// LoadScript(folder): true only when the folder was loaded now.
SQInteger NativeLoadScript(HSQUIRRELVM vm) {
    const SQChar* name = nullptr;
    sq_getstring(vm, 2, &name);
    if (!name || !IsValidScriptFolderName(name) || FindScriptResource(name)) return ReturnBool(vm, false);
    CScriptResource* loaded = nullptr;
    {
        CScopedVMSwitch restore(vm);
        loaded = LoadScriptFolder(name);
    }
    SelectVM(vm);
    return ReturnBool(vm, loaded != nullptr);
}

// UnloadScript(folder): a folder one of whose scripts is running (the caller's own, or one
// further down the chain of calls) is unloaded once the calls have returned.
SQInteger NativeUnloadScript(HSQUIRRELVM vm) {
    const SQChar* name = nullptr;
    sq_getstring(vm, 2, &name);
    if (!name || !IsValidScriptFolderName(name)) return ReturnBool(vm, false);
    CScriptResource* r = FindScriptResource(name);
    if (!r) return ReturnBool(vm, false);
    {
        CScopedVMSwitch restore(vm);
        UnloadScriptResourceWhenIdle(r);
    }
    SelectVM(vm);
    return ReturnBool(vm, true);
}

SQInteger NativeReloadScripts(HSQUIRRELVM vm) {
    g_scriptReloadRequested = true;
    return ReturnBool(vm, true);
}

// LoadModule(name): into the calling script; top-level code of a file has no script yet.
SQInteger NativeLoadModule(HSQUIRRELVM vm) {
    const SQChar* name = nullptr;
    sq_getstring(vm, 2, &name);
    CScript* script = FindScriptByVM(vm);
    if (!name || !*name || !script || !script->Modules()) return ReturnBool(vm, false);
    bool loaded = false;
    {
        CScopedVMSwitch restore(vm);
        loaded = script->Modules()->Load(vm, name);
    }
    SelectVM(vm);
    return ReturnBool(vm, loaded);
}

const ScriptNativeDecl kScriptNatives[] = {
    {"CallFunc", NativeCallFunc, 0, ""},          {"LoadScript", NativeLoadScript, 1, "s"},
    {"UnloadScript", NativeUnloadScript, 1, "s"}, {"ReloadScripts", NativeReloadScripts, 0, ""},
    {"LoadModule", NativeLoadModule, 1, "s"},
};

}  // namespace

const ScriptNativeGroup g_scriptNatives = {kScriptNatives, sizeof(kScriptNatives) / sizeof(kScriptNatives[0])};
