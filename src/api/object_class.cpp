// The Object class: its keys and its motion methods. A setter stores the value and then calls
// the family-130 builder; a motion is checked whole before a running one is stopped, so a
// refused MoveTo or RotateTo changes and sends nothing.
#include "api/object_class.h"

#include <cmath>
#include <cstdint>

#include "api/native_args.h"
#include "api/vector_class.h"
#include "core/names.h"
#include "net/family_object.h"
#include "platform/clock.h"
#include "script/owned_entities.h"
#include "world/object_pool.h"

namespace {

bool ObjectExists(const EntityRef& ref) {
    return ref.owner < 0 && LookupObject(ref.id) != nullptr;
}

CObjectPool* ObjectOf(const EntityRef& ref) {
    return LookupObject(ref.id);
}

SQInteger PushVector(HSQUIRRELVM vm, const CVector3& v) {
    PushVectorInstance(vm, v.x, v.y, v.z);
    return 1;
}

// A Vector value of _set, or the raised error.
bool ReadVectorValue(HSQUIRRELVM vm, SQInteger index, CVector3& out, SQInteger& error) {
    float v[3];
    if (ReadVectorArg(vm, index, v) <= 0) {
        error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        return false;
    }
    out = CVector3(v[0], v[1], v[2]);
    return true;
}

// ---- keys -----------------------------------------------------------------------------------

SQInteger GetId(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, ObjectOf(ref)->m_id);
    return 1;
}
SQInteger GetModel(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, ObjectOf(ref)->m_model);
    return 1;
}
SQInteger GetPos(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushVector(vm, ObjectOf(ref)->m_position);
}
SQInteger GetAngle(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushVector(vm, ObjectOf(ref)->m_rotation);
}
SQInteger GetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, ObjectOf(ref)->m_virtualWorld);
    return 1;
}

// Setting Pos or Angle leaves a running motion as it is: it still ends at its own target.
SQInteger SetPos(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CVector3 pos;
    SQInteger error = 0;
    if (!ReadVectorValue(vm, value, pos, error)) return error;
    ObjectOf(ref)->m_position = pos;
    SendObjectPos(ref.id);
    return ReturnBool(vm, true);
}

SQInteger SetAngle(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CVector3 angle;
    SQInteger error = 0;
    if (!ReadVectorValue(vm, value, angle, error)) return error;
    WrapRotation(angle.x, angle.y, angle.z);
    ObjectOf(ref)->m_rotation = angle;
    SendObjectAngle(ref.id);
    return ReturnBool(vm, true);
}

SQInteger SetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CObjectPool* object = ObjectOf(ref);
    const uint8_t world = static_cast<uint8_t>(ReadIntArg(vm, value));
    if (world != object->m_virtualWorld) {
        object->m_virtualWorld = world;
        SendObjectVirtualWorld(ref.id);
    }
    return ReturnBool(vm, true);
}

const EntityProperty kObjectProperties[] = {
    {"ID", GetId, nullptr},
    {"Model", GetModel, nullptr},
    {"Pos", GetPos, SetPos},
    {"Angle", GetAngle, SetAngle},
    {"VirtualWorld", GetVirtualWorld, SetVirtualWorld},
};

// ---- motion ---------------------------------------------------------------------------------

struct MotionTexts {
    const char* notObject;
    const char* notVector;
};
constexpr MotionTexts MOVE_TEXTS = {"Error in Object::MoveTo - 'self' is not an instance of Object",
                                    "Error in Object::MoveTo - Invalid instance type - Vector expected"};
constexpr MotionTexts ROTATE_TEXTS = {"Error in Object::RotateTo - 'self' is not an instance of Object",
                                      "Error in Object::RotateTo - Invalid instance type - Vector expected"};

// The object of `self` and the Vector data of the target (the script's own floats), or the
// raised error.
bool ReadMotionArgs(HSQUIRRELVM vm, const MotionTexts& texts, CObjectPool*& object, float*& target, SQInteger& error) {
    EntityRef ref;
    bool found = false;
    SQUserPointer self = GetTaggedInstance(vm, 1, g_objectClassInfo.typeTag, &found);
    if (!found || !DecodeEntityRef(self, ref) || !ObjectExists(ref)) {
        error = RaiseScriptError(vm, texts.notObject);
        return false;
    }
    object = ObjectOf(ref);
    target = static_cast<float*>(GetTaggedInstance(vm, 2, VectorTypeTag(), &found));
    if (!found) {
        error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        return false;
    }
    if (!target) {
        error = RaiseScriptError(vm, texts.notVector);
        return false;
    }
    return true;
}

