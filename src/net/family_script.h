#pragma once
// Builders of family 136 (ID_SCRIPT_MESSAGE) towards the clients: a call of a function in a
// player's client script with typed arguments (sub-ID 0), and the script data every client
// mirrors (sub-IDs 1-3: a datum added, deleted, updated).
//
// Each Send... has a Write... twin that writes the complete message into a caller's writer
// without sending. Nothing is sent while the peer is not running.
//
// Thread: the thread running scripts (game loop; main during start-up, when nothing is sent).

#include <cstdint>

class CBitWriter;
class CPlayerPool;
struct CScriptDatum;

// Argument tags of the call message.
enum ECallArgTag : uint8_t {
    CALL_ARG_NULL = 0,
    CALL_ARG_INTEGER = 1,
    CALL_ARG_FLOAT = 2,
    CALL_ARG_STRING = 3,
    CALL_ARG_BOOL = 4,
    CALL_ARG_PLAYER = 5,
    CALL_ARG_VEHICLE = 6,
    CALL_ARG_OBJECT = 7,
    CALL_ARG_PICKUP = 8,
    CALL_ARG_CHECKPOINT = 9,
    CALL_ARG_SPHERE = 10,
    CALL_ARG_VECTOR = 11,
};

// A 1 bit and str(128) of the text when it is neither null nor empty; a 0 bit otherwise.
void WriteOptionalString(CBitWriter& w, const char* text);

// Call arguments: a c8 tag, then the value. The entity writers write tag 0 alone when the
// entity does not exist.
void WriteCallArgNull(CBitWriter& w);
void WriteCallArgInteger(CBitWriter& w, int32_t value);
void WriteCallArgFloat(CBitWriter& w, float value);
void WriteCallArgBool(CBitWriter& w, bool value);
void WriteCallArgString(CBitWriter& w, const char* text);  // an empty text as tag 0
void WriteCallArgPlayer(CBitWriter& w, uint32_t playerId);
void WriteCallArgVehicle(CBitWriter& w, uint32_t id);
void WriteCallArgObject(CBitWriter& w, uint32_t id);
void WriteCallArgPickup(CBitWriter& w, uint32_t id);
void WriteCallArgCheckpoint(CBitWriter& w, uint32_t id);
void WriteCallArgSphere(CBitWriter& w, uint32_t id);
void WriteCallArgVector(CBitWriter& w, float x, float y, float z);

// The call's header up to its argument count: 136, c8 0, the client script's name (optional),
// str(128) function name, cuint count. The arguments follow.
void WriteClientFunctionCallHead(CBitWriter& w, const char* scriptName, const char* function, uint32_t argCount);
// Sends a finished call to the player.
void SendClientFunctionCall(const CPlayerPool& player, const CBitWriter& w);

// The datum messages. Each Send... does nothing for an ID that names no datum.
void WriteScriptDataAdd(CBitWriter& w, const CScriptDatum& datum);
void SendScriptDataAdd(uint32_t datumId);
void WriteScriptDataDelete(CBitWriter& w, uint32_t datumId);
void SendScriptDataDelete(uint32_t datumId);
void WriteScriptDataUpdate(CBitWriter& w, const CScriptDatum& datum);
void SendScriptDataUpdate(uint32_t datumId);

// The body of the script data list (127/5): cuint count, then each datum in slot order as
// c32 ID, str(128) name, str(256) value.
void WriteScriptDataRecords(CBitWriter& w);
