#pragma once
// A copy of one table's per-player bytes laid out player by player: row p holds player p's
// byte of entities 0..N-1 side by side. A streaming pass walks one player's bytes over the whole
// table; from the rows that is N consecutive bytes, where the records' own arrays would cost one
// cache line of every record. The records keep their 128 bytes (they are what the rest of the
// server reads); their setters copy each change here while the record is the one in its slot,
// and the table's allocation copies a new record's bytes over whatever an earlier one left.
//
// Thread: game loop (and main thread at start-up) and sync thread.  Lock: world lock held.

#include <cstddef>
#include <cstdint>

#include "world/entity_kinds.h"

template <size_t N>
class CPlayerByteRows {
public:
    static constexpr size_t CAPACITY = N;
    // Each row is padded with zero bytes to a multiple of 16, so a reader may take 8 or 16 bytes
    // at a time up to the end of the padding.
    static constexpr size_t STRIDE = (N + 15) / 16 * 16;

    const uint8_t* Row(uint8_t player) const { return m_rows[player]; }
    uint8_t Get(uint8_t player, size_t id) const { return m_rows[player][id]; }
    void Store(uint8_t player, size_t id, uint8_t value) { m_rows[player][id] = value; }
    // Every player's byte of one entity.
    void StoreColumn(size_t id, const uint8_t (&bytes)[MAX_PLAYERS]) {
        for (size_t p = 0; p < MAX_PLAYERS; ++p) m_rows[p][id] = bytes[p];
    }

private:
    uint8_t m_rows[MAX_PLAYERS][STRIDE] = {};
};
