/*
 * Lets scripts create, find, count, change and remove map blips, both world blips and those of a
 * single player. A create native reads its arguments, takes a slot from the pool and hands it to
 * FileAndPush, which fills it, files it with the calling script and pushes an instance. Later
 * access goes from the instance's EntityRef through BlipOf to ResolveBlip, so the pool is searched
 * anew and no blip pointer is kept in the reference. Setters write the field first and then send
 * its message. InstallBlipClass supplies the hooks that announce and destroy filed blips.
 */
#include "api/blip_class.h"

#include "api/native_args.h"
#include "api/player_class.h"
#include "api/vector_class.h"
#include "net/family_blip.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "world/blip_pool.h"
#include "world/player_pool.h"

namespace {

ScriptEntityRef ToScriptRef(const EntityRef& ref) {
    return ScriptEntityRef{SCRIPT_ENTITY_BLIP, ref.id, ref.owner};
}

// World blips get owner -1, because ResolveBlip picks the world table for a negative owner. Client
// blip 3 of player 0 becomes {3, 0}, while world blip 3 becomes {3, -1}.
EntityRef RefOf(const CRadarPool& b) {
    EntityRef ref;
    ref.id = b.m_id;
    ref.owner = b.IsClient() ? b.m_owner : -1;
    return ref;
}

CRadarPool* BlipOf(const EntityRef& ref) {
    return ResolveBlip(ToScriptRef(ref));
}

bool BlipExists(const EntityRef& ref) {
    return BlipOf(ref) != nullptr;
}

SQInteger PushNull(HSQUIRRELVM vm) {
    sq_pushnull(vm);
    return 1;
}

SQInteger PushInt(HSQUIRRELVM vm, SQInteger value) {
    sq_pushinteger(vm, value);
    return 1;
}

// ---- keys -----------------------------------------------------------------------------------

SQInteger GetId(HSQUIRRELVM vm, const EntityRef& ref) {
    // Like the other getters and setters here, this dereferences BlipOf without a null test, so
    // the reference must resolve when it is called. BlipExists, handed over in g_blipClassInfo, is
    // the matching check.
    return PushInt(vm, BlipOf(ref)->m_id);
}
SQInteger GetPos(HSQUIRRELVM vm, const EntityRef& ref) {
    const CVector3& p = BlipOf(ref)->m_position;
    PushVectorInstance(vm, p.x, p.y, p.z);
    return 1;
}
SQInteger GetColour(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, BlipOf(ref)->m_colour);
}
SQInteger GetOwner(HSQUIRRELVM vm, const EntityRef& ref) {
    const CRadarPool* b = BlipOf(ref);
    // The owner is looked up again because the blip stores just a player ID; a world blip, or an
    // ID with no player behind it, reads as null.
    if (!b->IsClient() || !LookupPlayer(b->m_owner)) return PushNull(vm);
    PushPlayerInstance(vm, b->m_owner);
    return 1;
}
SQInteger GetDisplayType(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, BlipOf(ref)->m_displayType);
}
SQInteger GetIcon(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, BlipOf(ref)->m_icon);
}
SQInteger GetSize(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, BlipOf(ref)->m_size);
}

