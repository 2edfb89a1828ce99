/*
 * Builds and sends the general game messages: connection and server data, ping lists, chat and
 * texts, and changes of settings. Larger messages have a Write function that begins with its own
 * header and is passed to SendWritten; short ones give SendMessage a lambda that writes only the
 * fields. SendPingList and SendChatToAll instead fill one buffer and hand it to Deliver for each
 * receiver that qualifies. Most values come from g_settings, g_serverWide and the player records,
 * which the senders read but, apart from ping and memory check times and flags, do not change.
 */
#include "net/family_game.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "RakPeerInterface.h"
#include "Rand.h"
#include "core/car_colours.h"
#include "core/handling_data.h"
#include "core/settings.h"
#include "core/weapon_data.h"
#include "net/codec.h"
#include "net/family_script.h"
#include "net/peer_handle.h"
#include "net/send.h"
#include "net/verification.h"
#include "platform/clock.h"
#include "script/script_data.h"
#include "world/entity_kinds.h"
#include "world/player_pool.h"
#include "world/spawn_pool.h"

namespace {

// Time between two ping lists for a player who did not ask for every one.
constexpr uint64_t PING_LIST_INTERVAL_MS = 10000;

// The twins below are shared by the sends to all and to one.
static_assert(SameHeader(ESend::ChatToAll, ESend::ChatToPlayer), "one chat twin");
// WriteTextMessage names only the row MessageToAll, even when the text goes to one player. That
// works as long as the rows have the same header, so a change to one of them stops the build here.
static_assert(SameHeader(ESend::MessageToAll, ESend::MessageToPlayer) &&
                  SameHeader(ESend::MessageToAll, ESend::MessageToAllExcept),
              "one text twin");
static_assert(SameHeader(ESend::PagerMessageToAll, ESend::PagerMessageToPlayer), "one pager twin");
static_assert(SameHeader(ESend::SmallMessageToAll, ESend::SmallMessageToPlayer) &&
                  SameHeader(ESend::BigMessageToAll, ESend::BigMessageToPlayer),
              "one timed-message twin");
// SendPingList starts its buffer with the first row and delivers the same bytes on either.
static_assert(SameHeader(ESend::PingListEveryTime, ESend::PingListTimed), "one ping list");

void WriteVec(CBitWriter& w, const float v[3]) {
    w.WriteVector(v[0], v[1], v[2]);
}

// The row is used twice, for the header inside the message and for the way it is sent, so both
// come from one argument.
void SendTimedMessage(ESend row, const CReceivers& to, const char* text, uint32_t time, int32_t style) {
    SendWritten(row, to, [&](CBitWriter& w) { WriteTimedMessage(w, row, text, time, style); });
}

}  // namespace

namespace {

// The field of each PoolCountField; the kinds' rows say which field counts them.
uint32_t SPoolCounts::*const kPoolFields[] = {
    nullptr,
    &SPoolCounts::spawnClasses,
    &SPoolCounts::spawnScreens,
    &SPoolCounts::players,
    &SPoolCounts::vehicles,
    &SPoolCounts::objects,
    &SPoolCounts::pickups,
    &SPoolCounts::checkpoints,
    &SPoolCounts::spheres,
    &SPoolCounts::blips,
    &SPoolCounts::customColours,
    &SPoolCounts::sprites,
    &SPoolCounts::clientScripts,
    &SPoolCounts::sounds,
    &SPoolCounts::trainCarriages,
};
// Only the length is checked. The order must follow PoolCountField as well, since a row's
// poolCount is the index: two swapped entries would swap two counts without an error.
static_assert(sizeof(kPoolFields) / sizeof(kPoolFields[0]) == POOL_FIELD_COUNT, "one field per PoolCountField");

}  // namespace

