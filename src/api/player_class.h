#pragma once
// The Player script class: instances name a player by his ID (see api/entity_class.h), so an
// instance kept after its player left is refused with "'self' is not an instance of Player"
// and never reaches freed memory.
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop
// (or the main thread at start-up) around every script call.

#include <squirrel.h>

#include <cstdint>

#include "api/entity_class.h"
#include "script/binding.h"

class CPlayerPool;

extern const ScriptClassDecl g_playerClassDecl;
extern const EntityClassInfo g_playerClassInfo;

// The player of a Player argument. Null both for an instance whose player has gone (the
// native gives its failure value) and for a value that is no Player (wrongClass set: the
// native raises "invalid instance type").
CPlayerPool* GetPlayerArg(HSQUIRRELVM vm, SQInteger index, bool& wrongClass);
// The player of `self` in a Player method. Null when the call fails: the script error is
// raised and error holds the native's return value ("invalid instance type" for another
// class, "'self' is not an instance of Player" for a player who has gone).
CPlayerPool* GetSelfPlayer(HSQUIRRELVM vm, SQInteger& error);
// Pushes a new Player instance for the player with that ID (null when it cannot be made).
bool PushPlayerInstance(HSQUIRRELVM vm, uint32_t playerId);

// Wire code of a body part for the limb message: BODYPART_LEFTARM 2 -> 3, RIGHTARM 3 -> 4,
// LEFTLEG 4 -> 5, RIGHTLEG 5 -> 6, HEAD 6 -> 2, anything else 0.
uint8_t LimbWireCode(int64_t bodyPart);
// Health and armour as scripts set them: the low 8 bits, then at most 100.
uint8_t LimitHealth(int64_t value);
