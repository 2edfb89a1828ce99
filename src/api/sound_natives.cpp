/*
 * Looks up sound records for scripts and has one player's client play front-end sounds, change
 * tracks or hear the suspect-last-seen call. The script's first argument sits at stack index 2,
 * because index 1 holds the call's own object. The player natives go through ReadPlayer: a value
 * of another class raises a script error, a gone player answers false, and in both cases nothing
 * is sent. They keep no state; the send functions get the player's ID and the values.
 */
#include "api/sound_natives.h"

#include <string>

#include "api/entity_class.h"
#include "api/native_args.h"
#include "api/player_class.h"
#include "api/sound_class.h"
#include "api/vector_class.h"
#include "net/family_sound.h"
#include "world/client_files.h"
#include "world/player_pool.h"

namespace {

// The track number that tells the client to stop its front-end music.
constexpr int32_t NO_TRACK = 65535;

// Failures answer null and raise nothing: a wrong count, an empty string, an unmatched name or ID,
// and a value of another type.
SQInteger NativeFindSound(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) {
        sq_pushnull(vm);
        return 1;
    }
    const CSound* sound = nullptr;
    switch (sq_gettype(vm, 2)) {
        case OT_STRING: {
            const SQChar* text = nullptr;
            sq_getstring(vm, 2, &text);
            if (text && *text) sound = FindSoundByFile(text);
            break;
        }
        case OT_INTEGER: {
            SQInteger id = 0;
            sq_getinteger(vm, 2, &id);
            // The ID is cut to 16 bits before the lookup, so 65537 looks up sound 1.
            sound = LookupSound(static_cast<uint16_t>(id));
            break;
        }
        default:
            break;
    }
    PushSoundInstance(vm, sound);
    return 1;
}

// The player at index 2; 0 with a gone player, -1 for a value that is no Player.
int ReadPlayer(HSQUIRRELVM vm, CPlayerPool*& out) {
    bool wrongClass = false;
    out = GetPlayerArg(vm, 2, wrongClass);
    if (wrongClass) return -1;
    return out ? 1 : 0;
}

// The message is chosen by the function pointer, so the sound and track natives share one set of
// player checks.
SQInteger PlayerAndNumber(HSQUIRRELVM vm, void (*send)(uint8_t, int32_t)) {
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (found == 0) return ReturnBool(vm, false);
    send(player->Id(), static_cast<int32_t>(ReadIntArg(vm, 3)));
    return ReturnBool(vm, true);
}

SQInteger NativePlayFrontEndSound(HSQUIRRELVM vm) {
    return PlayerAndNumber(vm, SendFrontEndSound);
}

SQInteger NativePlayFrontEndTrack(HSQUIRRELVM vm) {
    return PlayerAndNumber(vm, SendFrontEndTrack);
}

// The one-argument call has no track number on its stack; it sends the fixed "no track".
SQInteger NativeStopFrontEndTrack(HSQUIRRELVM vm) {
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (found == 0) return ReturnBool(vm, false);
    SendFrontEndTrack(player->Id(), NO_TRACK);
    return ReturnBool(vm, true);
}

// Takes the position as one Vector (two arguments) or as three numbers at stack indexes 3, 4 and 5
// (four arguments).
SQInteger NativePlaySuspectLastSeen(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 2 && args != 4) return ReturnBool(vm, false);
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    float xyz[3] = {};
    if (args == 2) {
        const int got = ReadVectorArg(vm, 3, xyz);
        if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        if (got == 0) return ReturnBool(vm, false);
    } else {
        for (int i = 0; i < 3; ++i) xyz[i] = static_cast<float>(ReadFloatArg(vm, 3 + i));
    }
    // Tested only after the position is read, so a third value that is no Vector raises the error
    // even when the player has gone.
    if (found == 0) return ReturnBool(vm, false);
    SendSuspectLastSeen(player->Id(), CVector3{xyz[0], xyz[1], xyz[2]});
    return ReturnBool(vm, true);
}

const ScriptNativeDecl kSoundNatives[] = {
    {"FindSound", NativeFindSound, 0, nullptr},
    {"PlayFrontEndSound", NativePlayFrontEndSound, 2, "xi"},
    {"PlayFrontEndTrack", NativePlayFrontEndTrack, 2, "xi"},
    {"StopFrontEndTrack", NativeStopFrontEndTrack, 1, "x"},
    {"PlaySuspectLastSeen", NativePlaySuspectLastSeen, 0, nullptr},
};

}  // namespace

const ScriptNativeGroup g_soundNatives = {kSoundNatives, sizeof(kSoundNatives) / sizeof(kSoundNatives[0])};
