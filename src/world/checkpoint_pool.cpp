/*
 * Keeps two global checkpoint tables, one for the world and one with a row per owner, behind free
 * functions that allocate, look up, delete and count. Each removal here first runs ForgetStreamed,
 * so the players' streamed counts drop while the record can still say who had it. When a player ID
 * becomes free, world checkpoints lose only his bytes, while his own row is released whole.
 */
#include "world/checkpoint_pool.h"

#include "world/per_player.h"
#include "world/player_pool.h"

CCheckpointTable CheckpointTable;
CClientCheckpointTable ClientCheckpointTable;

void CCheckpointPool::SetShownTo(uint8_t player, uint8_t value) {
    // Storing 0 for everyone clears all 128 bytes, connected or not.
    ForPlayerBytes(player, value != 0, [&](uint8_t id) { m_shown[id] = value; });
}

void CCheckpointPool::ForgetStreamed() {
    for (uint8_t id = 0; id < MAX_PLAYERS; ++id) {
        if (!m_streamed[id]) continue;
        // The mark is cleared before the count is lowered, so a second run for the same checkpoint
        // lowers nothing.
        m_streamed[id] = 0;
        if (CPlayerPool* player = LookupPlayer(id))
            if (player->m_streamedCheckpoints > 0) --player->m_streamedCheckpoints;
    }
}

CCheckpointPool* AllocateCheckpoint() {
    return CheckpointTable.Allocate();
}

bool DeleteCheckpoint(CCheckpointPool* checkpoint) {
    // Comparing the pointer found under its ID also turns away a client checkpoint that has the
    // same ID as a world one.
    if (!checkpoint || CheckpointTable.Lookup(checkpoint->GetId()) != checkpoint) return false;
    checkpoint->ForgetStreamed();
    return CheckpointTable.Delete(checkpoint);
}

CCheckpointPool* LookupCheckpoint(uint16_t id) {
    return CheckpointTable.Lookup(id);
}

size_t FindFreeCheckpointSlot() {
    return CheckpointTable.FindFreeSlot();
}

void ReleaseAllCheckpoints() {
    CheckpointTable.ForEach([](CCheckpointPool* c) { c->ForgetStreamed(); });
    CheckpointTable.ReleaseAll();
}

CCheckpointPool* AllocateClientCheckpoint(uint8_t owner) {
    return ClientCheckpointTable.Allocate(owner);
}

bool DeleteClientCheckpoint(CCheckpointPool* checkpoint) {
    // Owner 255 marks a world checkpoint and is no row number, so it must stop here, before the
    // lookup.
    if (!checkpoint || checkpoint->GetOwner() >= MAX_PLAYERS) return false;
    if (ClientCheckpointTable.Lookup(checkpoint->m_owner, checkpoint->GetId()) != checkpoint) return false;
    checkpoint->ForgetStreamed();
    return ClientCheckpointTable.Delete(checkpoint);
}

CCheckpointPool* LookupClientCheckpoint(uint8_t owner, uint16_t id) {
    return ClientCheckpointTable.Lookup(owner, id);
}

size_t FindFreeClientCheckpointSlot(uint8_t owner) {
    return ClientCheckpointTable.FindFreeSlot(owner);
}

void ReleasePlayerClientCheckpoints(uint8_t owner) {
    ClientCheckpointTable.ForEachOf(owner, [](CCheckpointPool* c) { c->ForgetStreamed(); });
    ClientCheckpointTable.ReleasePlayer(owner);
}

void ReleaseAllClientCheckpoints() {
    for (uint8_t owner = 0; owner < MAX_PLAYERS; ++owner)
        ClientCheckpointTable.ForEachOf(owner, [](CCheckpointPool* c) { c->ForgetStreamed(); });
    ClientCheckpointTable.ReleaseAll();
}

size_t LiveCheckpointCount() {
    return CheckpointTable.Count();
}

size_t LiveClientCheckpointCount() {
    return ClientCheckpointTable.Count();
}

void CheckpointPlayerLeft(uint8_t id) {
    // The ID indexes two arrays of 128 bytes, so 255 would write past their end.
    if (id >= MAX_PLAYERS) return;
    CheckpointTable.ForEach([id](CCheckpointPool* c) {
        c->m_streamed[id] = 0;
        c->m_shown[id] = 0;
    });
}

void ClientCheckpointPlayerLeft(uint8_t id) {
    ReleasePlayerClientCheckpoints(id);
}
