#include "net/family_player.h"

#include <cmath>

#include "BitStream.h"
#include "net/relay.h"
#include "net/send.h"
#include "net/send_triples.h"
#include "world/player_pool.h"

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

// ---- builders -------------------------------------------------------------------------------

namespace {

CPlayerPool* Subject(uint8_t id) {
    return id < MAX_PLAYERS ? LookupPlayer(id) : nullptr;
}

// A record's vector as the three floats the layout writers take.
struct CXyz {
    explicit CXyz(const CVector3& v) : f{v.x, v.y, v.z} {}
    float f[3];
};

// The vehicle interface's ID of the vehicle (or carriage) he sits in; 65535 for none.
uint16_t PlayerVehicleId(const CPlayerPool* p) {
    return p->m_vehicle.IsNull() ? NO_VEHICLE_ID : p->m_vehicle.id;
}

// c8 player ID then one c8 value, to the given receivers.
enum class Receivers { All, AllButSubject, Subject };

void Deliver(CBitWriter& w, uint8_t playerId, Receivers to, const CSendTriple& triple) {
    switch (to) {
        case Receivers::All:
            SendToAll(w.GetStream(), triple);
            break;
        case Receivers::AllButSubject:
            SendToAllExcept(playerId, w.GetStream(), triple);
            break;
        case Receivers::Subject:
            SendToPlayer(playerId, w.GetStream(), triple);
            break;
    }
}

void SendIdAndC8(uint8_t sub, uint8_t playerId, uint8_t value, Receivers to, const CSendTriple& triple) {
    CBitWriter w;
    BeginPlayerActionMessage(sub, w);
    w.WriteC8(playerId);
    w.WriteC8(value);
    Deliver(w, playerId, to, triple);
}

void SendIdAndBit(uint8_t sub, uint8_t playerId, bool value, Receivers to, const CSendTriple& triple) {
    CBitWriter w;
    BeginPlayerActionMessage(sub, w);
    w.WriteC8(playerId);
    w.WriteBit(value);
    Deliver(w, playerId, to, triple);
}

// The client switches carry no player ID; target -1 is everybody.
void SendSwitch(uint8_t sub, bool value, int target, ESend triple) {
    CBitWriter w;
    BeginPlayerActionMessage(sub, w);
    w.WriteBit(value);
    if (target < 0)
        SendToAll(w.GetStream(), TripleOf(triple));
    else
        SendToPlayer(static_cast<uint8_t>(target), w.GetStream(), TripleOf(triple));
}

}  // namespace

// -- relays of the subject's own reports

void SendKeyStates(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    WriteKeyStatesMessage(w, playerId, p->m_keys);
    RelayKeyStatesInRange(p, w);
}

void SendPlayerAction1(uint8_t playerId) {
    if (!Subject(playerId)) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_ACTION_1, w);
    w.WriteC8(playerId);
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerAction1));
}

void SendPlayerSpawned(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_SPAWN, w);
    w.WriteC8(playerId);
    w.WriteC8(p->m_spawnClass);
    w.WriteVector(p->m_position.x, p->m_position.y, p->m_position.z);
    w.WriteFloat(p->m_angle);
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerSpawned));
}

void SendPlayerDeath(uint8_t victimId, uint8_t killer, uint8_t reason, uint8_t bodyPart) {
    if (!Subject(victimId)) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_DEATH, w);
    w.WriteC8(victimId);
    // The three bytes go on as the client reported them, also when they name no player.
    w.WriteUInt8(killer);
    w.WriteUInt8(reason);
    w.WriteUInt8(bodyPart);
    SendToAllExcept(victimId, w.GetStream(), TripleOf(ESend::PlayerDeath));
}

void SendOnFootSync(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter full;
    WriteOnFootSyncMessage(full, playerId, p->m_keys, CXyz(p->m_position).f, CXyz(p->m_velocity).f, p->m_angle,
                           p->m_footSyncByte, p->m_weapon, p->m_health, p->m_armour);
    CBitWriter reduced;
    WriteOnFootPositionMessage(reduced, playerId, CXyz(p->m_position).f, CXyz(p->m_velocity).f, p->m_angle);
    RelayToPlayersInRange(p, full, &reduced);
}

