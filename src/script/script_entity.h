#pragma once
// How the script host refers to world entities without knowing their tables: a reference
// {kind, id, owner} and one hook object that the entity tables install. The host pins an entity
// for as long as a call or an event holds it, so a handler that deletes the entity leaves the
// memory valid until the call (or the whole delivery) has ended.
//
// Thread: the thread that runs scripts.  Lock: the caller's (world lock in the game loop).

#include <squirrel.h>

#include <cstdint>

// Type codes of event arguments and call results.
enum ScriptArgType : uint32_t {
    SCRIPT_ARG_STRING = 0,
    SCRIPT_ARG_INTEGER = 1,
    SCRIPT_ARG_FLOAT = 2,
    SCRIPT_ARG_BOOL = 3,
    SCRIPT_ARG_USERPOINTER = 4,
    SCRIPT_ARG_PLAYER = 5,
    SCRIPT_ARG_VEHICLE = 6,
    SCRIPT_ARG_PICKUP = 7,
    SCRIPT_ARG_CHECKPOINT = 9,
    SCRIPT_ARG_SPHERE = 10,
    SCRIPT_ARG_SPAWNCLASS = 11,
    SCRIPT_ARG_VECTOR = 12,
    SCRIPT_ARG_SOCKET = 13,
    SCRIPT_ARG_TIMER = 14,
    SCRIPT_ARG_NULL = 15,
};

// Kinds that can be event arguments, call arguments or owned by a script. The first values
// equal their argument codes.
enum ScriptEntityKind : uint32_t {
    SCRIPT_ENTITY_PLAYER = SCRIPT_ARG_PLAYER,
    SCRIPT_ENTITY_VEHICLE = SCRIPT_ARG_VEHICLE,
    SCRIPT_ENTITY_PICKUP = SCRIPT_ARG_PICKUP,
    SCRIPT_ENTITY_CHECKPOINT = SCRIPT_ARG_CHECKPOINT,
    SCRIPT_ENTITY_SPHERE = SCRIPT_ARG_SPHERE,
    SCRIPT_ENTITY_SPAWNCLASS = SCRIPT_ARG_SPAWNCLASS,
    SCRIPT_ENTITY_OBJECT = 16,
    SCRIPT_ENTITY_BLIP = 17,
    SCRIPT_ENTITY_TIMER = 18,
    SCRIPT_ENTITY_SOCKET = 19,
    SCRIPT_ENTITY_HASHTABLE = 20,
};

// A plain record (it lives in event argument slots): always give all three fields.
struct ScriptEntityRef {
    uint32_t kind;  // ScriptEntityKind
    uint32_t id;    // slot in its table
    int32_t owner;  // owning player of a per-player entity, -1 for world entities
};

inline bool operator==(const ScriptEntityRef& a, const ScriptEntityRef& b) {
    return a.kind == b.kind && a.id == b.id && a.owner == b.owner;
}

// Installed by the entity tables and the script classes.
class IScriptEntityHooks {
public:
    virtual ~IScriptEntityHooks() = default;
    // Adds a reference that keeps the entity's memory alive. False when there is no such
    // entity (it is then passed as null and not unpinned).
    virtual bool Pin(const ScriptEntityRef& ref) = 0;
    // Drops a reference taken by Pin; the entity is destroyed when that was the last one.
    virtual void Unpin(const ScriptEntityRef& ref) = 0;
    // Pushes the entity's script instance onto the VM's stack. False (nothing pushed) when
    // the class cannot be instantiated.
    virtual bool PushInstance(HSQUIRRELVM vm, const ScriptEntityRef& ref) = 0;
};

// Null until the tables install theirs; then entity arguments arrive as null.
void SetScriptEntityHooks(IScriptEntityHooks* hooks);
IScriptEntityHooks* GetScriptEntityHooks();
