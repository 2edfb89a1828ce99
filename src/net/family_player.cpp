/*
 * Turns the state of a player record into the player messages the server sends. The layout writers
 * at the top produce whole messages from plain values, starting with BeginMessage; builders that
 * relay by range fill a stack writer with them and hand it to the relay. The other builders call
 * SendMessage with a lambda that writes the fields alone, without BeginMessage. Nothing here
 * changes a record, so a caller must store a new value before calling the builder that reads it.
 * Field order and encoding are the wire format: changing either breaks whoever reads the message.
 */
#include "net/family_player.h"

#include <cmath>
#include <type_traits>

#include "BitStream.h"
#include "net/relay.h"
#include "net/send.h"
#include "world/player_pool.h"

// The magnitude matters, not the sign: (0, -0.5, 0) is moving, (0, 0, 0) is not. A NaN component
// fails its comparison and so counts as not moving.
bool IsVelocityPresent(const float* velocity) {
    return std::fabs(velocity[0]) > 0.000001f || std::fabs(velocity[1]) > 0.000001f ||
           std::fabs(velocity[2]) > 0.000001f;
}

// The player ID is a plain byte here and in the two weapon messages, but a c8 in the other
// layouts, so the forms must not be unified.
void WriteKeyStatesMessage(CBitWriter& w, uint8_t playerId, uint16_t keys) {
    BeginMessage(ESend::KeyStates, w);
    w.WriteUInt8(playerId);
    w.WriteUInt16(keys);
}

// Position goes as three plain floats and velocity as a vec, while the reduced form below uses a
// cvec and an optional velocity. The two layouts cannot stand in for each other.
void WriteOnFootSyncMessage(CBitWriter& w, uint8_t playerId, uint16_t keys, const float* position,
                            const float* velocity, float angle, uint8_t footByte, uint8_t weapon, uint8_t health,
                            uint8_t armour) {
    BeginMessage(ESend::OnFootSync, w);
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
    // The bit tells the reader whether an armour value follows. Armour 0 costs one clear bit;
    // armour 50 is a set bit and then 50 as c8.
    w.WriteBit(armour != 0);
    if (armour != 0) w.WriteC8(armour);
}

void WriteOnFootPositionMessage(CBitWriter& w, uint8_t playerId, const float* position, const float* velocity,
                                float angle) {
    BeginMessage(ESend::OnFootPosition, w);
    w.WriteC8(playerId);
    w.WriteCompressedVector(position[0], position[1], position[2]);
    // The same test decides the bit and the vector, so they cannot disagree. A player at rest
    // sends a clear bit and the angle follows directly.
    const bool moving = IsVelocityPresent(velocity);
    w.WriteBit(moving);
    if (moving) w.WriteVector(velocity[0], velocity[1], velocity[2]);
    w.WriteFloat(angle);
}

void WritePassengerSyncMessage(CBitWriter& w, uint8_t playerId, uint16_t vehicleId, const float* position, float angle,
                               uint8_t seat) {
    BeginMessage(ESend::PassengerSync, w);
    w.WriteC8(playerId);
    w.WriteCompactId(vehicleId);
    w.WriteVector(position[0], position[1], position[2]);
    w.WriteFloat(angle);
    w.WriteC8(seat);
}

// Like the passenger layout but without the angle: the seat comes straight after the position.
void WriteTrainPassengerSyncMessage(CBitWriter& w, uint8_t playerId, uint16_t carriageId, const float* position,
                                    uint8_t seat) {
    BeginMessage(ESend::TrainPassengerSync, w);
    w.WriteC8(playerId);
    w.WriteCompactId(carriageId);
    w.WriteVector(position[0], position[1], position[2]);
    w.WriteC8(seat);
}

