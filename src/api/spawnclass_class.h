#pragma once
// The SpawnClass script class. A spawn class belongs to no script: it stays when the script
// that made it unloads, and the records are freed only once every script has unloaded, so an
// instance names its class by ID (api/entity_class.h) and takes no reference.
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop
// (or the main thread at start-up) around every script call.

#include <squirrel.h>

#include <cstdint>

#include "api/entity_class.h"
#include "script/binding.h"

class CSpawnClass;

extern const ScriptClassDecl g_spawnClassDecl;
extern const EntityClassInfo g_spawnClassInfo;

// Why a class could not be made from script arguments.
enum class ESpawnClassCreate {
    Created,
    Failed,     // wrong count, no such spawn screen, a Vector without its data, table full
    NotVector,  // the position is no Vector: "invalid instance type"
};

// Makes a class from the six arguments from stack index 2 on: skin, team, position, angle,
// then colour and spawn screen (colourFirst) or spawn screen and colour. The new class is
// filled and announced to every player.
ESpawnClassCreate CreateSpawnClassFromArgs(HSQUIRRELVM vm, bool colourFirst, CSpawnClass*& created);

// A SpawnClass argument: 1 with its class, 0 for an instance whose slot is empty and -1 for
// any other value (the caller raises "invalid instance type").
int GetSpawnClassArg(HSQUIRRELVM vm, SQInteger index, CSpawnClass*& out);
// Pushes a new SpawnClass instance for the class with that ID (null when it cannot be made).
bool PushSpawnClassInstance(HSQUIRRELVM vm, uint32_t classId);