// A setter of one field: the script's integer cut to `Stored`, then the field's message.
template <typename Stored, auto Field, void (*Send)(const CRadarPool*)>
SQInteger SetField(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // `value` is the stack index of the script's argument, not the number itself. The cast keeps
    // the low bits: with uint8_t, a colour or size of 300 is stored as 44. The field is written
    // before Send, which receives nothing but the blip.
    CRadarPool* b = BlipOf(ref);
    b->*Field = static_cast<Stored>(ReadIntArg(vm, value));
    Send(b);
    return ReturnBool(vm, true);
}
constexpr auto SetColour = SetField<uint8_t, &CRadarPool::m_colour, SendBlipColour>;
constexpr auto SetSize = SetField<uint8_t, &CRadarPool::m_size, SendBlipSize>;
constexpr auto SetDisplayType = SetField<int32_t, &CRadarPool::m_displayType, SendBlipDisplayType>;
constexpr auto SetIcon = SetField<int32_t, &CRadarPool::m_icon, SendBlipIcon>;
SQInteger SetPos(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    float v[3];
    // Zero and negative results both raise the error here, and this happens before the blip is
    // touched, so a bad value leaves the old position in place.
    if (ReadVectorArg(vm, value, v) <= 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    CRadarPool* b = BlipOf(ref);
    b->m_position = CVector3{v[0], v[1], v[2]};
    SendBlipPos(b);
    return ReturnBool(vm, true);
}

// A null setter marks a property without a write function: ID and Owner are fixed once the blip
// exists.
const EntityProperty kBlipProperties[] = {
    {"ID", GetId, nullptr},
    {"Pos", GetPos, SetPos},
    {"Colour", GetColour, SetColour},
    {"Owner", GetOwner, nullptr},
    {"DisplayType", GetDisplayType, SetDisplayType},
    {"Icon", GetIcon, SetIcon},
    {"Size", GetSize, SetSize},
};

SQInteger BlipRemove(HSQUIRRELVM vm) {
    EntityRef ref;
    SQInteger error = 0;
    // When FetchSelf fails, `error` already holds the value this native must return to the VM.
    if (!FetchSelf(vm, g_blipClassInfo, ref, error)) return error;
    // Only the creating script removes it; another script's answer is false.
    return ReturnBool(vm, RemoveIfCreatedByCaller(vm, SCRIPT_ENTITY_BLIP, ref));
}

// Counts and masks follow Squirrel's convention, where the instance itself is the first parameter.
// `_set` therefore has three, and its mask covers two, leaving the assigned value for the setter
// to check. The list is passed on without a length, so the null row must stay last.
const ScriptMethodDecl kBlipMethods[] = {
    {"_typeof", EntityTypeOf<g_blipClassInfo>, 1, nullptr},
    {"_set", EntitySet<g_blipClassInfo>, 3, "xs|n"},
    {"_get", EntityGet<g_blipClassInfo>, 2, "xs"},
    {"_cmp", EntityCompare<g_blipClassInfo>, 2, "xx"},
    {"Remove", BlipRemove, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// ---- natives --------------------------------------------------------------------------------

// The position at `index`: a Vector (one argument) or x, y, z. False for a value that is no
// Vector.
bool ReadPosition(HSQUIRRELVM vm, SQInteger index, bool asVector, float out[3]) {
    // A Vector takes one stack slot and the numbers take three, from `index` to `index + 2`. The
    // number form has no failure result.
    if (asVector) return ReadVectorArg(vm, index, out) > 0;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(ReadFloatArg(vm, index + i));
    return true;
}

SQInteger FileAndPush(HSQUIRRELVM vm, CScript* script, CRadarPool* b, int32_t icon, const float pos[3]) {
    // Position and icon are stored before the blip is filed, since the ownership record announces
    // it and the announcement has to find them set.
    b->m_position = CVector3{pos[0], pos[1], pos[2]};
    b->m_icon = icon;
    const EntityRef ref = RefOf(*b);
    // A blip that can't be filed would have no script to remove it, so its slot is given back
    // through the delete function of the table it came from, and the script gets null.
    if (!script->Owned() || !script->Owned()->Add(OWNED_BLIP, ToScriptRef(ref))) {
        if (b->IsClient())
            DeleteClientBlip(b);
        else
            DeleteBlip(b);
        return PushNull(vm);
    }
    PushEntityInstance(vm, g_blipClassInfo, ref);
    return 1;
}

// CreateBlip(icon, Vector pos) or (icon, x, y, z)
SQInteger NativeCreateBlip(HSQUIRRELVM vm) {
    // The count leaves out Squirrel's `this` at stack index 1, so the first argument is at index
    // 2. With four arguments the icon is at 2 and x, y, z are at 3, 4 and 5.
    const SQInteger args = ScriptArgCount(vm);
    if (args != 2 && args != 4) {
        RecordArgCountError(vm, "CreateBlip");
        return PushNull(vm);
    }
    const int32_t icon = static_cast<int32_t>(ReadIntArg(vm, 2));
    float pos[3];
    if (!ReadPosition(vm, 3, args == 2, pos)) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    CScript* script = FindScriptByVM(vm);
    if (!script) return PushNull(vm);
    // Allocation comes after the argument and script checks, so those early returns have no slot
    // to give back.
    CRadarPool* b = AllocateBlip();
    if (!b) return PushNull(vm);
    return FileAndPush(vm, script, b, icon, pos);
}

// CreateClientBlip(player, icon, Vector pos) or (player, icon, x, y, z)
SQInteger NativeCreateClientBlip(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 3 && args != 5) {
        RecordArgCountError(vm, "CreateClientBlip");
        return PushNull(vm);
    }
    bool wrongClass = false;
    CPlayerPool* player = GetPlayerArg(vm, 2, wrongClass);
    if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    const int32_t icon = static_cast<int32_t>(ReadIntArg(vm, 3));
    float pos[3];
    if (!ReadPosition(vm, 4, args == 3, pos)) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    // An instance without a player is answered with null, but after the position was read: a bad
    // Vector raises its error even then.
    if (!player) return PushNull(vm);
    CScript* script = FindScriptByVM(vm);
    if (!script) return PushNull(vm);
    CRadarPool* b = AllocateClientBlip(player->GetId());
    if (!b) return PushNull(vm);
    return FileAndPush(vm, script, b, icon, pos);
}

// FindBlip(id[, player]): the ID is cut to 8 bits before the bound.
SQInteger NativeFindBlip(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 1 && args != 2) {
        RecordArgCountError(vm, "FindBlip");
        return PushNull(vm);
    }
    // An ID of 261 becomes 5 and finds blip 5.
    const uint8_t id = static_cast<uint8_t>(ReadIntArg(vm, 2));
    const CRadarPool* b = nullptr;
    // One argument searches the world blips, two search that player's own; the same ID can name a
    // different blip in each.
    if (args == 1) {
        b = LookupBlip(id);
    } else {
        bool wrongClass = false;
        CPlayerPool* player = GetPlayerArg(vm, 3, wrongClass);
        if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        if (player) b = LookupClientBlip(player->GetId(), id);
    }
    // A null player argument also ends here, as `b` was left null.
    if (!b || !FindScriptByVM(vm)) return PushNull(vm);
    PushEntityInstance(vm, g_blipClassInfo, RefOf(*b));
    return 1;
}

// GetBlipCount() world blips, or (player) his client blips.
SQInteger NativeGetBlipCount(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args == 0) return PushInt(vm, static_cast<SQInteger>(BlipTable.Count()));
    if (args != 1) {
        RecordArgCountError(vm, "GetBlipCount");
        // A wrong count, or an instance without a player, gives false and not 0, so a script can
        // tell it from a player who has no blips.
        return ReturnBool(vm, false);
    }
    bool wrongClass = false;
    CPlayerPool* player = GetPlayerArg(vm, 2, wrongClass);
    if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (!player) return ReturnBool(vm, false);
    return PushInt(vm, static_cast<SQInteger>(ClientBlipTable.RowCount(player->GetId())));
}

