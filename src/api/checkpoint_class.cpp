#include "api/checkpoint_class.h"

#include <cstdio>

#include "api/native_args.h"
#include "api/player_class.h"
#include "api/value_classes.h"
#include "api/vector_class.h"
#include "net/family_checkpoint.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "world/checkpoint_pool.h"
#include "world/player_pool.h"

namespace {

ScriptEntityRef ToScriptRef(const EntityRef& ref) {
    return ScriptEntityRef{SCRIPT_ENTITY_CHECKPOINT, ref.id, ref.owner};
}

EntityRef RefOf(const CCheckpointPool& c) {
    EntityRef ref;
    ref.id = c.m_id;
    ref.owner = c.IsClient() ? c.m_owner : -1;
    return ref;
}

CCheckpointPool* CheckpointOf(const EntityRef& ref) {
    return ResolveCheckpoint(ToScriptRef(ref));
}

bool CheckpointExists(const EntityRef& ref) {
    return CheckpointOf(ref) != nullptr;
}

SQInteger RaiseNotMember(HSQUIRRELVM vm, const char* key) {
    char text[96];
    std::snprintf(text, sizeof(text), "'%s' is not a member of Checkpoint", key);
    return RaiseScriptError(vm, text);
}

SQInteger PushNull(HSQUIRRELVM vm) {
    sq_pushnull(vm);
    return 1;
}

// ---- keys -----------------------------------------------------------------------------------

SQInteger GetId(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, CheckpointOf(ref)->m_id);
    return 1;
}
SQInteger GetPos(HSQUIRRELVM vm, const EntityRef& ref) {
    const CVector3& p = CheckpointOf(ref)->m_position;
    PushVectorInstance(vm, p.x, p.y, p.z);
    return 1;
}
SQInteger GetRadius(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushfloat(vm, CheckpointOf(ref)->m_radius);
    return 1;
}
SQInteger GetType(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, CheckpointOf(ref)->m_type);
    return 1;
}
SQInteger GetColour(HSQUIRRELVM vm, const EntityRef& ref) {
    const CCheckpointPool* c = CheckpointOf(ref);
    PushColour(vm, Colour{c->m_red, c->m_green, c->m_blue, c->m_alpha});
    return 1;
}
SQInteger GetOwner(HSQUIRRELVM vm, const EntityRef& ref) {
    const CCheckpointPool* c = CheckpointOf(ref);
    if (!c->IsClient() || !LookupPlayer(c->m_owner)) return PushNull(vm);
    PushPlayerInstance(vm, c->m_owner);
    return 1;
}
SQInteger GetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, CheckpointOf(ref)->m_virtualWorld);
    return 1;
}

SQInteger SetPos(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    float v[3];
    const int got = ReadVectorArg(vm, value, v);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (got == 0) return RaiseNotMember(vm, "Pos");
    CCheckpointPool* c = CheckpointOf(ref);
    c->m_position = CVector3{v[0], v[1], v[2]};
    SendCheckpointPos(c);
    return ReturnBool(vm, true);
}
SQInteger SetRadius(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CCheckpointPool* c = CheckpointOf(ref);
    c->m_radius = static_cast<float>(ReadFloatArg(vm, value));
    SendCheckpointRadius(c);
    return ReturnBool(vm, true);
}
SQInteger SetType(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CCheckpointPool* c = CheckpointOf(ref);
    c->m_type = static_cast<uint8_t>(ReadIntArg(vm, value));
    SendCheckpointType(c);
    return ReturnBool(vm, true);
}
SQInteger SetColour(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    Colour colour{};
    bool isError = false;
    if (!GetColourArg(vm, value, colour, isError))
        return isError ? RaiseScriptError(vm, COLOUR_ARG_ERROR) : RaiseNotMember(vm, "Colour");
    CCheckpointPool* c = CheckpointOf(ref);
    c->m_red = colour.r;
    c->m_green = colour.g;
    c->m_blue = colour.b;
    c->m_alpha = 255;  // whatever the script put into the Colour's alpha
    SendCheckpointColour(c);
    return ReturnBool(vm, true);
}
SQInteger SetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CCheckpointPool* c = CheckpointOf(ref);
    const uint8_t world = static_cast<uint8_t>(ReadIntArg(vm, value));
    if (world != c->m_virtualWorld) {
        c->m_virtualWorld = world;
        SendCheckpointVirtualWorld(c);
    }
    return ReturnBool(vm, true);
}

