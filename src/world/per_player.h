#pragma once
// The rule shared by every per-player flag operation (one byte per player ID, 128 bytes):
// an ID of 0..127 touches that player's byte only, 128..254 touch nothing, and 255 means every
// player: when setting (or storing a value) only the IDs whose player slot is in use, walked in
// order and stopping once as many players as are connected have been seen; when clearing, all
// 128 bytes.
// Thread: game loop (writes), sync thread under the world lock.

#include <cstdint>

#include "world/entity_kinds.h"
#include "world/player_slots.h"

template <typename F>
inline void ForPlayerBytes(uint8_t player, bool setting, F&& op) {
    if (player < MAX_PLAYERS) {
        op(player);
        return;
    }
    if (player != ALL_PLAYERS) return;
    if (!setting) {
        for (uint8_t id = 0; id < MAX_PLAYERS; ++id) op(id);
        return;
    }
    const size_t live = ConnectedPlayerCount();
    size_t seen = 0;
    for (uint8_t id = 0; id < MAX_PLAYERS && seen < live; ++id) {
        if (!PlayerSlotInUse(id)) continue;
        ++seen;
        op(id);
    }
}

// Sets or clears the mask bits of the addressed players' bytes.
inline void SetPlayerBits(uint8_t (&bytes)[MAX_PLAYERS], uint8_t player, uint8_t mask, bool on) {
    ForPlayerBytes(player, on, [&](uint8_t id) {
        if (on)
            bytes[id] |= mask;
        else
            bytes[id] &= static_cast<uint8_t>(~mask);
    });
}

// Stores a whole byte (a shown state); storing counts as setting for the 255 rule.
inline void StorePlayerByte(uint8_t (&bytes)[MAX_PLAYERS], uint8_t player, uint8_t value) {
    ForPlayerBytes(player, true, [&](uint8_t id) { bytes[id] = value; });
}

inline bool TestPlayerBits(const uint8_t (&bytes)[MAX_PLAYERS], uint8_t player, uint8_t mask) {
    return player < MAX_PLAYERS && (bytes[player] & mask) != 0;
}
