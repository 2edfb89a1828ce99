#pragma once
// The connection handshake: the connect request with its checks, the accept and the first
// state a new player receives, the join notice, the crash report, and the verification
// replies of family 127.
//
// Thread: game loop.  Lock: world lock held by the caller (the pump runs inside the tick).

#include <atomic>
#include <cstdint>

#include "RakNetTypes.h"

class CBitReader;
class CPlayerPool;

// The client versions this server accepts.
constexpr uint8_t CLIENT_GAME = 1;
constexpr uint8_t CLIENT_VERSION = 1;
constexpr uint8_t CLIENT_MINOR = 0;
constexpr uint8_t CLIENT_BUILD = 17;
constexpr uint32_t CLIENT_NET_VERSION = 50;
constexpr size_t CLIENT_ID_LENGTH = 40;

// Registers the family-127 rows of the handshake and the verification replies with the
// dispatcher. Until a connection's connect request is accepted only these rows are handled.
void RegisterHandshakeHandlers();

void HandleConnectRequest(CPlayerPool& player, CBitReader& in);
void HandleJoin(CPlayerPool& player, CBitReader& in);
void HandleCrash(CPlayerPool& player, CBitReader& in);
void HandleCrcCheckReply(CPlayerPool& player, CBitReader& in);
void HandleFileNameCheckReply(CPlayerPool& player, CBitReader& in);
void HandleMemoryCheckReply(CPlayerPool& player, CBitReader& in);

// The verification requests are family-127 builders: net/family_game.h.