SPoolCounts CurrentPoolCounts() {
    SPoolCounts counts;
    for (size_t i = 0; i < g_entityKindCount; ++i) {
        const CEntityKindInfo& row = g_entityKinds[i];
        // Adding instead of assigning lets several entity kinds share one field. Kinds marked
        // POOL_NONE are skipped before the index is used, so the null entry of the table is not
        // applied.
        if (row.poolCount != POOL_NONE) counts.*kPoolFields[row.poolCount] += static_cast<uint32_t>(LiveCount(row));
    }
    // The game data tables and the script data store are not entity kinds.
    counts.carColours = static_cast<uint32_t>(PaletteCount());
    counts.weapons = static_cast<uint32_t>(WeaponDataCount());
    counts.vehicleHandling = static_cast<uint32_t>(VehicleHandlingCount());
    counts.modelHandling = static_cast<uint32_t>(ModelHandlingCount());
    counts.scriptData = static_cast<uint32_t>(ScriptDataCount());
    return counts;
}

// ---- connection and server ------------------------------------------------------------------

void WriteConnectAccepted(CBitWriter& w, const CPlayerPool* player, uint32_t wallSeconds, uint32_t clockMs) {
    BeginMessage(ESend::ConnectAccepted, w);
    // The player is used without a null test, so a caller of the writer must pass a real one. The
    // two times are arguments too, which makes the output depend on nothing but the player and the
    // values given.
    w.WriteC8(player->Id());
    w.WriteUInt32(wallSeconds);
    w.WriteCompactUInt(clockMs);
    w.WriteString(player->GetColouredName(), 128);
}

void SendConnectAccepted(const CPlayerPool& player) {
    SendWritten(ESend::ConnectAccepted, ToPlayer(player), [&](CBitWriter& w) {
        // Both clocks are cut to 32 bits. The millisecond value therefore starts again at 0 after
        // 2^32 ms, about 49.7 days, and must not be compared as if it only grew.
        WriteConnectAccepted(w, &player, static_cast<uint32_t>(time(nullptr)), static_cast<uint32_t>(MessageClockMs()));
    });
}

void WriteConnectRejected(CBitWriter& w, uint8_t code) {
    BeginMessage(ESend::ConnectRejected, w);
    w.WriteC8(code);
}

void SendConnectRejected(const CPlayerPool& player, uint8_t code) {
    SendWritten(ESend::ConnectRejected, ToPlayer(player), [&](CBitWriter& w) { WriteConnectRejected(w, code); });
}

void WriteHeartbeat(CBitWriter& w, uint32_t random, uint32_t clockMs) {
    BeginMessage(ESend::Heartbeat, w);
    w.WriteCompactUInt(random);
    w.WriteCompactUInt(clockMs);
}

void SendHeartbeat() {
    // The random number and the clock are taken inside the lambda, so they are as fresh as the
    // message.
    SendWritten(ESend::Heartbeat, ToAll(),
                [](CBitWriter& w) { WriteHeartbeat(w, randomMT(), static_cast<uint32_t>(MessageClockMs())); });
}

void WriteServerInfo(CBitWriter& w) {
    BeginMessage(ESend::ServerInfo, w);
    // The fields have no tags, so the client can tell them apart by position only. A field added,
    // removed or moved here shifts all that follow.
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
    // A fixed clear bit that keeps the place before the three flags.
    w.WriteBit(false);
    w.WriteBit(g_settings.timelock);
    w.WriteBit(g_settings.friendlyfire);
    // Only state 2 sets the bit; each other state looks the same to the client.
    w.WriteBit(g_serverWide.bridgeState == 2);
}

void SendServerInfo(const CPlayerPool& player) {
    SendWritten(ESend::ServerInfo, ToPlayer(player), WriteServerInfo);
}

void WriteScriptDataList(CBitWriter& w) {
    BeginMessage(ESend::ScriptDataList, w);
    // The records are appended straight after the header by the script code, which also decides
    // how they are laid out.
    WriteScriptDataRecords(w);
}

void SendScriptDataList(const CPlayerPool& player) {
    SendWritten(ESend::ScriptDataList, ToPlayer(player), WriteScriptDataList);
}

