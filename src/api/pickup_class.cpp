// The Pickup class: its keys and methods. Writes change the server's record; only `Pos` and a
// changed `VirtualWorld` tell the clients (family 131 has no message for the others).
#include "api/pickup_class.h"

#include "api/native_args.h"
#include "api/vector_class.h"
#include "net/family_pickup.h"
#include "net/respawn_steps.h"
#include "platform/clock.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "world/pickup_pool.h"

namespace {

// Raised when the constructor gets no pickup for a reason other than a bad position: a wrong
// argument count, no ownership record for the calling script, or no free slot.
constexpr const char* CONSTRUCTOR_FAILED = "Pickup() failed";

// Named in g_pickupClassInfo as the existence test. A reference with an owner of zero or more is
// refused even when its ID matches a live pickup.
bool PickupExists(const EntityRef& ref) {
    return ref.owner < 0 && LookupPickup(ref.id) != nullptr;
}

// Gives null for an empty slot, yet the getters and setters below use the result unchecked. They
// count on the pickup having been found to exist before they run.
CPickupPool* PickupOf(const EntityRef& ref) {
    return LookupPickup(ref.id);
}

SQInteger PushInt(HSQUIRRELVM vm, SQInteger value) {
    sq_pushinteger(vm, value);
    return 1;
}

// ---- getters ----------------------------------------------------------------------------------

SQInteger GetId(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PickupOf(ref)->Id());
}
SQInteger GetModel(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PickupOf(ref)->m_model);
}
SQInteger GetPos(HSQUIRRELVM vm, const EntityRef& ref) {
    const CVector3& p = PickupOf(ref)->m_position;
    PushVectorInstance(vm, p.x, p.y, p.z);
    return 1;
}
// One instance of the template per flag bit, so the property table can hold a plain function for
// OneTime, InstantRespawn and PickedUp.
template <uint8_t Flag>
SQInteger GetFlag(HSQUIRRELVM vm, const EntityRef& ref) {
    return ReturnBool(vm, PickupOf(ref)->HasFlag(Flag));
}
SQInteger GetRespawnTime(HSQUIRRELVM vm, const EntityRef& ref) {
    // The record holds milliseconds and scripts see whole seconds; the division drops the rest, so
    // 1500 reads as 1.
    return PushInt(vm, PickupOf(ref)->m_respawnDelay / 1000);
}
SQInteger GetLife(HSQUIRRELVM vm, const EntityRef& ref) {
    // Without expiry (0) this reads minus the clock, cut to 32 bits, as scripts have always seen.
    const uint64_t left = PickupOf(ref)->m_expiryTime - qf::GetTimeMs();
    // The unsigned subtraction wraps once the expiry has passed, and the cast to a signed type
    // turns that into a negative number: expiry 5000 at clock 7000 reads -2000. The result is in
    // milliseconds, while the setter takes seconds.
    return PushInt(vm, static_cast<int32_t>(static_cast<uint32_t>(left)));
}
SQInteger GetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PickupOf(ref)->m_virtualWorld);
}

// ---- setters ----------------------------------------------------------------------------------

