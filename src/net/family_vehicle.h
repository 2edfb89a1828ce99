#pragma once
// Builders of family 129 (ID_VEHICLE_MESSAGE): the relayed driver and status sync, the life
// cycle of a vehicle (creation, respawn, removal, wreck) and every property a script changes.
//
// Each builder reads the vehicle at the moment of the call and sends its row of
// net/send_triples.h through SendMessage (net/send.h); the Write... twins write the same
// complete message (header included) into a caller's writer without sending, for the byte
// tests. The vehicle's ID is the vehicle interface's. Nothing is sent while the peer does not
// exist.
//
// Thread: game loop (the main thread while scripts load, when nothing is sent).  Lock: the
// world lock is held by the caller.

#include <cstdint>

#include "net/send_triples.h"

class CBitWriter;
class CPlayerPool;
class CTrainPool;
class CVehiclePool;

// Health as one byte: a quarter of it, truncated, low 8 bits (1000.0 -> 250, 1024.0 -> 0);
// a health that is not finite gives 0.
uint8_t VehicleHealthByte(float health);

// ---- relays of the client's reports (the reporter is left out, or the relay picks receivers)

// Sub-ID 0 for near receivers and the reduced sub-ID 1 for far ones, through the vehicle relay.
void WriteDriverSync(CBitWriter& w, const CPlayerPool& driver, const CVehiclePool& vehicle);
void WriteDriverSyncReduced(CBitWriter& w, const CPlayerPool& driver, const CVehiclePool& vehicle);
void SendDriverSync(const CPlayerPool& driver, const CVehiclePool& vehicle);
// The reduced layout ending in the siren bit, to near and far receivers alike.
void WriteDriverPositionSync(CBitWriter& w, const CPlayerPool& driver, const CVehiclePool& vehicle);
void SendDriverPositionSync(const CPlayerPool& driver, const CVehiclePool& vehicle);
// broadcast: to all but the reporter; otherwise through the vehicle relay.
void WriteVehicleStatusSync(CBitWriter& w, const CVehiclePool& vehicle, bool lastBit);
void SendVehicleStatusSync(const CPlayerPool& reporter, const CVehiclePool& vehicle, bool broadcast, bool lastBit);
void WriteVehicleWrecked(CBitWriter& w, const CVehiclePool& vehicle);
void SendVehicleWrecked(const CPlayerPool& player, const CVehiclePool& vehicle);
// The health byte and the engine damage (the script's change, sub-ID 10 too, has no damage).
void WriteVehicleHealthChange(CBitWriter& w, const CVehiclePool& vehicle);
void SendVehicleHealthChange(const CPlayerPool& reporter, const CVehiclePool& vehicle);
void WriteVehicleAction17(CBitWriter& w, const CVehiclePool& vehicle);
void SendVehicleAction17(const CPlayerPool& reporter, const CVehiclePool& vehicle);

// ---- life cycle, to all players

// The spawn values (position, angle, colours, island).
void WriteVehicleRespawn(CBitWriter& w, const CVehiclePool& vehicle);
void SendVehicleRespawn(const CVehiclePool& vehicle);
// After sending, every connected player is marked as told of the vehicle.
void WriteVehicleCreate(CBitWriter& w, const CVehiclePool& vehicle);
void SendVehicleCreate(CVehiclePool& vehicle);
void WriteVehicleRemove(CBitWriter& w, const CVehiclePool& vehicle);
void SendVehicleRemove(const CVehiclePool& vehicle);
// 21 and 22: a train carriage announced (its ID, place on the track and track) and removed,
// to all players; IDs 0 to 12 as c8.
void WriteTrainCreate(CBitWriter& w, const CTrainPool& train);
void SendTrainCreate(const CTrainPool& train);
void WriteTrainRemove(CBitWriter& w, uint16_t carriageId);
void SendTrainRemove(uint16_t carriageId);

// ---- properties, to all players: the vehicle's ID, then one value

// The message of a property row (ESend::VehicleHealth .. ESend::VehicleMarkerSprite) with the
// stored value, or with the arguments where the row's builder takes them: Explode the player
// ID, LightState the state, EngineState and TaxiLight the bit, Radio the station, WheelStatus
// the wheel and its status, DoorStatus and PanelStatus the door or panel.
void WriteVehicleProperty(CBitWriter& w, ESend row, const CVehiclePool& vehicle, uint32_t first = 0,
                          uint32_t second = 0);

void SendVehicleHealth(const CVehiclePool& vehicle);
// Nothing while either palette colour is 255 or names no palette entry.
void SendVehicleColours(const CVehiclePool& vehicle);
void SendVehicleRGBColour1(const CVehiclePool& vehicle);
void SendVehicleRGBColour2(const CVehiclePool& vehicle);
void SendVehicleSiren(const CVehiclePool& vehicle);
void SendVehicleSirenLight(const CVehiclePool& vehicle);
void SendVehicleExplode(const CVehiclePool& vehicle, const CPlayerPool& player);
void SendVehicleFix(const CVehiclePool& vehicle);
void SendVehiclePos(const CVehiclePool& vehicle);
void SendVehicleAngle(const CVehiclePool& vehicle);
void SendVehicleEngineDamage(const CVehiclePool& vehicle);
void SendVehicleLocked(const CVehiclePool& vehicle);
void SendVehicleAddon(const CVehiclePool& vehicle);
void SendVehicleVelocity(const CVehiclePool& vehicle);
void SendVehicleLightState(const CVehiclePool& vehicle, uint8_t state);
// Neither the engine state nor the radio is stored.
void SendVehicleEngineState(const CVehiclePool& vehicle, bool on);
void SendVehicleTaxiLight(const CVehiclePool& vehicle, bool on);
void SendVehicleRadio(const CVehiclePool& vehicle, uint8_t station);
void SendVehicleAlpha(const CVehiclePool& vehicle);
void SendVehicleVirtualWorld(const CVehiclePool& vehicle);
void SendVehicleWheelStatus(const CVehiclePool& vehicle, uint8_t wheel, uint8_t status);
// The door's status in the damage state; 0 for a door of 6 or more.
void SendVehicleDoorStatus(const CVehiclePool& vehicle, uint8_t door);
// The panel's 4 bits of the damage state.
void SendVehiclePanelStatus(const CVehiclePool& vehicle, uint8_t panel);
void SendVehicleMarker(const CVehiclePool& vehicle);
void SendVehicleMarkerColour(const CVehiclePool& vehicle);
void SendVehicleMarkerScale(const CVehiclePool& vehicle);
void SendVehicleMarkerSprite(const CVehiclePool& vehicle);
