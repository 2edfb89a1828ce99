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

// A due vehicle that is one-time is removed when a script owns it (left as it is otherwise);
// any other due vehicle goes back to its spawn values, every client is told (129/5), and
// "onVehicleRespawn" is raised last, so nothing of the pass depends on what its handler does.
void ProcessVehicleRespawn(uint64_t nowMs);

// ProcessPickupRespawn, then ProcessVehicleRespawn.
void RunRespawnPasses(uint64_t nowMs);

// The respawn of one pickup: the players who have it streamed in are marked to be shown it
// again, "onPickupRespawn" is raised, then the picked-up flag is cleared, only if that same
// pickup is still in its slot (a handler may remove it and a new pickup take its ID). Gives true
// when it is still there.
bool RespawnPickupNow(CPickupPool* pickup);

// Removes a script's pickup through the ownership record of the script that lists it: removal
// message, unlisted, slot freed. False when no script lists it.
bool RemoveExpiredScriptPickup(CPickupPool* pickup);
