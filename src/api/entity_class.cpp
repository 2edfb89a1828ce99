/*
 * Gives the entity script classes their common behaviour by packing an entity's ID and owner into
 * the instance's user pointer instead of storing an address. Reading an instance goes through the
 * class tag, then the decoding, and then, except when comparing, the class's own exists test.
 * Property access adds a search of the class's key table and hands over to the getter or setter
 * found there. Failures of `self` raise a script error here, while argument failures are returned
 * as codes for the native to act on.
 */
#include "api/entity_class.h"

#include <cstdio>
#include <cstring>

#include "api/native_args.h"
#include "script/owned_entities.h"
#include "script/script.h"

// The ID takes bits 1 to 31 and the owner bits 32 to 47. ID 5 with owner -1 gives 11, and ID 5
// with owner 3 gives 0x40000000B. Only IDs below 2^31 and owners from -1 to 65534 survive the
// round trip.
SQUserPointer EncodeEntityRef(const EntityRef& ref) {
    // Bit 0 set keeps the value non-null; the owner is stored plus one so -1 becomes 0.
    const uintptr_t owner = static_cast<uintptr_t>(static_cast<uint32_t>(ref.owner + 1) & 0xFFFF);
    const uintptr_t value = (owner << 32) | (static_cast<uintptr_t>(ref.id & 0x7FFFFFFF) << 1) | 1u;
    return reinterpret_cast<SQUserPointer>(value);
}

// A null pointer has bit 0 clear, so it gives false and leaves out unchanged.
bool DecodeEntityRef(SQUserPointer up, EntityRef& out) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(up);
    if (!(value & 1u)) return false;
    out.id = static_cast<uint32_t>((value >> 1) & 0x7FFFFFFF);
    out.owner = static_cast<int32_t>((value >> 32) & 0xFFFF) - 1;
    return true;
}

// The owner sits above bit 31 and would be lost in a 32-bit pointer.
static_assert(sizeof(uintptr_t) >= 8, "entity references are packed into a 64-bit user pointer");

namespace {

SQInteger RaiseNotInstance(HSQUIRRELVM vm, const EntityClassInfo& info) {
    char text[96];
    std::snprintf(text, sizeof(text), "'self' is not an instance of %s", info.name);
    return RaiseScriptError(vm, text);
}

SQInteger RaiseNotMember(HSQUIRRELVM vm, const EntityClassInfo& info, const char* key) {
    char text[160];
    // The key is cut at 100 characters, which leaves 37 of the buffer for the class name.
    std::snprintf(text, sizeof(text), "'%.100s' is not a member of %s", key, info.name);
    return RaiseScriptError(vm, text);
}

// 1: an instance of the class with its ref; 0: of the class without a native object;
// -1: not an instance of the class.
int ReadInstance(HSQUIRRELVM vm, SQInteger index, const EntityClassInfo& info, EntityRef& out) {
    bool found = false;
    SQUserPointer up = GetTaggedInstance(vm, index, info.typeTag, &found);
    if (!found) return -1;
    return DecodeEntityRef(up, out) ? 1 : 0;
}

const EntityProperty* FindProperty(const EntityClassInfo& info, const char* key) {
    for (size_t i = 0; i < info.propertyCount; ++i) {
        if (std::strcmp(info.properties[i].key, key) == 0) return &info.properties[i];
    }
    return nullptr;
}

}  // namespace

bool FetchSelf(HSQUIRRELVM vm, const EntityClassInfo& info, EntityRef& out, SQInteger& error) {
    const int got = ReadInstance(vm, 1, info, out);
    if (got < 0) {
        error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        return false;
    }
    // A class whose info has no exists function is refused here in every case.
    if (got == 0 || !info.exists || !info.exists(out)) {
        error = RaiseNotInstance(vm, info);
        return false;
    }
    return true;
}

