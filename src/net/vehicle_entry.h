#pragma once
// Taking a player out of his vehicle, and the vehicle clean-up of a leaving player: the seat
// bookkeeping (world/vehicle_seats.h) with its script events and messages.
//
// After each event the player is looked up again by his ID and the vehicle through a handle
// taken before the event; the steps stop when either is gone.
//
// Thread: game loop.  Lock: world lock held by the caller; the events take the script lock.

class CPlayerPool;

// First half of a leaving player's vehicle clean-up: the wreck check of his vehicle and the
// end of a running entry ("onVehicleWrecked", "onPlayerFailedVehicleEntry").
void ReleaseVehiclesOnLeave(CPlayerPool& player);
// Takes him out of his vehicle (else ends his entry): his seat freed, a driverless wreck
// marked ("onVehicleWrecked"), then "onPlayerExitedVehicle". Nothing for null or on foot.
// Sends nothing of his own; the callers tell the clients (SendPlayerVehicle) as they need.
void ReleasePlayerVehicle(CPlayerPool* player);