void SendOnFootPositionSync(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    WriteOnFootPositionMessage(w, playerId, CXyz(p->m_position).f, CXyz(p->m_velocity).f, p->m_angle);
    RelayToPlayersInRange(p, w, nullptr);
}

void SendPassengerSync(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    WritePassengerSyncMessage(w, playerId, PlayerVehicleId(p), CXyz(p->m_position).f, p->m_angle, p->m_seat);
    RelayToPlayersInRange(p, w, nullptr);
}

void SendTrainPassengerSync(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    WriteTrainPassengerSyncMessage(w, playerId, PlayerVehicleId(p), CXyz(p->m_position).f, p->m_seat);
    RelayToPlayersInRange(p, w, nullptr);
}

void SendPlayerHealthChange(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_HEALTH_CHANGE, playerId, p->m_health, Receivers::AllButSubject, TripleOf(ESend::PlayerHealthChange));
}

void SendPlayerWeaponSync(uint8_t playerId, const SAimBlock& block) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    WriteWeaponSyncMessage(w, playerId, block, p->m_weaponState, p->m_weapon, static_cast<uint32_t>(p->m_ammo));
    RelayToPlayersInRange(p, w, nullptr);
}

void SendPlayerWeaponVectorSync(uint8_t playerId, const SAimBlock& block) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    WriteWeaponVectorSyncMessage(w, playerId, block, p->m_weaponState);
    RelayToPlayersInRange(p, w, nullptr);
}

void SendPlayerVehicleEntryExit(uint8_t playerId, uint8_t kind, uint32_t vehicleId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_VEHICLE_ENTRY_STATE, w);
    w.WriteC8(playerId);
    w.WriteC8(kind);
    w.WriteCompactUInt(vehicleId);
    // For kind 100 the entry door field holds the train seat.
    if (kind == 14 || kind == 15 || kind == 100) w.WriteCompactUInt(p->m_entryDoor);
    SendToPlayer(playerId, w.GetStream(), TripleOf(ESend::PlayerVehicleEntryExit));
    RelayToPlayersNearby(p, w);
}

// -- relays of the client's notices

void SendPlayerEnteringVehicle(uint8_t playerId, uint16_t vehicleId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_ENTERING_VEHICLE, w);
    w.WriteC8(playerId);
    w.WriteC16(vehicleId);
    SendToPlayer(playerId, w.GetStream(), TripleOf(ESend::PlayerEnteringVehicle));
    RelayToPlayersNearby(p, w);
}

void SendPlayerEnteringVehicleDoor(uint8_t playerId, uint16_t vehicleId, uint32_t door) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_ENTERING_VEHICLE_DOOR, w);
    w.WriteC8(playerId);
    w.WriteCompactId(vehicleId);
    w.WriteCompactUInt(door);
    SendToPlayer(playerId, w.GetStream(), TripleOf(ESend::PlayerEnteringVehicle));
    RelayToPlayersNearby(p, w);
}

void SendPlayerAction74(uint8_t playerId, uint8_t value) {
    if (!Subject(playerId)) return;
    SendIdAndC8(PA_ACTION_74, playerId, value, Receivers::AllButSubject, TripleOf(ESend::PlayerAction74));
}

void SendPlayerAction73(uint8_t playerId, uint8_t value) {
    if (!Subject(playerId)) return;
    SendIdAndC8(PA_ACTION_73, playerId, value, Receivers::AllButSubject, TripleOf(ESend::PlayerAction73));
}

void SendPlayerFall(uint8_t playerId, int32_t first, int32_t second, uint8_t third) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_FALL, w);
    w.WriteC8(playerId);
    w.WriteCompactInt(first);
    w.WriteCompactInt(second);
    w.WriteC8(third);
    // The stored position, not the vector of the report.
    w.WriteVector(p->m_position.x, p->m_position.y, p->m_position.z);
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerFall));
}