// Takes the decoded vectors, twelve plain floats in all, and ignores the raw bits of the block;
// those serve only the vector form below.
void WriteWeaponSyncMessage(CBitWriter& w, uint8_t playerId, const SAimBlock& block, uint8_t weaponState,
                            uint8_t weapon, uint32_t ammo) {
    BeginMessage(ESend::WeaponSync, w);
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

// With raw bits present the decoded vectors are not looked at, so changing block.v alone has no
// effect on the message. The raw range must span all four vectors, since the weapon state follows
// with no marker between them.
void WriteWeaponVectorSyncMessage(CBitWriter& w, uint8_t playerId, const SAimBlock& block, uint8_t weaponState) {
    BeginMessage(ESend::WeaponVectorSync, w);
    w.WriteUInt8(playerId);
    if (block.rawData) {
        CopyBits(w, block.rawData, block.rawBytes, block.rawBitOffset, block.rawBitCount);
    } else {
        // The fresh encoding uses vec for the first two vectors and cvec for the last two; the raw
        // bits copied above stand in the place of exactly these four fields.
        w.WriteVector(block.v[0][0], block.v[0][1], block.v[0][2]);
        w.WriteVector(block.v[1][0], block.v[1][1], block.v[1][2]);
        w.WriteCompressedVector(block.v[2][0], block.v[2][1], block.v[2][2]);
        w.WriteCompressedVector(block.v[3][0], block.v[3][1], block.v[3][2]);
    }
    w.WriteC8(weaponState);
}

// Works in bits, so neither the start nor the length needs to fall on a byte boundary. With null
// data, a zero count or a start at or past the end, nothing is appended.
void CopyBits(CBitWriter& w, const uint8_t* data, size_t bytes, size_t bitOffset, size_t bitCount) {
    const size_t total = bytes * 8;
    if (!data || bitOffset >= total || bitCount == 0) return;
    // Cuts the count to what the buffer still holds: 10 bytes are 80 bits, so offset 72 with count
    // 20 copies 8. The subtraction cannot wrap because an offset of 80 or more has already
    // returned.
    if (bitCount > total - bitOffset) bitCount = total - bitOffset;
    // The source stream only reads; the library's constructor wants a mutable pointer.
    RakNet::BitStream source(const_cast<unsigned char*>(data), static_cast<unsigned int>(bytes), false);
    // The stream's Write takes bits from the source's current read position, so the offset has to
    // be set before it. The source was built without copying, so it reads straight from the
    // caller's buffer.
    source.SetReadOffset(static_cast<RakNet::BitSize_t>(bitOffset));
    w.GetStream().Write(&source, static_cast<RakNet::BitSize_t>(bitCount));
}

// ---- builders -------------------------------------------------------------------------------

namespace {

// A record's vector as the three floats the layout writers take.
struct CXyz {
    // Used as a temporary, as in CXyz(p.m_position).f: the array lives until the end of the full
    // call expression, long enough for the writer. A pointer kept beyond that statement would
    // dangle.
    explicit CXyz(const CVector3& v) : f{v.x, v.y, v.z} {}
    float f[3];
};

void WriteXyz(CBitWriter& w, const CVector3& v) {
    w.WriteVector(v.x, v.y, v.z);
}

// The vehicle interface's ID of the vehicle (or carriage) he sits in; 65535 for none.
uint16_t PlayerVehicleId(const CPlayerPool& p) {
    return p.m_vehicle.IsNull() ? NO_VEHICLE_ID : p.m_vehicle.id;
}

// The fields of most player messages: his ID as c8, then one value in the given form, e.g.
// IdAnd(p, &CBitWriter::WriteC8, p.m_team).
template <typename T>
auto IdAnd(const CPlayerPool& p, void (CBitWriter::*write)(T), std::common_type_t<T> value) {
    // The lambda holds the player by reference and the value by copy, so it must run while the
    // record is alive; here it is passed straight to SendMessage. common_type_t keeps the value
    // out of template deduction: T comes from the writer method alone and the field converts to
    // it.
    return [&p, write, value](CBitWriter& w) {
        w.WriteC8(p.Id());
        (w.*write)(value);
    };
}
auto IdOnly(const CPlayerPool& p) {
    return [&p](CBitWriter& w) { w.WriteC8(p.Id()); };
}

// Leaves the subject out when his client already has the change because it reported it; otherwise
// he is a receiver like the others.
CReceivers AllOrAllBut(const CPlayerPool& p, bool excludeSubject) {
    return excludeSubject ? ToAllBut(p) : ToAll();
}

}  // namespace

// -- relays of the subject's own reports

void SendKeyStates(const CPlayerPool& p) {
    // Key states have a relay function of their own, unlike the sync messages, which go through
    // RelayToPlayersInRange.
    CBitWriter w;
    WriteKeyStatesMessage(w, p.Id(), p.m_keys);
    RelayKeyStatesInRange(&p, w);
}

void SendPlayerAction1(const CPlayerPool& p) {
    SendMessage(ESend::PlayerAction1, ToAllBut(p), IdOnly(p));
}

void SendPlayerSpawned(const CPlayerPool& p) {
    SendMessage(ESend::PlayerSpawned, ToAllBut(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        w.WriteC8(p.m_spawnClass);
        WriteXyz(w, p.m_position);
        w.WriteFloat(p.m_angle);
    });
}

void SendPlayerDeath(const CPlayerPool& p, uint8_t killer, uint8_t reason, uint8_t bodyPart) {
    // His own ID is a c8, but the three reported values are plain bytes.
    SendMessage(ESend::PlayerDeath, ToAllBut(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        // The three bytes go on as the client reported them, also when they name no player.
        w.WriteUInt8(killer);
        w.WriteUInt8(reason);
        w.WriteUInt8(bodyPart);
    });
}

void SendOnFootSync(const CPlayerPool& p) {
    CBitWriter full;
    WriteOnFootSyncMessage(full, p.Id(), p.m_keys, CXyz(p.m_position).f, CXyz(p.m_velocity).f, p.m_angle,
                           p.m_footSyncByte, p.m_weapon, p.m_health, p.m_armour);
    // Both forms are written in the same call from the same record, so near and far receivers get
    // the same position, velocity and angle apart from encoding. The relay gets both and decides
    // who receives which.
    CBitWriter reduced;
    WriteOnFootPositionMessage(reduced, p.Id(), CXyz(p.m_position).f, CXyz(p.m_velocity).f, p.m_angle);
    RelayToPlayersInRange(&p, full, &reduced);
}

void SendOnFootPositionSync(const CPlayerPool& p) {
    CBitWriter w;
    WriteOnFootPositionMessage(w, p.Id(), CXyz(p.m_position).f, CXyz(p.m_velocity).f, p.m_angle);
    // Null means there is no reduced form to choose: this message is already the short one.
    RelayToPlayersInRange(&p, w, nullptr);
}

void SendPassengerSync(const CPlayerPool& p) {
    CBitWriter w;
    WritePassengerSyncMessage(w, p.Id(), PlayerVehicleId(p), CXyz(p.m_position).f, p.m_angle, p.m_seat);
    RelayToPlayersInRange(&p, w, nullptr);
}

void SendTrainPassengerSync(const CPlayerPool& p) {
    CBitWriter w;
    WriteTrainPassengerSyncMessage(w, p.Id(), PlayerVehicleId(p), CXyz(p.m_position).f, p.m_seat);
    RelayToPlayersInRange(&p, w, nullptr);
}

void SendPlayerHealthChange(const CPlayerPool& p) {
    SendMessage(ESend::PlayerHealthChange, ToAllBut(p), IdAnd(p, &CBitWriter::WriteC8, p.m_health));
}

// Mixes two sources: the aim vectors come from the report's block, but weapon, weapon state and
// ammo from the record, which must therefore be up to date before the call.
void SendPlayerWeaponSync(const CPlayerPool& p, const SAimBlock& block) {
    CBitWriter w;
    WriteWeaponSyncMessage(w, p.Id(), block, p.m_weaponState, p.m_weapon, static_cast<uint32_t>(p.m_ammo));
    RelayToPlayersInRange(&p, w, nullptr);
}

void SendPlayerWeaponVectorSync(const CPlayerPool& p, const SAimBlock& block) {
    CBitWriter w;
    WriteWeaponVectorSyncMessage(w, p.Id(), block, p.m_weaponState);
    RelayToPlayersInRange(&p, w, nullptr);
}

// The vehicle ID is a full 32-bit cuint here, not the cid of the neighbouring messages. No bit
// announces the last field; the reader has to know from the kind whether one follows. Kind 13 ends
// after the vehicle ID, kind 14 goes on with the door.
void SendPlayerVehicleEntryExit(const CPlayerPool& p, uint8_t kind, uint32_t vehicleId) {
    SendMessage(ESend::PlayerVehicleEntryExit, ToPlayerAndInRange(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        w.WriteC8(kind);
        w.WriteCompactUInt(vehicleId);
        // For kind 100 the entry door field holds the train seat.
        if (kind == 14 || kind == 15 || kind == 100) w.WriteCompactUInt(p.m_entryDoor);
    });
}

// -- relays of the client's notices

void SendPlayerEnteringVehicle(const CPlayerPool& p, uint16_t vehicleId) {
    SendMessage(ESend::PlayerEnteringVehicle, ToPlayerAndInRange(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        // The ID travels as c16 here but as cid in the door variant below.
        w.WriteC16(vehicleId);
    });
}

void SendPlayerEnteringVehicleDoor(const CPlayerPool& p, uint16_t vehicleId, uint32_t door) {
    SendMessage(ESend::PlayerEnteringVehicleDoor, ToPlayerAndInRange(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        w.WriteCompactId(vehicleId);
        w.WriteCompactUInt(door);
    });
}

void SendPlayerAction74(const CPlayerPool& p, uint8_t value) {
    SendMessage(ESend::PlayerAction74, ToAllBut(p), IdAnd(p, &CBitWriter::WriteC8, value));
}

void SendPlayerAction73(const CPlayerPool& p, uint8_t value) {
    SendMessage(ESend::PlayerAction73, ToAllBut(p), IdAnd(p, &CBitWriter::WriteC8, value));
}

// The first two values are signed and go as cint, the third is a c8.
void SendPlayerFall(const CPlayerPool& p, int32_t first, int32_t second, uint8_t third) {
    SendMessage(ESend::PlayerFall, ToAllBut(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        w.WriteCompactInt(first);
        w.WriteCompactInt(second);
        w.WriteC8(third);
        // The stored position, not the vector of the report.
        WriteXyz(w, p.m_position);
    });
}

void SendPlayerExitedTrain(const CPlayerPool& p, uint16_t carriageId) {
    SendMessage(ESend::PlayerExitedTrain, ToAllBut(p), IdAnd(p, &CBitWriter::WriteCompactId, carriageId));
}

// Carries the seat, which the exit message above does without.
void SendPlayerEnteredTrain(const CPlayerPool& p, uint16_t carriageId, uint8_t seat) {
    SendMessage(ESend::PlayerEnteredTrain, ToAllBut(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        w.WriteCompactId(carriageId);
        w.WriteC8(seat);
    });
}

void SendPlayerExitedVehicle(const CPlayerPool& p, uint16_t vehicleId, bool passenger) {
    SendMessage(ESend::PlayerExitedVehicle, ToAllBut(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        w.WriteCompactId(vehicleId);
        // One bit tells passenger from driver; the seat number itself does not travel.
        w.WriteBit(passenger);
    });
}

void SendPlayerEnteredVehicle(const CPlayerPool& p, uint16_t vehicleId, uint8_t seat) {
    SendMessage(ESend::PlayerEnteredVehicle, ToAllBut(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        w.WriteCompactId(vehicleId);
        // The driver's seat is 0 and travels as the bit alone.
        w.WriteBit(seat != 0);
        // Seat 2 goes as a set bit and then 2 as c8, seat 0 as a single clear bit. Writing the
        // seat unconditionally would shift whatever the reader takes next.
        if (seat != 0) w.WriteC8(seat);
    });
}

void SendPlayerFailedVehicleEntry(const CPlayerPool& p) {
    SendMessage(ESend::PlayerFailedVehicleEntry, ToAllBut(p), IdOnly(p));
}

void SendPlayerIslandChange(const CPlayerPool& p) {
    SendMessage(ESend::PlayerIslandChange, ToAllBut(p), IdAnd(p, &CBitWriter::WriteC8, p.m_island));
}

// Relays what his own client reported, so he is left out. SendPlayerCash writes the same field
// under another message and includes him, because there the value comes from a setter.
void SendPlayerCashChange(const CPlayerPool& p) {
    SendMessage(ESend::PlayerCashChange, ToAllBut(p), IdAnd(p, &CBitWriter::WriteCompactInt, p.m_cash));
}

void SendPlayerWeaponState(const CPlayerPool& p) {
    SendMessage(ESend::PlayerWeaponState, ToAllBut(p), IdAnd(p, &CBitWriter::WriteC8, p.m_weaponState));
}

void SendPlayerWeaponChange(const CPlayerPool& p) {
    SendMessage(ESend::PlayerWeaponChange, ToAllBut(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        w.WriteC8(p.m_weapon);
        // The ammo goes out with 32 bits here, while the setter's weapon message cuts it to 16.
        w.WriteCompactUInt(static_cast<uint32_t>(p.m_ammo));
    });
}

void SendPlayerSkinChange(const CPlayerPool& p) {
    // Back to the reporter too.
    SendMessage(ESend::PlayerSkinChange, ToAll(), IdAnd(p, &CBitWriter::WriteC8, p.m_skin));
}

void SendPlayerValue17(const CPlayerPool& p) {
    SendMessage(ESend::PlayerValue17, ToAllBut(p), IdAnd(p, &CBitWriter::WriteCompactUInt, p.m_reportValue));
}

void SendPlayerArmourChange(const CPlayerPool& p) {
    SendMessage(ESend::PlayerArmourChange, ToAllBut(p), IdAnd(p, &CBitWriter::WriteC8, p.m_armour));
}

// -- setters

void SendPlayerTeam(const CPlayerPool& p) {
    // Setters mostly go to everyone, the subject included, since his own client does not know a
    // value that was set on the server.
    SendMessage(ESend::PlayerTeam, ToAll(), IdAnd(p, &CBitWriter::WriteC8, p.m_team));
}

void SendPlayerScore(const CPlayerPool& p) {
    SendMessage(ESend::PlayerScore, ToAll(), IdAnd(p, &CBitWriter::WriteCompactInt, p.m_score));
}

// The body part comes from the argument; nothing in the record is read for it.
void SendPlayerRemoveLimb(const CPlayerPool& p, uint8_t bodyPart, bool excludeSubject) {
    SendMessage(ESend::PlayerRemoveLimb, AllOrAllBut(p, excludeSubject), IdAnd(p, &CBitWriter::WriteC8, bodyPart));
}

void SendPlayerPos(const CPlayerPool& p) {
    SendMessage(ESend::PlayerPos, ToAll(), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        WriteXyz(w, p.m_position);
    });
}

