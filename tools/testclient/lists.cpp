/*
 * Turns the world-state list messages into vectors of records. Most decoders only supply a count
 * encoding and a lambda that reads one record; DecodeList inflates the block through
 * ReadListBlock, reads the count, runs the lambda per entry and checks that the block was used up.
 * The handling message has no block or count and is read straight from the payload. No decoder
 * here compares the family or sub-ID, so the caller must pick the one that fits the message.
 */
#include "testclient/lists.h"

#include "testclient/client.h"

namespace {

// Reads the vector encoding of ReadVector. It is not interchangeable with CompressedVec: each
// record must use the form its sender wrote, or the fields after it shift.
SListVec Vec(CWireReader& r) {
    SListVec v;
    r.ReadVector(v.x, v.y, v.z);
    return v;
}

SListVec CompressedVec(CWireReader& r) {
    SListVec v;
    r.ReadCompressedVector(v.x, v.y, v.z);
    return v;
}

// The encoding of the count in front of the records. It belongs to the list's wire format: a wrong
// choice misplaces the first record and all that follow.
enum class ECount { C8, Cid };

// Inflates the block, reads the count and one record per entry with `read`.
template <typename Record, typename Read>
bool DecodeList(const SReceivedMessage& message, ECount countType, std::vector<Record>& out, Read read) {
    // Clearing first means a block that does not inflate leaves an empty list. A later failure can
    // leave the complete records read so far, so the result must be checked before the list is
    // used.
    out.clear();
    std::vector<uint8_t> plain;
    if (!ReadListBlock(message, plain)) return false;
    CWireReader r(std::move(plain));
    const uint32_t count = countType == ECount::C8 ? r.ReadC8() : r.ReadCompactId();
    // Testing for a short reader here ends the loop early when the count is larger than the block
    // can hold.
    for (uint32_t i = 0; i < count && !r.IsShort(); ++i) {
        // A fresh record per entry, so fields its lambda skips keep their defaults and not the
        // values of the entry before.
        Record record;
        read(r, record);
        // A record that ran past the end is dropped, leaving only whole records in the list.
        if (r.IsShort()) break;
        out.push_back(record);
    }
    // What follows the last record is only the padding of its last byte.
    return !r.IsShort() && out.size() == count && r.Remaining() < 8;
}

}  // namespace

// Gives the inflated bytes without interpreting them, so a caller can also look at the raw
// records. DecodeList builds its second reader on this result.
bool ReadListBlock(const SReceivedMessage& message, std::vector<uint8_t>& plain) {
    CWireReader r = message.Payload();
    return r.ReadBlock(plain) && !r.IsShort();
}

bool DecodeColourList(const SReceivedMessage& message, std::vector<SColourRecord>& out) {
    return DecodeList(message, ECount::Cid, out, [](CWireReader& r, SColourRecord& c) {
        c.id = r.ReadCompactId();
        c.r = r.ReadC8();
        c.g = r.ReadC8();
        c.b = r.ReadC8();
        c.a = r.ReadC8();
    });
}

bool DecodeSpawnClassList(const SReceivedMessage& message, std::vector<SSpawnClassRecord>& out) {
    return DecodeList(message, ECount::C8, out, [](CWireReader& r, SSpawnClassRecord& c) {
        c.id = r.ReadC8();
        c.skin = r.ReadC8();
        c.team = r.ReadC8();
        c.colour = r.ReadC8();
        c.spawnScreen = r.ReadC8();
        c.position = Vec(r);
        c.angle = r.ReadFloat();
        // Each of the 12 slots costs at least one bit. Weapon and ammo follow only a 1 bit, so an
        // empty slot keeps 0 in both arrays.
        for (int slot = 0; slot < 12; ++slot) {
            if (!r.ReadBit()) continue;
            c.weapons[slot] = r.ReadC8();
            c.ammo[slot] = r.ReadCompactUInt();
        }
    });
}

bool DecodeSpawnScreenList(const SReceivedMessage& message, std::vector<SSpawnScreenRecord>& out) {
    return DecodeList(message, ECount::C8, out, [](CWireReader& r, SSpawnScreenRecord& s) {
        s.id = r.ReadC8();
        s.playerPosition = Vec(r);
        s.angle = r.ReadFloat();
        s.cameraPosition = Vec(r);
        s.cameraLookAt = Vec(r);
    });
}

