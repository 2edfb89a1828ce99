// The SpawnClass class: its keys, its weapon slots and its constructor. Every change is
// stored first and then sent to every player on family 138. Scripts number the weapon slots
// 1..12; the record and the messages 0..11.
#include "api/spawnclass_class.h"

#include "api/native_args.h"
#include "api/vector_class.h"
#include "net/family_spawnclass.h"
#include "world/spawn_pool.h"

namespace {

constexpr const char* CREATE_FAILED = "SpawnClass() failed";
constexpr int32_t DEFAULT_AMMO = 100;
// Counted without the object at stack index 1, so the six arguments fill indexes 2 to 7.
constexpr SQInteger CREATE_ARGS = 6;

// The ID is bounded before the lookup, and a reference that carries an owner is refused: a spawn
// class has no per-client form.
bool SpawnClassExists(const EntityRef& ref) {
    return ref.owner < 0 && ref.id < MAX_SPAWN_CLASSES && LookupSpawnClass(ref.id) != nullptr;
}

// Only called after the self check found the slot occupied.
CSpawnClass& ClassOf(const EntityRef& ref) {
    return *LookupSpawnClass(ref.id);
}

SQInteger PushInt(HSQUIRRELVM vm, SQInteger value) {
    sq_pushinteger(vm, value);
    return 1;
}

// ---- keys -------------------------------------------------------------------------------------

SQInteger GetId(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, ClassOf(ref).m_id);
}
SQInteger GetSkin(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, ClassOf(ref).m_skin);
}
SQInteger GetTeam(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, ClassOf(ref).m_team);
}
SQInteger GetColour(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, ClassOf(ref).m_colour);
}
SQInteger GetSpawnScreen(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, ClassOf(ref).m_spawnScreen);
}
SQInteger GetPos(HSQUIRRELVM vm, const EntityRef& ref) {
    const CVector3& p = ClassOf(ref).m_position;
    PushVectorInstance(vm, p.x, p.y, p.z);
    return 1;
}
SQInteger GetAngle(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushfloat(vm, ClassOf(ref).m_angle);
    return 1;
}

// The byte keys: the low 8 bits stored, then the key's message.
template <uint8_t CSpawnClass::*Field, void (*Send)(size_t)>
SQInteger SetByte(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // Keeps only the low byte without a range check: 300 is stored as 44 and -1 as 255. The store
    // has to come first because Send receives just the ID.
    ClassOf(ref).*Field = static_cast<uint8_t>(ReadIntArg(vm, value));
    Send(ref.id);
    return ReturnBool(vm, true);
}

