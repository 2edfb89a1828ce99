#include "api/sphere_class.h"

#include <cstdio>

#include "api/native_args.h"
#include "api/player_class.h"
#include "api/value_classes.h"
#include "api/vector_class.h"
#include "net/family_sphere.h"
#include "net/streaming.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"

namespace {

ScriptEntityRef ToScriptRef(const EntityRef& ref) {
    return ScriptEntityRef{SCRIPT_ENTITY_SPHERE, ref.id, ref.owner};
}

EntityRef RefOf(const CSpherePool& c) {
    EntityRef ref;
    ref.id = c.m_id;
    ref.owner = c.IsClient() ? c.m_owner : -1;
    return ref;
}

CSpherePool* SphereOf(const EntityRef& ref) {
    return ResolveSphere(ToScriptRef(ref));
}

bool SphereExists(const EntityRef& ref) {
    return SphereOf(ref) != nullptr;
}

SQInteger RaiseNotMember(HSQUIRRELVM vm, const char* key) {
    char text[96];
    std::snprintf(text, sizeof(text), "'%s' is not a member of Sphere", key);
    return RaiseScriptError(vm, text);
}

SQInteger PushNull(HSQUIRRELVM vm) {
    sq_pushnull(vm);
    return 1;
}

// ---- keys -----------------------------------------------------------------------------------

SQInteger GetId(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, SphereOf(ref)->m_id);
    return 1;
}
SQInteger GetPos(HSQUIRRELVM vm, const EntityRef& ref) {
    const CVector3& p = SphereOf(ref)->m_position;
    PushVectorInstance(vm, p.x, p.y, p.z);
    return 1;
}
SQInteger GetRadius(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushfloat(vm, SphereOf(ref)->m_radius);
    return 1;
}
SQInteger GetType(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, SphereOf(ref)->m_type);
    return 1;
}
SQInteger GetColour(HSQUIRRELVM vm, const EntityRef& ref) {
    const CSpherePool* c = SphereOf(ref);
    PushColour(vm, Colour{c->m_red, c->m_green, c->m_blue, c->m_alpha});
    return 1;
}
SQInteger GetOwner(HSQUIRRELVM vm, const EntityRef& ref) {
    const CSpherePool* c = SphereOf(ref);
    if (!c->IsClient() || !LookupPlayer(c->m_owner)) return PushNull(vm);
    PushPlayerInstance(vm, c->m_owner);
    return 1;
}
SQInteger GetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, SphereOf(ref)->m_virtualWorld);
    return 1;
}

SQInteger SetPos(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    float v[3];
    const int got = ReadVectorArg(vm, value, v);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (got == 0) return RaiseNotMember(vm, "Pos");
    CSpherePool* c = SphereOf(ref);
    c->m_position = CVector3{v[0], v[1], v[2]};
    SendSpherePos(c);
    return ReturnBool(vm, true);
}
SQInteger SetRadius(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CSpherePool* c = SphereOf(ref);
    c->m_radius = static_cast<float>(ReadFloatArg(vm, value));
    SendSphereRadius(c);
    return ReturnBool(vm, true);
}
SQInteger SetType(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CSpherePool* c = SphereOf(ref);
    c->m_type = static_cast<uint8_t>(ReadIntArg(vm, value));
    SendSphereType(c);
    return ReturnBool(vm, true);
}
SQInteger SetColour(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    Colour colour{};
    bool isError = false;
    if (!GetColourArg(vm, value, colour, isError))
        return isError ? RaiseScriptError(vm, COLOUR_ARG_ERROR) : RaiseNotMember(vm, "Colour");
    CSpherePool* c = SphereOf(ref);
    c->SetColour(colour.r, colour.g, colour.b);  // the alpha stays
    SendSphereColour(c);
    return ReturnBool(vm, true);
}
SQInteger SetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CSpherePool* c = SphereOf(ref);
    const uint8_t world = static_cast<uint8_t>(ReadIntArg(vm, value));
    if (world != c->m_virtualWorld) {
        c->m_virtualWorld = world;
        SendSphereVirtualWorld(c);
    }
    return ReturnBool(vm, true);
}