SQInteger ObjectMoveTo(HSQUIRRELVM vm) {
    CObjectPool* object = nullptr;
    float* data = nullptr;
    SQInteger error = 0;
    if (!ReadMotionArgs(vm, MOVE_TEXTS, object, data, error)) return error;
    const float speed = static_cast<float>(ReadFloatArg(vm, 3));
    // 0 would give an endless or undefined duration; NaN fails this test too.
    if (!(speed > 0.0f)) return ReturnBool(vm, false);
    const CVector3 target(data[0], data[1], data[2]);
    const uint64_t now = qf::GetTimeMs();
    uint64_t duration = 0;
    if (!MotionDuration(MotionDistance(object->PositionAt(now), target), speed, duration)) return ReturnBool(vm, false);
    if (object->StopMovement(now)) SendObjectMoveStop(object->m_id);
    object->MoveTo(target, speed, now);
    SendObjectMoveTo(object->m_id, speed);
    return ReturnBool(vm, true);
}

SQInteger ObjectRotateTo(HSQUIRRELVM vm) {
    CObjectPool* object = nullptr;
    float* data = nullptr;
    SQInteger error = 0;
    if (!ReadMotionArgs(vm, ROTATE_TEXTS, object, data, error)) return error;
    const float speed = static_cast<float>(ReadFloatArg(vm, 3));
    // A negative speed turns the other way and is accepted; 0 and NaN have no duration.
    if (speed == 0.0f || std::isnan(speed)) return ReturnBool(vm, false);
    // The script's own vector is wrapped, as scripts expect to read it back.
    WrapRotation(data[0], data[1], data[2]);
    const CVector3 target(data[0], data[1], data[2]);
    const uint64_t now = qf::GetTimeMs();
    uint64_t duration = 0;
    if (!MotionDuration(MotionDistance(object->RotationAt(now), target), speed, duration)) return ReturnBool(vm, false);
    if (object->StopRotation(now)) SendObjectRotateStop(object->m_id);
    object->RotateTo(target, speed, now);
    SendObjectRotateTo(object->m_id, speed);
    return ReturnBool(vm, true);
}

// Stop(stopMove, stopRotation); any other argument count stops both.
SQInteger ObjectStop(HSQUIRRELVM vm) {
    EntityRef ref;
    SQInteger error = 0;
    if (!FetchSelf(vm, g_objectClassInfo, ref, error)) return error;
    CObjectPool* object = ObjectOf(ref);
    bool stopMove = true;
    bool stopRotation = true;
    if (ScriptArgCount(vm) == 2) {
        stopMove = ReadBoolArg(vm, 2);
        stopRotation = ReadBoolArg(vm, 3);
    }
    const uint64_t now = qf::GetTimeMs();
    if (stopMove && object->StopMovement(now)) SendObjectMoveStop(object->m_id);
    if (stopRotation && object->StopRotation(now)) SendObjectRotateStop(object->m_id);
    return ReturnBool(vm, true);
}

// True only when the calling script created the object (it is then removed and its slot
// freed); another script's object or a content object stays.
SQInteger ObjectRemove(HSQUIRRELVM vm) {
    EntityRef ref;
    bool found = false;
    SQUserPointer self = GetTaggedInstance(vm, 1, g_objectClassInfo.typeTag, &found);
    if (!found) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (!DecodeEntityRef(self, ref)) return ReturnBool(vm, false);
    return ReturnBool(vm, RemoveIfCreatedByCaller(vm, SCRIPT_ENTITY_OBJECT, ref));
}

const ScriptMethodDecl kObjectMethods[] = {
    {"_typeof", EntityTypeOf<g_objectClassInfo>, 1, nullptr},
    {"_set", EntitySet<g_objectClassInfo>, 3, "xs|n"},
    {"_get", EntityGet<g_objectClassInfo>, 2, "xs"},
    {"_cmp", EntityCompare<g_objectClassInfo>, 2, "xx"},
    {"MoveTo", ObjectMoveTo, 3, "xxf"},
    {"RotateTo", ObjectRotateTo, 3, "xxf"},
    {"Stop", ObjectStop, 0, nullptr},
    {"Remove", ObjectRemove, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// ---- ownership ------------------------------------------------------------------------------

void AnnounceObject(const ScriptEntityRef& ref) {
    SendObjectCreate(ref.id);
}

void DestroyObject(const ScriptEntityRef& ref) {
    CObjectPool* object = LookupObject(ref.id);
    if (!object) return;
    SendObjectRemove(ref.id);
    DeleteObject(object);
}

}  // namespace

const ScriptClassDecl g_objectClassDecl = {"Object", nullptr, kObjectMethods};
const EntityClassInfo g_objectClassInfo = {"Object", ScriptClassTag(g_objectClassDecl), ObjectExists, kObjectProperties,
                                           sizeof(kObjectProperties) / sizeof(kObjectProperties[0])};

bool PushObjectInstance(HSQUIRRELVM vm, size_t objectId) {
    EntityRef ref;
    ref.id = static_cast<uint32_t>(objectId);
    return PushEntityInstance(vm, g_objectClassInfo, ref);
}

void InstallObjectOwnership() {
    SetOwnedKindHooks(OWNED_OBJECT, OwnedKindHooks{AnnounceObject, DestroyObject});
}