void SendPlayerExitedTrain(uint8_t playerId, uint16_t carriageId) {
    if (!Subject(playerId)) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_EXITED_TRAIN, w);
    w.WriteC8(playerId);
    w.WriteCompactId(carriageId);
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerExitedTrain));
}

void SendPlayerEnteredTrain(uint8_t playerId, uint16_t carriageId, uint8_t seat) {
    if (!Subject(playerId)) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_ENTERED_TRAIN, w);
    w.WriteC8(playerId);
    w.WriteCompactId(carriageId);
    w.WriteC8(seat);
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerEnteredTrain));
}

void SendPlayerExitedVehicle(uint8_t playerId, uint16_t vehicleId, bool passenger) {
    if (!Subject(playerId)) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_EXITED_VEHICLE, w);
    w.WriteC8(playerId);
    w.WriteCompactId(vehicleId);
    w.WriteBit(passenger);
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerExitedVehicle));
}

void SendPlayerEnteredVehicle(uint8_t playerId, uint16_t vehicleId, uint8_t seat) {
    if (!Subject(playerId)) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_ENTERED_VEHICLE, w);
    w.WriteC8(playerId);
    w.WriteCompactId(vehicleId);
    // The driver's seat is 0 and travels as the bit alone.
    w.WriteBit(seat != 0);
    if (seat != 0) w.WriteC8(seat);
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerEnteredVehicle));
}

void SendPlayerFailedVehicleEntry(uint8_t playerId) {
    if (!Subject(playerId)) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_FAILED_VEHICLE_ENTRY, w);
    w.WriteC8(playerId);
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerFailedVehicleEntry));
}

void SendPlayerIslandChange(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_ISLAND_CHANGE, playerId, p->m_island, Receivers::AllButSubject, TripleOf(ESend::PlayerIslandChange));
}

void SendPlayerCashChange(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_CASH_CHANGE, w);
    w.WriteC8(playerId);
    w.WriteCompactInt(p->m_cash);
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerCashChange));
}

void SendPlayerWeaponState(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_WEAPON_STATE, playerId, p->m_weaponState, Receivers::AllButSubject,
                TripleOf(ESend::PlayerWeaponState));
}

void SendPlayerWeaponChange(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_WEAPON_CHANGE, w);
    w.WriteC8(playerId);
    w.WriteC8(p->m_weapon);
    w.WriteCompactUInt(static_cast<uint32_t>(p->m_ammo));
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerWeaponChange));
}

void SendPlayerSkinChange(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    // Back to the reporter too.
    SendIdAndC8(PA_SKIN_CHANGE, playerId, p->m_skin, Receivers::All, TripleOf(ESend::PlayerSkinChange));
}

void SendPlayerValue17(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_VALUE_17, w);
    w.WriteC8(playerId);
    w.WriteCompactUInt(p->m_reportValue);
    SendToAllExcept(playerId, w.GetStream(), TripleOf(ESend::PlayerValue17));
}

void SendPlayerArmourChange(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_ARMOUR_CHANGE, playerId, p->m_armour, Receivers::AllButSubject, TripleOf(ESend::PlayerArmourChange));
}

// -- setters

void SendPlayerTeam(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_TEAM, playerId, p->m_team, Receivers::All, TripleOf(ESend::PlayerTeam));
}

void SendPlayerScore(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_SCORE, w);
    w.WriteC8(playerId);
    w.WriteCompactInt(p->m_score);
    SendToAll(w.GetStream(), TripleOf(ESend::PlayerScore));
}

void SendPlayerRemoveLimb(uint8_t playerId, uint8_t bodyPart, bool excludeSubject) {
    if (!Subject(playerId)) return;
    SendIdAndC8(PA_REMOVE_LIMB, playerId, bodyPart, excludeSubject ? Receivers::AllButSubject : Receivers::All,
                TripleOf(ESend::PlayerRemoveLimb));
}