const EntityProperty kSphereProperties[] = {
    {"ID", GetId, nullptr},
    {"Pos", GetPos, SetPos},
    {"Radius", GetRadius, SetRadius},
    {"Type", GetType, SetType},
    {"Colour", GetColour, SetColour},
    {"Owner", GetOwner, nullptr},
    {"VirtualWorld", GetVirtualWorld, SetVirtualWorld},
};

SQInteger SphereRemove(HSQUIRRELVM vm);

const ScriptMethodDecl kSphereMethods[] = {
    {"_typeof", EntityTypeOf<g_sphereClassInfo>, 1, nullptr},
    {"_set", EntitySet<g_sphereClassInfo>, 3, "xs|n"},
    {"_get", EntityGet<g_sphereClassInfo>, 2, "xs"},
    {"_cmp", EntityCompare<g_sphereClassInfo>, 2, "xx"},
    {"Remove", SphereRemove, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

SQInteger SphereRemove(HSQUIRRELVM vm) {
    EntityRef ref;
    SQInteger error = 0;
    if (!FetchSelf(vm, g_sphereClassInfo, ref, error)) return error;
    // Only the creating script removes it; another script's answer is false.
    return ReturnBool(vm, RemoveIfCreatedByCaller(vm, SCRIPT_ENTITY_SPHERE, ref));
}

// ---- natives --------------------------------------------------------------------------------

// The colour argument of the creating natives at `first`, when there is one. False when the
// Colour is null (nothing is created); a script error is then raised when isError is set.
struct CColourArgs {
    bool given = false;
    int32_t r = 0, g = 0, b = 0;
};

bool ReadCreateColour(HSQUIRRELVM vm, SQInteger first, int colourArgs, CColourArgs& out, bool& isError) {
    isError = false;
    if (colourArgs == 0) return true;
    out.given = true;
    Colour colour{};
    if (!GetColourArg(vm, first, colour, isError)) return false;
    out.r = colour.r;
    out.g = colour.g;
    out.b = colour.b;
    return true;
}

// Stores what the native was given, files the sphere with the calling script and pushes its
// instance; a sphere that cannot be filed is deleted again.
SQInteger FileAndPush(HSQUIRRELVM vm, CScript* script, CSpherePool* c, const float pos[3], float radius,
                      const CColourArgs& colour) {
    c->m_position = CVector3{pos[0], pos[1], pos[2]};
    c->m_radius = radius;
    if (colour.given) c->SetColour(colour.r, colour.g, colour.b);
    const EntityRef ref = RefOf(*c);
    if (!script->Owned() || !script->Owned()->Add(OWNED_SPHERE, ToScriptRef(ref))) {
        if (c->IsClient())
            DeleteClientSphere(c);
        else
            DeleteSphere(c);
        return PushNull(vm);
    }
    // The announcement cannot run script code, so the sphere is still there.
    PushEntityInstance(vm, g_sphereClassInfo, ref);
    return 1;
}

// CreateSphere(pos, radius[, Colour])
SQInteger NativeCreateSphere(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 2 && args != 3) {
        // The same text for too many arguments.
        RecordScriptError(vm, "CreateSphere() - Not enough arguments");
        return PushNull(vm);
    }
    float pos[3];
    if (ReadVectorArg(vm, 2, pos) <= 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    const float radius = static_cast<float>(ReadFloatArg(vm, 3));
    CColourArgs colour;
    bool isError = false;
    if (!ReadCreateColour(vm, 4, static_cast<int>(args - 2), colour, isError))
        return isError ? RaiseScriptError(vm, COLOUR_ARG_ERROR) : PushNull(vm);
    CScript* script = FindScriptByVM(vm);
    if (!script) return PushNull(vm);
    CSpherePool* c = AllocateSphere();
    if (!c) return PushNull(vm);
    return FileAndPush(vm, script, c, pos, radius, colour);
}

// CreateClientSphere(pos, radius[, Colour], player)
SQInteger NativeCreateClientSphere(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 3 && args != 4) {
        RecordScriptError(vm, "CreateClientSphere() - Not enough arguments");
        return PushNull(vm);
    }
    float pos[3];
    if (ReadVectorArg(vm, 2, pos) <= 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    const float radius = static_cast<float>(ReadFloatArg(vm, 3));
    CColourArgs colour;
    bool isError = false;
    if (!ReadCreateColour(vm, 4, static_cast<int>(args - 3), colour, isError))
        return isError ? RaiseScriptError(vm, COLOUR_ARG_ERROR) : PushNull(vm);
    bool wrongClass = false;
    CPlayerPool* player = GetPlayerArg(vm, args + 1, wrongClass);
    if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (!player) return PushNull(vm);
    CScript* script = FindScriptByVM(vm);
    if (!script) return PushNull(vm);
    CSpherePool* c = AllocateClientSphere(player->GetId());
    if (!c) return PushNull(vm);
    return FileAndPush(vm, script, c, pos, radius, colour);
}

// FindSphere(id[, player])
SQInteger NativeFindSphere(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 1 && args != 2) return PushNull(vm);  // nothing recorded
    const uint16_t id = static_cast<uint16_t>(ReadIntArg(vm, 2));
    const CSpherePool* c = nullptr;
    if (args == 1) {
        c = LookupSphere(id);
    } else {
        bool wrongClass = false;
        CPlayerPool* player = GetPlayerArg(vm, 3, wrongClass);
        if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        if (player) c = LookupClientSphere(player->GetId(), id);
    }
    if (!c || !FindScriptByVM(vm)) return PushNull(vm);
    PushSphereInstance(vm, *c);
    return 1;
}

// GetSphereCount(): world spheres only.
SQInteger NativeGetSphereCount(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    sq_pushinteger(vm, static_cast<SQInteger>(SphereTable.Count()));
    return 1;
}

const ScriptNativeDecl kSphereNatives[] = {
    {"CreateSphere", NativeCreateSphere, 0, nullptr},
    {"CreateClientSphere", NativeCreateClientSphere, 0, nullptr},
    {"FindSphere", NativeFindSphere, 0, nullptr},
    {"GetSphereCount", NativeGetSphereCount, 0, nullptr},
};

// ---- ownership hooks ------------------------------------------------------------------------

void AnnounceSphere(const ScriptEntityRef& ref) {
    SendSphereCreate(ResolveSphere(ref));
}

void DestroySphere(const ScriptEntityRef& ref) {
    CSpherePool* c = ResolveSphere(ref);
    if (!c) return;
    SendSphereRemove(c);
    if (c->IsClient())
        DeleteClientSphere(c);
    else
        DeleteSphere(c);
}

}  // namespace

