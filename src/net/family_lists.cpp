/*
 * Turns the tables of players, vehicles, markers and other world entities into messages that bring
 * one client up to date. For the block lists, a granted request leads to a Send function, which
 * hands a List function to SendWritten; the List function puts a header before the block that the
 * matching Records function fills. Handling data goes another way, as a run of separate messages.
 * Fields carry no tags, so the order of the Write calls is the format. The tables must not change
 * between the count and the last record. Four kinds also have the player's streaming marks reset
 * after sending.
 */
#include "net/family_lists.h"

#include "core/car_colours.h"
#include "core/handling_data.h"
#include "core/weapon_data.h"
#include "net/codec.h"
#include "net/family_vehicle.h"
#include "net/list_budget.h"
#include "net/send.h"
#include "platform/clock.h"
#include "world/blip_pool.h"
#include "world/checkpoint_pool.h"
#include "world/client_files.h"
#include "world/object_pool.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"
#include "world/spawn_pool.h"
#include "world/sphere_pool.h"
#include "world/train_pool.h"
#include "world/vehicle_pool.h"

namespace {

void WriteVec(CBitWriter& w, const CVector3& v) {
    w.WriteVector(v.x, v.y, v.z);
}

// Header, then the records in one compressed block.
template <typename Records>
void WriteList(ESend row, CBitWriter& w, Records records) {
    BeginMessage(row, w);
    // The header goes straight into the message and stays outside the block. The records need a
    // writer of their own because the block is handed over as a whole, once the last record is in
    // it.
    CBitWriter block;
    records(block);
    w.WriteCompressedBlock(block);
}

void WriteRgb(CBitWriter& w, uint8_t r, uint8_t g, uint8_t b) {
    w.WriteC8(r);
    w.WriteC8(g);
    w.WriteC8(b);
}

// The palette colours when both indices name an entry (255 never does), else the RGB colours.
void WriteVehicleColours(CBitWriter& w, const CVehiclePool& v) {
    // The test for 255 comes before the lookup, and the lookup's result is checked as well, so an
    // index without an entry falls through to RGB. One bad index drops both palette colours: with
    // 3 and 255, the stored RGB pair is sent for both. Either way two triples go out, so the
    // reader needs no flag to tell the cases apart.
    const CCarColour* first = v.m_colour1 != 255 ? PaletteColourAt(v.m_colour1) : nullptr;
    const CCarColour* second = v.m_colour2 != 255 ? PaletteColourAt(v.m_colour2) : nullptr;
    if (first && second) {
        WriteRgb(w, first->red, first->green, first->blue);
        WriteRgb(w, second->red, second->green, second->blue);
        return;
    }
    for (const CRgba& c : {v.m_rgbColour1, v.m_rgbColour2}) {
        WriteRgb(w, static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b));
    }
}

// Stops at zero, so a count that has fallen behind the per-entity marks can't turn negative while
// a list is being reset.
void LowerCount(int32_t& count) {
    if (count > 0) --count;
}

}  // namespace

// The pattern shared by the pool lists below: the count goes first, then a scan over the slots
// that skips empty ones and ends as soon as that many records are written. With slots 0, 4 and 9
// in use the count is 3, and the loop stops after slot 9 without looking at the rest. The reader
// trusts the count, so a skipped slot must not raise it.
void WriteColourRecords(CBitWriter& w) {
    const size_t count = CustomColourTable.Count();
    w.WriteCompactId(static_cast<uint16_t>(count));
    size_t written = 0;
    for (size_t id = 0; id < MAX_CUSTOM_COLOURS && written < count; ++id) {
        const CCustomColour* c = CustomColourTable.Lookup(id);
        if (!c) continue;
        ++written;
        // Stored as ARGB, sent as red, green, blue, alpha.
        w.WriteCompactId(c->m_id);
        // The narrowing cast keeps the low eight bits of each shift, so no mask is needed:
        // 0x80FF4020 goes out as FF, 40, 20 and then 80.
        w.WriteC8(static_cast<uint8_t>(c->m_colour >> 16));
        w.WriteC8(static_cast<uint8_t>(c->m_colour >> 8));
        w.WriteC8(static_cast<uint8_t>(c->m_colour));
        w.WriteC8(static_cast<uint8_t>(c->m_colour >> 24));
    }
}