const EntityProperty kCheckpointProperties[] = {
    {"ID", GetId, nullptr},
    {"Pos", GetPos, SetPos},
    {"Radius", GetRadius, SetRadius},
    {"Type", GetType, SetType},
    {"Colour", GetColour, SetColour},
    {"Owner", GetOwner, nullptr},
    {"VirtualWorld", GetVirtualWorld, SetVirtualWorld},
};

SQInteger CheckpointRemove(HSQUIRRELVM vm);

const ScriptMethodDecl kCheckpointMethods[] = {
    {"_typeof", EntityTypeOf<g_checkpointClassInfo>, 1, nullptr},
    {"_set", EntitySet<g_checkpointClassInfo>, 3, "xs|n"},
    {"_get", EntityGet<g_checkpointClassInfo>, 2, "xs"},
    {"_cmp", EntityCompare<g_checkpointClassInfo>, 2, "xx"},
    {"Remove", CheckpointRemove, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

SQInteger CheckpointRemove(HSQUIRRELVM vm) {
    EntityRef ref;
    SQInteger error = 0;
    if (!FetchSelf(vm, g_checkpointClassInfo, ref, error)) return error;
    // Only the creating script removes it; another script's answer is false.
    return ReturnBool(vm, RemoveIfCreatedByCaller(vm, SCRIPT_ENTITY_CHECKPOINT, ref));
}

// ---- natives --------------------------------------------------------------------------------

// The colour arguments of the creating natives, from `first` on: none, a Colour, or r, g, b
// (stored unchanged). False when the Colour is null (nothing is created); a script error is
// then raised when isError is set.
struct CColourArgs {
    bool given = false;
    int32_t r = 0, g = 0, b = 0;
};

bool ReadCreateColour(HSQUIRRELVM vm, SQInteger first, int colourArgs, CColourArgs& out, bool& isError) {
    isError = false;
    if (colourArgs == 0) return true;
    out.given = true;
    if (colourArgs == 1) {
        Colour colour{};
        if (!GetColourArg(vm, first, colour, isError)) return false;
        out.r = colour.r;
        out.g = colour.g;
        out.b = colour.b;
        return true;
    }
    out.r = static_cast<int32_t>(ReadIntArg(vm, first));
    out.g = static_cast<int32_t>(ReadIntArg(vm, first + 1));
    out.b = static_cast<int32_t>(ReadIntArg(vm, first + 2));
    return true;
}

// Stores what the native was given, files the checkpoint with the calling script and pushes its
// instance; a checkpoint that cannot be filed is deleted again.
SQInteger FileAndPush(HSQUIRRELVM vm, CScript* script, CCheckpointPool* c, const float pos[3], float radius,
                      const CColourArgs& colour) {
    c->m_position = CVector3{pos[0], pos[1], pos[2]};
    c->m_radius = radius;
    if (colour.given) {
        c->m_red = colour.r;
        c->m_green = colour.g;
        c->m_blue = colour.b;
        c->m_alpha = 255;
    }
    const EntityRef ref = RefOf(*c);
    if (!script->Owned() || !script->Owned()->Add(OWNED_CHECKPOINT, ToScriptRef(ref))) {
        if (c->IsClient())
            DeleteClientCheckpoint(c);
        else
            DeleteCheckpoint(c);
        return PushNull(vm);
    }
    // The announcement cannot run script code, so the checkpoint is still there.
    PushEntityInstance(vm, g_checkpointClassInfo, ref);
    return 1;
}

// CreateCheckpoint(pos, radius[, Colour | r, g, b])
SQInteger NativeCreateCheckpoint(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 2 && args != 3 && args != 5) {
        RecordArgCountError(vm, "CreateCheckpoint");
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
    CCheckpointPool* c = AllocateCheckpoint();
    if (!c) return PushNull(vm);
    return FileAndPush(vm, script, c, pos, radius, colour);
}

// CreateClientCheckpoint(pos, radius[, Colour | r, g, b], player)
SQInteger NativeCreateClientCheckpoint(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 3 && args != 4 && args != 6) {
        RecordArgCountError(vm, "CreateClientCheckpoint");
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
    CCheckpointPool* c = AllocateClientCheckpoint(player->GetId());
    if (!c) return PushNull(vm);
    return FileAndPush(vm, script, c, pos, radius, colour);
}

// FindCheckpoint(id[, player])
SQInteger NativeFindCheckpoint(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 1 && args != 2) {
        RecordArgCountError(vm, "FindCheckpoint");
        return PushNull(vm);
    }
    const uint16_t id = static_cast<uint16_t>(ReadIntArg(vm, 2));
    const CCheckpointPool* c = nullptr;
    if (args == 1) {
        c = LookupCheckpoint(id);
    } else {
        bool wrongClass = false;
        CPlayerPool* player = GetPlayerArg(vm, 3, wrongClass);
        if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        if (player) c = LookupClientCheckpoint(player->GetId(), id);
    }
    if (!c || !FindScriptByVM(vm)) return PushNull(vm);
    PushCheckpointInstance(vm, *c);
    return 1;
}

// GetCheckpointCount(): world checkpoints only.
SQInteger NativeGetCheckpointCount(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    sq_pushinteger(vm, static_cast<SQInteger>(CheckpointTable.Count()));
    return 1;
}

const ScriptNativeDecl kCheckpointNatives[] = {
    {"CreateCheckpoint", NativeCreateCheckpoint, 0, nullptr},
    {"CreateClientCheckpoint", NativeCreateClientCheckpoint, 0, nullptr},
    {"FindCheckpoint", NativeFindCheckpoint, 0, nullptr},
    {"GetCheckpointCount", NativeGetCheckpointCount, 0, nullptr},
};

// ---- ownership hooks ------------------------------------------------------------------------

void AnnounceCheckpoint(const ScriptEntityRef& ref) {
    SendCheckpointCreate(ResolveCheckpoint(ref));
}

void DestroyCheckpoint(const ScriptEntityRef& ref) {
    CCheckpointPool* c = ResolveCheckpoint(ref);
    if (!c) return;
    SendCheckpointRemove(c);
    if (c->IsClient())
        DeleteClientCheckpoint(c);
    else
        DeleteCheckpoint(c);
}

}  // namespace

