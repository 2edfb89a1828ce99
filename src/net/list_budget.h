#pragma once
// The budget of list replies: a player gets at most LIST_REPLIES_PER_WINDOW replies of one list
// within any LIST_WINDOW_MS; later requests of that list in the window are ignored. A full list
// can be megabytes of reliable data and costs the game loop its building, so a client that
// repeats a request must not stall the world or flood his own send queue.
//
// Thread: game loop.

#include <cstddef>
#include <cstdint>

constexpr uint32_t LIST_REPLIES_PER_WINDOW = 4;
constexpr uint64_t LIST_WINDOW_MS = 10000;
// Lists are named by their sub-ID of family 127.
constexpr size_t LIST_BUDGET_LISTS = 64;

// True (and the reply is counted) when the player may have one more reply of that list now.
// A new player in a reused ID starts with a fresh budget.
bool TakeListReply(uint8_t playerId, uint8_t listId, uint64_t nowMs);
// Forgets every count (tests).
void ResetListBudget();