SQInteger SetPos(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    float pos[3];
    // Negative means an instance of the wrong class and zero means no vector at all; the array is
    // used only for a positive result.
    const int got = ReadVectorArg(vm, value, pos);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (got == 0) return RaiseScriptError(vm, "'Pos' is not a member of Pickup");
    PickupOf(ref)->m_position = CVector3{pos[0], pos[1], pos[2]};
    // The sender gets just the ID, so the new position has to be in the record before this call.
    SendPickupPos(ref.id);
    return ReturnBool(vm, true);
}
SQInteger SetModel(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    PickupOf(ref)->m_model = static_cast<int32_t>(ReadIntArg(vm, value));
    return ReturnBool(vm, true);
}
// Only the bool true sets the flag; false and every other value (the integer 1 too) clear it.
template <uint8_t Flag>
SQInteger SetFlag(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    PickupOf(ref)->SetFlag(Flag, ReadBoolArg(vm, value));
    return ReturnBool(vm, true);
}
SQInteger SetRespawnTime(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // Scripts give seconds and the record keeps milliseconds, so 5 becomes 5000 before the clamp.
    PickupOf(ref)->m_respawnDelay = ClampDelayMs(SecondsToMs(ReadIntArg(vm, value)));
    return ReturnBool(vm, true);
}
SQInteger SetLife(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    const int64_t seconds = ReadIntArg(vm, value);
    CPickupPool* pickup = PickupOf(ref);
    // Zero must be caught before the clock is added: now plus zero would be an expiry at this very
    // moment instead of no expiry.
    if (seconds == 0) {
        pickup->m_expiryTime = 0;
        return ReturnBool(vm, true);
    }
    // Signed and saturating: a huge life never wraps to the past, and an expiry at or before
    // the clock's zero is stored as 1 (0 would mean none), which has already passed.
    const int64_t now = static_cast<int64_t>(qf::GetTimeMs());
    // At clock 60000 a life of 10 gives 10000 here and an expiry of 70000; a life of -5 gives
    // 55000, which has already passed.
    const int64_t ms = SecondsToMs(seconds);
    int64_t expiry = 0;
    // The builtin returns true when the sum does not fit; the sign of the added time then picks
    // the end of the range to stop at.
    if (__builtin_add_overflow(now, ms, &expiry)) expiry = ms > 0 ? INT64_MAX : INT64_MIN;
    pickup->m_expiryTime = expiry <= 0 ? 1 : static_cast<uint64_t>(expiry);
    return ReturnBool(vm, true);
}
SQInteger SetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    const uint8_t world = static_cast<uint8_t>(ReadIntArg(vm, value));
    CPickupPool* pickup = PickupOf(ref);
    // The comparison uses the value already cut to a byte, so writing 256 in world 0 counts as no
    // change and sends nothing.
    if (pickup->m_virtualWorld != world) {
        pickup->m_virtualWorld = world;
        SendPickupVirtualWorld(ref.id);
    }
    return ReturnBool(vm, true);
}

// ID and PickedUp have no setter. The size passed in g_pickupClassInfo is computed from this
// array, so a new row needs no other edit.
const EntityProperty kPickupProperties[] = {
    {"ID", GetId, nullptr},
    {"Model", GetModel, SetModel},
    {"Pos", GetPos, SetPos},
    {"OneTime", GetFlag<PICKUP_ONE_TIME>, SetFlag<PICKUP_ONE_TIME>},
    {"RespawnTime", GetRespawnTime, SetRespawnTime},
    {"InstantRespawn", GetFlag<PICKUP_INSTANT_RESPAWN>, SetFlag<PICKUP_INSTANT_RESPAWN>},
    {"Life", GetLife, SetLife},
    {"VirtualWorld", GetVirtualWorld, SetVirtualWorld},
    {"PickedUp", GetFlag<PICKUP_PICKED_UP>, nullptr},
};

// ---- methods ----------------------------------------------------------------------------------

SQInteger PickupConstructor(HSQUIRRELVM vm) {
    bool wrongInstance = false;
    CPickupPool* pickup = CreateScriptPickup(vm, wrongInstance);
    if (wrongInstance) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (!pickup) return RaiseScriptError(vm, CONSTRUCTOR_FAILED);
    EntityRef ref;
    ref.id = pickup->Id();
    // The instance carries only the encoded reference and does not own the pickup, so dropping the
    // script variable leaves the pickup in the world.
    sq_setinstanceup(vm, 1, EncodeEntityRef(ref));
    // Zero tells Squirrel there is no return value; the new instance is already in stack slot 1.
    return 0;
}

SQInteger PickupRespawn(HSQUIRRELVM vm) {
    EntityRef ref;
    SQInteger error = 0;
    // On failure the error variable holds the value to hand back to Squirrel, so it is returned as
    // it is.
    if (!FetchSelf(vm, g_pickupClassInfo, ref, error)) return error;
    RespawnPickupNow(PickupOf(ref));
    return ReturnBool(vm, true);
}

