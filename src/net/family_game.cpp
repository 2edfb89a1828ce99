#include "net/family_game.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <vector>

#include "RakPeerInterface.h"
#include "Rand.h"
#include "core/settings.h"
#include "net/codec.h"
#include "net/family_script.h"
#include "net/peer.h"
#include "net/send.h"
#include "net/send_triples.h"
#include "platform/clock.h"
#include "script/script_data.h"
#include "world/player_pool.h"
#include "world/spawn_pool.h"

SServerWideState g_serverWide;

namespace {

// Time between two ping lists for a player who did not ask for every one.
constexpr uint64_t PING_LIST_INTERVAL_MS = 10000;

CPlayerPool* PlayerById(int playerId) {
    if (playerId < 0 || playerId >= static_cast<int>(MAX_PLAYERS)) return nullptr;
    return LookupPlayer(static_cast<size_t>(playerId));
}

void ToPlayer(const CPlayerPool* player, const CBitWriter& w, ESend message) {
    if (player) SendToPlayer(player->Id(), w.GetStream(), TripleOf(message));
}

void ToAll(const CBitWriter& w, ESend message) {
    SendToAll(w.GetStream(), TripleOf(message));
}

void ToAllExcept(const CPlayerPool* player, const CBitWriter& w, ESend message) {
    if (player) SendToAllExcept(player->Id(), w.GetStream(), TripleOf(message));
}

void WriteVec(CBitWriter& w, const float v[3]) {
    w.WriteVector(v[0], v[1], v[2]);
}

// A game message that carries one value after its header, to all players.
template <typename WriteValue>
void SendSettingToAll(uint8_t subId, ESend message, WriteValue write) {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    BeginGameMessage(subId, w);
    write(w);
    ToAll(w, message);
}

}  // namespace

SPoolCounts CurrentPoolCounts() {
    SPoolCounts counts;
    counts.players = static_cast<uint32_t>(PlayerTable.Count());
    counts.spawnClasses = static_cast<uint32_t>(SpawnClassTable.Count());
    counts.spawnScreens = static_cast<uint32_t>(SpawnScreenTable.Count());
    counts.scriptData = static_cast<uint32_t>(ScriptDataCount());
    return counts;
}

// ---- connection and server ------------------------------------------------------------------

void WriteConnectAccepted(CBitWriter& w, const CPlayerPool* player, uint32_t wallSeconds, uint32_t clockMs) {
    BeginGameMessage(GAME_CONNECT_ACCEPTED, w);
    w.WriteC8(player->Id());
    w.WriteUInt32(wallSeconds);
    w.WriteCompactUInt(clockMs);
    w.WriteString(player->GetColouredName(), 128);
}

void SendConnectAccepted(CPlayerPool* player) {
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteConnectAccepted(w, player, static_cast<uint32_t>(time(nullptr)), static_cast<uint32_t>(MessageClockMs()));
    ToPlayer(player, w, ESend::ConnectAccepted);
}

void WriteConnectRejected(CBitWriter& w, uint8_t code) {
    BeginGameMessage(GAME_CONNECT_REJECTED, w);
    w.WriteC8(code);
}

void SendConnectRejected(CPlayerPool* player, uint8_t code) {
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteConnectRejected(w, code);
    ToPlayer(player, w, ESend::ConnectRejected);
}

void WriteHeartbeat(CBitWriter& w, uint32_t random, uint32_t clockMs) {
    BeginGameMessage(GAME_HEARTBEAT, w, true);
    w.WriteCompactUInt(random);
    w.WriteCompactUInt(clockMs);
}

void SendHeartbeat() {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    WriteHeartbeat(w, randomMT(), static_cast<uint32_t>(MessageClockMs()));
    ToAll(w, ESend::Heartbeat);
}

void WriteServerInfo(CBitWriter& w) {
    BeginGameMessage(GAME_SERVER_INFO, w, true);
    w.WriteString(g_settings.server_name, 128);
    w.WriteString(g_settings.owner, 50);
    w.WriteC8(g_settings.max_players);
    w.WriteC8(g_serverWide.weather);
    w.WriteC8(g_settings.hour);
    w.WriteC8(g_settings.minute);
    w.WriteFloat(g_settings.gravity);
    w.WriteFloat(g_settings.gamespeed);
    w.WriteUInt8(g_settings.islands);
    w.WriteCompactId(g_settings.sync_radius);
    w.WriteCompactId(g_settings.stream_radius);
    w.WriteCompactId(g_settings.sync_min_interval);
    w.WriteCompactId(g_settings.sync_full_interval);
    WriteVec(w, g_serverWide.upperBoundary);
    WriteVec(w, g_serverWide.lowerBoundary);
    w.WriteBit(false);
    w.WriteBit(g_settings.timelock);
    w.WriteBit(g_settings.friendlyfire);
    w.WriteBit(g_serverWide.bridgeState == 2);
}