bool DecodePlayerList(const SReceivedMessage& message, std::vector<SPlayerRecord>& out) {
    return DecodeList(message, ECount::C8, out, [](CWireReader& r, SPlayerRecord& p) {
        p.id = r.ReadC8();
        p.joined = r.ReadBit();
        // This leaves only the lambda: DecodeList still stores the record, with its id and default
        // values. Reading on would take the next player's bits for this one's fields.
        if (!p.joined) return;
        p.name = r.ReadString(64);
        p.position = Vec(r);
        p.angle = r.ReadFloat();
        // The order of the pointers is the order on the wire, not merely a list of fields;
        // rearranging it swaps values without any error.
        for (uint8_t* field : {&p.health, &p.armour, &p.weapon, &p.spawnClass, &p.skin, &p.team, &p.island, &p.alpha})
            *field = r.ReadC8();
        p.score = r.ReadCompactInt();
        p.colour = r.ReadCompactId();
        p.spawned = r.ReadBit();
        for (uint8_t* field : {&p.marker, &p.markerScale, &p.markerSprite, &p.virtualWorld}) *field = r.ReadC8();
        p.nametag = r.ReadBit();
        // The three colour bytes are sent only with a nametag; otherwise they stay 0 and the next
        // record starts here.
        if (!p.nametag) return;
        for (uint8_t& c : p.nametagRgb) c = r.ReadC8();
    });
}

bool DecodeVehicleList(const SReceivedMessage& message, std::vector<SVehicleRecord>& out) {
    return DecodeList(message, ECount::Cid, out, [](CWireReader& r, SVehicleRecord& v) {
        v.id = r.ReadCompactId();
        v.model = r.ReadCompactInt();
        v.position = CompressedVec(r);
        v.angle = r.ReadFloat();
        v.health = r.ReadC8();
        v.engineDamage = r.ReadC8();
        for (uint8_t& c : v.rgb) c = r.ReadC8();
        v.status = r.ReadC8();
        v.addon = r.ReadC8();
        // No bit announces the two report values: their presence follows from the model just read.
        // Model 97 has two more floats before the wrecked bit, model 98 goes straight to it. A
        // model missing from this test would misalign the rest of the list.
        v.hasReportValues = v.model == 97 || v.model == 122;
        if (v.hasReportValues) {
            v.reportValues[0] = r.ReadFloat();
            v.reportValues[1] = r.ReadFloat();
        }
        v.wrecked = r.ReadBit();
        v.siren = r.ReadBit();
        v.sirenLight = r.ReadBit();
        v.virtualWorld = r.ReadC8();
        v.lightState = r.ReadC8();
        v.taxiLight = r.ReadBit();
        // The array sizes set how many bytes are read, six doors and then four wheels, so resizing
        // either array changes the wire format.
        for (uint8_t& d : v.doors) d = r.ReadC8();
        for (uint8_t& w : v.wheels) w = r.ReadC8();
        v.panels = r.ReadCompactUInt();
        v.lights = r.ReadCompactUInt();
        v.locked = r.ReadBit();
        v.alpha = r.ReadC8();
        v.marker = r.ReadC8();
        v.markerScale = r.ReadC8();
        v.markerSprite = r.ReadC8();
        v.markerColour = r.ReadCompactId();
    });
}

bool DecodeObjectList(const SReceivedMessage& message, std::vector<SObjectRecord>& out) {
    return DecodeList(message, ECount::Cid, out, [](CWireReader& r, SObjectRecord& o) {
        o.id = r.ReadCompactId();
        o.model = r.ReadCompactInt();
        // An object mixes both vector forms: the position is compressed, the rotation is not.
        o.position = CompressedVec(r);
        o.rotation = Vec(r);
        o.virtualWorld = r.ReadC8();
    });
}

bool DecodePickupList(const SReceivedMessage& message, std::vector<SPickupRecord>& out) {
    return DecodeList(message, ECount::Cid, out, [](CWireReader& r, SPickupRecord& p) {
        p.id = r.ReadCompactId();
        p.model = r.ReadCompactInt();
        p.position = CompressedVec(r);
        p.pickedUp = r.ReadBit();
        p.virtualWorld = r.ReadC8();
    });
}