void SendPlayerPos(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_POS, w);
    w.WriteC8(playerId);
    w.WriteVector(p->m_position.x, p->m_position.y, p->m_position.z);
    SendToAll(w.GetStream(), TripleOf(ESend::PlayerPos));
}

void SendPlayerAngle(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_ANGLE, w);
    w.WriteC8(playerId);
    w.WriteFloat(p->m_angle);
    SendToAll(w.GetStream(), TripleOf(ESend::PlayerAngle));
}

void SendPlayerHealth(uint8_t playerId, bool excludeSubject) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_HEALTH, playerId, p->m_health, excludeSubject ? Receivers::AllButSubject : Receivers::All,
                TripleOf(ESend::PlayerHealth));
}

void SendPlayerArmour(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_ARMOUR, playerId, p->m_armour, Receivers::All, TripleOf(ESend::PlayerArmour));
}

void SendPlayerClass(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_CLASS, playerId, p->m_spawnClass, Receivers::All, TripleOf(ESend::PlayerClass));
}

void SendPlayerSkin(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_SKIN, playerId, p->m_skin, Receivers::All, TripleOf(ESend::PlayerSkin));
}

void SendPlayerWeapon(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_WEAPON, w);
    w.WriteC8(playerId);
    w.WriteC8(p->m_weapon);
    // Only the low 16 bits of the ammo travel here.
    w.WriteCompactId(static_cast<uint16_t>(p->m_ammo));
    SendToAll(w.GetStream(), TripleOf(ESend::PlayerWeapon));
}

void SendPlayerCash(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_CASH, w);
    w.WriteC8(playerId);
    w.WriteCompactInt(p->m_cash);
    SendToAll(w.GetStream(), TripleOf(ESend::PlayerCash));
}

void SendPlayerFrozen(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndBit(PA_FROZEN, playerId, p->HasFlag(PLAYER_FROZEN), Receivers::All, TripleOf(ESend::PlayerFrozen));
}

void SendPlayerClearWeapons(uint8_t playerId) {
    if (!Subject(playerId)) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_CLEAR_WEAPONS, w);
    w.WriteC8(playerId);
    SendToAll(w.GetStream(), TripleOf(ESend::PlayerClearWeapons));
}

void SendPlayerVehicle(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_VEHICLE, w);
    w.WriteC8(playerId);
    const uint16_t vehicle = PlayerVehicleId(p);
    w.WriteCompactShort(vehicle == NO_VEHICLE_ID ? int16_t(-1) : static_cast<int16_t>(vehicle));
    SendToAll(w.GetStream(), TripleOf(ESend::PlayerVehicle));
}

void SendPlayerName(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_NAME, w);
    w.WriteC8(playerId);
    w.WriteString(p->GetName(), 64);
    SendToAll(w.GetStream(), TripleOf(ESend::PlayerName));
}

void SendPlayerMarker(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_MARKER, playerId, p->m_marker, Receivers::All, TripleOf(ESend::PlayerMarker));
}

void SendPlayerMarkerScale(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_MARKER_SCALE, playerId, p->m_markerScale, Receivers::All, TripleOf(ESend::PlayerMarkerScale));
}

void SendPlayerMarkerSprite(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_MARKER_SPRITE, playerId, p->m_markerSprite, Receivers::All, TripleOf(ESend::PlayerMarkerSprite));
}

void SendPlayerColour(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_COLOUR, w);
    w.WriteC8(playerId);
    w.WriteCompactId(p->m_colour);
    SendToAll(w.GetStream(), TripleOf(ESend::PlayerColour));
}

void SendPlayerNametag(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndBit(PA_NAMETAG, playerId, p->m_nametag, Receivers::All, TripleOf(ESend::PlayerNametag));
}

void SendPlayerNametagColour(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_NAMETAG_COLOUR, w);
    w.WriteC8(playerId);
    // Red, green, blue as their 32-bit patterns; the alpha does not travel.
    w.WriteC32(static_cast<uint32_t>(p->m_nametagColour.r));
    w.WriteC32(static_cast<uint32_t>(p->m_nametagColour.g));
    w.WriteC32(static_cast<uint32_t>(p->m_nametagColour.b));
    SendToAll(w.GetStream(), TripleOf(ESend::PlayerNametagColour));
}