const ScriptClassDecl g_checkpointClassDecl = {"Checkpoint", nullptr, kCheckpointMethods};
const EntityClassInfo g_checkpointClassInfo = {"Checkpoint", ScriptClassTag(g_checkpointClassDecl), CheckpointExists,
                                               kCheckpointProperties,
                                               sizeof(kCheckpointProperties) / sizeof(kCheckpointProperties[0])};
const ScriptNativeGroup g_checkpointNatives = {kCheckpointNatives,
                                               sizeof(kCheckpointNatives) / sizeof(kCheckpointNatives[0])};

CCheckpointPool* ResolveCheckpoint(const ScriptEntityRef& ref) {
    if (ref.kind != SCRIPT_ENTITY_CHECKPOINT || ref.id >= MAX_CHECKPOINTS) return nullptr;
    if (ref.owner < 0) return LookupCheckpoint(static_cast<uint16_t>(ref.id));
    if (ref.owner >= static_cast<int32_t>(MAX_PLAYERS)) return nullptr;
    return LookupClientCheckpoint(static_cast<uint8_t>(ref.owner), static_cast<uint16_t>(ref.id));
}

IRefCounter* LookupCheckpointObject(const ScriptEntityRef& ref) {
    return ResolveCheckpoint(ref);
}

bool PushCheckpointInstance(HSQUIRRELVM vm, const CCheckpointPool& checkpoint) {
    return PushEntityInstance(vm, g_checkpointClassInfo, RefOf(checkpoint));
}

void InstallCheckpointClass() {
    OwnedKindHooks hooks;
    hooks.announce = AnnounceCheckpoint;
    hooks.destroy = DestroyCheckpoint;
    SetOwnedKindHooks(OWNED_CHECKPOINT, hooks);
}
