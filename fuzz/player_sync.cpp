// Family-128 client reports: every reader over arbitrary bytes (no float it gives is infinite
// or NaN), and the relay messages written from what was read (the weapon vector relay copies
// the report's own bits).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/settings.h"
#include "net/codec.h"
#include "net/family_player.h"
#include "net/family_player_handlers.h"
#include "world/player_pool.h"

namespace {

bool AcceptEvent(const char*, const SPlayerEventArg*, size_t) {
    return true;
}

// No float of a report may be infinite or NaN once read.
void CheckFinite(const float* v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) __builtin_trap();
}

void CheckFinite(const SAimBlock& aim) {
    for (const auto& v : aim.v) CheckFinite(v, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t which = data[0] % 9;
    const uint8_t* payload = data + 1;
    const size_t bytes = size - 1;
    CBitReader r(payload, bytes);
    CBitWriter w;
    switch (which) {
        case 0: {
            SOnFootSyncReport rep;
            ReadOnFootSyncReport(r, rep);
            CheckFinite(rep.position, 3);
            CheckFinite(rep.velocity, 3);
            CheckFinite(&rep.heading, 1);
            WriteOnFootSyncMessage(w, 1, rep.keys, rep.position, rep.velocity, rep.heading, rep.footState, rep.weapon,
                                   rep.health, rep.armour);
            break;
        }
        case 1: {
            SOnFootPositionReport rep;
            ReadOnFootPositionReport(r, rep);
            CheckFinite(rep.position, 3);
            CheckFinite(rep.velocity, 3);
            CheckFinite(&rep.heading, 1);
            WriteOnFootPositionMessage(w, 1, rep.position, rep.velocity, rep.heading);
            break;
        }
        case 2: {
            SPassengerSyncReport rep;
            ReadPassengerSyncReport(r, rep);
            CheckFinite(rep.position, 3);
            CheckFinite(&rep.heading, 1);
            WritePassengerSyncMessage(w, 1, static_cast<uint16_t>(rep.vehicle), rep.position, rep.heading, rep.seat);
            break;
        }
        case 3: {
            SPassengerSyncReport rep;
            ReadTrainPassengerSyncReport(r, rep);
            CheckFinite(rep.position, 3);
            WriteTrainPassengerSyncMessage(w, 1, static_cast<uint16_t>(rep.vehicle), rep.position, rep.seat);
            break;
        }
        case 4: {
            SWeaponSyncReport rep;
            ReadWeaponSyncReport(r, rep);
            CheckFinite(rep.aim);
            WriteWeaponSyncMessage(w, 1, rep.aim, rep.weaponState, rep.weapon, rep.ammo);
            break;
        }
        case 5: {
            SWeaponSyncReport rep;
            ReadWeaponVectorSyncReport(r, payload, bytes, rep);
            CheckFinite(rep.aim);
            WriteWeaponVectorSyncMessage(w, 1, rep.aim, rep.weaponState);
            break;
        }
        case 6: {
            SSpawnReport spawn;
            ReadSpawnReport(r, spawn);
            CheckFinite(spawn.position, 3);
            CheckFinite(&spawn.heading, 1);
            SDeathReport death;
            ReadDeathReport(r, death);
            break;
        }
        case 7: {
            SFallReport fall;
            ReadFallReport(r, fall);
            break;
        }
        default: {
            // The whole handler path: byte 1 is the sub-ID, the rest its fields. Two players,
            // so reports that name another player find one; no peer, so nothing is sent.
            static const bool ready = [] {
                SetPlayerEventSink(&AcceptEvent);
                g_settings.output_console = false;
                AllocatePlayer(0);
                AllocatePlayer(1);
                return true;
            }();
            (void)ready;
            if (bytes == 0) break;
            CPlayerPool* player = LookupPlayer(0);
            if (player) ProcessPlayerAction(*player, payload[0], payload, bytes, 8);
            break;
        }
    }
    return 0;
}
