#pragma once
// Builders of family 127 (ID_GAME_MESSAGE): the connection, the server as a whole, chat and
// on-screen texts, and the server-wide settings.
//
// Each builder reads the stored state, writes its message once and sends it with its triple
// from net/send_triples.h. Every Send... has a Write... twin that writes the same complete
// message (header included) into a caller's writer without sending, so the bytes can be
// checked. Nothing is sent while the peer does not exist; a builder given a null player, an
// ID of 128 or more, or an ID that names no player sends nothing.
//
// Thread: game loop, unless a function says otherwise.  Lock: the world lock is held by the
// caller (the game loop holds it for the whole tick).

#include <cstdint>

class CBitWriter;
class CPlayerPool;

// Sub-IDs of family 127 in both directions.
enum EGameMessage : uint8_t {
    GAME_CONNECT_REQUEST = 0,  // client
    GAME_CONNECT_ACCEPTED = 1,
    GAME_CONNECT_REJECTED = 2,
    GAME_HEARTBEAT = 3,
    GAME_SERVER_INFO = 4,
    GAME_SCRIPT_DATA_LIST = 5,
    GAME_SERVER_OPTIONS = 6,
    GAME_PING_LIST = 7,
    GAME_FILE_CHECK = 8,     // server: the check list; client: the checksum reply
    GAME_FILE_NAMES = 9,     // client: the in-memory file names
    GAME_MEMORY_CHECK = 10,  // server: the request; client: the reply
    GAME_PLAYER_JOIN = 14,   // server: a player joined; client: the join notice
    GAME_PLAYER_PART = 15,
    GAME_CRASH_REPORT = 16,  // client
    GAME_POOL_COUNTS = 17,
    GAME_CHAT = 31,
    GAME_MESSAGE = 32,
    GAME_PAGER_MESSAGE = 34,
    GAME_SMALL_MESSAGE = 35,
    GAME_BIG_MESSAGE = 36,
    GAME_CLEAR_MESSAGES = 37,
    GAME_ISLANDS = 39,
    GAME_SERVER_NAME = 40,
    GAME_MAX_PLAYERS = 41,
    GAME_SYNC_RADIUS = 42,
    GAME_STREAM_RADIUS = 43,
    GAME_SYNC_MIN_INTERVAL = 44,
    GAME_SYNC_FULL_INTERVAL = 45,
    GAME_FRIENDLY_FIRE = 47,
    GAME_BOUNDARIES = 52,
    GAME_SPAWN_SCREEN_ADD = 53,
    GAME_SURFACE_TABLE = 54,
    GAME_SURFACE_TRACTION = 55,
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
struct SMessageColour {
    int32_t red = 255, green = 255, blue = 255, alpha = 255;
};

// Server-wide world values that the family-127 builders read. Their owners (clock and weather,
// bridge, client switches, world natives, surface data) write them.
struct SServerWideState {
    uint8_t weather = 0;
    uint8_t bridgeState = 0;     // 0 lowered, 1 raising, 2 raised
    uint8_t clientSwitches = 0;  // bit 0 cinematic border, bit 1 flying cars, bit 2 handling cheat
    float lowerBoundary[3] = {-2000.0f, -2000.0f, -2000.0f};
    float upperBoundary[3] = {2000.0f, 2000.0f, 2000.0f};
    bool surfaceLoaded = true;  // the accepted player receives the surface table while set
    float surfaceTraction[25] = {
        6.0f, 3.6f, 4.5f, 3.2f, 2.4f,  //
        3.6f, 2.0f, 3.0f, 3.5f, 2.0f,  //
        4.5f, 3.0f, 6.0f, 2.0f, 1.0f,  //
        3.2f, 3.5f, 2.0f, 1.0f, 1.0f,  //
        2.4f, 2.0f, 1.0f, 1.0f, 0.5f,
    };
};
extern SServerWideState g_serverWide;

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
void SendConnectAccepted(CPlayerPool* player);
void WriteConnectRejected(CBitWriter& w, uint8_t code);
void SendConnectRejected(CPlayerPool* player, uint8_t code);
void WriteHeartbeat(CBitWriter& w, uint32_t random, uint32_t clockMs);
void SendHeartbeat();
void WriteServerInfo(CBitWriter& w);
void SendServerInfo(CPlayerPool* player);
// Every script datum in slot order.
void WriteScriptDataList(CBitWriter& w);
void SendScriptDataList(CPlayerPool* player);
void WriteServerOptions(CBitWriter& w);
void SendServerOptions(CPlayerPool* player);
// Pings every player, stores the pings and sends the list to those whose turn it is.
void SendPingList();
void WritePlayerJoin(CBitWriter& w, const CPlayerPool* player);
void SendPlayerJoin(CPlayerPool* player);
void WritePlayerPart(CBitWriter& w, const CPlayerPool* player, uint8_t reason);
void SendPlayerPart(CPlayerPool* player, uint8_t reason);
void WritePoolCounts(CBitWriter& w, const SPoolCounts& counts);
void SendPoolCounts(CPlayerPool* player);
void WriteSurfaceTractionTable(CBitWriter& w);
void SendSurfaceTractionTable(int playerId);

// Chat and text messages.
void WriteChat(CBitWriter& w, const CPlayerPool* sender, const char* text);
void SendChatToAll(CPlayerPool* sender, const char* text);
void SendChatToPlayer(CPlayerPool* sender, CPlayerPool* receiver, const char* text);
void WriteTextMessage(CBitWriter& w, const char* text, const SMessageColour& colour);
void SendMessageToAll(const char* text, const SMessageColour& colour);
void SendMessageToPlayer(CPlayerPool* player, const char* text, const SMessageColour& colour);
void SendMessageToAllExcept(const char* text, const SMessageColour& colour, int playerId);
void WritePagerMessage(CBitWriter& w, const char* text, int32_t a, int32_t b, int32_t c);
void SendPagerMessageToAll(const char* text, int32_t a, int32_t b, int32_t c);
void SendPagerMessageToPlayer(int playerId, const char* text, int32_t a, int32_t b, int32_t c);
void WriteTimedMessage(CBitWriter& w, uint8_t subId, const char* text, uint32_t time, int32_t style);
void SendSmallMessageToAll(const char* text, uint32_t time, int32_t style);
void SendSmallMessageToPlayer(int playerId, const char* text, uint32_t time, int32_t style);
void SendBigMessageToAll(const char* text, uint32_t time, int32_t style);
void SendBigMessageToPlayer(int playerId, const char* text, uint32_t time, int32_t style);
void SendClearMessagesToAll();
void SendClearMessagesToPlayer(int playerId);
// Formats at most 127 characters and sends them with SendMessageToPlayer.
void SendVerificationFailure(CPlayerPool* player, const SMessageColour& colour, const char* format, ...)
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
// Sends nothing for an ID of 150 or more or a free slot.
void SendSpawnScreenAdd(int spawnScreenId);
void WriteSurfaceTraction(CBitWriter& w, int surface);
void SendSurfaceTraction(int surface);
