#include "net/list_budget.h"

#include <cstring>

#include "world/player_pool.h"

namespace {

// The times of the last replies of one list to one player, oldest first, and the player
// record's generation they were counted for.
struct CListWindow {
    uint32_t generation = 0;
    uint32_t used = 0;
    uint64_t times[LIST_REPLIES_PER_WINDOW] = {};
};

CListWindow g_windows[MAX_PLAYERS][LIST_BUDGET_LISTS];

}  // namespace

bool TakeListReply(uint8_t playerId, uint8_t listId, uint64_t nowMs) {
    if (playerId >= MAX_PLAYERS || listId >= LIST_BUDGET_LISTS) return false;
    CListWindow& window = g_windows[playerId][listId];
    const uint32_t generation = PlayerTable.Generation(playerId);
    if (window.generation != generation) window = CListWindow{generation, 0, {}};
    // Replies older than the window no longer count.
    while (window.used > 0 && nowMs - window.times[0] >= LIST_WINDOW_MS) {
        std::memmove(window.times, window.times + 1, (window.used - 1) * sizeof(window.times[0]));
        --window.used;
    }
    if (window.used >= LIST_REPLIES_PER_WINDOW) return false;
    window.times[window.used++] = nowMs;
    return true;
}

void ResetListBudget() {
    for (auto& row : g_windows)
        for (CListWindow& window : row) window = CListWindow();
}