void SendPlayerAngle(const CPlayerPool& p) {
    SendMessage(ESend::PlayerAngle, ToAll(), IdAnd(p, &CBitWriter::WriteFloat, p.m_angle));
}

// Serves both a script's change and a relayed report. In either case the health is read from the
// record, so it must be stored first.
void SendPlayerHealth(const CPlayerPool& p, bool excludeSubject) {
    SendMessage(ESend::PlayerHealth, AllOrAllBut(p, excludeSubject), IdAnd(p, &CBitWriter::WriteC8, p.m_health));
}

void SendPlayerArmour(const CPlayerPool& p) {
    SendMessage(ESend::PlayerArmour, ToAll(), IdAnd(p, &CBitWriter::WriteC8, p.m_armour));
}

void SendPlayerClass(const CPlayerPool& p) {
    SendMessage(ESend::PlayerClass, ToAll(), IdAnd(p, &CBitWriter::WriteC8, p.m_spawnClass));
}

void SendPlayerSkin(const CPlayerPool& p) {
    SendMessage(ESend::PlayerSkin, ToAll(), IdAnd(p, &CBitWriter::WriteC8, p.m_skin));
}

void SendPlayerWeapon(const CPlayerPool& p) {
    SendMessage(ESend::PlayerWeapon, ToAll(), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        // The cut below drops whole multiples of 65536: 70000 rounds arrive as 4464.
        w.WriteC8(p.m_weapon);
        // Only the low 16 bits of the ammo travel here.
        w.WriteCompactId(static_cast<uint16_t>(p.m_ammo));
    });
}

