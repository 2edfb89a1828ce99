#pragma once
// Family 128 (ID_PLAYER_ACTION) from the server: the player messages. The sync layouts are
// written from plain values (one definition for the builders and the tests); the builders
// read the player record and send.

#include <cstddef>
#include <cstdint>

#include "net/codec.h"

// Sub-IDs of family 128 (ID_PLAYER_ACTION), both directions. A relay of a client report uses
// the sub-ID of the report it hands on.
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
    PA_TEAM = 21,
    PA_WEAPON_CHANGE = 22,
    PA_WEAPON_STATE = 23,
    PA_SCORE = 24,
    PA_CASH_CHANGE = 25,
    PA_ISLAND_CHANGE = 26,
    PA_REMOVE_LIMB = 27,
    PA_FAILED_VEHICLE_ENTRY = 28,
    PA_ENTERED_VEHICLE = 29,
    PA_EXITED_VEHICLE = 30,
    PA_ENTERED_TRAIN = 31,
    PA_EXITED_TRAIN = 32,
    PA_USE_DETONATOR = 34,
    PA_POS = 35,
    PA_ANGLE = 36,
    PA_HEALTH = 37,
    PA_ARMOUR = 38,
    PA_CLASS = 40,
    PA_SKIN = 41,
    PA_WEAPON = 42,
    PA_CASH = 44,
    PA_FROZEN = 45,
    PA_CLEAR_WEAPONS = 46,
    PA_VEHICLE = 47,
    PA_NAME = 48,
    PA_MARKER = 49,
    PA_MARKER_SCALE = 50,
    PA_MARKER_SPRITE = 51,
    PA_COLOUR = 52,
    PA_NAMETAG = 53,
    PA_NAMETAG_COLOUR = 54,
    PA_DRUNK = 55,
    PA_VIRTUAL_WORLD = 56,
    PA_ANIM = 57,
    PA_WANTED_LEVEL = 58,
    PA_IMMUNE = 59,
    PA_ALPHA = 60,
    PA_FORCE_SPAWN = 61,
    PA_FORCE_TO_SPAWN_SCREEN = 62,
    PA_BOUNDARIES = 63,
    PA_CINEMATIC_BORDER = 64,
    PA_FLYING_CARS = 65,
    PA_HANDLING_CHEAT = 66,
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
// stream and sends it. An ID of 128 or more or a free slot sends nothing; nothing is sent
// while the peer is stopped.
// Thread: game loop (or the main thread while scripts load).  Lock: world lock held.

// Relays of the subject's own reports, called by the family-128 handlers after storing.
void SendKeyStates(uint8_t playerId);
void SendPlayerAction1(uint8_t playerId);
void SendPlayerSpawned(uint8_t playerId);
void SendPlayerDeath(uint8_t victimId, uint8_t killer, uint8_t reason, uint8_t bodyPart);
void SendOnFootSync(uint8_t playerId);
void SendOnFootPositionSync(uint8_t playerId);
void SendPassengerSync(uint8_t playerId);
void SendTrainPassengerSync(uint8_t playerId);
void SendPlayerHealthChange(uint8_t playerId);
void SendPlayerWeaponSync(uint8_t playerId, const SAimBlock& block);
void SendPlayerWeaponVectorSync(uint8_t playerId, const SAimBlock& block);
// Kinds: 13 leaving a vehicle, 14 entering as a passenger, 15 as the driver, 100 entering a
// train, 101 leaving one, or any other value a client reported. Only call while the peer runs.
void SendPlayerVehicleEntryExit(uint8_t playerId, uint8_t kind, uint32_t vehicleId);

// Relays of the client's plain notices (family 128). Vehicles travel by their ID as the
// vehicle interface gives it (a carriage by its carriage ID).
void SendPlayerEnteringVehicle(uint8_t playerId, uint16_t vehicleId);
void SendPlayerEnteringVehicleDoor(uint8_t playerId, uint16_t vehicleId, uint32_t door);
void SendPlayerAction74(uint8_t playerId, uint8_t value);
void SendPlayerAction73(uint8_t playerId, uint8_t value);
void SendPlayerFall(uint8_t playerId, int32_t first, int32_t second, uint8_t third);
void SendPlayerExitedTrain(uint8_t playerId, uint16_t carriageId);
void SendPlayerEnteredTrain(uint8_t playerId, uint16_t carriageId, uint8_t seat);
void SendPlayerExitedVehicle(uint8_t playerId, uint16_t vehicleId, bool passenger);
void SendPlayerEnteredVehicle(uint8_t playerId, uint16_t vehicleId, uint8_t seat);
void SendPlayerFailedVehicleEntry(uint8_t playerId);
void SendPlayerIslandChange(uint8_t playerId);
void SendPlayerCashChange(uint8_t playerId);
void SendPlayerWeaponState(uint8_t playerId);
void SendPlayerWeaponChange(uint8_t playerId);
void SendPlayerSkinChange(uint8_t playerId);
void SendPlayerValue17(uint8_t playerId);
void SendPlayerArmourChange(uint8_t playerId);

// Setters: the stored value (or the named argument) to the receivers of each message.
void SendPlayerTeam(uint8_t playerId);
void SendPlayerScore(uint8_t playerId);
// excludeSubject: set when relaying the client's own report, clear when a script made it.
void SendPlayerRemoveLimb(uint8_t playerId, uint8_t bodyPart, bool excludeSubject);
void SendPlayerPos(uint8_t playerId);
void SendPlayerAngle(uint8_t playerId);
void SendPlayerHealth(uint8_t playerId, bool excludeSubject);
void SendPlayerArmour(uint8_t playerId);
void SendPlayerClass(uint8_t playerId);
void SendPlayerSkin(uint8_t playerId);
void SendPlayerWeapon(uint8_t playerId);
void SendPlayerCash(uint8_t playerId);
void SendPlayerFrozen(uint8_t playerId);
void SendPlayerClearWeapons(uint8_t playerId);
void SendPlayerVehicle(uint8_t playerId);
void SendPlayerName(uint8_t playerId);
void SendPlayerMarker(uint8_t playerId);
void SendPlayerMarkerScale(uint8_t playerId);
void SendPlayerMarkerSprite(uint8_t playerId);
void SendPlayerColour(uint8_t playerId);
void SendPlayerNametag(uint8_t playerId);
void SendPlayerNametagColour(uint8_t playerId);
void SendPlayerDrunk(uint8_t playerId);
void SendPlayerVirtualWorld(uint8_t playerId);
void SendPlayerAnim(uint8_t playerId, uint8_t animation);
void SendPlayerWantedLevel(uint8_t playerId);
void SendPlayerImmune(uint8_t playerId);
void SendPlayerAlpha(uint8_t playerId);
void SendPlayerForceToSpawnScreen(uint8_t playerId);
void SendPlayerBoundaries(uint8_t playerId);

// No player ID on the wire: the receiver is the subject, or everybody for the switches.
void SendPlayerForceSpawn(uint8_t playerId);
// The server-wide switches are kept by their setters, which pass the value.
void SendCinematicBorderToAll(bool enabled);
void SendCinematicBorderToPlayer(uint8_t playerId);
void SendFlyingCarsToAll(bool enabled);
void SendFlyingCarsToPlayer(uint8_t playerId);
void SendHandlingCheatToAll(bool enabled);
void SendHandlingCheatToPlayer(uint8_t playerId);
