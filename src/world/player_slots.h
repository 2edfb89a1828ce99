#pragma once
// The two facts about the player table that the other tables need (client-entity owners,
// the "every player" form of the per-player flag operations).
// Thread: game loop, or a reader holding the world lock.

#include <cstddef>
#include <cstdint>

bool PlayerSlotInUse(uint8_t id);
size_t ConnectedPlayerCount();
