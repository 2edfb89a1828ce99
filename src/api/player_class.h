#pragma once
// The Player script class: instances name a player by his ID (see api/entity_class.h).

#include <squirrel.h>

#include "api/entity_class.h"
#include "script/binding.h"

class CPlayerPool;

extern const ScriptClassDecl g_playerClassDecl;
extern const EntityClassInfo g_playerClassInfo;

// The player of a Player argument. Null both for an instance whose player has gone (the
// native gives its failure value) and for a value that is no Player (wrongClass set: the
// native raises "invalid instance type").
CPlayerPool* GetPlayerArg(HSQUIRRELVM vm, SQInteger index, bool& wrongClass);
// Pushes a new Player instance for the player with that ID (null when it cannot be made).
bool PushPlayerInstance(HSQUIRRELVM vm, uint32_t playerId);