void WritePlayerRecords(CBitWriter& w, const CPlayerPool& requester) {
    // One is taken off for the requester, who is expected to be in the table: with five players
    // the count is 4. The test for zero matters because the subtraction is unsigned and would wrap
    // to a huge number on an empty table.
    const size_t others = PlayerTable.Count() > 0 ? PlayerTable.Count() - 1 : 0;
    w.WriteC8(static_cast<uint8_t>(others));
    size_t written = 0;
    for (size_t id = 0; id < MAX_PLAYERS && written < others; ++id) {
        const CPlayerPool* p = PlayerTable.Lookup(id);
        // The requester is recognised by address, not by ID, so callers must pass the table's own
        // object. A copy would not match, and he would be listed in place of someone else.
        if (!p || p == &requester) continue;
        ++written;
        w.WriteC8(p->Id());
        w.WriteBit(p->m_joined);
        // A player who has not joined still takes up one of the announced records, made of just
        // the ID and a 0 bit. That is why he is counted before this test; the reader must stop at
        // the bit and go on to the next record.
        if (!p->m_joined) continue;
        w.WriteString(p->GetColouredName(), 64);
        WriteVec(w, p->m_position);
        w.WriteFloat(p->m_angle);
        w.WriteC8(p->m_health);
        w.WriteC8(p->m_armour);
        w.WriteC8(p->m_weapon);
        w.WriteC8(p->m_spawnClass);
        w.WriteC8(p->m_skin);
        w.WriteC8(p->m_team);
        w.WriteC8(p->m_island);
        w.WriteC8(p->m_alpha);
        w.WriteCompactInt(p->m_score);
        w.WriteCompactId(p->m_colour);
        w.WriteBit(p->HasFlag(PLAYER_SPAWNED));
        w.WriteC8(p->m_marker);
        w.WriteC8(p->m_markerScale);
        w.WriteC8(p->m_markerSprite);
        w.WriteC8(p->m_virtualWorld);
        w.WriteBit(p->m_nametag);
        // The colour is there only when the bit before it is 1, so the reader has to test that bit
        // before it reads on.
        if (p->m_nametag) {
            const CRgba& c = p->m_nametagColour;
            WriteRgb(w, static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b));
        }
    }
}

// WriteList calls its argument with nothing but the block, so the lambda carries the requester
// along to the record writer.
void WritePlayerList(CBitWriter& w, const CPlayerPool& requester) {
    WriteList(ESend::PlayerList, w, [&](CBitWriter& block) { WritePlayerRecords(block, requester); });
}
// The same player is both the receiver and the one left out of the records.
void SendPlayerList(const CPlayerPool& player) {
    SendWritten(ESend::PlayerList, ToPlayer(player), [&](CBitWriter& w) { WritePlayerList(w, player); });
}
// The request's content is not read; the sender and the kind of list are enough. When
// TakeListReply refuses, the request is dropped without an answer. The other list handlers follow
// the same pattern.
void HandlePlayerListRequest(CPlayerPool& player, CBitReader&) {
    if (TakeListReply(player.Id(), LIST_PLAYERS, qf::GetTimeMs())) SendPlayerList(player);
}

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
            // A slot with weapon 0 costs a single 0 bit, and its ammo is not sent. Weapon 17 with
            // 60 rounds followed by an empty slot gives 1, 17, 60, 0. The number of slots is not
            // in the message, so both ends must agree on SPAWN_WEAPON_SLOTS.
            const bool armed = c->m_weapons[slot] != 0;
            w.WriteBit(armed);
            if (!armed) continue;
            w.WriteC8(c->m_weapons[slot]);
            w.WriteCompactUInt(static_cast<uint32_t>(c->m_ammo[slot]));
        }
    }
}

