/*
 * Encodes remote function calls to one player's client and broadcasts the shared script data to
 * everyone. A call is built in one writer: WriteClientFunctionCallHead comes first, then the
 * WriteCallArg functions append the arguments in order, and SendClientFunctionCall delivers the
 * result. An argument starts with a tag byte that says how to read what follows. Script data goes
 * the other way round: the send functions take an ID, look the datum up and have the matching
 * writer fill the message.
 */
#include "net/family_script.h"

#include "net/codec.h"
#include "net/peer_handle.h"
#include "net/send.h"
#include "net/send_triples.h"
#include "script/script_data.h"
#include "world/checkpoint_pool.h"
#include "world/object_pool.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"
#include "world/vehicle_pool.h"

namespace {

// An entity argument travels only while its table holds it; client checkpoints and spheres
// are looked up in the world tables by their ID.
bool EntityExists(ECallArgTag tag, uint32_t id) {
    // The range test comes before the lookup and before the cast to 16 bits. Narrowed unchecked,
    // ID 65541 would become 5 and could match another entity.
    switch (tag) {
        case CALL_ARG_PLAYER:
            return id < MAX_PLAYERS && LookupPlayer(id) != nullptr;
        case CALL_ARG_VEHICLE:
            return id < MAX_VEHICLES && LookupVehicle(id) != nullptr;
        case CALL_ARG_OBJECT:
            return id < MAX_OBJECTS && LookupObject(id) != nullptr;
        case CALL_ARG_PICKUP:
            return id < MAX_PICKUPS && LookupPickup(id) != nullptr;
        case CALL_ARG_CHECKPOINT:
            return id < MAX_CHECKPOINTS && LookupCheckpoint(static_cast<uint16_t>(id)) != nullptr;
        case CALL_ARG_SPHERE:
            return id < MAX_SPHERES && LookupSphere(static_cast<uint16_t>(id)) != nullptr;
        default:
            return false;
    }
}

// A missing entity is written as a null argument instead of being skipped, so later arguments keep
// their positions and the count in the call head still holds.
void WriteEntityArg(CBitWriter& w, ECallArgTag tag, uint32_t id) {
    if (!EntityExists(tag, id)) {
        WriteCallArgNull(w);
        return;
    }
    w.WriteC8(tag);
    // The ID width depends on the tag: one byte for a player, a compact ID for the rest. The casts
    // rely on EntityExists having bounded the ID.
    if (tag == CALL_ARG_PLAYER)
        w.WriteC8(static_cast<uint8_t>(id));
    else
        w.WriteCompactId(static_cast<uint16_t>(id));
}

}  // namespace

// Null and empty text both become a single 0 bit, so the receiver cannot tell them apart.
void WriteOptionalString(CBitWriter& w, const char* text) {
    const bool present = text && *text;
    w.WriteBit(present);
    if (present) w.WriteString(text, 128);
}

void WriteCallArgNull(CBitWriter& w) {
    w.WriteC8(CALL_ARG_NULL);
}

void WriteCallArgInteger(CBitWriter& w, int32_t value) {
    w.WriteC8(CALL_ARG_INTEGER);
    w.WriteInt32(value);
}

void WriteCallArgFloat(CBitWriter& w, float value) {
    w.WriteC8(CALL_ARG_FLOAT);
    w.WriteFloat(value);
}

void WriteCallArgBool(CBitWriter& w, bool value) {
    w.WriteC8(CALL_ARG_BOOL);
    w.WriteBit(value);
}

// An empty string travels as a null argument, not as a string of length zero.
void WriteCallArgString(CBitWriter& w, const char* text) {
    if (!text || !*text) {
        WriteCallArgNull(w);
        return;
    }
    w.WriteC8(CALL_ARG_STRING);
    w.WriteString(text, 128);
}

