#include "net/family_lists.h"

#include "net/codec.h"
#include "net/list_budget.h"
#include "net/send.h"
#include "platform/clock.h"
#include "world/object_pool.h"
#include "world/spawn_pool.h"

namespace {

void WriteVec(CBitWriter& w, const CVector3& v) {
    w.WriteVector(v.x, v.y, v.z);
}

// Header, then the records in one compressed block.
template <typename Records>
void WriteList(ESend row, CBitWriter& w, Records records) {
    BeginMessage(row, w);
    CBitWriter block;
    records(block);
    w.WriteCompressedBlock(block);
}

}  // namespace

void WriteSpawnClassRecords(CBitWriter& w) {
    const size_t count = SpawnClassTable.Count();
    w.WriteC8(static_cast<uint8_t>(count));
    size_t written = 0;
    for (size_t id = 0; id < MAX_SPAWN_CLASSES && written < count; ++id) {
        const CSpawnClass* c = SpawnClassTable.Lookup(id);
        if (!c) continue;
        ++written;
        w.WriteC8(c->m_id);
        w.WriteC8(c->m_skin);
        w.WriteC8(c->m_team);
        w.WriteC8(c->m_colour);
        w.WriteC8(c->m_spawnScreen);
        WriteVec(w, c->m_position);
        w.WriteFloat(c->m_angle);
        for (int slot = 0; slot < SPAWN_WEAPON_SLOTS; ++slot) {
            const bool armed = c->m_weapons[slot] != 0;
            w.WriteBit(armed);
            if (!armed) continue;
            w.WriteC8(c->m_weapons[slot]);
            w.WriteCompactUInt(static_cast<uint32_t>(c->m_ammo[slot]));
        }
    }
}

void WriteSpawnScreenRecords(CBitWriter& w) {
    const size_t count = SpawnScreenTable.Count();
    w.WriteC8(static_cast<uint8_t>(count));
    size_t written = 0;
    for (size_t id = 0; id < MAX_SPAWN_SCREENS && written < count; ++id) {
        const CSpawnScreen* s = SpawnScreenTable.Lookup(id);
        if (!s) continue;
        ++written;
        w.WriteC8(s->m_id);
        WriteVec(w, s->m_playerPosition);
        w.WriteFloat(s->m_angle);
        WriteVec(w, s->m_cameraPosition);
        WriteVec(w, s->m_cameraLookAt);
    }
}

void WriteObjectRecords(CBitWriter& w) {
    const size_t count = ObjectTable.Count();
    w.WriteCompactId(static_cast<uint16_t>(count));
    size_t written = 0;
    for (size_t id = 0; id < MAX_OBJECTS && written < count; ++id) {
        const CObjectPool* o = ObjectTable.Lookup(id);
        if (!o) continue;
        ++written;
        w.WriteCompactId(o->m_id);
        w.WriteCompactInt(o->m_model);
        w.WriteCompressedVector(o->m_position.x, o->m_position.y, o->m_position.z);
        WriteVec(w, o->m_rotation);
        w.WriteC8(o->m_virtualWorld);
    }
}

void WriteSpawnClassList(CBitWriter& w) {
    WriteList(ESend::SpawnClassList, w, WriteSpawnClassRecords);
}
void WriteSpawnScreenList(CBitWriter& w) {
    WriteList(ESend::SpawnScreenList, w, WriteSpawnScreenRecords);
}
void WriteObjectList(CBitWriter& w) {
    WriteList(ESend::ObjectList, w, WriteObjectRecords);
}

void SendSpawnClassList(const CPlayerPool& player) {
    SendWritten(ESend::SpawnClassList, ToPlayer(player), WriteSpawnClassList);
}
void SendSpawnScreenList(const CPlayerPool& player) {
    SendWritten(ESend::SpawnScreenList, ToPlayer(player), WriteSpawnScreenList);
}
void SendObjectList(const CPlayerPool& player) {
    SendWritten(ESend::ObjectList, ToPlayer(player), WriteObjectList);
}

void HandleSpawnClassListRequest(CPlayerPool& player, CBitReader&) {
    if (TakeListReply(player.Id(), LIST_SPAWN_CLASSES, qf::GetTimeMs())) SendSpawnClassList(player);
}
void HandleSpawnScreenListRequest(CPlayerPool& player, CBitReader&) {
    if (TakeListReply(player.Id(), LIST_SPAWN_SCREENS, qf::GetTimeMs())) SendSpawnScreenList(player);
}
void HandleObjectListRequest(CPlayerPool& player, CBitReader&) {
    if (TakeListReply(player.Id(), LIST_OBJECTS, qf::GetTimeMs())) SendObjectList(player);
}
