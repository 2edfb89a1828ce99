#pragma once
// The body that the Checkpoint and Sphere script classes share: the same keys, the same Remove,
// the same creating, finding and counting natives and the same ownership hooks, over a world
// table and a per-player table of client markers. Each class file gives a description M of its
// kind and keeps only what differs (its argument forms, its colour rule, its globals):
//
//     struct CheckpointKind {
//         using Pool = CCheckpointPool;
//         static constexpr uint32_t SCRIPT_KIND = SCRIPT_ENTITY_CHECKPOINT;
//         static constexpr OwnedKind OWNED = OWNED_CHECKPOINT;
//         static constexpr size_t CAPACITY = MAX_CHECKPOINTS;
//         static constexpr const char* NOT_MEMBER = "'%s' is not a member of Checkpoint";
//         static const EntityClassInfo& Info();
//         static Pool* Lookup(uint16_t id);  // and LookupClient, Allocate, AllocateClient,
//         ...                                // Delete, DeleteClient, WorldCount, StoreColour
//         static void SendPos(const Pool*);  // and the other builders of the family
//     };
//
// Thread: the thread running the calling script.  Lock: the world lock, held by the game loop.

#include <squirrel.h>

#include <cstdint>
#include <cstdio>

#include "api/entity_class.h"
#include "api/native_args.h"
#include "api/player_class.h"
#include "api/value_classes.h"
#include "api/vector_class.h"
#include "script/binding.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "script/script_entity.h"
#include "world/entity_kinds.h"
#include "world/player_pool.h"

template <typename M>
struct CMarkerClass {
    using Pool = typename M::Pool;

    static ScriptEntityRef ToScriptRef(const EntityRef& ref) {
        return ScriptEntityRef{M::SCRIPT_KIND, ref.id, ref.owner};
    }

    static EntityRef RefOf(const Pool& c) {
        EntityRef ref;
        ref.id = c.m_id;
        ref.owner = c.IsClient() ? c.m_owner : -1;
        return ref;
    }

    // The world marker (owner < 0) or the client marker a reference names; null for none.
    static Pool* Resolve(const ScriptEntityRef& ref) {
        if (ref.kind != M::SCRIPT_KIND || ref.id >= M::CAPACITY) return nullptr;
        if (ref.owner < 0) return M::Lookup(static_cast<uint16_t>(ref.id));
        if (ref.owner >= static_cast<int32_t>(MAX_PLAYERS)) return nullptr;
        return M::LookupClient(static_cast<uint8_t>(ref.owner), static_cast<uint16_t>(ref.id));
    }

    static Pool* Of(const EntityRef& ref) { return Resolve(ToScriptRef(ref)); }
    static bool Exists(const EntityRef& ref) { return Of(ref) != nullptr; }

    static bool PushInstance(HSQUIRRELVM vm, const Pool& c) { return PushEntityInstance(vm, M::Info(), RefOf(c)); }

    static void DeleteEither(Pool* c) {
        if (c->IsClient())
            M::DeleteClient(c);
        else
            M::Delete(c);
    }

    // ---- keys -----------------------------------------------------------------------------

    static SQInteger RaiseNotMember(HSQUIRRELVM vm, const char* key) {
        char text[96];
        std::snprintf(text, sizeof(text), M::NOT_MEMBER, key);
        return RaiseScriptError(vm, text);
    }

