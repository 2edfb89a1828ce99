#include "net/family_script.h"

#include "net/codec.h"
#include "net/peer.h"
#include "net/send.h"
#include "net/send_triples.h"
#include "script/script_data.h"
#include "world/player_pool.h"

namespace {

// Tables of vehicles, objects, pickups, checkpoints and spheres answer here as they arrive;
// until then no such entity exists and its argument travels as tag 0.
bool EntityExists(ECallArgTag tag, uint32_t id) {
    switch (tag) {
        case CALL_ARG_PLAYER:
            return id < MAX_PLAYERS && LookupPlayer(id) != nullptr;
        default:
            return false;
    }
}

void WriteEntityArg(CBitWriter& w, ECallArgTag tag, uint32_t id) {
    if (!EntityExists(tag, id)) {
        WriteCallArgNull(w);
        return;
    }
    w.WriteC8(tag);
    if (tag == CALL_ARG_PLAYER)
        w.WriteC8(static_cast<uint8_t>(id));
    else
        w.WriteCompactId(static_cast<uint16_t>(id));
}

void SendDatumMessage(ESend message, const CBitWriter& w) {
    SendToAll(w.GetStream(), TripleOf(message));
}

}  // namespace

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

void WriteClientFunctionCallHead(CBitWriter& w, const char* scriptName, const char* function, uint32_t argCount) {
    BeginScriptMessage(SCRIPT_CLIENT_CALL, w);
    WriteOptionalString(w, scriptName);
    w.WriteString(function, 128);
    w.WriteCompactUInt(argCount);
}

void SendClientFunctionCall(uint32_t playerId, const CBitWriter& w) {
    if (playerId >= MAX_PLAYERS || !LookupPlayer(playerId) || !IsNetworkRunning()) return;
    SendToPlayer(static_cast<uint8_t>(playerId), w.GetStream(), TripleOf(ESend::ClientFunctionCall));
}

void WriteScriptDataAdd(CBitWriter& w, const CScriptDatum& datum) {
    BeginScriptMessage(SCRIPT_DATA_ADD, w);
    w.WriteC32(datum.id);
    w.WriteString(datum.name, 128);
    w.WriteString(datum.value, 256);
}

void SendScriptDataAdd(uint32_t datumId) {
    const CScriptDatum* datum = LookupScriptDatum(datumId);
    if (!datum || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteScriptDataAdd(w, *datum);
    SendDatumMessage(ESend::ScriptDataAdd, w);
}

void WriteScriptDataDelete(CBitWriter& w, uint32_t datumId) {
    BeginScriptMessage(SCRIPT_DATA_DELETE, w);
    w.WriteC32(datumId);
}

void SendScriptDataDelete(uint32_t datumId) {
    if (!LookupScriptDatum(datumId) || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteScriptDataDelete(w, datumId);
    SendDatumMessage(ESend::ScriptDataDelete, w);
}

void WriteScriptDataUpdate(CBitWriter& w, const CScriptDatum& datum) {
    BeginScriptMessage(SCRIPT_DATA_UPDATE, w);
    w.WriteC32(datum.id);
    w.WriteString(datum.value, 256);
}

void SendScriptDataUpdate(uint32_t datumId) {
    const CScriptDatum* datum = LookupScriptDatum(datumId);
    if (!datum || !IsNetworkRunning()) return;
    CBitWriter w;
    WriteScriptDataUpdate(w, *datum);
    SendDatumMessage(ESend::ScriptDataUpdate, w);
}

void WriteScriptDataRecords(CBitWriter& w) {
    w.WriteCompactUInt(static_cast<uint32_t>(ScriptDataCount()));
    ForEachScriptDatum([&w](const CScriptDatum& datum) {
        w.WriteC32(datum.id);
        w.WriteString(datum.name, 128);
        w.WriteString(datum.value, 256);
    });
}