// The records have no optional parts. The angle belongs to the player's position written before
// it; the camera's position and the point it looks at come after.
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
        // The position takes the compressed form here, while ObjectCreate writes the same field
        // with WriteVector. This record also carries the virtual world, which ObjectCreate leaves
        // out, so the two layouts can't share a reader.
        w.WriteCompressedVector(o->m_position.x, o->m_position.y, o->m_position.z);
        WriteVec(w, o->m_rotation);
        w.WriteC8(o->m_virtualWorld);
    }
}

// Records differ in length, because some models add fields in the middle. One field read wrongly
// therefore shifts the rest of its record and all the records after it.
void WriteVehicleRecords(CBitWriter& w) {
    const size_t count = VehicleTable.Count();
    w.WriteCompactId(static_cast<uint16_t>(count));
    size_t written = 0;
    for (size_t id = 0; id < MAX_VEHICLES && written < count; ++id) {
        const CVehiclePool* v = VehicleTable.Lookup(id);
        if (!v) continue;
        ++written;
        w.WriteCompactId(v->GetID());
        w.WriteCompactInt(v->m_model);
        w.WriteCompressedVector(v->m_position.x, v->m_position.y, v->m_position.z);
        w.WriteFloat(v->m_angle);
        // Health is reduced to a byte by VehicleHealthByte, so the client gets that byte and not
        // the stored value.
        w.WriteC8(VehicleHealthByte(v->GetHealth()));
        w.WriteC8(v->m_engineDamage);
        WriteVehicleColours(w, *v);
        w.WriteC8(v->GetStatusByte());
        w.WriteC8(static_cast<uint8_t>(v->m_addon));
        // These two models carry two extra floats, and no bit announces them. The reader has to
        // decide from the model sent earlier in the record, so a change to this test needs the
        // same change on the reading side.
        if (v->m_model == 97 || v->m_model == 122) {
            w.WriteFloat(v->m_reportValues[0]);
            w.WriteFloat(v->m_reportValues[1]);
        }
        w.WriteBit(v->GetWrecked());
        w.WriteBit(v->HasFlag2(VEHICLE_SIREN));
        w.WriteBit(v->HasFlag2(VEHICLE_SIREN_LIGHT));
        w.WriteC8(v->m_virtualWorld);
        w.WriteC8(v->m_lightState);
        w.WriteBit(v->HasFlag(VEHICLE_TAXI_LIGHT));
        // The number of doors and wheels is not sent; it follows from the array sizes. Resizing
        // either array changes the message format.
        for (uint8_t door : v->m_damage.doors) w.WriteC8(door);
        for (uint8_t wheel : v->m_damage.wheels) w.WriteC8(wheel);
        w.WriteCompactUInt(v->m_damage.panels);
        w.WriteCompactUInt(v->m_damage.lights);
        w.WriteBit(v->HasFlag2(VEHICLE_LOCKED));
        w.WriteC8(v->m_alpha);
        w.WriteC8(v->m_marker);
        w.WriteC8(v->m_markerScale);
        w.WriteC8(v->m_markerSprite);
        w.WriteCompactId(v->m_markerColour);
    }
}

void WritePickupRecords(CBitWriter& w) {
    const size_t count = PickupTable.Count();
    w.WriteCompactId(static_cast<uint16_t>(count));
    size_t written = 0;
    for (size_t id = 0; id < MAX_PICKUPS && written < count; ++id) {
        const CPickupPool* p = PickupTable.Lookup(id);
        if (!p) continue;
        ++written;
        w.WriteCompactId(p->Id());
        w.WriteCompactInt(p->m_model);
        w.WriteCompressedVector(p->m_position.x, p->m_position.y, p->m_position.z);
        // A pickup that has been picked up still fills its slot, so it is listed with this bit set
        // and not left out.
        w.WriteBit(p->HasFlag(PICKUP_PICKED_UP));
        w.WriteC8(p->m_virtualWorld);
    }
}

