#pragma once
// The Object script class: instances name a map object by its ID (see api/entity_class.h); no
// script constructor, CreateObject makes them. Reading Pos or Angle during a motion gives its
// target; only Stop, or a new MoveTo or RotateTo, stores the point reached so far.
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop
// around every script call.

#include <squirrel.h>

#include <cstddef>

#include "api/entity_class.h"
#include "script/binding.h"

extern const ScriptClassDecl g_objectClassDecl;
extern const EntityClassInfo g_objectClassInfo;

// Pushes a new Object instance for the object with that ID (null when it cannot be made).
bool PushObjectInstance(HSQUIRRELVM vm, size_t objectId);

// Installs the ownership hooks of script objects: filing one announces it to every player,
// removing one (or unloading its script) tells every player and frees the slot.
void InstallObjectOwnership();