void WriteServerOptions(CBitWriter& w) {
    BeginMessage(ESend::ServerOptions, w);
    // Each switch is one bit, lowest first: clientSwitches 0x05 gives 1, 0, 1.
    w.WriteBit((g_serverWide.clientSwitches & 0x01) != 0);  // cinematic border
    w.WriteBit((g_serverWide.clientSwitches & 0x02) != 0);  // flying cars
    w.WriteBit((g_serverWide.clientSwitches & 0x04) != 0);  // handling cheat
    // Five clear bits bring the options to eight in all.
    for (int i = 0; i < 5; ++i) w.WriteBit(false);
}

void SendServerOptions(const CPlayerPool& player) {
    SendWritten(ESend::ServerOptions, ToPlayer(player), WriteServerOptions);
}

// Built once while the pings are taken, then sent to each player whose turn it is.
void SendPingList() {
    // The buffer is begun outside the callback because it is needed after the peer has been
    // released for the deliveries below.
    CBitWriter w;
    BeginMessage(ESend::PingListEveryTime, w);
    bool running = WithPeer([&w](RakNet::RakPeerInterface* peer) {
        for (CPlayerPool* player : PlayerList()) {
            peer->Ping(player->m_address);
            // Ping only sends a request and the answer comes later, so this value belongs to an
            // earlier measurement and not to the call above.
            int ping = peer->GetLastPing(player->m_address);
            w.WriteC8(player->Id());
            // On the wire the ping is an unsigned 16-bit value, in the player record a signed one:
            // -1 would leave as 65535 and be stored as -1.
            w.WriteCompactId(static_cast<uint16_t>(ping));
            player->m_ping = static_cast<int16_t>(ping);
        }
    });
    // Without a peer no ping was read, so the list is dropped and no player's list time is moved.
    if (!running) return;
    const uint64_t now = qf::GetTimeMs();
    for (CPlayerPool* player : PlayerList()) {
        if (player->HasFlag(PLAYER_PING_LIST)) {
            // This path leaves m_pingListTime alone, so the interval of the other path still
            // counts from the last timed list.
            Deliver(w, ESend::PingListEveryTime, ToPlayer(*player));
        } else if (now - player->m_pingListTime > PING_LIST_INTERVAL_MS) {
            // The interval must be exceeded: at 10000 ms he still waits, at 10001 he gets the
            // list. Storing the time now starts his next interval.
            player->m_pingListTime = now;
            Deliver(w, ESend::PingListTimed, ToPlayer(*player));
        }
    }
}

void WritePlayerJoin(CBitWriter& w, const CPlayerPool* player) {
    BeginMessage(ESend::PlayerJoin, w);
    w.WriteC8(player->Id());
    // The name field is 64 wide here but 128 in WriteConnectAccepted; each width belongs to its
    // message.
    w.WriteString(player->GetColouredName(), 64);
}

void SendPlayerJoin(const CPlayerPool& player) {
    // The player who joins is left out; he gets his own ID and name from the connect message.
    SendWritten(ESend::PlayerJoin, ToAllBut(player), [&](CBitWriter& w) { WritePlayerJoin(w, &player); });
}

void WritePlayerPart(CBitWriter& w, const CPlayerPool* player, uint8_t reason) {
    BeginMessage(ESend::PlayerPart, w);
    w.WriteC8(player->Id());
    w.WriteC8(reason);
}

void SendPlayerPart(const CPlayerPool& player, uint8_t reason) {
    SendWritten(ESend::PlayerPart, ToAllBut(player), [&](CBitWriter& w) { WritePlayerPart(w, &player, reason); });
}

