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
    const CSpawnClass* c = classId < MAX_SPAWN_CLASSES ? LookupSpawnClass(classId) : nullptr;
    if (!c) return;
    SendWritten(ESend::SpawnClassMessage, ToAll(), [&](CBitWriter& w) { write(w, *c); });
}

void WriteVec(CBitWriter& w, const CVector3& v) {
    w.WriteVector(v.x, v.y, v.z);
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
    SendSpawnClass(classId, WriteSpawnClassCreate);
}

void WriteSpawnClassSkin(CBitWriter& w, const CSpawnClass& c) {
    BeginSpawnClass(SPAWNCLASS_SKIN, c, w);
    w.WriteC8(c.m_skin);
}
void SendSpawnClassSkin(size_t classId) {
    SendSpawnClass(classId, WriteSpawnClassSkin);
}

void WriteSpawnClassTeam(CBitWriter& w, const CSpawnClass& c) {
    BeginSpawnClass(SPAWNCLASS_TEAM, c, w);
    w.WriteC8(c.m_team);
}
void SendSpawnClassTeam(size_t classId) {
    SendSpawnClass(classId, WriteSpawnClassTeam);
}

void WriteSpawnClassColour(CBitWriter& w, const CSpawnClass& c) {
    BeginSpawnClass(SPAWNCLASS_COLOUR, c, w);
    w.WriteC8(c.m_colour);
}
void SendSpawnClassColour(size_t classId) {
    SendSpawnClass(classId, WriteSpawnClassColour);
}

void WriteSpawnClassSpawnScreen(CBitWriter& w, const CSpawnClass& c) {
    BeginSpawnClass(SPAWNCLASS_SPAWN_SCREEN, c, w);
    w.WriteC8(c.m_spawnScreen);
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

void WriteSpawnClassAddWeapon(CBitWriter& w, const CSpawnClass& c, uint8_t slot) {
    BeginSpawnClass(SPAWNCLASS_ADD_WEAPON, c, w);
    w.WriteC8(slot);
    w.WriteC8(c.m_weapons[slot]);
    w.WriteCompactUInt(static_cast<uint32_t>(c.m_ammo[slot]));
}
void SendSpawnClassAddWeapon(size_t classId, uint8_t slot) {
    if (slot >= SPAWN_WEAPON_SLOTS) return;
    SendSpawnClass(classId, [slot](CBitWriter& w, const CSpawnClass& c) { WriteSpawnClassAddWeapon(w, c, slot); });
}

void WriteSpawnClassRemoveWeapon(CBitWriter& w, const CSpawnClass& c, uint8_t slot) {
    BeginSpawnClass(SPAWNCLASS_REMOVE_WEAPON, c, w);
    w.WriteC8(slot);
}
void SendSpawnClassRemoveWeapon(size_t classId, uint8_t slot) {
    if (slot >= SPAWN_WEAPON_SLOTS) return;
    SendSpawnClass(classId, [slot](CBitWriter& w, const CSpawnClass& c) { WriteSpawnClassRemoveWeapon(w, c, slot); });
}