void SendPlayerCash(const CPlayerPool& p) {
    SendMessage(ESend::PlayerCash, ToAll(), IdAnd(p, &CBitWriter::WriteCompactInt, p.m_cash));
}

void SendPlayerFrozen(const CPlayerPool& p) {
    SendMessage(ESend::PlayerFrozen, ToAll(), IdAnd(p, &CBitWriter::WriteBit, p.HasFlag(PLAYER_FROZEN)));
}

void SendPlayerClearWeapons(const CPlayerPool& p) {
    SendMessage(ESend::PlayerClearWeapons, ToAll(), IdOnly(p));
}

void SendPlayerVehicle(const CPlayerPool& p) {
    SendMessage(ESend::PlayerVehicle, ToAll(), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        const uint16_t vehicle = PlayerVehicleId(p);
        // The field is signed, with -1 for no vehicle. IDs above 32767 turn negative on the way,
        // e.g. 40000 goes as -25536, and casting back to uint16_t restores them.
        w.WriteCompactShort(vehicle == NO_VEHICLE_ID ? int16_t(-1) : static_cast<int16_t>(vehicle));
    });
}

void SendPlayerName(const CPlayerPool& p) {
    SendMessage(ESend::PlayerName, ToAll(), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        w.WriteString(p.GetName(), 64);
    });
}

