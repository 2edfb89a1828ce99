#pragma once
// The respawn passes of the game loop's respawn step: picked-up pickups come back after their
// delay, one-time and expired script pickups are removed, and vehicles go back to their spawn
// place. Each pass walks its table from slot 0 until it has seen as many entities as the table
// held when it began (an entity a handler creates in a lower slot waits for the next pass) and
// yields the processor after every slot.
//
// The passes take the millisecond clock as an argument (the game loop passes qf::GetTimeMs()).
//
// Thread: game loop.  Lock: world lock held by the caller; the script lock is taken by each
// event delivery.

#include <cstdint>

class CPickupPool;

void ProcessPickupRespawn(uint64_t nowMs);

// The vehicle pass (ProcessVehicleRespawn) lives with the vehicle table, which installs it here
// at start-up; until then the step runs the pickup pass alone.
using RespawnPass = void (*)(uint64_t nowMs);
void SetVehicleRespawnPass(RespawnPass pass);

// ProcessPickupRespawn, then the vehicle pass.
void RunRespawnPasses(uint64_t nowMs);

// The respawn of one pickup: the players who have it streamed in are marked to be shown it
// again, "onPickupRespawn" is raised, then the picked-up flag is cleared, only if that same
// pickup is still in its slot (a handler may remove it and a new pickup take its ID). Gives true
// when it is still there.
bool RespawnPickupNow(CPickupPool* pickup);

// Removes a script's pickup through the ownership record of the script that lists it: removal
// message, unlisted, slot freed. False when no script lists it.
bool RemoveExpiredScriptPickup(CPickupPool* pickup);
