#pragma once
// Dispatch of received messages: the network library's connection events, and the game
// messages by family and sub-ID to the handler tables that each family registers.
//
// Every client message begins with its family byte (127..141), optionally after the library's
// timestamp (ID_TIMESTAMP and 8 bytes), then its sub-ID: a uint8 in families 127-129, a c8 in
// the others. Only families 128 and 129 unwrap a timestamp for the sub-ID; the other families
// read the sub-ID right after the first byte, as clients expect.
// Thread: game loop only.

#include <cstddef>
#include <cstdint>

#include "RakNetTypes.h"
#include "net/codec.h"

class CPlayerPool;

// The message families (ID_GAME_MESSAGE ...) are those of the codec.

// What a connection must have reached before a handler runs. Until the connect request is
// accepted, only the handshake and verification rows (Connected) are handled.
enum class ConnState : uint8_t { Connected, Accepted, Joined };

// One received message as the dispatcher sees it.
struct CIncomingMessage {
    const uint8_t* data = nullptr;
    size_t length = 0;  // bytes
    uint16_t systemIndex = 0xFFFF;
    RakNet::RakNetGUID guid;
    RakNet::SystemAddress address;
};

// A handler reads its fields from `in`, the message's one reader, standing after the sub-ID;
// it never fails (missing bits read as zero). `sender` is never null and already past the
// row's state; the dispatcher holds a reference on him while the handler runs, so after a
// script event the record is still valid, but he may have left his slot (StillInTable).
using FamilyHandler = void (*)(CPlayerPool& sender, CBitReader& in);

struct CHandlerRow {
    uint8_t subId;
    ConnState required;
    FamilyHandler handler;
    const char* name;  // the handler's name
};

// A row whose name column is its handler's name.
#define HANDLER_ROW(subId, required, handler) \
    CHandlerRow {                             \
        subId, required, handler, #handler    \
    }

// True while the record is the one in his slot: a script event may have removed him.
bool StillInTable(const CPlayerPool& player);

// Adds a family's rows (the table must outlive the registration; a later row for the same
// sub-ID replaces the earlier one). False for a family that carries no client messages.
bool RegisterFamilyHandlers(uint8_t family, const CHandlerRow* rows, size_t count);
// Forgets every row of every family, and which unknown sub-IDs were reported (tests, shutdown).
void ClearFamilyHandlers();

// The sender of a message: the player in the slot of its system index whose connection
// identifier is the message's; null otherwise.
CPlayerPool* FindMessagePlayer(const CIncomingMessage& message);

// Handles one received message: connection events and game messages. Anything else is ignored.
// A sub-ID no row handles is written to the server log once per family and sub-ID, in one
// debug line; the sender is told nothing.
void DispatchMessage(const CIncomingMessage& message);
// The family part only (the message's first byte, or its tenth after a timestamp, is a family).
void DispatchGameMessage(const CIncomingMessage& message);

// What the connection events do, also used when a restart of the network drops connections.
void HandleNewConnection(const CIncomingMessage& message);
void HandleConnectionClosed(const CIncomingMessage& message, uint8_t reason);