void WritePoolCounts(CBitWriter& w, const SPoolCounts& c) {
    BeginMessage(ESend::PoolCounts, w);
    w.WriteC8(static_cast<uint8_t>(c.spawnClasses));
    w.WriteC8(static_cast<uint8_t>(c.spawnScreens));
    // The receiver himself must be among the counted players. With 4 players in the pool, 3 are
    // announced.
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
    // The client gets the sum only, not the parts: 10 sprites, 4 scripts and 20 sounds travel as
    // 34. This is the total of registered files, while the content list leaves out sounds and
    // sprites whose file is absent.
    w.WriteCompactId(static_cast<uint16_t>(c.sprites + c.clientScripts + c.sounds));
    w.WriteC8(static_cast<uint8_t>(c.trainCarriages));
}

void SendPoolCounts(const CPlayerPool& player) {
    // The counts are taken while the message is written, so they match the pools at that moment.
    SendWritten(ESend::PoolCounts, ToPlayer(player), [](CBitWriter& w) { WritePoolCounts(w, CurrentPoolCounts()); });
}

// Writes 1 + 2 + 3 + 4 + 5 = 15 floats out of the 25 stored. Row 2, for example, gives the entries
// 10, 11 and 12.
void WriteSurfaceTractionTable(CBitWriter& w) {
    BeginMessage(ESend::SurfaceTractionTable, w);
    // The lower triangle of the 5 x 5 table, row by row: the entries with a SURFACE_* constant.
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column <= row; ++column) w.WriteFloat(g_serverWide.surfaceTraction[row * 5 + column]);
}

void SendSurfaceTractionTable(const CPlayerPool& player) {
    SendWritten(ESend::SurfaceTractionTable, ToPlayer(player), WriteSurfaceTractionTable);
}

void SendClientFileCheckList(const CPlayerPool& player) {
    SendMessage(ESend::ClientFileCheckList, ToPlayer(player), WriteClientFileCheckList);
}

void SendMemoryCheckRequest(CPlayerPool& player) {
    // Leaving before the flag is set matters: otherwise the player would be waiting for an answer
    // to a request that never went out.
    if (!IsNetworkRunning()) return;
    // The pending flag and the start time are recorded before the request is sent, so the wait is
    // already on record when the answer arrives.
    player.SetFlag(PLAYER_MEMORY_PENDING, true);
    player.m_memoryCheckTime = qf::GetTimeMs();
    // The request has no fields, so the writer is empty.
    SendMessage(ESend::MemoryCheckRequest, ToPlayer(player), [](CBitWriter&) {});
}

// ---- chat and texts -------------------------------------------------------------------------

void WriteChat(CBitWriter& w, const CPlayerPool* sender, const char* text) {
    BeginMessage(ESend::ChatToAll, w);
    w.WriteC8(sender->Id());
    w.WriteString(text, 128);
}

