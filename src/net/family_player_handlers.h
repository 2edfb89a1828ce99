#pragma once
// Family 128 from the clients: what a client reports about its own player. The readers fill
// plain report records (zeros where the message runs short); the handlers store the report,
// raise its script event and hand it on through the builders and relays.

#include <cstddef>
#include <cstdint>

#include "net/codec.h"
#include "net/family_player.h"
#include "script/events.h"

struct SOnFootSyncReport {
    uint16_t keys = 0;
    float position[3] = {};
    float velocity[3] = {};
    float heading = 0;
    uint8_t footState = 0;  // 4 when the message ends before it
    uint8_t weapon = 0;
    uint8_t health = 0;
    uint8_t armour = 0;  // 0 when the armour bit is 0
};

struct SOnFootPositionReport {
    float position[3] = {};
    float velocity[3] = {};  // zero when the velocity bit is 0
    float heading = 0;
};

struct SPassengerSyncReport {
    int16_t vehicle = 0;
    float position[3] = {};
    float heading = 0;  // not in the train form
    uint8_t seat = 0;
};

struct SSpawnReport {
    uint8_t spawnClass = 0;
    float position[3] = {};
    float heading = 0;
};

struct SDeathReport {
    uint8_t killer = 0;  // 255: nobody
    uint8_t reason = 0;
    uint8_t bodyPart = 0;
};

struct SWeaponSyncReport {
    SAimBlock aim;
    uint8_t weaponState = 0;
    uint8_t weapon = 0;  // sub-ID 18 only
    uint32_t ammo = 0;   // sub-ID 18 only
};

struct SFallReport {
    int32_t first = 0;
    int32_t second = 0;
    uint8_t third = 0;
};

// Each reader starts at the payload (after the sub-ID). `data`/`bytes` is the whole message,
// needed where the report's own bits are relayed.
void ReadOnFootSyncReport(CBitReader& r, SOnFootSyncReport& out);
void ReadOnFootPositionReport(CBitReader& r, SOnFootPositionReport& out);
void ReadPassengerSyncReport(CBitReader& r, SPassengerSyncReport& out);
void ReadTrainPassengerSyncReport(CBitReader& r, SPassengerSyncReport& out);
void ReadSpawnReport(CBitReader& r, SSpawnReport& out);
void ReadDeathReport(CBitReader& r, SDeathReport& out);
void ReadWeaponSyncReport(CBitReader& r, SWeaponSyncReport& out);
void ReadWeaponVectorSyncReport(CBitReader& r, const uint8_t* data, size_t bytes, SWeaponSyncReport& out);
void ReadFallReport(CBitReader& r, SFallReport& out);

// ---- script events ---------------------------------------------------------------------------
// The handlers raise through RaiseEvent (script/events.h); these names are the event sink's,
// for the tests and fuzz targets that watch the family-128 handlers.

using EPlayerEventArg = EEventArg;
using SPlayerEventArg = SEventArg;
using PlayerEventSink = ScriptEventSink;
inline void SetPlayerEventSink(PlayerEventSink sink) {
    SetScriptEventSink(sink);
}

// ---- handlers --------------------------------------------------------------------------------

class CPlayerPool;

// Registers the family-128 rows with the dispatcher. Call once before the network starts.
void RegisterPlayerActionHandlers();

// Runs the family-128 row of `subId` on one report from `player`, past the dispatcher's gate;
// `payloadBitOffset` is where the fields begin (after the sub-ID) in the message's bytes. An
// unknown sub-ID does nothing. For tests and fuzz targets.
// Thread: game loop.  Lock: world lock held.
void ProcessPlayerAction(CPlayerPool& player, uint8_t subId, const uint8_t* data, size_t bytes,
                         size_t payloadBitOffset);
