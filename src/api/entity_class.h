#pragma once
// What every entity script class (Player, Vehicle, Object, Pickup, Checkpoint, Sphere, Blip,
// SpawnClass) shares: instances that name their entity by ID, the self check, and the
// metamethods _typeof, _get, _set and _cmp over a table of keyed properties.
//
// An instance never holds a pointer to its entity: its user pointer encodes the entity's ID
// (and the owning player for per-player entities). Every use looks the slot up again, so an
// instance that outlives its entity is refused, and one whose ID was given to a new entity
// reaches the new entity. The instance's release does nothing.

#include <squirrel.h>

#include <cstddef>
#include <cstdint>

struct EntityRef {
    uint32_t id = 0;
    int32_t owner = -1;  // owning player for per-player entities, -1 for world entities
};

// Never null for a valid reference, so a null user pointer still means "no native object".
SQUserPointer EncodeEntityRef(const EntityRef& ref);
bool DecodeEntityRef(SQUserPointer up, EntityRef& out);

struct EntityProperty {
    const char* key;
    // Pushes the value and returns 1 (or fails as a native does).
    SQInteger (*get)(HSQUIRRELVM vm, const EntityRef& ref);
    // Converts the value at valueIndex, stores it, tells the clients; null: read-only key.
    SQInteger (*set)(HSQUIRRELVM vm, const EntityRef& ref, SQInteger valueIndex);
};

struct EntityClassInfo {
    const char* name;                      // "Player"
    SQUserPointer typeTag;                 // the class declaration's address
    bool (*exists)(const EntityRef& ref);  // the slot is occupied
    const EntityProperty* properties;      // keys in the order they are compared
    size_t propertyCount;
};

constexpr const char* INVALID_INSTANCE_ERROR = "invalid instance type";

// The `Remove` method of every entity class: true only when the script running on `vm` created
// the entity (scriptEntity is its SCRIPT_ENTITY_* code) and it was removed; another script's
// entity or a content entity stays and gives false (RemoveIfCreatedBy, script/owned_entities.h).
bool RemoveIfCreatedByCaller(HSQUIRRELVM vm, uint32_t scriptEntity, const EntityRef& ref);

// The entity of `self` (index 1). On failure the script error is already raised and error
// holds the native's return value: "invalid instance type" for an instance of another
// class, "'self' is not an instance of <Class>" for an instance without its entity.
bool FetchSelf(HSQUIRRELVM vm, const EntityClassInfo& info, EntityRef& out, SQInteger& error);
// An argument that must be an instance of the class. Returns 1 with the entity, 0 for an
// instance whose entity is gone (the native returns its failure value) and -1 when the
// value is no instance of the class (the native raises "invalid instance type").
int FetchEntityArg(HSQUIRRELVM vm, SQInteger index, const EntityClassInfo& info, EntityRef& out);

// Pushes a new instance of the class named info.name around ref, without running a script
// constructor. Pushes null and returns false when the class cannot be instantiated.
bool PushEntityInstance(HSQUIRRELVM vm, const EntityClassInfo& info, const EntityRef& ref);

// The metamethods, one set of functions per class through the template argument:
//   {"_typeof", EntityTypeOf<kInfo>, 1, nullptr}, {"_get", EntityGet<kInfo>, 2, "xs"},
//   {"_set", EntitySet<kInfo>, 3, "xs|n"}, {"_cmp", EntityCompare<kInfo>, 2, "xx"}
SQInteger EntityTypeOfImpl(HSQUIRRELVM vm, const EntityClassInfo& info);
SQInteger EntityGetImpl(HSQUIRRELVM vm, const EntityClassInfo& info);
SQInteger EntitySetImpl(HSQUIRRELVM vm, const EntityClassInfo& info);
SQInteger EntityCompareImpl(HSQUIRRELVM vm, const EntityClassInfo& info);

template <const EntityClassInfo& Info>
SQInteger EntityTypeOf(HSQUIRRELVM vm) {
    return EntityTypeOfImpl(vm, Info);
}
template <const EntityClassInfo& Info>
SQInteger EntityGet(HSQUIRRELVM vm) {
    return EntityGetImpl(vm, Info);
}
template <const EntityClassInfo& Info>
SQInteger EntitySet(HSQUIRRELVM vm) {
    return EntitySetImpl(vm, Info);
}
template <const EntityClassInfo& Info>
SQInteger EntityCompare(HSQUIRRELVM vm) {
    return EntityCompareImpl(vm, Info);
}
