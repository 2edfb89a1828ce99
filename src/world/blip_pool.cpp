/*
 * Wraps two blip tables, one shared by the whole world and one with a row per owner, in plain
 * functions that forward straight to them.
 */
#include "world/blip_pool.h"

CBlipTable BlipTable;
CClientBlipTable ClientBlipTable;

CRadarPool* AllocateBlip() {
    return BlipTable.Allocate();
}

bool DeleteBlip(CRadarPool* blip) {
    return BlipTable.Delete(blip);
}

CRadarPool* LookupBlip(uint8_t id) {
    return BlipTable.Lookup(id);
}

size_t FindFreeBlipSlot() {
    return BlipTable.FindFreeSlot();
}

void ReleaseAllBlips() {
    BlipTable.ReleaseAll();
}

CRadarPool* AllocateClientBlip(uint8_t owner) {
    return ClientBlipTable.Allocate(owner);
}

bool DeleteClientBlip(CRadarPool* blip) {
    // Null is tested first because IsClient reads the blip; a world blip (owner 255) has no row in
    // the per-player table.
    if (!blip || !blip->IsClient()) return false;
    return ClientBlipTable.Delete(blip);
}

CRadarPool* LookupClientBlip(uint8_t owner, uint8_t id) {
    return ClientBlipTable.Lookup(owner, id);
}

size_t FindFreeClientBlipSlot(uint8_t owner) {
    return ClientBlipTable.FindFreeSlot(owner);
}

void ReleasePlayerClientBlips(uint8_t owner) {
    ClientBlipTable.ReleasePlayer(owner);
}

void ReleaseAllClientBlips() {
    ClientBlipTable.ReleaseAll();
}

size_t LiveBlipCount() {
    return BlipTable.Count();
}

size_t LiveClientBlipCount() {
    return ClientBlipTable.Count();
}

// Blips hold only the owner's ID, so a row left behind would pass to the next player given that
// ID.
void ClientBlipPlayerLeft(uint8_t id) {
    ReleasePlayerClientBlips(id);
}