void SendPlayerMarker(const CPlayerPool& p) {
    SendMessage(ESend::PlayerMarker, ToAll(), IdAnd(p, &CBitWriter::WriteC8, p.m_marker));
}

void SendPlayerMarkerScale(const CPlayerPool& p) {
    SendMessage(ESend::PlayerMarkerScale, ToAll(), IdAnd(p, &CBitWriter::WriteC8, p.m_markerScale));
}

void SendPlayerMarkerSprite(const CPlayerPool& p) {
    SendMessage(ESend::PlayerMarkerSprite, ToAll(), IdAnd(p, &CBitWriter::WriteC8, p.m_markerSprite));
}

void SendPlayerColour(const CPlayerPool& p) {
    // The colour borrows the cid encoding for its 16-bit value; it names no entity.
    SendMessage(ESend::PlayerColour, ToAll(), IdAnd(p, &CBitWriter::WriteCompactId, p.m_colour));
}

void SendPlayerNametag(const CPlayerPool& p) {
    SendMessage(ESend::PlayerNametag, ToAll(), IdAnd(p, &CBitWriter::WriteBit, p.m_nametag));
}

void SendPlayerNametagColour(const CPlayerPool& p) {
    SendMessage(ESend::PlayerNametagColour, ToAll(), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        // Red, green, blue as their 32-bit patterns; the alpha does not travel.
        w.WriteC32(static_cast<uint32_t>(p.m_nametagColour.r));
        w.WriteC32(static_cast<uint32_t>(p.m_nametagColour.g));
        w.WriteC32(static_cast<uint32_t>(p.m_nametagColour.b));
    });
}

