#include "world/player_pool.h"

#include <algorithm>
#include <cstring>

#include "core/names.h"
#include "platform/clock.h"
#include "world/bounded_text.h"
#include "world/entity_kinds.h"
#include "world/spawn_pool.h"

CPlayerTable PlayerTable;

namespace {

std::vector<CPlayerPool*> g_playerList;

void Unlist(CPlayerPool* player) {
    auto it = std::find(g_playerList.begin(), g_playerList.end(), player);
    if (it != g_playerList.end()) g_playerList.erase(it);
}

}  // namespace

CPlayerPool::CPlayerPool(size_t id, uint64_t now)
    : m_id(static_cast<uint8_t>(id)), m_refreshTime(now), m_memoryCheckTime(now) {}

CPlayerPool::~CPlayerPool() {
    m_vehicle = CEntityHandle{};
    m_entryVehicle = CEntityHandle{};
    m_timers.clear();
}

bool CPlayerPool::SetName(const char* name) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    if (length > MAX_PLAYER_NAME) return false;
    m_name.assign(name, length);
    return true;
}

void CPlayerPool::SetColouredName(const char* name) {
    SetBoundedText(m_colouredName, name, MAX_COLOURED_NAME);
}

void CPlayerPool::ApplySpawnClass() {
    if (const CSpawnClass* spawnClass = LookupSpawnClass(m_spawnClass)) {
        m_position = spawnClass->m_position;
        m_angle = spawnClass->m_angle;
        m_colour = spawnClass->m_colour;
        m_team = spawnClass->m_team;
        m_skin = spawnClass->m_skin;
    }
    if (m_position.x >= 650.0f)
        m_island = 1;
    else if (m_position.x < -120.0f)
        m_island = 3;
    else
        m_island = 2;
    SetFlag(PLAYER_SPAWNED, true);
    m_health = 100;
    m_armour = 0;
}

bool PlayerSlotInUse(uint8_t id) {
    return PlayerTable.Lookup(id) != nullptr;
}
size_t ConnectedPlayerCount() {
    return PlayerTable.Count();
}

const std::vector<CPlayerPool*>& PlayerList() {
    return g_playerList;
}

CPlayerPool* AllocatePlayer(uint8_t id) {
    if (id >= MAX_PLAYERS) return nullptr;
    CPlayerPool* player = new (std::nothrow) CPlayerPool(id, qf::GetTimeMs());
    if (!player) return nullptr;
    if (CPlayerPool* stale = PlayerTable.Lookup(id)) DeletePlayer(stale);
    if (g_playerList.capacity() < MAX_PLAYERS) g_playerList.reserve(MAX_PLAYERS);
    PlayerTable.Place(id, player);
    g_playerList.push_back(player);
    return player;
}

bool DeletePlayer(CPlayerPool* player) {
    if (!player) return false;
    if (PlayerTable.Lookup(player->GetId()) == player) PlayerTable.Detach(player->GetId());
    Unlist(player);
    // What other records keep for his ID is cleared now, when the ID becomes free, not when the
    // last reference goes: a script call may hold him a little longer, and by then a newcomer
    // may have his ID. Every kind's row says what it keeps (world/entity_kinds.cpp).
    RunPlayerLeftCleanups(player->m_id);
    player->Release();
    return true;
}

void ForgetPlayerId(uint8_t id) {
    // Nobody keeps ignoring the ID, so the next player to get it starts unignored.
    if (id >= MAX_PLAYERS) return;
    for (CPlayerPool* other : g_playerList) other->m_ignores[id] = false;
}

CPlayerPool* LookupPlayer(size_t id) {
    return PlayerTable.Lookup(id);
}

CPlayerPool* FindPlayerByName(const char* name) {
    if (!name) return nullptr;
    for (CPlayerPool* player : g_playerList)
        if (player->GetName() == name) return player;
    return nullptr;
}

CPlayerPool* FindPlayerByPartialName(const char* text) {
    if (!text) return nullptr;
    for (CPlayerPool* player : g_playerList)
        if (ContainsNoCase(player->GetName().c_str(), text)) return player;
    return nullptr;
}

void ReleaseAllPlayers() {
    // Everyone goes at once (shutdown), so there is nobody to clear anything for.
    std::vector<CPlayerPool*> players;
    players.swap(g_playerList);
    for (CPlayerPool* player : players) PlayerTable.Detach(player->GetId());
    for (CPlayerPool* player : players) player->Release();
}