SQInteger PickupRemove(HSQUIRRELVM vm) {
    EntityRef ref;
    SQInteger error = 0;
    if (!FetchSelf(vm, g_pickupClassInfo, ref, error)) return error;
    // Nothing is deleted directly here, because a filed pickup has to leave through DestroyPickup,
    // which tells the clients before the slot is freed.
    return ReturnBool(vm, RemoveIfCreatedByCaller(vm, SCRIPT_ENTITY_PICKUP, ref));
}

// The parameter counts include the instance itself, so 1 means no script arguments. The
// constructor's -1 leaves the exact count to CreateScriptPickup. The row of nulls ends the list.
const ScriptMethodDecl kPickupMethods[] = {
    {"_typeof", EntityTypeOf<g_pickupClassInfo>, 1, nullptr},
    {"constructor", PickupConstructor, -1, "."},
    {"_set", EntitySet<g_pickupClassInfo>, 3, "xs|n"},
    {"_get", EntityGet<g_pickupClassInfo>, 2, "xs"},
    {"_cmp", EntityCompare<g_pickupClassInfo>, 2, "xx"},
    {"Respawn", PickupRespawn, 1, "x"},
    {"Remove", PickupRemove, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// Runs when a pickup is filed under OWNED_PICKUP. The flag set here is what DestroyPickup later
// demands; without it the pickup would never be removed there.
void AnnouncePickup(const ScriptEntityRef& ref) {
    CPickupPool* pickup = LookupPickup(ref.id);
    if (!pickup) return;
    pickup->SetFlag(PICKUP_SCRIPT_OWNED, true);
    SendPickupCreate(pickup);
}

void DestroyPickup(const ScriptEntityRef& ref) {
    CPickupPool* pickup = LookupPickup(ref.id);
    // Only script-owned pickups are listed, and they leave their table only through here.
    if (!pickup || !pickup->HasFlag(PICKUP_SCRIPT_OWNED)) return;
    // The message is built from the record, so it has to go out before DeletePickup frees it.
    SendPickupRemove(pickup);
    DeletePickup(pickup);
}

}  // namespace

const ScriptClassDecl g_pickupClassDecl = {"Pickup", nullptr, kPickupMethods};
const EntityClassInfo g_pickupClassInfo = {"Pickup", ScriptClassTag(g_pickupClassDecl), PickupExists, kPickupProperties,
                                           sizeof(kPickupProperties) / sizeof(kPickupProperties[0])};

// Shared by the constructor and CreatePickup; in both, stack slot 1 is not a script argument, so
// the model is at 2 and the position at 3. Every check comes before the allocation, so a rejected
// call takes no slot.
CPickupPool* CreateScriptPickup(HSQUIRRELVM vm, bool& wrongInstance) {
    wrongInstance = false;
    if (ScriptArgCount(vm) != 2) return nullptr;
    const int32_t model = static_cast<int32_t>(ReadIntArg(vm, 2));
    float pos[3];
    if (ReadVectorArg(vm, 3, pos) <= 0) {
        wrongInstance = true;
        return nullptr;
    }
    CScript* script = FindScriptByVM(vm);
    if (!script || !script->Owned()) return nullptr;
    CPickupPool* pickup = AllocatePickup();
    if (!pickup) return nullptr;
    pickup->m_model = model;
    pickup->m_position = CVector3{pos[0], pos[1], pos[2]};
    // Filing comes last because it runs AnnouncePickup, which sends the record to the clients:
    // model and position must be stored by then.
    script->Owned()->Add(OWNED_PICKUP, ScriptEntityRef{SCRIPT_ENTITY_PICKUP, pickup->Id(), -1});
    return pickup;
}

bool PushPickupInstance(HSQUIRRELVM vm, uint32_t pickupId) {
    EntityRef ref;
    ref.id = pickupId;
    return PushEntityInstance(vm, g_pickupClassInfo, ref);
}

// Has to run before any script files a pickup, since a pickup filed without the hooks is neither
// marked nor announced.
void InstallPickupOwnedHooks() {
    SetOwnedKindHooks(OWNED_PICKUP, {AnnouncePickup, DestroyPickup});
}