const ScriptClassDecl g_sphereClassDecl = {"Sphere", nullptr, kSphereMethods};
const EntityClassInfo g_sphereClassInfo = {"Sphere", ScriptClassTag(g_sphereClassDecl), SphereExists, kSphereProperties,
                                           sizeof(kSphereProperties) / sizeof(kSphereProperties[0])};
const ScriptNativeGroup g_sphereNatives = {kSphereNatives, sizeof(kSphereNatives) / sizeof(kSphereNatives[0])};

CSpherePool* ResolveSphere(const ScriptEntityRef& ref) {
    if (ref.kind != SCRIPT_ENTITY_SPHERE || ref.id >= MAX_SPHERES) return nullptr;
    if (ref.owner < 0) return LookupSphere(static_cast<uint16_t>(ref.id));
    if (ref.owner >= static_cast<int32_t>(MAX_PLAYERS)) return nullptr;
    return LookupClientSphere(static_cast<uint8_t>(ref.owner), static_cast<uint16_t>(ref.id));
}

IRefCounter* LookupSphereObject(const ScriptEntityRef& ref) {
    return ResolveSphere(ref);
}

bool PushSphereInstance(HSQUIRRELVM vm, const CSpherePool& sphere) {
    return PushEntityInstance(vm, g_sphereClassInfo, RefOf(sphere));
}

void InstallSphereClass() {
    OwnedKindHooks hooks;
    hooks.announce = AnnounceSphere;
    hooks.destroy = DestroySphere;
    SetOwnedKindHooks(OWNED_SPHERE, hooks);
    // The sphere table sets the pass interval as world spheres come and go.
    SetSphereIntervalSink([](uint64_t ms) { g_sphereStreamInterval.store(ms); });
}
