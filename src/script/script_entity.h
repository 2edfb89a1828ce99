#pragma once
// How the script host refers to world entities without knowing their tables: a reference
// {kind, id, owner} and one hook object that the entity tables install. The host pins an entity
// for as long as a call or an event holds it, so a handler that deletes the entity leaves the
// memory valid until the call (or the whole delivery) has ended.
//
// Thread: the thread that runs scripts.  Lock: the caller's (world lock in the game loop).

#include <squirrel.h>

#include <cstdint>

#include "world/entity_kinds.h"

// The type codes (ScriptArgType) and reference codes (ScriptEntityKind) are defined with the
// entity-kind rows, which name each kind's codes (world/entity_kinds.h).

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
