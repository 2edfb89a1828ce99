#pragma once
// The Pickup script class: instances name a pickup by its ID (see api/entity_class.h). Scripts
// make pickups with the constructor or CreatePickup; both file the pickup under the calling
// script, which announces it to every client.
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop
// (or the main thread at start-up) around every script call.

#include <squirrel.h>

#include <cstdint>

#include "api/entity_class.h"
#include "script/binding.h"

class CPickupPool;

extern const ScriptClassDecl g_pickupClassDecl;
extern const EntityClassInfo g_pickupClassInfo;

// Pickup(model, Vector pos) for the calling script: allocated, stored and filed in its
// ownership record. Null for a wrong count, no calling script or a full table; wrongInstance is
// set (and null given) when the position is no Vector.
CPickupPool* CreateScriptPickup(HSQUIRRELVM vm, bool& wrongInstance);
// Pushes a new Pickup instance for the pickup with that ID (null when it cannot be made).
bool PushPickupInstance(HSQUIRRELVM vm, uint32_t pickupId);
// Files the pickup ownership hooks: filing marks the pickup script-owned and announces it,
// removal tells the clients and frees the slot.
void InstallPickupOwnedHooks();
