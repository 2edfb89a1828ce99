#include "net/family_player_handlers.h"

namespace {

void ReadFloats(CBitReader& r, float* v) {
    v[0] = r.ReadFloat();
    v[1] = r.ReadFloat();
    v[2] = r.ReadFloat();
}

}  // namespace

void ReadOnFootSyncReport(CBitReader& r, SOnFootSyncReport& out) {
    out = SOnFootSyncReport{};
    out.keys = r.ReadUInt16();
    ReadFloats(r, out.position);
    r.ReadVector(out.velocity[0], out.velocity[1], out.velocity[2]);
    out.heading = r.ReadFloat();
    out.footState = r.ReadC8();
    if (r.IsShort()) out.footState = 4;
    out.weapon = r.ReadC8();
    out.health = r.ReadC8();
    out.armour = r.ReadBit() ? r.ReadC8() : 0;
}

void ReadOnFootPositionReport(CBitReader& r, SOnFootPositionReport& out) {
    out = SOnFootPositionReport{};
    r.ReadCompressedVector(out.position[0], out.position[1], out.position[2]);
    if (r.ReadBit()) r.ReadVector(out.velocity[0], out.velocity[1], out.velocity[2]);
    out.heading = r.ReadFloat();
}

void ReadPassengerSyncReport(CBitReader& r, SPassengerSyncReport& out) {
    out = SPassengerSyncReport{};
    out.vehicle = r.ReadCompactShort();
    r.ReadVector(out.position[0], out.position[1], out.position[2]);
    out.heading = r.ReadFloat();
    out.seat = r.ReadC8();
}

void ReadTrainPassengerSyncReport(CBitReader& r, SPassengerSyncReport& out) {
    out = SPassengerSyncReport{};
    out.vehicle = r.ReadCompactShort();
    r.ReadVector(out.position[0], out.position[1], out.position[2]);
    out.seat = r.ReadC8();
}

void ReadSpawnReport(CBitReader& r, SSpawnReport& out) {
    out = SSpawnReport{};
    out.spawnClass = r.ReadC8();
    r.ReadVector(out.position[0], out.position[1], out.position[2]);
    out.heading = r.ReadFloat();
}

void ReadDeathReport(CBitReader& r, SDeathReport& out) {
    out.killer = r.ReadUInt8();
    out.reason = r.ReadUInt8();
    out.bodyPart = r.ReadUInt8();
}

void ReadWeaponSyncReport(CBitReader& r, SWeaponSyncReport& out) {
    out = SWeaponSyncReport{};
    for (auto& v : out.aim.v) ReadFloats(r, v);
    out.weaponState = r.ReadC8();
    out.weapon = r.ReadC8();
    out.ammo = r.ReadCompactUInt();
}

void ReadWeaponVectorSyncReport(CBitReader& r, const uint8_t* data, size_t bytes, SWeaponSyncReport& out) {
    out = SWeaponSyncReport{};
    const size_t begin = r.GetReadOffset();
    r.ReadVector(out.aim.v[0][0], out.aim.v[0][1], out.aim.v[0][2]);
    r.ReadVector(out.aim.v[1][0], out.aim.v[1][1], out.aim.v[1][2]);
    r.ReadCompressedVector(out.aim.v[2][0], out.aim.v[2][1], out.aim.v[2][2]);
    r.ReadCompressedVector(out.aim.v[3][0], out.aim.v[3][1], out.aim.v[3][2]);
    const size_t end = r.GetReadOffset();
    // A short report is relayed from the decoded (zeroed) values instead of its cut bits.
    if (!r.IsShort()) {
        out.aim.rawData = data;
        out.aim.rawBytes = bytes;
        out.aim.rawBitOffset = begin;
        out.aim.rawBitCount = end - begin;
    }
    out.weaponState = r.ReadC8();
}

void ReadFallReport(CBitReader& r, SFallReport& out) {
    out = SFallReport{};
    out.first = r.ReadCompactInt();
    out.second = r.ReadCompactInt();
    out.third = r.ReadC8();
    // The vector that follows is read by the client's convention but not used.
}
