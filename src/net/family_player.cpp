#include "net/family_player.h"

#include <cmath>

#include "BitStream.h"

bool IsVelocityPresent(const float* velocity) {
    return std::fabs(velocity[0]) > 0.000001f || std::fabs(velocity[1]) > 0.000001f ||
           std::fabs(velocity[2]) > 0.000001f;
}

void WriteKeyStatesMessage(CBitWriter& w, uint8_t playerId, uint16_t keys) {
    BeginPlayerActionMessage(PA_KEY_STATES, w);
    w.WriteUInt8(playerId);
    w.WriteUInt16(keys);
}

void WriteOnFootSyncMessage(CBitWriter& w, uint8_t playerId, uint16_t keys, const float* position,
                            const float* velocity, float angle, uint8_t footByte, uint8_t weapon, uint8_t health,
                            uint8_t armour) {
    BeginPlayerActionMessage(PA_ONFOOT_SYNC, w);
    w.WriteC8(playerId);
    w.WriteUInt16(keys);
    w.WriteFloat(position[0]);
    w.WriteFloat(position[1]);
    w.WriteFloat(position[2]);
    // Always present here, even standing still (then only the 32-bit zero length).
    w.WriteVector(velocity[0], velocity[1], velocity[2]);
    w.WriteFloat(angle);
    w.WriteC8(footByte);
    w.WriteC8(weapon);
    w.WriteC8(health);
    w.WriteBit(armour != 0);
    if (armour != 0) w.WriteC8(armour);
}

void WriteOnFootPositionMessage(CBitWriter& w, uint8_t playerId, const float* position, const float* velocity,
                                float angle) {
    BeginPlayerActionMessage(PA_ONFOOT_POSITION, w);
    w.WriteC8(playerId);
    w.WriteCompressedVector(position[0], position[1], position[2]);
    const bool moving = IsVelocityPresent(velocity);
    w.WriteBit(moving);
    if (moving) w.WriteVector(velocity[0], velocity[1], velocity[2]);
    w.WriteFloat(angle);
}

void WritePassengerSyncMessage(CBitWriter& w, uint8_t playerId, uint16_t vehicleId, const float* position, float angle,
                               uint8_t seat) {
    BeginPlayerActionMessage(PA_PASSENGER_SYNC, w);
    w.WriteC8(playerId);
    w.WriteCompactId(vehicleId);
    w.WriteVector(position[0], position[1], position[2]);
    w.WriteFloat(angle);
    w.WriteC8(seat);
}

void WriteTrainPassengerSyncMessage(CBitWriter& w, uint8_t playerId, uint16_t carriageId, const float* position,
                                    uint8_t seat) {
    BeginPlayerActionMessage(PA_TRAIN_PASSENGER_SYNC, w);
    w.WriteC8(playerId);
    w.WriteCompactId(carriageId);
    w.WriteVector(position[0], position[1], position[2]);
    w.WriteC8(seat);
}

void WriteWeaponSyncMessage(CBitWriter& w, uint8_t playerId, const SAimBlock& block, uint8_t weaponState,
                            uint8_t weapon, uint32_t ammo) {
    BeginPlayerActionMessage(PA_WEAPON_SYNC, w);
    w.WriteUInt8(playerId);
    for (const auto& v : block.v) {
        w.WriteFloat(v[0]);
        w.WriteFloat(v[1]);
        w.WriteFloat(v[2]);
    }
    w.WriteC8(weaponState);
    w.WriteC8(weapon);
    w.WriteCompactUInt(ammo);
}

void WriteWeaponVectorSyncMessage(CBitWriter& w, uint8_t playerId, const SAimBlock& block, uint8_t weaponState) {
    BeginPlayerActionMessage(PA_WEAPON_VECTOR_SYNC, w);
    w.WriteUInt8(playerId);
    if (block.rawData) {
        CopyBits(w, block.rawData, block.rawBytes, block.rawBitOffset, block.rawBitCount);
    } else {
        w.WriteVector(block.v[0][0], block.v[0][1], block.v[0][2]);
        w.WriteVector(block.v[1][0], block.v[1][1], block.v[1][2]);
        w.WriteCompressedVector(block.v[2][0], block.v[2][1], block.v[2][2]);
        w.WriteCompressedVector(block.v[3][0], block.v[3][1], block.v[3][2]);
    }
    w.WriteC8(weaponState);
}

void CopyBits(CBitWriter& w, const uint8_t* data, size_t bytes, size_t bitOffset, size_t bitCount) {
    const size_t total = bytes * 8;
    if (!data || bitOffset >= total || bitCount == 0) return;
    if (bitCount > total - bitOffset) bitCount = total - bitOffset;
    // The source stream only reads; the library's constructor wants a mutable pointer.
    RakNet::BitStream source(const_cast<unsigned char*>(data), static_cast<unsigned int>(bytes), false);
    source.SetReadOffset(static_cast<RakNet::BitSize_t>(bitOffset));
    w.GetStream().Write(&source, static_cast<RakNet::BitSize_t>(bitCount));
}