void ResetListedVehiclesFor(CPlayerPool& player) {
    const uint8_t id = player.Id();
    VehicleTable.ForEach([&](CVehiclePool* v) {
        // The mark has to be read before the next line clears it, or the count would never go
        // down. With three vehicles marked and a count of 3 the result is 0; with a count of 2 it
        // is also 0, since LowerCount stops there.
        if (v->IsStreamedFor(id)) LowerCount(player.m_streamedVehicles);
        v->SetStreamedFor(id, false);
        v->SetKnownTo(id, true);
    });
}

// Works as ResetListedVehiclesFor does, but against the player's separate count of streamed
// pickups.
void ResetListedPickupsFor(CPlayerPool& player) {
    const uint8_t id = player.Id();
    PickupTable.ForEach([&](CPickupPool* p) {
        if (p->IsStreamedFor(id)) LowerCount(player.m_streamedPickups);
        p->SetStreamedFor(id, false);
        p->SetKnownTo(id, true);
    });
}

void WriteCheckpointRecords(CBitWriter& w) {
    const size_t count = CheckpointTable.Count();
    w.WriteCompactId(static_cast<uint16_t>(count));
    size_t written = 0;
    for (size_t id = 0; id < MAX_CHECKPOINTS && written < count; ++id) {
        const CCheckpointPool* c = CheckpointTable.Lookup(id);
        if (!c) continue;
        ++written;
        w.WriteC16(c->m_id);
        WriteVec(w, c->m_position);
        w.WriteFloat(c->m_radius);
        w.WriteC8(c->m_type);
        // Each colour channel is sent as a 32-bit value here, whereas the sphere records narrow
        // theirs to 8 bits. The two record types look alike but can't be read by the same code.
        w.WriteC32(static_cast<uint32_t>(c->m_red));
        w.WriteC32(static_cast<uint32_t>(c->m_green));
        w.WriteC32(static_cast<uint32_t>(c->m_blue));
        w.WriteC8(c->m_listByte);
        w.WriteC8(c->m_virtualWorld);
    }
}

void WriteSphereRecords(CBitWriter& w) {
    const size_t count = SphereTable.Count();
    w.WriteCompactId(static_cast<uint16_t>(count));
    size_t written = 0;
    for (size_t id = 0; id < MAX_SPHERES && written < count; ++id) {
        const CSpherePool* s = SphereTable.Lookup(id);
        if (!s) continue;
        ++written;
        w.WriteC16(s->m_id);
        WriteVec(w, s->m_position);
        w.WriteFloat(s->m_radius);
        w.WriteC8(s->m_type);
        // The casts keep the low eight bits of each channel, so 255 is the highest value that
        // arrives unchanged.
        WriteRgb(w, static_cast<uint8_t>(s->m_red), static_cast<uint8_t>(s->m_green), static_cast<uint8_t>(s->m_blue));
        w.WriteC8(s->m_virtualWorld);
    }
}

void WriteBlipRecords(CBitWriter& w) {
    const size_t count = BlipTable.Count();
    w.WriteCompactId(static_cast<uint16_t>(count));
    size_t written = 0;
    for (size_t id = 0; id < MAX_BLIPS && written < count; ++id) {
        const CRadarPool* b = BlipTable.Lookup(id);
        if (!b) continue;
        ++written;
        // The ID is written in 8 bits, against 16 for checkpoints and spheres, although the count
        // before the records uses the same compact form in all three lists.
        w.WriteC8(b->m_id);
        w.WriteC8(b->m_spare1);
        w.WriteC8(b->m_spare2);
        w.WriteC8(b->m_size);
        w.WriteC8(static_cast<uint8_t>(b->m_displayType));
        w.WriteC8(static_cast<uint8_t>(b->m_icon));
        w.WriteCompactId(b->m_colour);
        WriteVec(w, b->m_position);
    }
}