void WriteCallArgPlayer(CBitWriter& w, uint32_t playerId) {
    WriteEntityArg(w, CALL_ARG_PLAYER, playerId);
}
void WriteCallArgVehicle(CBitWriter& w, uint32_t id) {
    WriteEntityArg(w, CALL_ARG_VEHICLE, id);
}
void WriteCallArgObject(CBitWriter& w, uint32_t id) {
    WriteEntityArg(w, CALL_ARG_OBJECT, id);
}
void WriteCallArgPickup(CBitWriter& w, uint32_t id) {
    WriteEntityArg(w, CALL_ARG_PICKUP, id);
}
void WriteCallArgCheckpoint(CBitWriter& w, uint32_t id) {
    WriteEntityArg(w, CALL_ARG_CHECKPOINT, id);
}
void WriteCallArgSphere(CBitWriter& w, uint32_t id) {
    WriteEntityArg(w, CALL_ARG_SPHERE, id);
}

void WriteCallArgVector(CBitWriter& w, float x, float y, float z) {
    w.WriteC8(CALL_ARG_VECTOR);
    w.WriteVector(x, y, z);
}

// The count is written as given and nothing here checks it. With argCount 2, exactly two
// WriteCallArg calls must follow, and a null argument counts as one.
void WriteClientFunctionCallHead(CBitWriter& w, const char* scriptName, const char* function, uint32_t argCount) {
    BeginMessage(ESend::ClientFunctionCall, w);
    WriteOptionalString(w, scriptName);
    w.WriteString(function, 128);
    w.WriteCompactUInt(argCount);
}

// The writer must already hold the head and all its arguments. While the network is down the call
// is dropped, not queued.
void SendClientFunctionCall(const CPlayerPool& player, const CBitWriter& w) {
    if (IsNetworkRunning()) Deliver(w, ESend::ClientFunctionCall, ToPlayer(player));
}

void WriteScriptDataAdd(CBitWriter& w, const CScriptDatum& datum) {
    BeginMessage(ESend::ScriptDataAdd, w);
    w.WriteC32(datum.id);
    w.WriteString(datum.name, 128);
    w.WriteString(datum.value, 256);
}

void SendScriptDataAdd(uint32_t datumId) {
    const CScriptDatum* datum = LookupScriptDatum(datumId);
    if (!datum) return;
    SendWritten(ESend::ScriptDataAdd, ToAll(), [datum](CBitWriter& w) { WriteScriptDataAdd(w, *datum); });
}

void WriteScriptDataDelete(CBitWriter& w, uint32_t datumId) {
    BeginMessage(ESend::ScriptDataDelete, w);
    w.WriteC32(datumId);
}

// Call this before the datum is removed from the table: once the lookup fails, no delete message
// goes out.
void SendScriptDataDelete(uint32_t datumId) {
    if (!LookupScriptDatum(datumId)) return;
    SendWritten(ESend::ScriptDataDelete, ToAll(), [datumId](CBitWriter& w) { WriteScriptDataDelete(w, datumId); });
}

// Carries the ID and the new value without the name, so the receiver has to know the datum from an
// earlier add or record list.
void WriteScriptDataUpdate(CBitWriter& w, const CScriptDatum& datum) {
    BeginMessage(ESend::ScriptDataUpdate, w);
    w.WriteC32(datum.id);
    w.WriteString(datum.value, 256);
}

void SendScriptDataUpdate(uint32_t datumId) {
    const CScriptDatum* datum = LookupScriptDatum(datumId);
    if (!datum) return;
    SendWritten(ESend::ScriptDataUpdate, ToAll(), [datum](CBitWriter& w) { WriteScriptDataUpdate(w, *datum); });
}

// Opens no message of its own, so the records are appended to whatever the caller has begun. The
// count goes first and must equal the number of records visited; with no data, just the 0 is
// written.
void WriteScriptDataRecords(CBitWriter& w) {
    w.WriteCompactUInt(static_cast<uint32_t>(ScriptDataCount()));
    ForEachScriptDatum([&w](const CScriptDatum& datum) {
        w.WriteC32(datum.id);
        w.WriteString(datum.name, 128);
        w.WriteString(datum.value, 256);
    });
}
