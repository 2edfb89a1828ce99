#pragma once
// Family 128 (ID_PLAYER_ACTION) from the server: the player messages. The sync layouts are
// written from plain values (one definition for the builders and the tests); the builders
// read the player record and send.

#include <cstddef>
#include <cstdint>

#include "net/codec.h"

// Sub-IDs of the reports clients send in family 128 (the handler rows' column). What the
// server sends has its family and sub-ID in its row of net/send_triples.h; a relay of a
// report carries the report's own sub-ID there.
enum EPlayerActionId : uint8_t {
    PA_KEY_STATES = 0,
    PA_ACTION_1 = 1,
    PA_SPAWN = 2,
    PA_DEATH = 3,
    PA_ONFOOT_SYNC = 10,
    PA_ONFOOT_POSITION = 11,
    PA_PASSENGER_SYNC = 12,
    PA_TRAIN_PASSENGER_SYNC = 13,
    PA_HEALTH_CHANGE = 14,
    PA_ARMOUR_CHANGE = 15,
    PA_VALUE_17 = 17,
    PA_WEAPON_SYNC = 18,
    PA_WEAPON_VECTOR_SYNC = 19,
    PA_SKIN_CHANGE = 20,
    PA_WEAPON_CHANGE = 22,
    PA_WEAPON_STATE = 23,
    PA_CASH_CHANGE = 25,
    PA_ISLAND_CHANGE = 26,
    PA_REMOVE_LIMB = 27,
    PA_FAILED_VEHICLE_ENTRY = 28,
    PA_ENTERED_VEHICLE = 29,
    PA_EXITED_VEHICLE = 30,
    PA_ENTERED_TRAIN = 31,
    PA_EXITED_TRAIN = 32,
    PA_USE_DETONATOR = 34,
    PA_HEALTH = 37,
    PA_FALL = 72,
    PA_ACTION_73 = 73,
    PA_ACTION_74 = 74,
    PA_VEHICLE_ENTRY_STATE = 75,
    PA_ENTERING_VEHICLE_DOOR = 76,
    PA_ENTERING_VEHICLE = 77,
    PA_VECTOR_78 = 78,
};

// The four aim vectors of a weapon report, in the order the client sent them. For the vector
// form (sub-ID 19) the report's own bits are kept too, so the relay repeats the client's
// encodings exactly: decoding and re-encoding vec or cvec is not lossless.
struct SAimBlock {
    float v[4][3] = {};
    // The bits of V1..V4 as they stood in the report; null when the block was not read from
    // a report (then the vectors are encoded afresh).
    const uint8_t* rawData = nullptr;
    size_t rawBytes = 0;
    size_t rawBitOffset = 0;
    size_t rawBitCount = 0;
};

// The vehicle ID written for a player who sits in none.
constexpr uint16_t NO_VEHICLE_ID = 65535;

// A velocity counts as moving when any component is above 0.000001 in magnitude.
bool IsVelocityPresent(const float* velocity);

void WriteKeyStatesMessage(CBitWriter& w, uint8_t playerId, uint16_t keys);

void WriteOnFootSyncMessage(CBitWriter& w, uint8_t playerId, uint16_t keys, const float* position,
                            const float* velocity, float angle, uint8_t footByte, uint8_t weapon, uint8_t health,
                            uint8_t armour);

// Sub-ID 11: the reduced form far receivers get, also the relay of the client's report 11.
void WriteOnFootPositionMessage(CBitWriter& w, uint8_t playerId, const float* position, const float* velocity,
                                float angle);

// vehicleId 65535 when he sits in none.
void WritePassengerSyncMessage(CBitWriter& w, uint8_t playerId, uint16_t vehicleId, const float* position, float angle,
                               uint8_t seat);
void WriteTrainPassengerSyncMessage(CBitWriter& w, uint8_t playerId, uint16_t carriageId, const float* position,
                                    uint8_t seat);

void WriteWeaponSyncMessage(CBitWriter& w, uint8_t playerId, const SAimBlock& block, uint8_t weaponState,
                            uint8_t weapon, uint32_t ammo);
void WriteWeaponVectorSyncMessage(CBitWriter& w, uint8_t playerId, const SAimBlock& block, uint8_t weaponState);

// Appends `bitCount` bits of a byte buffer starting at `bitOffset` (bounded by the buffer).
void CopyBits(CBitWriter& w, const uint8_t* data, size_t bytes, size_t bitOffset, size_t bitCount);

// ---- builders -------------------------------------------------------------------------------
// Each reads the player record at the moment of the call, writes its message once on a stack
// stream and sends it (net/send.h). Nothing is sent while the peer is stopped.
// Thread: game loop (or the main thread while scripts load).  Lock: world lock held.

class CPlayerPool;