void SendServerInfo(CPlayerPool* player) {
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteServerInfo(w);
    ToPlayer(player, w, ESend::ServerInfo);
}

void WriteScriptDataList(CBitWriter& w) {
    BeginGameMessage(GAME_SCRIPT_DATA_LIST, w);
    WriteScriptDataRecords(w);
}

void SendScriptDataList(CPlayerPool* player) {
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteScriptDataList(w);
    ToPlayer(player, w, ESend::ScriptDataList);
}

void WriteServerOptions(CBitWriter& w) {
    BeginGameMessage(GAME_SERVER_OPTIONS, w, true);
    w.WriteBit((g_serverWide.clientSwitches & 0x01) != 0);  // cinematic border
    w.WriteBit((g_serverWide.clientSwitches & 0x02) != 0);  // flying cars
    w.WriteBit((g_serverWide.clientSwitches & 0x04) != 0);  // handling cheat
    for (int i = 0; i < 5; ++i) w.WriteBit(false);
}

void SendServerOptions(CPlayerPool* player) {
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteServerOptions(w);
    ToPlayer(player, w, ESend::ServerOptions);
}

void SendPingList() {
    CBitWriter w;
    BeginGameMessage(GAME_PING_LIST, w, true);
    bool running = WithPeer([&w](RakNet::RakPeerInterface* peer) {
        for (CPlayerPool* player : PlayerList()) {
            peer->Ping(player->m_address);
            int ping = peer->GetLastPing(player->m_address);
            w.WriteC8(player->Id());
            w.WriteCompactId(static_cast<uint16_t>(ping));
            player->m_ping = static_cast<int16_t>(ping);
        }
    });
    if (!running) return;
    const uint64_t now = qf::GetTimeMs();
    for (CPlayerPool* player : PlayerList()) {
        if (player->HasFlag(PLAYER_PING_LIST)) {
            ToPlayer(player, w, ESend::PingListEveryTime);
        } else if (now - player->m_pingListTime > PING_LIST_INTERVAL_MS) {
            player->m_pingListTime = now;
            ToPlayer(player, w, ESend::PingListTimed);
        }
    }
}

void WritePlayerJoin(CBitWriter& w, const CPlayerPool* player) {
    BeginGameMessage(GAME_PLAYER_JOIN, w);
    w.WriteC8(player->Id());
    w.WriteString(player->GetColouredName(), 64);
}

void SendPlayerJoin(CPlayerPool* player) {
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WritePlayerJoin(w, player);
    ToAllExcept(player, w, ESend::PlayerJoin);
}

void WritePlayerPart(CBitWriter& w, const CPlayerPool* player, uint8_t reason) {
    BeginGameMessage(GAME_PLAYER_PART, w);
    w.WriteC8(player->Id());
    w.WriteC8(reason);
}

void SendPlayerPart(CPlayerPool* player, uint8_t reason) {
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WritePlayerPart(w, player, reason);
    ToAllExcept(player, w, ESend::PlayerPart);
}

void WritePoolCounts(CBitWriter& w, const SPoolCounts& c) {
    BeginGameMessage(GAME_POOL_COUNTS, w);
    w.WriteC8(static_cast<uint8_t>(c.spawnClasses));
    w.WriteC8(static_cast<uint8_t>(c.spawnScreens));
    w.WriteC8(static_cast<uint8_t>(c.players - 1));  // the others: he is counted too
    w.WriteCompactId(static_cast<uint16_t>(c.vehicles));
    w.WriteCompactId(static_cast<uint16_t>(c.objects));
    w.WriteCompactId(static_cast<uint16_t>(c.pickups));
    w.WriteCompactId(static_cast<uint16_t>(c.checkpoints));
    w.WriteCompactId(static_cast<uint16_t>(c.spheres));
    w.WriteC8(static_cast<uint8_t>(c.blips));
    // The three sums are formed in 16 bits.
    w.WriteCompactId(static_cast<uint16_t>(c.customColours + c.carColours));
    w.WriteCompactUInt(c.scriptData);
    w.WriteC8(static_cast<uint8_t>(c.weapons));
    w.WriteCompactId(static_cast<uint16_t>(c.vehicleHandling + c.modelHandling));
    w.WriteCompactId(static_cast<uint16_t>(c.sprites + c.clientScripts + c.sounds));
    w.WriteC8(static_cast<uint8_t>(c.trainCarriages));
}

void SendPoolCounts(CPlayerPool* player) {
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WritePoolCounts(w, CurrentPoolCounts());
    ToPlayer(player, w, ESend::PoolCounts);
}