// A Vector without its data raises the same error as a value that is no Vector. Either way the old
// position stays and nothing is sent.
SQInteger SetPos(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    float pos[3];
    if (ReadVectorArg(vm, value, pos) <= 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    ClassOf(ref).m_position = CVector3{pos[0], pos[1], pos[2]};
    SendSpawnClassPos(ref.id);
    return ReturnBool(vm, true);
}

SQInteger SetAngle(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    ClassOf(ref).m_angle = static_cast<float>(ReadFloatArg(vm, value));
    SendSpawnClassAngle(ref.id);
    return ReturnBool(vm, true);
}

// In the order they are compared. The spawn screen is stored whether or not it exists.
const EntityProperty kSpawnClassProperties[] = {
    {"ID", GetId, nullptr},
    {"Skin", GetSkin, SetByte<&CSpawnClass::m_skin, SendSpawnClassSkin>},
    {"Team", GetTeam, SetByte<&CSpawnClass::m_team, SendSpawnClassTeam>},
    {"Colour", GetColour, SetByte<&CSpawnClass::m_colour, SendSpawnClassColour>},
    {"SpawnScreen", GetSpawnScreen, SetByte<&CSpawnClass::m_spawnScreen, SendSpawnClassSpawnScreen>},
    {"Pos", GetPos, SetPos},
    {"Angle", GetAngle, SetAngle},
};

// ---- methods ----------------------------------------------------------------------------------

CSpawnClass* SelfClass(HSQUIRRELVM vm, SQInteger& error) {
    // A null result tells the calling method to return `error` to the VM at once, before it
    // touches the record.
    EntityRef ref;
    if (!FetchSelf(vm, g_spawnClassInfo, ref, error)) return nullptr;
    return LookupSpawnClass(ref.id);
}

// Unlike AddSpawnClass, this raises an error when no class can be made, since a constructor has no
// null to answer with. It passes false for colourFirst, so the spawn screen is read before the
// colour.
SQInteger SpawnClassConstructor(HSQUIRRELVM vm) {
    CSpawnClass* created = nullptr;
    switch (CreateSpawnClassFromArgs(vm, false, created)) {
        case ESpawnClassCreate::NotVector:
            return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        case ESpawnClassCreate::Failed:
            return RaiseScriptError(vm, CREATE_FAILED);
        case ESpawnClassCreate::Created:
            break;
    }
    // The new instance waits at stack index 1. Its user pointer gets the encoded ID, not the
    // record's address, so later calls have to look the record up again.
    EntityRef ref;
    ref.id = created->m_id;
    if (SQ_FAILED(sq_setinstanceup(vm, 1, EncodeEntityRef(ref)))) return RaiseScriptError(vm, CREATE_FAILED);
    return 0;
}

// Weapon[, ammo[, slot]]. Arguments beyond three are ignored, and then the slot is not read
// either: the weapon goes into the first empty slot.
SQInteger SpawnClassAddWeapon(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CSpawnClass* c = SelfClass(vm, error);
    if (!c) return error;
    const SQInteger args = ScriptArgCount(vm);
    if (args < 1) return ReturnBool(vm, false);
    // The cut to 8 bits comes before the range check, so 256 is tested as 0.
    const uint8_t weapon = static_cast<uint8_t>(ReadIntArg(vm, 2));
    if (weapon > MAX_SPAWN_WEAPON_ID) return ReturnBool(vm, false);
    const int32_t ammo = args >= 2 ? static_cast<int32_t>(ReadIntArg(vm, 3)) : DEFAULT_AMMO;
    int slot;
    if (args == 3) {
        // Script slot 12 becomes 11 and passes, while 13 becomes 12 and is refused. Script slot 0
        // gives -1, which the cast turns into 255, so it is refused too.
        slot = static_cast<uint8_t>(ReadIntArg(vm, 4) - 1);
        if (slot >= SPAWN_WEAPON_SLOTS) return ReturnBool(vm, false);
        // A named slot is overwritten whether or not it already holds a weapon.
        c->m_weapons[slot] = weapon;
        c->m_ammo[slot] = ammo;
    } else {
        slot = c->AddWeapon(weapon, ammo);
        // With no empty slot left, AddWeapon's result falls outside the slots; the script gets
        // false and no message goes out.
        if (slot >= SPAWN_WEAPON_SLOTS) return ReturnBool(vm, false);
    }
    SendSpawnClassAddWeapon(c->m_id, static_cast<uint8_t>(slot));
    return ReturnBool(vm, true);
}

// The record's slot 0..11 of a script slot 1..12; -1 for any other.
int RecordSlot(HSQUIRRELVM vm, SQInteger index) {
    // Compared at full width and narrowed only afterwards, so a huge number cannot wrap into the
    // valid range.
    const int64_t slot = ReadIntArg(vm, index);
    return slot >= 1 && slot <= SPAWN_WEAPON_SLOTS ? static_cast<int>(slot - 1) : -1;
}

// Removing from a slot that is already empty still sends the message and answers true; only a slot
// outside 1..12 gives false.
SQInteger SpawnClassRemoveWeapon(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CSpawnClass* c = SelfClass(vm, error);
    if (!c) return error;
    const int slot = RecordSlot(vm, 2);
    if (slot < 0) return ReturnBool(vm, false);
    c->m_weapons[slot] = 0;
    c->m_ammo[slot] = 0;
    SendSpawnClassRemoveWeapon(c->m_id, static_cast<uint8_t>(slot));
    return ReturnBool(vm, true);
}

// A bad slot answers the boolean false, while a slot cleared by RemoveWeapon answers the integer
// 0, so a script can tell the two apart.
SQInteger SpawnClassGetWeapon(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CSpawnClass* c = SelfClass(vm, error);
    if (!c) return error;
    const int slot = RecordSlot(vm, 2);
    if (slot < 0) return ReturnBool(vm, false);
    return PushInt(vm, c->m_weapons[slot]);
}

SQInteger SpawnClassGetWeaponAmmo(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CSpawnClass* c = SelfClass(vm, error);
    if (!c) return error;
    const int slot = RecordSlot(vm, 2);
    if (slot < 0) return ReturnBool(vm, false);
    return PushInt(vm, c->m_ammo[slot]);
}

// The entry of nulls ends the list, because the class declaration carries no count. The
// constructor and AddWeapon are open to varying counts here and check them in their own code.
const ScriptMethodDecl kSpawnClassMethods[] = {
    {"constructor", SpawnClassConstructor, -1, "."},     {"_typeof", EntityTypeOf<g_spawnClassInfo>, 1, nullptr},
    {"_get", EntityGet<g_spawnClassInfo>, 2, "xs"},      {"_set", EntitySet<g_spawnClassInfo>, 3, "xs|n"},
    {"_cmp", EntityCompare<g_spawnClassInfo>, 2, "xx"},  {"AddWeapon", SpawnClassAddWeapon, 0, nullptr},
    {"RemoveWeapon", SpawnClassRemoveWeapon, 2, "xi"},   {"GetWeapon", SpawnClassGetWeapon, 2, "xi"},
    {"GetWeaponAmmo", SpawnClassGetWeaponAmmo, 2, "xi"}, {nullptr, nullptr, 0, nullptr},
};

}  // namespace

