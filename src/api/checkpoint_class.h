#pragma once
// The Checkpoint script class and the checkpoint natives (CreateCheckpoint,
// CreateClientCheckpoint, FindCheckpoint, GetCheckpointCount). An instance names its checkpoint
// by ID and owner (api/entity_class.h); a created checkpoint is filed in the creating script's
// ownership record, which announces it and removes it again.
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop.

#include <squirrel.h>

#include <cstdint>

#include "api/entity_class.h"
#include "api/native_registry.h"
#include "script/binding.h"
#include "script/script_entity.h"

class CCheckpointPool;
class IRefCounter;

extern const ScriptClassDecl g_checkpointClassDecl;
extern const EntityClassInfo g_checkpointClassInfo;
extern const ScriptNativeGroup g_checkpointNatives;

// The world checkpoint (owner < 0) or the client checkpoint a reference names; null for none.
CCheckpointPool* ResolveCheckpoint(const ScriptEntityRef& ref);
IRefCounter* LookupCheckpointObject(const ScriptEntityRef& ref);
bool PushCheckpointInstance(HSQUIRRELVM vm, const CCheckpointPool& checkpoint);

// The ownership hooks of the checkpoint list: announce sends the creation, destroy sends the
// removal and deletes the checkpoint.
void InstallCheckpointClass();