    static SQInteger GetId(HSQUIRRELVM vm, const EntityRef& ref) {
        sq_pushinteger(vm, Of(ref)->m_id);
        return 1;
    }
    static SQInteger GetPos(HSQUIRRELVM vm, const EntityRef& ref) {
        const CVector3& p = Of(ref)->m_position;
        PushVectorInstance(vm, p.x, p.y, p.z);
        return 1;
    }
    static SQInteger GetRadius(HSQUIRRELVM vm, const EntityRef& ref) {
        sq_pushfloat(vm, Of(ref)->m_radius);
        return 1;
    }
    static SQInteger GetType(HSQUIRRELVM vm, const EntityRef& ref) {
        sq_pushinteger(vm, Of(ref)->m_type);
        return 1;
    }
    static SQInteger GetColour(HSQUIRRELVM vm, const EntityRef& ref) {
        const Pool* c = Of(ref);
        PushColour(vm, Colour{c->m_red, c->m_green, c->m_blue, c->m_alpha});
        return 1;
    }
    static SQInteger GetOwner(HSQUIRRELVM vm, const EntityRef& ref) {
        const Pool* c = Of(ref);
        if (!c->IsClient() || !LookupPlayer(c->m_owner)) return PushNull(vm);
        PushPlayerInstance(vm, c->m_owner);
        return 1;
    }
    static SQInteger GetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref) {
        sq_pushinteger(vm, Of(ref)->m_virtualWorld);
        return 1;
    }

    static SQInteger SetPos(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
        float v[3];
        const int got = ReadVectorArg(vm, value, v);
        if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        if (got == 0) return RaiseNotMember(vm, "Pos");
        Pool* c = Of(ref);
        c->m_position = CVector3{v[0], v[1], v[2]};
        M::SendPos(c);
        return ReturnBool(vm, true);
    }
    static SQInteger SetRadius(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
        Pool* c = Of(ref);
        c->m_radius = static_cast<float>(ReadFloatArg(vm, value));
        M::SendRadius(c);
        return ReturnBool(vm, true);
    }
    static SQInteger SetType(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
        Pool* c = Of(ref);
        c->m_type = static_cast<uint8_t>(ReadIntArg(vm, value));
        M::SendType(c);
        return ReturnBool(vm, true);
    }
    static SQInteger SetColour(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
        Colour colour{};
        bool isError = false;
        if (!GetColourArg(vm, value, colour, isError))
            return isError ? RaiseScriptError(vm, COLOUR_ARG_ERROR) : RaiseNotMember(vm, "Colour");
        Pool* c = Of(ref);
        M::StoreColour(*c, colour.r, colour.g, colour.b);
        M::SendColour(c);
        return ReturnBool(vm, true);
    }
    static SQInteger SetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
        Pool* c = Of(ref);
        const uint8_t world = static_cast<uint8_t>(ReadIntArg(vm, value));
        if (world != c->m_virtualWorld) {
            c->m_virtualWorld = world;
            M::SendVirtualWorld(c);
        }
        return ReturnBool(vm, true);
    }

    static constexpr EntityProperty PROPERTIES[] = {
        {"ID", GetId, nullptr},
        {"Pos", GetPos, SetPos},
        {"Radius", GetRadius, SetRadius},
        {"Type", GetType, SetType},
        {"Colour", GetColour, SetColour},
        {"Owner", GetOwner, nullptr},
        {"VirtualWorld", GetVirtualWorld, SetVirtualWorld},
    };
    static constexpr size_t PROPERTY_COUNT = sizeof(PROPERTIES) / sizeof(PROPERTIES[0]);

    static SQInteger Remove(HSQUIRRELVM vm) {
        EntityRef ref;
        SQInteger error = 0;
        if (!FetchSelf(vm, M::Info(), ref, error)) return error;
        // Only the creating script removes it; another script's answer is false.
        return ReturnBool(vm, RemoveIfCreatedByCaller(vm, M::SCRIPT_KIND, ref));
    }

    // ---- natives ------------------------------------------------------------------------------

    // The colour arguments of the creating natives, from `first` on: none, a Colour, or r, g, b
    // (stored unchanged). False when the Colour is null (nothing is created); a script error is
    // then raised when isError is set.
    struct CColourArgs {
        bool given = false;
        int32_t r = 0, g = 0, b = 0;
    };

    static bool ReadCreateColour(HSQUIRRELVM vm, SQInteger first, int colourArgs, CColourArgs& out, bool& isError) {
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

    // The body of Create...(pos, radius[, colour], [player]) once the argument count is checked:
    // colourArgs values follow the radius, and the owning player follows them for a client
    // marker. Stores what the native was given, files the marker with the calling script and
    // pushes its instance; a marker that cannot be filed is deleted again.
    static SQInteger Create(HSQUIRRELVM vm, int colourArgs, bool client) {
        float pos[3];
        if (ReadVectorArg(vm, 2, pos) <= 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        const float radius = static_cast<float>(ReadFloatArg(vm, 3));
        CColourArgs colour;
        bool isError = false;
        if (!ReadCreateColour(vm, 4, colourArgs, colour, isError))
            return isError ? RaiseScriptError(vm, COLOUR_ARG_ERROR) : PushNull(vm);
        CPlayerPool* player = nullptr;
        if (client) {
            bool wrongClass = false;
            player = GetPlayerArg(vm, 4 + colourArgs, wrongClass);
            if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
            if (!player) return PushNull(vm);
        }
        CScript* script = FindScriptByVM(vm);
        if (!script) return PushNull(vm);
        Pool* c = client ? M::AllocateClient(player->GetId()) : M::Allocate();
        if (!c) return PushNull(vm);

        c->m_position = CVector3{pos[0], pos[1], pos[2]};
        c->m_radius = radius;
        if (colour.given) M::StoreColour(*c, colour.r, colour.g, colour.b);
        const EntityRef ref = RefOf(*c);
        if (!script->Owned() || !script->Owned()->Add(M::OWNED, ToScriptRef(ref))) {
            DeleteEither(c);
            return PushNull(vm);
        }
        // The announcement cannot run script code, so the marker is still there.
        PushEntityInstance(vm, M::Info(), ref);
        return 1;
    }

    // The body of Find...(id[, player]) once the argument count (1 or 2) is checked.
    static SQInteger Find(HSQUIRRELVM vm, SQInteger args) {
        const uint16_t id = static_cast<uint16_t>(ReadIntArg(vm, 2));
        const Pool* c = nullptr;
        if (args == 1) {
            c = M::Lookup(id);
        } else {
            bool wrongClass = false;
            CPlayerPool* player = GetPlayerArg(vm, 3, wrongClass);
            if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
            if (player) c = M::LookupClient(player->GetId(), id);
        }
        if (!c || !FindScriptByVM(vm)) return PushNull(vm);
        PushInstance(vm, *c);
        return 1;
    }

    // Get...Count(): world markers only.
    static SQInteger Count(HSQUIRRELVM vm) {
        if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
        sq_pushinteger(vm, static_cast<SQInteger>(M::WorldCount()));
        return 1;
    }

    // ---- ownership hooks ----------------------------------------------------------------------

    static void Announce(const ScriptEntityRef& ref) { M::SendCreate(Resolve(ref)); }

    static void Destroy(const ScriptEntityRef& ref) {
        Pool* c = Resolve(ref);
        if (!c) return;
        M::SendRemove(c);
        DeleteEither(c);
    }

    static void InstallHooks() {
        OwnedKindHooks hooks;
        hooks.announce = Announce;
        hooks.destroy = Destroy;
        SetOwnedKindHooks(M::OWNED, hooks);
    }

private:
    static SQInteger PushNull(HSQUIRRELVM vm) {
        sq_pushnull(vm);
        return 1;
    }
};
