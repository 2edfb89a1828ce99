/*
 * Turns a stored spawn class into messages for all players. A send function names a class by ID;
 * SendSpawnClass looks it up and passes the record to the matching write function, which starts
 * with the common header and class ID. The weapon messages take an extra step through
 * SendWeaponSlot, which checks the slot first. Field values are read from the record while
 * writing, so a change must be stored before its message is sent.
 */
#include "net/family_spawnclass.h"

#include "net/codec.h"
#include "net/send.h"
#include "world/spawn_pool.h"

namespace {

// The family's one row, with this message's sub-ID in place of the row's; every message
// names its class first.
void BeginSpawnClass(ESpawnClassMessage subId, const CSpawnClass& c, CBitWriter& w) {
    const SSendEntry& row = SendRow(ESend::SpawnClassMessage);
    WriteMessageHeader(row.family, subId, w, row.stamped);
    w.WriteC8(c.m_id);
}

// Looks the class up and hands it to the writer; nothing for an ID without a class.
template <typename Write>
void SendSpawnClass(size_t classId, Write&& write) {
    // The range test short-circuits, so the lookup never sees an ID outside the class table.
    const CSpawnClass* c = classId < MAX_SPAWN_CLASSES ? LookupSpawnClass(classId) : nullptr;
    if (!c) return;
    SendWritten(ESend::SpawnClassMessage, ToAll(), [&](CBitWriter& w) { write(w, *c); });
}

void WriteVec(CBitWriter& w, const CVector3& v) {
    w.WriteVector(v.x, v.y, v.z);
}

// The messages that are one byte of the class (or of the call, for a weapon slot).
void WriteClassByte(ESpawnClassMessage subId, const CSpawnClass& c, uint8_t value, CBitWriter& w) {
    BeginSpawnClass(subId, c, w);
    w.WriteC8(value);
}

// The weapon-slot messages: nothing for a slot of 12 or more.
template <typename WriteSlot>
void SendWeaponSlot(size_t classId, uint8_t slot, WriteSlot&& write) {
    if (slot >= SPAWN_WEAPON_SLOTS) return;
    // The lambda adds the slot to the two arguments SendSpawnClass supplies, so slot writers can
    // share its class lookup.
    SendSpawnClass(classId, [&](CBitWriter& w, const CSpawnClass& c) { write(w, c, slot); });
}

}  // namespace

void WriteSpawnClassCreate(CBitWriter& w, const CSpawnClass& c) {
    BeginSpawnClass(SPAWNCLASS_CREATE, c, w);
    w.WriteC8(c.m_skin);
    w.WriteC8(c.m_team);
    w.WriteC8(c.m_colour);
    w.WriteC8(c.m_spawnScreen);
    WriteVec(w, c.m_position);
    w.WriteFloat(c.m_angle);
}
void SendSpawnClassCreate(size_t classId) {
    // The write function already has the writer-and-class signature SendSpawnClass calls, so it is
    // passed without a lambda.
    SendSpawnClass(classId, WriteSpawnClassCreate);
}

void WriteSpawnClassSkin(CBitWriter& w, const CSpawnClass& c) {
    WriteClassByte(SPAWNCLASS_SKIN, c, c.m_skin, w);
}
void WriteSpawnClassTeam(CBitWriter& w, const CSpawnClass& c) {
    WriteClassByte(SPAWNCLASS_TEAM, c, c.m_team, w);
}
void WriteSpawnClassColour(CBitWriter& w, const CSpawnClass& c) {
    WriteClassByte(SPAWNCLASS_COLOUR, c, c.m_colour, w);
}
void WriteSpawnClassSpawnScreen(CBitWriter& w, const CSpawnClass& c) {
    WriteClassByte(SPAWNCLASS_SPAWN_SCREEN, c, c.m_spawnScreen, w);
}

void SendSpawnClassSkin(size_t classId) {
    SendSpawnClass(classId, WriteSpawnClassSkin);
}
void SendSpawnClassTeam(size_t classId) {
    SendSpawnClass(classId, WriteSpawnClassTeam);
}
void SendSpawnClassColour(size_t classId) {
    SendSpawnClass(classId, WriteSpawnClassColour);
}
void SendSpawnClassSpawnScreen(size_t classId) {
    SendSpawnClass(classId, WriteSpawnClassSpawnScreen);
}

void WriteSpawnClassPos(CBitWriter& w, const CSpawnClass& c) {
    BeginSpawnClass(SPAWNCLASS_POS, c, w);
    WriteVec(w, c.m_position);
}
void SendSpawnClassPos(size_t classId) {
    SendSpawnClass(classId, WriteSpawnClassPos);
}

void WriteSpawnClassAngle(CBitWriter& w, const CSpawnClass& c) {
    BeginSpawnClass(SPAWNCLASS_ANGLE, c, w);
    w.WriteFloat(c.m_angle);
}
void SendSpawnClassAngle(size_t classId) {
    SendSpawnClass(classId, WriteSpawnClassAngle);
}

// The slot must be below 12 here: it indexes the weapon and ammunition arrays unchecked.
// SendWeaponSlot ensures this for the send path; a direct caller has to do so itself.
void WriteSpawnClassAddWeapon(CBitWriter& w, const CSpawnClass& c, uint8_t slot) {
    BeginSpawnClass(SPAWNCLASS_ADD_WEAPON, c, w);
    w.WriteC8(slot);
    w.WriteC8(c.m_weapons[slot]);
    // The cast keeps the bit pattern, so a stored count of -1 would travel as 4294967295.
    w.WriteCompactUInt(static_cast<uint32_t>(c.m_ammo[slot]));
}
void SendSpawnClassAddWeapon(size_t classId, uint8_t slot) {
    SendWeaponSlot(classId, slot, WriteSpawnClassAddWeapon);
}

void WriteSpawnClassRemoveWeapon(CBitWriter& w, const CSpawnClass& c, uint8_t slot) {
    // Only the slot number follows the class ID. The stored weapon is not read, so this message
    // comes out the same whether the record's slot has been cleared yet or not.
    WriteClassByte(SPAWNCLASS_REMOVE_WEAPON, c, slot, w);
}
void SendSpawnClassRemoveWeapon(size_t classId, uint8_t slot) {
    SendWeaponSlot(classId, slot, WriteSpawnClassRemoveWeapon);
}