const ScriptNativeDecl kBlipNatives[] = {
    {"CreateBlip", NativeCreateBlip, 0, nullptr},
    {"CreateClientBlip", NativeCreateClientBlip, 0, nullptr},
    {"FindBlip", NativeFindBlip, 0, nullptr},
    {"GetBlipCount", NativeGetBlipCount, 0, nullptr},
};

// ---- ownership hooks ------------------------------------------------------------------------

void AnnounceBlip(const ScriptEntityRef& ref) {
    // No null test here: the reference must name a live blip when the hook is called.
    SendBlipCreate(ResolveBlip(ref));
}

void DestroyBlip(const ScriptEntityRef& ref) {
    CRadarPool* b = ResolveBlip(ref);
    if (!b) return;
    // The removal message is built from the blip, so it has to be sent before the blip is deleted.
    SendBlipRemove(b);
    if (b->IsClient())
        DeleteClientBlip(b);
    else
        DeleteBlip(b);
}

}  // namespace

// The declaration stands before g_blipClassInfo, whose initialiser derives the class tag from it.
const ScriptClassDecl g_blipClassDecl = {"Blip", nullptr, kBlipMethods};
const EntityClassInfo g_blipClassInfo = {"Blip", ScriptClassTag(g_blipClassDecl), BlipExists, kBlipProperties,
                                         sizeof(kBlipProperties) / sizeof(kBlipProperties[0])};
const ScriptNativeGroup g_blipNatives = {kBlipNatives, sizeof(kBlipNatives) / sizeof(kBlipNatives[0])};

CRadarPool* ResolveBlip(const ScriptEntityRef& ref) {
    // The ID is bounded at full width, before the casts below cut it to 8 bits and could turn 256
    // into 0. The owner gets the same treatment once negative values have gone to the world table.
    if (ref.kind != SCRIPT_ENTITY_BLIP || ref.id >= MAX_BLIPS) return nullptr;
    if (ref.owner < 0) return LookupBlip(static_cast<uint8_t>(ref.id));
    if (ref.owner >= static_cast<int32_t>(MAX_PLAYERS)) return nullptr;
    return LookupClientBlip(static_cast<uint8_t>(ref.owner), static_cast<uint8_t>(ref.id));
}

// Must run before scripts create blips: FileAndPush sends no creation message itself and relies on
// these hooks for it.
void InstallBlipClass() {
    OwnedKindHooks hooks;
    hooks.announce = AnnounceBlip;
    hooks.destroy = DestroyBlip;
    SetOwnedKindHooks(OWNED_BLIP, hooks);
}
