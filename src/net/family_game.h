#pragma once
// Builders of family 127 (ID_GAME_MESSAGE): the connection, the server as a whole, chat and
// on-screen texts, and the server-wide settings.
//
// Each builder reads the stored state and sends its row of net/send_triples.h through
// SendMessage (net/send.h). Where the bytes are checked, a Write... twin writes the same
// complete message (header included) into a caller's writer without sending. Nothing is sent
// while the peer does not exist.
//
// Thread: game loop, unless a function says otherwise.  Lock: the world lock is held by the
// caller (the game loop holds it for the whole tick).

#include <cstdint>

#include "net/send_triples.h"
#include "world/server_wide.h"  // what these builders read
#include "world/world_values.h"

class CBitWriter;
class CPlayerPool;
class CSpawnScreen;

// Sub-IDs of the messages clients send in family 127 (the handler rows' column). What the
// server sends has its family and sub-ID in its row of net/send_triples.h.
enum EGameMessage : uint8_t {
    GAME_CONNECT_REQUEST = 0,
    GAME_SCRIPT_DATA_LIST = 5,  // the request for the list
    GAME_PING_LIST = 7,         // the switch for every list
    GAME_FILE_CHECK = 8,        // the checksum reply
    GAME_FILE_NAMES = 9,        // the in-memory file names
    GAME_MEMORY_CHECK = 10,     // the memory reply
    GAME_PLAYER_JOIN = 14,      // the join notice
    GAME_CRASH_REPORT = 16,
    GAME_CHAT = 31,
};

// Connect reject codes (script constants JOINFAIL_*).
enum EJoinFail : uint8_t {
    JOINFAIL_DUPNICK = 0,
    JOINFAIL_VER = 1,
    JOINFAIL_GAME = 2,
    JOINFAIL_BUILD = 3,
    JOINFAIL_NETVER = 4,
    JOINFAIL_NOQFID = 5,
    JOINFAIL_BANNED = 6,
};

// Part reasons (PARTREASON_*) are those of world/player_pool.h.

// A colour as the natives build it; the text builders send the low 8 bits of red, green, blue.
using SMessageColour = CRgba;

// Live counts of the entity tables, as the joining client is told them.
struct SPoolCounts {
    uint32_t spawnClasses = 0, spawnScreens = 0, players = 0, vehicles = 0, objects = 0, pickups = 0;
    uint32_t checkpoints = 0, spheres = 0, blips = 0, customColours = 0, carColours = 0, scriptData = 0;
    uint32_t weapons = 0, vehicleHandling = 0, modelHandling = 0, sprites = 0, clientScripts = 0, sounds = 0;
    uint32_t trainCarriages = 0;
};
// Counts of the tables that exist; the others are 0 until their tables are built.
SPoolCounts CurrentPoolCounts();

// Connection and server messages.
void WriteConnectAccepted(CBitWriter& w, const CPlayerPool* player, uint32_t wallSeconds, uint32_t clockMs);
void SendConnectAccepted(const CPlayerPool& player);
void WriteConnectRejected(CBitWriter& w, uint8_t code);
void SendConnectRejected(const CPlayerPool& player, uint8_t code);
void WriteHeartbeat(CBitWriter& w, uint32_t random, uint32_t clockMs);
void SendHeartbeat();
void WriteServerInfo(CBitWriter& w);
void SendServerInfo(const CPlayerPool& player);
// Every script datum in slot order.
void WriteScriptDataList(CBitWriter& w);
void SendScriptDataList(const CPlayerPool& player);
void WriteServerOptions(CBitWriter& w);
void SendServerOptions(const CPlayerPool& player);
// Pings every player, stores the pings and sends the list to those whose turn it is.
void SendPingList();
void WritePlayerJoin(CBitWriter& w, const CPlayerPool* player);
void SendPlayerJoin(const CPlayerPool& player);
void WritePlayerPart(CBitWriter& w, const CPlayerPool* player, uint8_t reason);
void SendPlayerPart(const CPlayerPool& player, uint8_t reason);
void WritePoolCounts(CBitWriter& w, const SPoolCounts& counts);
void SendPoolCounts(const CPlayerPool& player);
void WriteSurfaceTractionTable(CBitWriter& w);
void SendSurfaceTractionTable(const CPlayerPool& player);

// Verification requests to one player.
void SendClientFileCheckList(const CPlayerPool& player);
// Marks the memory reply pending and stamps the request time.
void SendMemoryCheckRequest(CPlayerPool& player);

// Chat and text messages.
void WriteChat(CBitWriter& w, const CPlayerPool* sender, const char* text);
// To every player who does not ignore him, himself included; nothing while he is muted.
void SendChatToAll(const CPlayerPool& sender, const char* text);
void SendChatToPlayer(const CPlayerPool& sender, const CPlayerPool& receiver, const char* text);
void WriteTextMessage(CBitWriter& w, const char* text, const SMessageColour& colour);
void SendMessageToAll(const char* text, const SMessageColour& colour);
void SendMessageToPlayer(const CPlayerPool& player, const char* text, const SMessageColour& colour);
void SendMessageToAllExcept(const char* text, const SMessageColour& colour, const CPlayerPool& except);
void WritePagerMessage(CBitWriter& w, const char* text, int32_t a, int32_t b, int32_t c);
void SendPagerMessageToAll(const char* text, int32_t a, int32_t b, int32_t c);
void SendPagerMessageToPlayer(const CPlayerPool& player, const char* text, int32_t a, int32_t b, int32_t c);
// `row`: one of the small or big message rows.
void WriteTimedMessage(CBitWriter& w, ESend row, const char* text, uint32_t time, int32_t style);
void SendSmallMessageToAll(const char* text, uint32_t time, int32_t style);
void SendSmallMessageToPlayer(const CPlayerPool& player, const char* text, uint32_t time, int32_t style);
void SendBigMessageToAll(const char* text, uint32_t time, int32_t style);
void SendBigMessageToPlayer(const CPlayerPool& player, const char* text, uint32_t time, int32_t style);
void SendClearMessagesToAll();
void SendClearMessagesToPlayer(const CPlayerPool& player);
// Formats at most 127 characters and sends them with SendMessageToPlayer.
void SendVerificationFailure(const CPlayerPool& player, const SMessageColour& colour, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Settings and world messages, always to all players.
void SendIslands(uint8_t value);
void SendServerName(const char* text);
void SendMaxPlayers(uint8_t value);
void SendSyncRadius(uint16_t value);
void SendStreamRadius(uint16_t value);
void SendSyncMinInterval(uint16_t value);
void SendSyncFullInterval(uint16_t value);
void SendFriendlyFire(bool value);
void WriteBoundaries(CBitWriter& w);
void SendBoundaries();
void SendSpawnScreenAdd(const CSpawnScreen& screen);
void WriteSurfaceTraction(CBitWriter& w, int surface);
void SendSurfaceTraction(int surface);