void SendPlayerDrunk(const CPlayerPool& p) {
    // Only drunk or not travels: stored values 1 and 5 both give a set bit.
    SendMessage(ESend::PlayerDrunk, ToAll(), IdAnd(p, &CBitWriter::WriteBit, p.m_drunk != 0));
}

void SendPlayerVirtualWorld(const CPlayerPool& p) {
    SendMessage(ESend::PlayerVirtualWorld, ToAll(), IdAnd(p, &CBitWriter::WriteC8, p.m_virtualWorld));
}

void SendPlayerAnim(const CPlayerPool& p, uint8_t animation) {
    SendMessage(ESend::PlayerAnim, ToAll(), IdAnd(p, &CBitWriter::WriteC8, animation));
}

void SendPlayerWantedLevel(const CPlayerPool& p) {
    // Goes to the subject alone, yet still starts with his ID, as do the immunity, spawn-screen
    // and boundary messages.
    SendMessage(ESend::PlayerWantedLevel, ToPlayer(p), IdAnd(p, &CBitWriter::WriteC8, p.m_wantedLevel));
}

void SendPlayerImmune(const CPlayerPool& p) {
    SendMessage(ESend::PlayerImmune, ToPlayer(p), IdAnd(p, &CBitWriter::WriteBit, p.m_immune));
}