bool DecodeCheckpointList(const SReceivedMessage& message, std::vector<SCheckpointRecord>& out) {
    return DecodeList(message, ECount::Cid, out, [](CWireReader& r, SCheckpointRecord& c) {
        // The id uses ReadC16 although the list's count is a compact id; the two encodings are
        // chosen separately.
        c.id = r.ReadC16();
        c.position = Vec(r);
        c.radius = r.ReadFloat();
        c.type = r.ReadC8();
        // Checkpoint colours are read as 32-bit values, unlike the 8-bit ones of the otherwise
        // similar sphere record.
        c.r = r.ReadC32();
        c.g = r.ReadC32();
        c.b = r.ReadC32();
        c.reserved = r.ReadC8();
        c.virtualWorld = r.ReadC8();
    });
}

bool DecodeSphereList(const SReceivedMessage& message, std::vector<SSphereRecord>& out) {
    return DecodeList(message, ECount::Cid, out, [](CWireReader& r, SSphereRecord& s) {
        s.id = r.ReadC16();
        s.position = Vec(r);
        s.radius = r.ReadFloat();
        s.type = r.ReadC8();
        s.r = r.ReadC8();
        s.g = r.ReadC8();
        s.b = r.ReadC8();
        s.virtualWorld = r.ReadC8();
    });
}

bool DecodeBlipList(const SReceivedMessage& message, std::vector<SBlipRecord>& out) {
    return DecodeList(message, ECount::Cid, out, [](CWireReader& r, SBlipRecord& b) {
        // Six single bytes in wire order. The two reserved ones are kept in the record and not
        // skipped, so a test can look at them.
        for (uint8_t* field : {&b.id, &b.reserved1, &b.reserved2, &b.size, &b.displayType, &b.icon})
            *field = r.ReadC8();
        b.colour = r.ReadCompactId();
        b.position = Vec(r);
    });
}

bool DecodeWeaponList(const SReceivedMessage& message, std::vector<SWeaponRecord>& out) {
    return DecodeList(message, ECount::C8, out, [](CWireReader& r, SWeaponRecord& w) {
        w.slot = r.ReadC8();
        w.weaponId = r.ReadC8();
        // The six integers come before the five floats, and each group is read in the order of its
        // pointers.
        for (uint32_t* field : {&w.fireType, &w.fireRate, &w.reload, &w.clipAmmo, &w.damage, &w.flags})
            *field = r.ReadCompactUInt();
        for (float* field : {&w.range, &w.speed, &w.radius, &w.lifeSpan, &w.spread}) *field = r.ReadFloat();
        w.fireOffset = Vec(r);
        w.model = r.ReadCompactInt();
    });
}

bool DecodeTrainList(const SReceivedMessage& message, std::vector<SCarriageRecord>& out) {
    return DecodeList(message, ECount::C8, out, [](CWireReader& r, SCarriageRecord& c) {
        c.slot = r.ReadC8();
        c.index = r.ReadC8();
        c.track = r.ReadC8();
    });
}

// Reads one record per message, so a caller collects the list over several calls. Only running
// short fails; bits left after the last field are not checked, unlike in DecodeList.
bool DecodeHandlingListMessage(const SReceivedMessage& message, SHandlingListRecord& h) {
    // Resets a record the caller may be reusing from the message before.
    h = SHandlingListRecord{};
    CWireReader r = message.Payload();
    h.id = r.ReadCompactId();
    h.model = r.ReadCompactId();
    h.handlingIndex = r.ReadC8();
    h.dimensions = Vec(r);
    h.centreOfMass = Vec(r);
    for (float& f : h.floats) f = r.ReadFloat();
    for (uint8_t* field : {&h.engineType, &h.driveType, &h.gears, &h.frontLights, &h.rearLights}) *field = r.ReadC8();
    h.percentSubmerged = r.ReadCompactInt();
    h.abs = r.ReadCompactInt();
    h.flags = r.ReadCompactUInt();
    h.monetaryValue = r.ReadCompactUInt();
    h.vehicleRecord = r.ReadBit();
    return !r.IsShort();
}