void SendChatToAll(const CPlayerPool& sender, const char* text) {
    // A muted sender is stopped before anything is built. The network test saves the work of
    // building a text that could not be sent.
    if (sender.m_muted || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteChat(w, &sender, text);
    for (CPlayerPool* receiver : PlayerList()) {
        // The list consulted is the receiver's, indexed by the sender's ID, so each player decides
        // for himself whom he does not hear. The sender is not left out and sees his own line too.
        if (!receiver->m_ignores[sender.Id()]) Deliver(w, ESend::ChatToAll, ToPlayer(*receiver));
    }
}

void SendChatToPlayer(const CPlayerPool& sender, const CPlayerPool& receiver, const char* text) {
    // Neither the mute nor the ignore list is consulted for a chat line to one player; a caller
    // that wants them to apply has to test them first.
    SendWritten(ESend::ChatToPlayer, ToPlayer(receiver), [&](CBitWriter& w) { WriteChat(w, &sender, text); });
}

void WriteTextMessage(CBitWriter& w, const char* text, const SMessageColour& colour) {
    BeginMessage(ESend::MessageToAll, w);
    w.WriteString(text, 128);
    // Each colour component is narrowed to its low 8 bits, so 256 becomes 0. The values are not
    // clamped.
    w.WriteUInt8(static_cast<uint8_t>(colour.r));
    w.WriteUInt8(static_cast<uint8_t>(colour.g));
    w.WriteUInt8(static_cast<uint8_t>(colour.b));
}

void SendMessageToAll(const char* text, const SMessageColour& colour) {
    SendWritten(ESend::MessageToAll, ToAll(), [&](CBitWriter& w) { WriteTextMessage(w, text, colour); });
}

void SendMessageToPlayer(const CPlayerPool& player, const char* text, const SMessageColour& colour) {
    SendWritten(ESend::MessageToPlayer, ToPlayer(player), [&](CBitWriter& w) { WriteTextMessage(w, text, colour); });
}

void SendMessageToAllExcept(const char* text, const SMessageColour& colour, const CPlayerPool& except) {
    SendWritten(ESend::MessageToAllExcept, ToAllBut(except), [&](CBitWriter& w) { WriteTextMessage(w, text, colour); });
}

void WritePagerMessage(CBitWriter& w, const char* text, int32_t a, int32_t b, int32_t c) {
    BeginMessage(ESend::PagerMessageToAll, w);
    w.WriteString(text, 128);
    // The client takes the low 16 bits of each.
    w.WriteCompactId(static_cast<uint16_t>(a));
    // The narrowing wraps: 70000 leaves as 4464 and -1 as 65535.
    w.WriteCompactId(static_cast<uint16_t>(b));
    w.WriteCompactId(static_cast<uint16_t>(c));
}

void SendPagerMessageToAll(const char* text, int32_t a, int32_t b, int32_t c) {
    SendWritten(ESend::PagerMessageToAll, ToAll(), [&](CBitWriter& w) { WritePagerMessage(w, text, a, b, c); });
}

void SendPagerMessageToPlayer(const CPlayerPool& player, const char* text, int32_t a, int32_t b, int32_t c) {
    SendWritten(ESend::PagerMessageToPlayer, ToPlayer(player),
                [&](CBitWriter& w) { WritePagerMessage(w, text, a, b, c); });
}

// One writer for the small and the big messages, to all or to one. The caller's row decides the
// header, so it must be the row the message is then sent on. The time may use all 32 bits, while
// the style is cut to 16.
void WriteTimedMessage(CBitWriter& w, ESend row, const char* text, uint32_t time, int32_t style) {
    BeginMessage(row, w);
    w.WriteString(text, 128);
    w.WriteCompactUInt(time);
    w.WriteCompactId(static_cast<uint16_t>(style));
}

void SendSmallMessageToAll(const char* text, uint32_t time, int32_t style) {
    SendTimedMessage(ESend::SmallMessageToAll, ToAll(), text, time, style);
}

void SendSmallMessageToPlayer(const CPlayerPool& player, const char* text, uint32_t time, int32_t style) {
    SendTimedMessage(ESend::SmallMessageToPlayer, ToPlayer(player), text, time, style);
}

void SendBigMessageToAll(const char* text, uint32_t time, int32_t style) {
    SendTimedMessage(ESend::BigMessageToAll, ToAll(), text, time, style);
}

void SendBigMessageToPlayer(const CPlayerPool& player, const char* text, uint32_t time, int32_t style) {
    SendTimedMessage(ESend::BigMessageToPlayer, ToPlayer(player), text, time, style);
}

void SendClearMessagesToAll() {
    // A message without fields: its header alone tells the client to clear the texts.
    SendMessage(ESend::ClearMessagesToAll, ToAll(), [](CBitWriter&) {});
}

void SendClearMessagesToPlayer(const CPlayerPool& player) {
    SendMessage(ESend::ClearMessagesToPlayer, ToPlayer(player), [](CBitWriter&) {});
}

void SendVerificationFailure(const CPlayerPool& player, const SMessageColour& colour, const char* format, ...) {
    if (!IsNetworkRunning()) return;
    // Holds 127 characters and the terminator; vsnprintf cuts a longer text and still ends it
    // properly. The size equals the width of the text field in WriteTextMessage.
    char text[128];
    va_list args;
    // The arguments must match the format as for printf, because the compiler is not told here to
    // check them.
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    SendMessageToPlayer(player, text, colour);
}

// ---- settings and world ---------------------------------------------------------------------

void SendIslands(uint8_t value) {
    // The value given is sent but not stored, here and in the setting senders that follow.
    // WriteServerInfo reads g_settings, so the caller has to update that too, or players who join
    // later would be told the old value.
    SendMessage(ESend::Islands, ToAll(), [value](CBitWriter& w) { w.WriteUInt8(value); });
}

void SendServerName(const char* text) {
    SendMessage(ESend::ServerName, ToAll(), [text](CBitWriter& w) { w.WriteString(text, 128); });
}

void SendMaxPlayers(uint8_t value) {
    SendMessage(ESend::MaxPlayers, ToAll(), [value](CBitWriter& w) { w.WriteUInt8(value); });
}

void SendSyncRadius(uint16_t value) {
    SendMessage(ESend::SyncRadius, ToAll(), [value](CBitWriter& w) { w.WriteCompactId(value); });
}

void SendStreamRadius(uint16_t value) {
    SendMessage(ESend::StreamRadius, ToAll(), [value](CBitWriter& w) { w.WriteCompactId(value); });
}

void SendSyncMinInterval(uint16_t value) {
    SendMessage(ESend::SyncMinInterval, ToAll(), [value](CBitWriter& w) { w.WriteCompactId(value); });
}

void SendSyncFullInterval(uint16_t value) {
    SendMessage(ESend::SyncFullInterval, ToAll(), [value](CBitWriter& w) { w.WriteCompactId(value); });
}

void SendFriendlyFire(bool value) {
    SendMessage(ESend::FriendlyFire, ToAll(), [value](CBitWriter& w) { w.WriteBit(value); });
}

void WriteBoundaries(CBitWriter& w) {
    BeginMessage(ESend::Boundaries, w);
    // Lower corner first here; the server information carries the upper first.
    WriteVec(w, g_serverWide.lowerBoundary);
    WriteVec(w, g_serverWide.upperBoundary);
}

void SendBoundaries() {
    // Takes no argument: the corners are read from g_serverWide, so new boundaries must be stored
    // before this is called.
    SendWritten(ESend::Boundaries, ToAll(), WriteBoundaries);
}

void SendSpawnScreenAdd(const CSpawnScreen& screen) {
    SendMessage(ESend::SpawnScreenAdd, ToAll(), [&](CBitWriter& w) {
        // The ID leads so that the client knows which screen the two positions, the angle and the
        // look-at point belong to.
        w.WriteC8(screen.m_id);
        w.WriteVector(screen.m_playerPosition.x, screen.m_playerPosition.y, screen.m_playerPosition.z);
        w.WriteFloat(screen.m_angle);
        w.WriteVector(screen.m_cameraPosition.x, screen.m_cameraPosition.y, screen.m_cameraPosition.z);
        w.WriteVector(screen.m_cameraLookAt.x, screen.m_cameraLookAt.y, screen.m_cameraLookAt.z);
    });
}

void WriteSurfaceTraction(CBitWriter& w, int surface) {
    BeginMessage(ESend::SurfaceTraction, w);
    w.WriteC8(static_cast<uint8_t>(surface));
    // The table has 25 entries and the range test guards the index. Surface 7 is row 1, column 2
    // of the 5 x 5 table, an entry that the table message leaves out. Surface 25 is sent with 0.0,
    // and -1 leaves as 255 with 0.0.
    w.WriteFloat(surface >= 0 && surface < 25 ? g_serverWide.surfaceTraction[surface] : 0.0f);
}

void SendSurfaceTraction(int surface) {
    // The value comes from the table and not from an argument, so a new traction has to be stored
    // there first.
    SendWritten(ESend::SurfaceTraction, ToAll(), [surface](CBitWriter& w) { WriteSurfaceTraction(w, surface); });
}