void SendPlayerDrunk(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndBit(PA_DRUNK, playerId, p->m_drunk != 0, Receivers::All, TripleOf(ESend::PlayerDrunk));
}

void SendPlayerVirtualWorld(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_VIRTUAL_WORLD, playerId, p->m_virtualWorld, Receivers::All, TripleOf(ESend::PlayerVirtualWorld));
}

void SendPlayerAnim(uint8_t playerId, uint8_t animation) {
    if (!Subject(playerId)) return;
    SendIdAndC8(PA_ANIM, playerId, animation, Receivers::All, TripleOf(ESend::PlayerAnim));
}

void SendPlayerWantedLevel(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_WANTED_LEVEL, playerId, p->m_wantedLevel, Receivers::Subject, TripleOf(ESend::PlayerWantedLevel));
}

void SendPlayerImmune(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndBit(PA_IMMUNE, playerId, p->m_immune, Receivers::Subject, TripleOf(ESend::PlayerImmune));
}

void SendPlayerAlpha(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    SendIdAndC8(PA_ALPHA, playerId, p->m_alpha, Receivers::All, TripleOf(ESend::PlayerAlpha));
}

void SendPlayerForceToSpawnScreen(uint8_t playerId) {
    if (!Subject(playerId)) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_FORCE_TO_SPAWN_SCREEN, w);
    w.WriteC8(playerId);
    SendToPlayer(playerId, w.GetStream(), TripleOf(ESend::PlayerForceToSpawnScreen));
}

void SendPlayerBoundaries(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_BOUNDARIES, w);
    w.WriteC8(playerId);
    w.WriteVector(p->m_lowerBoundary.x, p->m_lowerBoundary.y, p->m_lowerBoundary.z);
    w.WriteVector(p->m_upperBoundary.x, p->m_upperBoundary.y, p->m_upperBoundary.z);
    SendToPlayer(playerId, w.GetStream(), TripleOf(ESend::PlayerBoundaries));
}

// -- without a player ID

void SendPlayerForceSpawn(uint8_t playerId) {
    CPlayerPool* p = Subject(playerId);
    if (!p) return;
    CBitWriter w;
    BeginPlayerActionMessage(PA_FORCE_SPAWN, w);
    w.WriteC8(p->m_spawnClass);
    SendToPlayer(playerId, w.GetStream(), TripleOf(ESend::PlayerForceSpawn));
}

void SendCinematicBorderToAll(bool enabled) {
    SendSwitch(PA_CINEMATIC_BORDER, enabled, -1, ESend::CinematicBorderToAll);
}
void SendCinematicBorderToPlayer(uint8_t playerId) {
    if (CPlayerPool* p = Subject(playerId))
        SendSwitch(PA_CINEMATIC_BORDER, (p->m_clientSwitches & 1) != 0, playerId, ESend::CinematicBorderToAll);
}
void SendFlyingCarsToAll(bool enabled) {
    SendSwitch(PA_FLYING_CARS, enabled, -1, ESend::FlyingCarsToAll);
}
void SendFlyingCarsToPlayer(uint8_t playerId) {
    if (CPlayerPool* p = Subject(playerId))
        SendSwitch(PA_FLYING_CARS, (p->m_clientSwitches & 2) != 0, playerId, ESend::FlyingCarsToAll);
}
void SendHandlingCheatToAll(bool enabled) {
    SendSwitch(PA_HANDLING_CHEAT, enabled, -1, ESend::HandlingCheatToAll);
}
void SendHandlingCheatToPlayer(uint8_t playerId) {
    if (CPlayerPool* p = Subject(playerId))
        SendSwitch(PA_HANDLING_CHEAT, (p->m_clientSwitches & 4) != 0, playerId, ESend::HandlingCheatToAll);
}
