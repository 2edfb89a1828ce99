#pragma once
// The Blip script class and the blip natives (CreateBlip, CreateClientBlip, FindBlip,
// GetBlipCount). An instance names its blip by ID and owner (api/entity_class.h); a created
// blip is filed in the creating script's ownership record, which announces and removes it.
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop.

#include <squirrel.h>

#include "api/entity_class.h"
#include "api/native_registry.h"
#include "script/binding.h"
#include "script/script_entity.h"

class CRadarPool;

extern const ScriptClassDecl g_blipClassDecl;
extern const EntityClassInfo g_blipClassInfo;
extern const ScriptNativeGroup g_blipNatives;

// The world blip (owner < 0) or client blip a reference names; null for none.
CRadarPool* ResolveBlip(const ScriptEntityRef& ref);

// The ownership hooks of the blip list: announce sends the creation, destroy sends the removal
// and deletes the blip.
void InstallBlipClass();
