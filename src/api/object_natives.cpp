// Thread: the thread running the calling script.  Lock: world lock held.
#include "api/object_natives.h"

#include <cstdint>

#include "api/entity_class.h"
#include "api/native_args.h"
#include "api/object_class.h"
#include "api/vector_class.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "world/object_pool.h"

namespace {

SQInteger ReturnNull(HSQUIRRELVM vm) {
    sq_pushnull(vm);
    return 1;
}

// CreateObject(model, Vector pos[, Vector angle]) or (model, x, y, z[, ax, ay, az]). The
// rotation is stored as given (not wrapped); a partial one (five or six arguments) is ignored.
SQInteger NativeCreateObject(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args < 2) {
        RecordArgCountError(vm, "CreateObject");
        return ReturnNull(vm);
    }
    const int32_t model = static_cast<int32_t>(ReadIntArg(vm, 2));
    CVector3 position;
    CVector3 rotation;
    if (args <= 3) {
        float v[3];
        if (ReadVectorArg(vm, 3, v) <= 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        position = CVector3(v[0], v[1], v[2]);
        if (args == 3) {
            if (ReadVectorArg(vm, 4, v) <= 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
            rotation = CVector3(v[0], v[1], v[2]);
        }
    } else {
        position = CVector3(static_cast<float>(ReadFloatArg(vm, 3)), static_cast<float>(ReadFloatArg(vm, 4)),
                            static_cast<float>(ReadFloatArg(vm, 5)));
        if (args == 7)
            rotation = CVector3(static_cast<float>(ReadFloatArg(vm, 6)), static_cast<float>(ReadFloatArg(vm, 7)),
                                static_cast<float>(ReadFloatArg(vm, 8)));
    }
    CScript* caller = FindScriptByVM(vm);
    if (!caller || !caller->Owned()) return ReturnNull(vm);
    CObjectPool* object = AllocateObject();
    if (!object) return ReturnNull(vm);
    object->m_model = model;
    object->m_position = position;
    object->m_rotation = rotation;
    // Filing it announces it to every player.
    caller->Owned()->Add(OWNED_OBJECT, ScriptEntityRef{SCRIPT_ENTITY_OBJECT, object->m_id, -1});
    PushObjectInstance(vm, object->m_id);  // null when the class is missing
    return 1;
}

// The ID is cut to 16 bits, so 65536 finds object 0.
SQInteger NativeFindObject(HSQUIRRELVM vm) {
    const uint16_t id = static_cast<uint16_t>(ReadIntArg(vm, 2));
    if (!FindScriptByVM(vm) || !LookupObject(id)) return ReturnNull(vm);
    PushObjectInstance(vm, id);
    return 1;
}

SQInteger NativeGetObjectCount(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    sq_pushinteger(vm, static_cast<SQInteger>(ObjectCount()));
    return 1;
}

const ScriptNativeDecl kObjectNatives[] = {
    {"CreateObject", NativeCreateObject, 0, ""},
    {"FindObject", NativeFindObject, 1, "i"},
    {"GetObjectCount", NativeGetObjectCount, 0, ""},
};

}  // namespace

const ScriptNativeGroup g_objectNatives = {kObjectNatives, sizeof(kObjectNatives) / sizeof(kObjectNatives[0])};
