#pragma once
// What each script created at run time. Unloading the script destroys everything still
// listed; a script removes only what it created. The record knows entities only by reference:
// each kind's table installs the callbacks that tell the clients and destroy the entity.
//
// Thread: the thread that runs scripts.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/script_entity.h"

// The lists (OwnedKind, in the order the destructor clears them) are defined with the
// entity-kind rows (world/entity_kinds.h); each kind's row names its list and whether it has
// per-player entities.

struct OwnedKindHooks {
    // Called when the entity is filed (sets its script-owned flag and tells the clients).
    void (*announce)(const ScriptEntityRef& ref) = nullptr;
    // Tells the clients and destroys the entity (freed once no call still pins it).
    void (*destroy)(const ScriptEntityRef& ref) = nullptr;
};

// Installed by each kind's table; a kind without hooks is only listed.
void SetOwnedKindHooks(OwnedKind kind, const OwnedKindHooks& hooks);

class CScriptOwnedEntities {
public:
    CScriptOwnedEntities() = default;
    // Destroys every listed entity, list by list, each list in filing order.
    ~CScriptOwnedEntities();
    CScriptOwnedEntities(const CScriptOwnedEntities&) = delete;
    CScriptOwnedEntities& operator=(const CScriptOwnedEntities&) = delete;

    // Files and announces the entity. False (nothing done) for a bad kind or one already listed.
    bool Add(OwnedKind kind, const ScriptEntityRef& ref);
    // True when this script listed it: it is unlisted and destroyed. False leaves it untouched.
    bool Remove(OwnedKind kind, const ScriptEntityRef& ref);
    // Unlisted without being destroyed (the entity went away by other means).
    bool Forget(OwnedKind kind, const ScriptEntityRef& ref);
    bool Contains(OwnedKind kind, const ScriptEntityRef& ref) const;
    size_t Count(OwnedKind kind) const;
    // Destroys the client checkpoints, spheres and blips made for that player.
    void RemovePlayerClientEntities(int32_t playerId);

private:
    void Clear(OwnedKind kind);
    std::vector<ScriptEntityRef> m_lists[OWNED_KIND_COUNT];
};

// The one rule of `Remove` in every entity class (Vehicle, Object, Pickup, Checkpoint, Sphere,
// Blip), over the calling script's record: true only when that script created the entity and it
// was removed (unlisted and destroyed). An entity of another script or of the content file
// stays and gives false; so do a null record and a reference whose code has no owned list. The
// list is the one the kind's row names. The classes call it through RemoveIfCreatedByCaller
// (api/entity_class.h).
bool RemoveIfCreatedBy(CScriptOwnedEntities* callerRecord, const ScriptEntityRef& ref);

// The walks over every script's record (FindOwnerScript, RemoveOwnedEntityAnywhere, the
// list-wide RemovePlayerClientEntities) live with the script list, in script/script.h.