// Reads the weapon data through its own count and slot functions, but scans it like the pool
// tables: empty slots are skipped and the loop ends at the count.
void WriteWeaponRecords(CBitWriter& w) {
    const int count = WeaponDataCount();
    w.WriteC8(static_cast<uint8_t>(count));
    int written = 0;
    for (int slot = 0; slot < MAX_WEAPON_SLOTS && written < count; ++slot) {
        const CWeaponData* d = WeaponDataAt(slot);
        if (!d) continue;
        ++written;
        w.WriteC8(d->slot);
        w.WriteC8(d->weaponId);
        // The order inside the braces is the order in the message. The elements must all be
        // int32_t, or the list's type can't be deduced. The cast keeps the 32 bits, so -1 goes out
        // as 4294967295 and becomes -1 again when the reader casts it back.
        for (int32_t value : {d->fireType, d->fireRate, d->reload, d->clipAmmo, d->damage, d->flags}) {
            w.WriteCompactUInt(static_cast<uint32_t>(value));
        }
        for (float value : {d->range, d->speed, d->radius, d->lifeSpan, d->spread}) w.WriteFloat(value);
        w.WriteVector(d->fireOffset[0], d->fireOffset[1], d->fireOffset[2]);
        w.WriteCompactInt(d->modelId);
    }
}

void ResetListedCheckpointsFor(CPlayerPool& player) {
    const uint8_t id = player.Id();
    // The ID is used directly as an index into m_streamed below, so it must be within the player
    // limit before the loop starts.
    if (id >= MAX_PLAYERS) return;
    CheckpointTable.ForEach([&](CCheckpointPool* c) {
        c->SetShownTo(id, 1);
        if (c->m_streamed[id] != 0) LowerCount(player.m_streamedCheckpoints);
        c->m_streamed[id] = 0;
    });
}

// Same steps as for checkpoints, with the player's sphere count. The old mark is again tested
// before it is cleared.
void ResetListedSpheresFor(CPlayerPool& player) {
    const uint8_t id = player.Id();
    if (id >= MAX_PLAYERS) return;
    SphereTable.ForEach([&](CSpherePool* s) {
        s->SetShownTo(id, 1);
        if (s->m_streamed[id] != 0) LowerCount(player.m_streamedSpheres);
        s->m_streamed[id] = 0;
    });
}

// The List functions differ only in the message row and the record writer, and these two must
// belong together: the row tells the client how to read the block.
void WriteCheckpointList(CBitWriter& w) {
    WriteList(ESend::CheckpointList, w, WriteCheckpointRecords);
}
void WriteSphereList(CBitWriter& w) {
    WriteList(ESend::SphereList, w, WriteSphereRecords);
}
void WriteBlipList(CBitWriter& w) {
    WriteList(ESend::BlipList, w, WriteBlipRecords);
}
void WriteWeaponList(CBitWriter& w) {
    WriteList(ESend::WeaponList, w, WriteWeaponRecords);
}
// The row is named here for sending and again in WriteWeaponList for the header. Keep both the
// same when adding or copying a list.
void SendWeaponList(const CPlayerPool& player) {
    SendWritten(ESend::WeaponList, ToPlayer(player), WriteWeaponList);
}
void SendCheckpointList(const CPlayerPool& player) {
    SendWritten(ESend::CheckpointList, ToPlayer(player), WriteCheckpointList);
}
void SendSphereList(const CPlayerPool& player) {
    SendWritten(ESend::SphereList, ToPlayer(player), WriteSphereList);
}
void SendBlipList(const CPlayerPool& player) {
    SendWritten(ESend::BlipList, ToPlayer(player), WriteBlipList);
}