// Relays of the subject's own reports, called by the family-128 handlers after storing.
void SendKeyStates(const CPlayerPool& player);
void SendPlayerAction1(const CPlayerPool& player);
void SendPlayerSpawned(const CPlayerPool& player);
void SendPlayerDeath(const CPlayerPool& victim, uint8_t killer, uint8_t reason, uint8_t bodyPart);
void SendOnFootSync(const CPlayerPool& player);
void SendOnFootPositionSync(const CPlayerPool& player);
void SendPassengerSync(const CPlayerPool& player);
void SendTrainPassengerSync(const CPlayerPool& player);
void SendPlayerHealthChange(const CPlayerPool& player);
void SendPlayerWeaponSync(const CPlayerPool& player, const SAimBlock& block);
void SendPlayerWeaponVectorSync(const CPlayerPool& player, const SAimBlock& block);
// Kinds: 13 leaving a vehicle, 14 entering as a passenger, 15 as the driver, 100 entering a
// train, 101 leaving one, or any other value a client reported.
void SendPlayerVehicleEntryExit(const CPlayerPool& player, uint8_t kind, uint32_t vehicleId);

// Relays of the client's plain notices (family 128). Vehicles travel by their ID as the
// vehicle interface gives it (a carriage by its carriage ID).
void SendPlayerEnteringVehicle(const CPlayerPool& player, uint16_t vehicleId);
void SendPlayerEnteringVehicleDoor(const CPlayerPool& player, uint16_t vehicleId, uint32_t door);
void SendPlayerAction74(const CPlayerPool& player, uint8_t value);
void SendPlayerAction73(const CPlayerPool& player, uint8_t value);
void SendPlayerFall(const CPlayerPool& player, int32_t first, int32_t second, uint8_t third);
void SendPlayerExitedTrain(const CPlayerPool& player, uint16_t carriageId);
void SendPlayerEnteredTrain(const CPlayerPool& player, uint16_t carriageId, uint8_t seat);
void SendPlayerExitedVehicle(const CPlayerPool& player, uint16_t vehicleId, bool passenger);
void SendPlayerEnteredVehicle(const CPlayerPool& player, uint16_t vehicleId, uint8_t seat);
void SendPlayerFailedVehicleEntry(const CPlayerPool& player);
void SendPlayerIslandChange(const CPlayerPool& player);
void SendPlayerCashChange(const CPlayerPool& player);
void SendPlayerWeaponState(const CPlayerPool& player);
void SendPlayerWeaponChange(const CPlayerPool& player);
void SendPlayerSkinChange(const CPlayerPool& player);
void SendPlayerValue17(const CPlayerPool& player);
void SendPlayerArmourChange(const CPlayerPool& player);

// Setters: the stored value (or the named argument) to the receivers of each message.
void SendPlayerTeam(const CPlayerPool& player);
void SendPlayerScore(const CPlayerPool& player);
// excludeSubject: set when relaying the client's own report, clear when a script made it.
void SendPlayerRemoveLimb(const CPlayerPool& player, uint8_t bodyPart, bool excludeSubject);
void SendPlayerPos(const CPlayerPool& player);
void SendPlayerAngle(const CPlayerPool& player);
void SendPlayerHealth(const CPlayerPool& player, bool excludeSubject);
void SendPlayerArmour(const CPlayerPool& player);
void SendPlayerClass(const CPlayerPool& player);
void SendPlayerSkin(const CPlayerPool& player);
void SendPlayerWeapon(const CPlayerPool& player);
void SendPlayerCash(const CPlayerPool& player);
void SendPlayerFrozen(const CPlayerPool& player);
void SendPlayerClearWeapons(const CPlayerPool& player);
void SendPlayerVehicle(const CPlayerPool& player);
void SendPlayerName(const CPlayerPool& player);
void SendPlayerMarker(const CPlayerPool& player);
void SendPlayerMarkerScale(const CPlayerPool& player);
void SendPlayerMarkerSprite(const CPlayerPool& player);
void SendPlayerColour(const CPlayerPool& player);
void SendPlayerNametag(const CPlayerPool& player);
void SendPlayerNametagColour(const CPlayerPool& player);
void SendPlayerDrunk(const CPlayerPool& player);
void SendPlayerVirtualWorld(const CPlayerPool& player);
void SendPlayerAnim(const CPlayerPool& player, uint8_t animation);
void SendPlayerWantedLevel(const CPlayerPool& player);
void SendPlayerImmune(const CPlayerPool& player);
void SendPlayerAlpha(const CPlayerPool& player);
void SendPlayerForceToSpawnScreen(const CPlayerPool& player);
void SendPlayerBoundaries(const CPlayerPool& player);

// No player ID on the wire: the receiver is the subject, or everybody for the switches.
void SendPlayerForceSpawn(const CPlayerPool& player);
// The server-wide switches are kept by their setters, which pass the value.
void SendCinematicBorderToAll(bool enabled);
void SendCinematicBorderToPlayer(const CPlayerPool& player);
void SendFlyingCarsToAll(bool enabled);
void SendFlyingCarsToPlayer(const CPlayerPool& player);
void SendHandlingCheatToAll(bool enabled);
void SendHandlingCheatToPlayer(const CPlayerPool& player);