const ScriptClassDecl g_spawnClassDecl = {"SpawnClass", nullptr, kSpawnClassMethods};
// The shared entity handlers in the method table take this record as their template argument, and
// through it reach the existence check and the key table above.
const EntityClassInfo g_spawnClassInfo = {"SpawnClass", ScriptClassTag(g_spawnClassDecl), SpawnClassExists,
                                          kSpawnClassProperties,
                                          sizeof(kSpawnClassProperties) / sizeof(kSpawnClassProperties[0])};

// All arguments are read and checked before a record is allocated, so a refused call leaves no
// half-made class behind and announces nothing. `created` is non-null only when the result is
// Created.
ESpawnClassCreate CreateSpawnClassFromArgs(HSQUIRRELVM vm, bool colourFirst, CSpawnClass*& created) {
    created = nullptr;
    if (ScriptArgCount(vm) != CREATE_ARGS) return ESpawnClassCreate::Failed;
    const uint8_t skin = static_cast<uint8_t>(ReadIntArg(vm, 2));
    const uint8_t team = static_cast<uint8_t>(ReadIntArg(vm, 3));
    const float angle = static_cast<float>(ReadFloatArg(vm, 5));
    // Only the last two arguments trade places: AddSpawnClass has the colour at index 6 and the
    // screen at 7, the constructor the reverse.
    const uint8_t colour = static_cast<uint8_t>(ReadIntArg(vm, colourFirst ? 6 : 7));
    const uint8_t screen = static_cast<uint8_t>(ReadIntArg(vm, colourFirst ? 7 : 6));
    float pos[3];
    const int gotPos = ReadVectorArg(vm, 4, pos);
    if (gotPos < 0) return ESpawnClassCreate::NotVector;
    // The bound is tested before the table lookup. As the position was judged first, a call with
    // both a non-Vector position and an unknown screen reports NotVector.
    if (gotPos == 0 || screen >= MAX_SPAWN_SCREENS || !SpawnScreenTable.Lookup(screen))
        return ESpawnClassCreate::Failed;
    CSpawnClass* c = AllocateSpawnClass();
    if (!c) return ESpawnClassCreate::Failed;
    c->m_skin = skin;
    c->m_team = team;
    c->m_colour = colour;
    c->m_spawnScreen = screen;
    c->m_position = CVector3{pos[0], pos[1], pos[2]};
    c->m_angle = angle;
    // Sent last, since the message is given only the ID and the fields must already be in the
    // record.
    SendSpawnClassCreate(c->m_id);
    created = c;
    return ESpawnClassCreate::Created;
}

// `out` is null whenever the result is 0 or -1, so a caller may test either one, but only the
// result separates a vanished class from a wrong value.
int GetSpawnClassArg(HSQUIRRELVM vm, SQInteger index, CSpawnClass*& out) {
    EntityRef ref;
    const int got = FetchEntityArg(vm, index, g_spawnClassInfo, ref);
    out = got > 0 ? LookupSpawnClass(ref.id) : nullptr;
    return got;
}

// The instance carries just the ID, as the constructor's does, so two calls for one class give two
// script objects that name the same record.
bool PushSpawnClassInstance(HSQUIRRELVM vm, uint32_t classId) {
    EntityRef ref;
    ref.id = classId;
    return PushEntityInstance(vm, g_spawnClassInfo, ref);
}
