#pragma once
// The Sphere script class and the sphere natives (CreateSphere,
// CreateClientSphere, FindSphere, GetSphereCount). An instance names its sphere
// by ID and owner (api/entity_class.h); a created sphere is filed in the creating script's
// ownership record, which announces it and removes it again.
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop.

#include <squirrel.h>

#include <cstdint>

#include "api/entity_class.h"
#include "api/native_registry.h"
#include "script/binding.h"
#include "script/script_entity.h"

class CSpherePool;
class IRefCounter;

extern const ScriptClassDecl g_sphereClassDecl;
extern const EntityClassInfo g_sphereClassInfo;
extern const ScriptNativeGroup g_sphereNatives;

// The world sphere (owner < 0) or the client sphere a reference names; null for none.
CSpherePool* ResolveSphere(const ScriptEntityRef& ref);
IRefCounter* LookupSphereObject(const ScriptEntityRef& ref);
bool PushSphereInstance(HSQUIRRELVM vm, const CSpherePool& sphere);

// The ownership hooks of the sphere list (announce sends the creation, destroy sends the
// removal and deletes the sphere) and the sphere pass interval's link to the streaming code.
void InstallSphereClass();