void WriteSurfaceTractionTable(CBitWriter& w) {
    BeginGameMessage(GAME_SURFACE_TABLE, w);
    // The lower triangle of the 5 x 5 table, row by row: the entries with a SURFACE_* constant.
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column <= row; ++column) w.WriteFloat(g_serverWide.surfaceTraction[row * 5 + column]);
}

void SendSurfaceTractionTable(int playerId) {
    CPlayerPool* player = PlayerById(playerId);
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteSurfaceTractionTable(w);
    ToPlayer(player, w, ESend::SurfaceTractionTable);
}

// ---- chat and texts -------------------------------------------------------------------------

void WriteChat(CBitWriter& w, const CPlayerPool* sender, const char* text) {
    BeginGameMessage(GAME_CHAT, w);
    w.WriteC8(sender->Id());
    w.WriteString(text, 128);
}

void SendChatToAll(CPlayerPool* sender, const char* text) {
    if (!sender || sender->m_muted || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteChat(w, sender, text);
    for (CPlayerPool* receiver : PlayerList()) {
        if (!receiver->m_ignores[sender->Id()]) ToPlayer(receiver, w, ESend::ChatToAll);
    }
}

void SendChatToPlayer(CPlayerPool* sender, CPlayerPool* receiver, const char* text) {
    if (!sender || !receiver || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteChat(w, sender, text);
    ToPlayer(receiver, w, ESend::ChatToPlayer);
}

void WriteTextMessage(CBitWriter& w, const char* text, const SMessageColour& colour) {
    BeginGameMessage(GAME_MESSAGE, w);
    w.WriteString(text, 128);
    w.WriteUInt8(static_cast<uint8_t>(colour.red));
    w.WriteUInt8(static_cast<uint8_t>(colour.green));
    w.WriteUInt8(static_cast<uint8_t>(colour.blue));
}

void SendMessageToAll(const char* text, const SMessageColour& colour) {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    WriteTextMessage(w, text, colour);
    ToAll(w, ESend::MessageToAll);
}

void SendMessageToPlayer(CPlayerPool* player, const char* text, const SMessageColour& colour) {
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteTextMessage(w, text, colour);
    ToPlayer(player, w, ESend::MessageToPlayer);
}

void SendMessageToAllExcept(const char* text, const SMessageColour& colour, int playerId) {
    CPlayerPool* player = PlayerById(playerId);
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteTextMessage(w, text, colour);
    ToAllExcept(player, w, ESend::MessageToAllExcept);
}

void WritePagerMessage(CBitWriter& w, const char* text, int32_t a, int32_t b, int32_t c) {
    BeginGameMessage(GAME_PAGER_MESSAGE, w);
    w.WriteString(text, 128);
    // The client takes the low 16 bits of each.
    w.WriteCompactId(static_cast<uint16_t>(a));
    w.WriteCompactId(static_cast<uint16_t>(b));
    w.WriteCompactId(static_cast<uint16_t>(c));
}

void SendPagerMessageToAll(const char* text, int32_t a, int32_t b, int32_t c) {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    WritePagerMessage(w, text, a, b, c);
    ToAll(w, ESend::PagerMessageToAll);
}

void SendPagerMessageToPlayer(int playerId, const char* text, int32_t a, int32_t b, int32_t c) {
    CPlayerPool* player = PlayerById(playerId);
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WritePagerMessage(w, text, a, b, c);
    ToPlayer(player, w, ESend::PagerMessageToPlayer);
}

void WriteTimedMessage(CBitWriter& w, uint8_t subId, const char* text, uint32_t time, int32_t style) {
    BeginGameMessage(subId, w);
    w.WriteString(text, 128);
    w.WriteCompactUInt(time);
    w.WriteCompactId(static_cast<uint16_t>(style));
}

void SendSmallMessageToAll(const char* text, uint32_t time, int32_t style) {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    WriteTimedMessage(w, GAME_SMALL_MESSAGE, text, time, style);
    ToAll(w, ESend::SmallMessageToAll);
}

void SendSmallMessageToPlayer(int playerId, const char* text, uint32_t time, int32_t style) {
    CPlayerPool* player = PlayerById(playerId);
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteTimedMessage(w, GAME_SMALL_MESSAGE, text, time, style);
    ToPlayer(player, w, ESend::SmallMessageToPlayer);
}

void SendBigMessageToAll(const char* text, uint32_t time, int32_t style) {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    WriteTimedMessage(w, GAME_BIG_MESSAGE, text, time, style);
    ToAll(w, ESend::BigMessageToAll);
}

void SendBigMessageToPlayer(int playerId, const char* text, uint32_t time, int32_t style) {
    CPlayerPool* player = PlayerById(playerId);
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteTimedMessage(w, GAME_BIG_MESSAGE, text, time, style);
    ToPlayer(player, w, ESend::BigMessageToPlayer);
}

void SendClearMessagesToAll() {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    BeginGameMessage(GAME_CLEAR_MESSAGES, w);
    ToAll(w, ESend::ClearMessagesToAll);
}

void SendClearMessagesToPlayer(int playerId) {
    CPlayerPool* player = PlayerById(playerId);
    if (!player || !IsNetworkRunning()) return;
    CBitWriter w;
    BeginGameMessage(GAME_CLEAR_MESSAGES, w);
    ToPlayer(player, w, ESend::ClearMessagesToPlayer);
}

void SendVerificationFailure(CPlayerPool* player, const SMessageColour& colour, const char* format, ...) {
    if (!player || !IsNetworkRunning()) return;
    char text[128];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    SendMessageToPlayer(player, text, colour);
}

// ---- settings and world ---------------------------------------------------------------------

void SendIslands(uint8_t value) {
    SendSettingToAll(GAME_ISLANDS, ESend::Islands, [value](CBitWriter& w) { w.WriteUInt8(value); });
}

void SendServerName(const char* text) {
    SendSettingToAll(GAME_SERVER_NAME, ESend::ServerName, [text](CBitWriter& w) { w.WriteString(text, 128); });
}

void SendMaxPlayers(uint8_t value) {
    SendSettingToAll(GAME_MAX_PLAYERS, ESend::MaxPlayers, [value](CBitWriter& w) { w.WriteUInt8(value); });
}

void SendSyncRadius(uint16_t value) {
    SendSettingToAll(GAME_SYNC_RADIUS, ESend::SyncRadius, [value](CBitWriter& w) { w.WriteCompactId(value); });
}

void SendStreamRadius(uint16_t value) {
    SendSettingToAll(GAME_STREAM_RADIUS, ESend::StreamRadius, [value](CBitWriter& w) { w.WriteCompactId(value); });
}

void SendSyncMinInterval(uint16_t value) {
    SendSettingToAll(GAME_SYNC_MIN_INTERVAL, ESend::SyncMinInterval,
                     [value](CBitWriter& w) { w.WriteCompactId(value); });
}

void SendSyncFullInterval(uint16_t value) {
    SendSettingToAll(GAME_SYNC_FULL_INTERVAL, ESend::SyncFullInterval,
                     [value](CBitWriter& w) { w.WriteCompactId(value); });
}

void SendFriendlyFire(bool value) {
    SendSettingToAll(GAME_FRIENDLY_FIRE, ESend::FriendlyFire, [value](CBitWriter& w) { w.WriteBit(value); });
}

void WriteBoundaries(CBitWriter& w) {
    BeginGameMessage(GAME_BOUNDARIES, w);
    // Lower corner first here; the server information carries the upper first.
    WriteVec(w, g_serverWide.lowerBoundary);
    WriteVec(w, g_serverWide.upperBoundary);
}

void SendBoundaries() {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    WriteBoundaries(w);
    ToAll(w, ESend::Boundaries);
}

void SendSpawnScreenAdd(int spawnScreenId) {
    if (spawnScreenId < 0 || spawnScreenId >= static_cast<int>(MAX_SPAWN_SCREENS) || !IsNetworkRunning()) return;
    const CSpawnScreen* screen = SpawnScreenTable.Lookup(static_cast<size_t>(spawnScreenId));
    if (!screen) return;
    CBitWriter w;
    BeginGameMessage(GAME_SPAWN_SCREEN_ADD, w);
    w.WriteC8(static_cast<uint8_t>(spawnScreenId));
    w.WriteVector(screen->m_playerPosition.x, screen->m_playerPosition.y, screen->m_playerPosition.z);
    w.WriteFloat(screen->m_angle);
    w.WriteVector(screen->m_cameraPosition.x, screen->m_cameraPosition.y, screen->m_cameraPosition.z);
    w.WriteVector(screen->m_cameraLookAt.x, screen->m_cameraLookAt.y, screen->m_cameraLookAt.z);
    ToAll(w, ESend::SpawnScreenAdd);
}

void WriteSurfaceTraction(CBitWriter& w, int surface) {
    BeginGameMessage(GAME_SURFACE_TRACTION, w);
    w.WriteC8(static_cast<uint8_t>(surface));
    w.WriteFloat(surface >= 0 && surface < 25 ? g_serverWide.surfaceTraction[surface] : 0.0f);
}

void SendSurfaceTraction(int surface) {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    WriteSurfaceTraction(w, surface);
    ToAll(w, ESend::SurfaceTraction);
}
