// The player rows of the query snapshot, taken from the player list.
#include <algorithm>
#include <cstring>

#include "core/containers.h"
#include "net/query.h"
#include "world/player_pool.h"

// Rows are appended without clearing the vector, and null list entries are skipped, so a row's
// index need not match the player's place in the list. Each field is copied by value, so a row
// holds no pointer back to its player.
void GatherQueryPlayerRows(std::vector<CQueryPlayerRow>& rows) {
    for (const CPlayerPool* player : PlayerList()) {
        if (!player) continue;
        CQueryPlayerRow row;
        row.id = player->Id();
        const std::string& name = player->GetName();
        // The limit is the size of the row's own array, 32 bytes including the terminator, not the
        // length of the name.
        CopyStringBounded(row.name, name.c_str(), sizeof row.name);
        row.score = player->m_score;
        row.kills = player->m_kills;
        row.deaths = player->m_deaths;
        row.ping = static_cast<uint16_t>(player->m_ping);
        row.accept_time = player->m_acceptTime;
        row.x = player->m_position.x;
        row.y = player->m_position.y;
        row.z = player->m_position.z;
        row.health = player->m_health;
        row.armour = player->m_armour;
        row.skin = player->m_skin;
        rows.push_back(row);
    }
}
