/*
 * Gives scripts plain functions to create, find and count spawn classes. Creation shares its
 * argument reading with the SpawnClass constructor, and both creating and finding hand the script
 * an instance that names the record by ID.
 */
#include "api/spawnclass_natives.h"

#include "api/native_args.h"
#include "api/spawnclass_class.h"
#include "script/script.h"
#include "world/spawn_pool.h"

namespace {

// As the SpawnClass constructor, with colour before spawn screen, and null where the
// constructor fails with "SpawnClass() failed".
SQInteger NativeAddSpawnClass(HSQUIRRELVM vm) {
    CSpawnClass* created = nullptr;
    switch (CreateSpawnClassFromArgs(vm, true, created)) {
        case ESpawnClassCreate::NotVector:
            return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        case ESpawnClassCreate::Failed:
            sq_pushnull(vm);
            return 1;
        case ESpawnClassCreate::Created:
            break;
    }
    PushSpawnClassInstance(vm, created->m_id);
    return 1;
}

// Only for a calling script: top-level code finds nothing.
SQInteger NativeFindSpawnClass(HSQUIRRELVM vm) {
    // Cut to 8 bits before the bound is tested, so 256 looks up class 0. The bound must stay ahead
    // of the lookup.
    const uint8_t id = static_cast<uint8_t>(ReadIntArg(vm, 2));
    if (id < MAX_SPAWN_CLASSES && LookupSpawnClass(id) && FindScriptByVM(vm)) {
        PushSpawnClassInstance(vm, id);
        return 1;
    }
    sq_pushnull(vm);
    return 1;
}

// Any argument at all makes this answer false instead of a number.
SQInteger NativeGetSpawnClassCount(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    sq_pushinteger(vm, static_cast<SQInteger>(SpawnClassTable.Count()));
    return 1;
}

const ScriptNativeDecl kSpawnClassNatives[] = {
    {"AddSpawnClass", NativeAddSpawnClass, 0, ""},
    {"FindSpawnClass", NativeFindSpawnClass, 1, "i"},
    {"GetSpawnClassCount", NativeGetSpawnClassCount, 0, ""},
};

}  // namespace

const ScriptNativeGroup g_spawnClassNatives = {kSpawnClassNatives,
                                               sizeof(kSpawnClassNatives) / sizeof(kSpawnClassNatives[0])};