int FetchEntityArg(HSQUIRRELVM vm, SQInteger index, const EntityClassInfo& info, EntityRef& out) {
    const int got = ReadInstance(vm, index, info, out);
    if (got <= 0) return got;
    // When this gives 0, out still holds the decoded reference of the missing entity.
    return info.exists && info.exists(out) ? 1 : 0;
}

bool PushEntityInstance(HSQUIRRELVM vm, const EntityClassInfo& info, const EntityRef& ref) {
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, info.name, -1);
    if (SQ_SUCCEEDED(sq_rawget(vm, -2)) && sq_gettype(vm, -1) == OT_CLASS && SQ_SUCCEEDED(sq_createinstance(vm, -1)) &&
        SQ_SUCCEEDED(sq_setinstanceup(vm, -1, EncodeEntityRef(ref)))) {
        // The new instance lies above the root table and the class. The extra reference keeps it
        // alive while the stack is cut back to top, after which it is pushed alone and the
        // reference dropped. Both outcomes therefore leave exactly one value more than before.
        HSQOBJECT instance;
        sq_getstackobj(vm, -1, &instance);
        sq_addref(vm, &instance);
        sq_settop(vm, top);
        sq_pushobject(vm, instance);
        sq_release(vm, &instance);
        return true;
    }
    sq_settop(vm, top);
    sq_pushnull(vm);
    return false;
}

SQInteger EntityTypeOfImpl(HSQUIRRELVM vm, const EntityClassInfo& info) {
    sq_pushstring(vm, info.name, -1);
    return 1;
}

SQInteger EntityGetImpl(HSQUIRRELVM vm, const EntityClassInfo& info) {
    EntityRef ref;
    SQInteger error = 0;
    if (!FetchSelf(vm, info, ref, error)) return error;
    const SQChar* key = nullptr;
    sq_getstring(vm, 2, &key);
    const EntityProperty* property = key ? FindProperty(info, key) : nullptr;
    // A key that is not a string leaves key null and is reported as an empty name.
    if (!property || !property->get) return RaiseNotMember(vm, info, key ? key : "");
    return property->get(vm, ref);
}

SQInteger EntitySetImpl(HSQUIRRELVM vm, const EntityClassInfo& info) {
    EntityRef ref;
    SQInteger error = 0;
    if (!FetchSelf(vm, info, ref, error)) return error;
    // The _set type mask lets numeric keys through, so they are refused here; past this line key
    // is a valid string.
    if (sq_gettype(vm, 2) != OT_STRING) return RaiseScriptError(vm, NotStringText(vm, 2).c_str());
    const SQChar* key = nullptr;
    sq_getstring(vm, 2, &key);
    const EntityProperty* property = FindProperty(info, key);
    if (!property || !property->set) return RaiseNotMember(vm, info, key);
    return property->set(vm, ref, 3);
}

// Orders two instances by ID alone, so 3 against 7 gives -1. Neither entity has to exist any more,
// only both instances must carry a reference.
SQInteger EntityCompareImpl(HSQUIRRELVM vm, const EntityClassInfo& info) {
    EntityRef self;
    EntityRef other;
    const int gotSelf = ReadInstance(vm, 1, info, self);
    if (gotSelf < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (gotSelf == 0) return RaiseNotInstance(vm, info);
    const int gotOther = ReadInstance(vm, 2, info, other);
    if (gotOther < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (gotOther == 0) return RaiseNotInstance(vm, info);
    sq_pushinteger(vm, self.id > other.id ? 1 : (self.id == other.id ? 0 : -1));
    return 1;
}

bool RemoveIfCreatedByCaller(HSQUIRRELVM vm, uint32_t scriptEntity, const EntityRef& ref) {
    // FindScriptByVM can find no script, in which case a null ownership record is passed on.
    CScript* caller = FindScriptByVM(vm);
    return RemoveIfCreatedBy(caller ? caller->Owned() : nullptr, ScriptEntityRef{scriptEntity, ref.id, ref.owner});
}
