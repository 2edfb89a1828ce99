#pragma once
// The Sound script class: one sound record of a script folder, and the five methods that tell
// one player's client to open, close, play, stop or pause it. An instance names its record by
// ID and the slot's generation, so an instance kept after its folder unloaded is refused even
// when another folder's sound took the slot.
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop.

#include <squirrel.h>

#include <cstdint>

#include "api/entity_class.h"
#include "script/binding.h"

class CSound;

extern const ScriptClassDecl g_soundClassDecl;
extern const EntityClassInfo g_soundClassInfo;

// Pushes a new Sound instance for the record (null for a null record).
bool PushSoundInstance(HSQUIRRELVM vm, const CSound* sound);

// Lets the sound builders check their sound IDs against the sound table.
void InstallSoundClass();