void SendPlayerAlpha(const CPlayerPool& p) {
    SendMessage(ESend::PlayerAlpha, ToAll(), IdAnd(p, &CBitWriter::WriteC8, p.m_alpha));
}

void SendPlayerForceToSpawnScreen(const CPlayerPool& p) {
    SendMessage(ESend::PlayerForceToSpawnScreen, ToPlayer(p), IdOnly(p));
}

void SendPlayerBoundaries(const CPlayerPool& p) {
    SendMessage(ESend::PlayerBoundaries, ToPlayer(p), [&](CBitWriter& w) {
        w.WriteC8(p.Id());
        // Lower corner first, then upper. Both are plain vecs, so only their order tells them
        // apart.
        WriteXyz(w, p.m_lowerBoundary);
        WriteXyz(w, p.m_upperBoundary);
    });
}

// -- without a player ID

void SendPlayerForceSpawn(const CPlayerPool& p) {
    // The single byte is the spawn class, not a player ID, so this must go to nobody but the
    // subject.
    SendMessage(ESend::PlayerForceSpawn, ToPlayer(p), [&](CBitWriter& w) { w.WriteC8(p.m_spawnClass); });
}

// The client switches: one bit. To him it is his own switch bit (1, 2, 4).
void SendCinematicBorderToAll(bool enabled) {
    SendMessage(ESend::CinematicBorderToAll, ToAll(), [&](CBitWriter& w) { w.WriteBit(enabled); });
}
// Uses the same message as the variant for all, so the client cannot tell them apart and the one
// that arrives last counts. Each switch is picked by its mask, and any non-zero result becomes a
// set bit: with m_clientSwitches at 5, the border (5 & 1) and handling (5 & 4) are on and flying
// cars (5 & 2) off.
void SendCinematicBorderToPlayer(const CPlayerPool& p) {
    SendMessage(ESend::CinematicBorderToAll, ToPlayer(p), [&](CBitWriter& w) { w.WriteBit(p.m_clientSwitches & 1); });
}
void SendFlyingCarsToAll(bool enabled) {
    SendMessage(ESend::FlyingCarsToAll, ToAll(), [&](CBitWriter& w) { w.WriteBit(enabled); });
}
void SendFlyingCarsToPlayer(const CPlayerPool& p) {
    SendMessage(ESend::FlyingCarsToAll, ToPlayer(p), [&](CBitWriter& w) { w.WriteBit(p.m_clientSwitches & 2); });
}
// The value comes from the caller and no player's own switch bits are read or updated, so a later
// send to a single player can carry a different state.
void SendHandlingCheatToAll(bool enabled) {
    SendMessage(ESend::HandlingCheatToAll, ToAll(), [&](CBitWriter& w) { w.WriteBit(enabled); });
}
void SendHandlingCheatToPlayer(const CPlayerPool& p) {
    SendMessage(ESend::HandlingCheatToAll, ToPlayer(p), [&](CBitWriter& w) { w.WriteBit(p.m_clientSwitches & 4); });
}