void WriteVehicleList(CBitWriter& w) {
    WriteList(ESend::VehicleList, w, WriteVehicleRecords);
}
void WritePickupList(CBitWriter& w) {
    WriteList(ESend::PickupList, w, WritePickupRecords);
}
void SendVehicleList(const CPlayerPool& player) {
    SendWritten(ESend::VehicleList, ToPlayer(player), WriteVehicleList);
}
void SendPickupList(const CPlayerPool& player) {
    SendWritten(ESend::PickupList, ToPlayer(player), WritePickupList);
}

void WriteColourList(CBitWriter& w) {
    WriteList(ESend::ColourList, w, WriteColourRecords);
}
void SendColourList(const CPlayerPool& player) {
    SendWritten(ESend::ColourList, ToPlayer(player), WriteColourList);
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
void HandleVehicleListRequest(CPlayerPool& player, CBitReader&) {
    // A refused request returns before the reset as well. Otherwise vehicles would be marked as
    // known to the player although no list had gone out to him.
    if (!TakeListReply(player.Id(), LIST_VEHICLES, qf::GetTimeMs())) return;
    SendVehicleList(player);
    ResetListedVehiclesFor(player);
}
void HandlePickupListRequest(CPlayerPool& player, CBitReader&) {
    // Refusal skips both steps here too, so the pickups' marks and the player's count change only
    // along with a list.
    if (!TakeListReply(player.Id(), LIST_PICKUPS, qf::GetTimeMs())) return;
    SendPickupList(player);
    ResetListedPickupsFor(player);
}
void HandleCheckpointListRequest(CPlayerPool& player, CBitReader&) {
    if (!TakeListReply(player.Id(), LIST_CHECKPOINTS, qf::GetTimeMs())) return;
    SendCheckpointList(player);
    // Marks the checkpoints as shown and not streamed in, which fits only a player who has just
    // been sent them.
    ResetListedCheckpointsFor(player);
}
void HandleSphereListRequest(CPlayerPool& player, CBitReader&) {
    if (!TakeListReply(player.Id(), LIST_SPHERES, qf::GetTimeMs())) return;
    SendSphereList(player);
    ResetListedSpheresFor(player);
}
// No per-player marks are touched after this list, so a repeated request just sends the blips
// again.
void HandleBlipListRequest(CPlayerPool& player, CBitReader&) {
    if (TakeListReply(player.Id(), LIST_BLIPS, qf::GetTimeMs())) SendBlipList(player);
}
void HandleWeaponListRequest(CPlayerPool& player, CBitReader&) {
    if (TakeListReply(player.Id(), LIST_WEAPONS, qf::GetTimeMs())) SendWeaponList(player);
}

void WriteHandlingListMessage(CBitWriter& w, const CHandlingData& h, uint16_t id, bool vehicleRecord) {
    BeginMessage(ESend::HandlingList, w);
    w.WriteCompactId(id);
    // The record's model goes out next to the ID because the two can differ. A vehicle in slot 12
    // with a record for model 130 sends 12, then 130; a model record sends the model it was looked
    // up by as its ID.
    w.WriteCompactId(static_cast<uint16_t>(h.model));
    w.WriteC8(h.handlingIndex);
    w.WriteVector(h.dimensions[0], h.dimensions[1], h.dimensions[2]);
    w.WriteVector(h.centreOfMass[0], h.centreOfMass[1], h.centreOfMass[2]);
    // The order inside the braces is the message order, and all the fields must be float for the
    // list's type to be deduced. Inserting a field here moves everything after it.
    for (float f : {h.mass, h.tractionMultiplier, h.engineAcceleration, h.maxVelocity, h.brakeDeceleration, h.brakeBias,
                    h.steeringLock, h.tractionLoss, h.tractionBias, h.suspensionForceLevel, h.suspensionDampingLevel,
                    h.suspensionUpperLimit, h.suspensionLowerLimit, h.suspensionBias, h.collisionDamageMultiplier,
                    h.seatOffsetDistance})
        w.WriteFloat(f);
    for (char c : {h.engineType, h.driveType}) w.WriteC8(static_cast<uint8_t>(c));
    w.WriteC8(h.numberOfGears);
    w.WriteC8(h.frontLights);
    w.WriteC8(h.rearLights);
    w.WriteCompactInt(h.percentSubmerged);
    w.WriteCompactInt(h.abs);
    w.WriteCompactUInt(h.flags);
    w.WriteCompactUInt(static_cast<uint32_t>(h.monetaryValue));
    // This bit says whether the ID was a slot or a model. As it comes last, the reader must keep
    // the ID until the whole record is read.
    w.WriteBit(vehicleRecord);
}

// Runs two passes, vehicle records and then model records, with a count of finds in each so that
// the scan can end early. The callback gets the shared writer, so it must use or copy the content
// before it returns.
size_t ForEachHandlingListMessage(const std::function<void(const CBitWriter&)>& each) {
    CBitWriter w;
    size_t sent = 0;
    const size_t vehicleRecords = VehicleHandlingCount();
    for (size_t slot = 0, n = 0; slot < MAX_VEHICLE_HANDLING && n < vehicleRecords; ++slot) {
        const CHandlingData* h = VehicleHandlingAt(static_cast<int>(slot));
        if (!h) continue;
        ++n;
        // Without this each message would still contain the ones before it.
        w.Reset();
        WriteHandlingListMessage(w, *h, static_cast<uint16_t>(slot), true);
        each(w);
        ++sent;
    }
    // 149's record is 103's and went out as 103; the lookup skips the IDs that are no models.
    const size_t modelRecords = ModelHandlingCount();
    // Both ends of the range are included. 149 is passed over before n goes up, so the record it
    // shares is counted once, under 103.
    for (int model = 90, n = 0; model <= 150 && static_cast<size_t>(n) < modelRecords; ++model) {
        if (model == 149) continue;
        const CHandlingData* h = LookupModelHandling(model);
        if (!h) continue;
        ++n;
        w.Reset();
        WriteHandlingListMessage(w, *h, static_cast<uint16_t>(model), false);
        each(w);
        ++sent;
    }
    // Covers both passes: 3 vehicle records and 50 model records give 53.
    return sent;
}

void SendHandlingList(const CPlayerPool& player) {
    // This path calls Deliver itself, since one request produces many messages. Checking the
    // network first avoids building them all when it is not running.
    if (!IsNetworkRunning()) return;
    const CReceivers to = ToPlayer(player);
    ForEachHandlingListMessage([&](const CBitWriter& w) { Deliver(w, ESend::HandlingList, to); });
}
void HandleHandlingListRequest(CPlayerPool& player, CBitReader&) {
    // One grant covers the whole run of messages, not each message.
    if (TakeListReply(player.Id(), LIST_HANDLING, qf::GetTimeMs())) SendHandlingList(player);
}
void HandleColourListRequest(CPlayerPool& player, CBitReader&) {
    if (TakeListReply(player.Id(), LIST_COLOURS, qf::GetTimeMs())) SendColourList(player);
}

void WriteTrainRecords(CBitWriter& w) {
    const size_t count = TrainTable.Count();
    w.WriteC8(static_cast<uint8_t>(count));
    // There is no limit on the number written here, unlike in the slot scans above. The count sent
    // first holds only if ForEach visits exactly as many carriages as Count reports.
    TrainTable.ForEach([&](const CTrainPool* t) {
        w.WriteC8(static_cast<uint8_t>(t->GetID()));
        w.WriteC8(t->m_carriage);
        w.WriteC8(t->m_track);
    });
}
void WriteTrainList(CBitWriter& w) {
    WriteList(ESend::TrainList, w, WriteTrainRecords);
}
void SendTrainList(const CPlayerPool& player) {
    SendWritten(ESend::TrainList, ToPlayer(player), WriteTrainList);
}
void HandleTrainListRequest(CPlayerPool& player, CBitReader&) {
    if (TakeListReply(player.Id(), LIST_TRAINS, qf::GetTimeMs())) SendTrainList(player);
}
