// Camera and client switch natives: they act on a player's client and change no world state
// but the switches. Thread: the thread running the calling script.  Lock: world lock held.
#include "api/camera_natives.h"

#include "api/entity_class.h"
#include "api/native_args.h"
#include "api/player_class.h"
#include "api/value_classes.h"
#include "api/vector_class.h"
#include "net/family_camera.h"
#include "net/family_player.h"
#include "world/player_pool.h"
#include "world/server_wide.h"

namespace {

// The Player argument at index 2: 1 with the player, 0 when the instance has no player, -1 for
// a value that is no Player.
int ReadPlayer(HSQUIRRELVM vm, SQInteger index, CPlayerPool*& out) {
    bool wrongClass = false;
    out = GetPlayerArg(vm, index, wrongClass);
    if (wrongClass) return -1;
    return out ? 1 : 0;
}

// Forms are (player, position, lookAt[, third]) with Vectors, or the player followed by plain
// numbers. Counts of 5 and 6 fit neither form: too many for Vectors, too few for the six numbers
// needed.
SQInteger NativeSetCameraMatrix(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args < 3 || args == 5 || args == 6) {
        RecordArgCountError(vm, "SetCameraMatrix");
        return ReturnBool(vm, false);
    }
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, 2, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (found == 0) return ReturnBool(vm, false);
    float position[3] = {}, lookAt[3] = {}, third[3] = {};
    if (args == 3 || args == 4) {
        // The third entry starts at 1 so that a missing third Vector passes both loops below.
        int got[3] = {ReadVectorArg(vm, 3, position), ReadVectorArg(vm, 4, lookAt), 1};
        if (args == 4) got[2] = ReadVectorArg(vm, 5, third);
        // Two passes, so that a value of the wrong class raises the error even when an earlier
        // Vector gave 0. Results {0, -1, 1} raise; {0, 1, 1} return false.
        for (int g : got)
            if (g < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        for (int g : got)
            if (g == 0) return ReturnBool(vm, false);
    } else {
        // The player is at index 2, so the position is read from 3 to 5 and the look-at point from
        // 6 to 8.
        for (int i = 0; i < 3; ++i) {
            position[i] = static_cast<float>(ReadFloatArg(vm, 3 + i));
            lookAt[i] = static_cast<float>(ReadFloatArg(vm, 6 + i));
        }
        // Exactly eight numbers: the seventh and eighth are the third vector's x and y.
        if (args == 9) {
            // Indices 9 and 10 follow the six coordinates; third[2] keeps its initial 0.
            third[0] = static_cast<float>(ReadFloatArg(vm, 9));
            third[1] = static_cast<float>(ReadFloatArg(vm, 10));
        }
    }
    // The message takes the third vector before lookAt, unlike the script's order. All three are
    // float arrays, so the compiler would not notice a swap.
    SendCameraMatrix(*player, position, third, lookAt);
    return ReturnBool(vm, true);
}

// Makes no count check of its own; its row in kCameraNatives carries a count and a type mask
// instead. The strength is cut to 16 bits, so 65537 is sent as 1.
SQInteger NativeShakeCamera(HSQUIRRELVM vm) {
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, 2, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (found == 0) return ReturnBool(vm, false);
    SendCameraShake(*player, static_cast<uint16_t>(ReadIntArg(vm, 3)));
    return ReturnBool(vm, true);
}

// Forms are (player, time, fadeIn), optionally followed by a Colour or by r, g, b. Without a
// colour a different message is sent, so no default colour is made up here.
SQInteger NativeFadeCamera(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 3 && args != 4 && args != 6) {
        RecordArgCountError(vm, "FadeCamera");
        return ReturnBool(vm, false);
    }
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, 2, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (found == 0) return ReturnBool(vm, false);
    const float time = static_cast<float>(ReadFloatArg(vm, 3));
    const bool fadeIn = ReadBoolArg(vm, 4);
    if (args == 3) {
        SendCameraFade(*player, time, fadeIn);
    } else if (args == 4) {
        Colour colour;
        bool isError = false;
        // Failure has two outcomes: isError raises a script error, otherwise the call returns
        // false. Nothing is sent in either case.
        if (!GetColourArg(vm, 5, colour, isError)) {
            if (isError) return RaiseScriptError(vm, COLOUR_ARG_ERROR);
            return ReturnBool(vm, false);
        }
        SendCameraFadeColour(*player, time, fadeIn, colour.r, colour.g, colour.b);
    } else {
        // The three numbers are passed on as 32-bit integers, with no range check here.
        SendCameraFadeColour(*player, time, fadeIn, static_cast<int32_t>(ReadIntArg(vm, 5)),
                             static_cast<int32_t>(ReadIntArg(vm, 6)), static_cast<int32_t>(ReadIntArg(vm, 7)));
    }
    return ReturnBool(vm, true);
}

SQInteger NativeRestoreCamera(HSQUIRRELVM vm) {
    // A wrong count returns false without recording an argument count error, as in SetSwitch and
    // GetSwitch.
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, 2, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (found == 0) return ReturnBool(vm, false);
    SendCameraRestore(*player);
    return ReturnBool(vm, true);
}

// ---- client switches: server-wide and per player, one bit each ----

struct SSwitch {
    // The mask of this switch, used both in the server-wide flags and in a player's own.
    uint8_t bit;
    void (*toAll)(bool);
    // Gets no on/off value, so the player's flag must be updated before the call.
    void (*toPlayer)(const CPlayerPool&);
};

// The three switches share one byte, so their masks must not overlap. Cinematic border and
// handling cheat both on give 0x05; a new switch needs an unused bit.
constexpr SSwitch CINEMATIC_BORDER = {0x01, SendCinematicBorderToAll, SendCinematicBorderToPlayer};
constexpr SSwitch FLYING_CARS = {0x02, SendFlyingCarsToAll, SendFlyingCarsToPlayer};
constexpr SSwitch HANDLING_CHEAT = {0x04, SendHandlingCheatToAll, SendHandlingCheatToPlayer};

// Changes one bit and keeps the rest: clearing 0x04 in 0x05 leaves 0x01. The cast is there because
// the bit operators work on int.
void SetBit(uint8_t& flags, uint8_t bit, bool on) {
    flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
}

// One argument sets the server-wide flag, two set the flag of a single player. The server-wide
// branch does not itself write any player's m_clientSwitches, so the two states are kept apart.
SQInteger SetSwitch(HSQUIRRELVM vm, const SSwitch& s) {
    const SQInteger args = ScriptArgCount(vm);
    if (args == 1) {
        const bool on = ReadBoolArg(vm, 2);
        SetBit(g_serverWide.clientSwitches, s.bit, on);
        s.toAll(on);
        return ReturnBool(vm, true);
    }
    if (args != 2) return ReturnBool(vm, false);
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, 2, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (found == 0) return ReturnBool(vm, false);
    // Stored first, because toPlayer is given the player and not the new value.
    SetBit(player->m_clientSwitches, s.bit, ReadBoolArg(vm, 3));
    s.toPlayer(*player);
    return ReturnBool(vm, true);
}

// Mirrors SetSwitch: no argument reads the server-wide flag, one reads the player's own, without
// combining them. False can also mean a wrong count or an instance without a player.
SQInteger GetSwitch(HSQUIRRELVM vm, const SSwitch& s) {
    const SQInteger args = ScriptArgCount(vm);
    if (args == 0) return ReturnBool(vm, (g_serverWide.clientSwitches & s.bit) != 0);
    if (args != 1) return ReturnBool(vm, false);
    CPlayerPool* player = nullptr;
    const int found = ReadPlayer(vm, 2, player);
    if (found < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (found == 0) return ReturnBool(vm, false);
    return ReturnBool(vm, (player->m_clientSwitches & s.bit) != 0);
}

// This and the five wrappers below differ just in the SSwitch they pass and in whether they set or
// get.
SQInteger NativeSetHandlingCheat(HSQUIRRELVM vm) {
    return SetSwitch(vm, HANDLING_CHEAT);
}
SQInteger NativeGetHandlingCheat(HSQUIRRELVM vm) {
    return GetSwitch(vm, HANDLING_CHEAT);
}
SQInteger NativeSetFlyingCars(HSQUIRRELVM vm) {
    return SetSwitch(vm, FLYING_CARS);
}
SQInteger NativeGetFlyingCars(HSQUIRRELVM vm) {
    return GetSwitch(vm, FLYING_CARS);
}
SQInteger NativeSetCinematicBorder(HSQUIRRELVM vm) {
    return SetSwitch(vm, CINEMATIC_BORDER);
}
SQInteger NativeGetCinematicBorder(HSQUIRRELVM vm) {
    return GetSwitch(vm, CINEMATIC_BORDER);
}

// Rows with count 0 and an empty mask belong to natives that check their argument count
// themselves, mostly because they accept several forms.
const ScriptNativeDecl kCameraNatives[] = {
    {"SetCameraMatrix", NativeSetCameraMatrix, 0, ""},
    {"ShakeCamera", NativeShakeCamera, 2, "xi"},
    {"FadeCamera", NativeFadeCamera, 0, ""},
    {"RestoreCamera", NativeRestoreCamera, 0, ""},
    {"SetHandlingCheat", NativeSetHandlingCheat, 0, ""},
    {"GetHandlingCheat", NativeGetHandlingCheat, 0, ""},
    {"SetFlyingCars", NativeSetFlyingCars, 0, ""},
    {"GetFlyingCars", NativeGetFlyingCars, 0, ""},
    {"SetCinematicBorder", NativeSetCinematicBorder, 0, ""},
    {"GetCinematicBorder", NativeGetCinematicBorder, 0, ""},
};

}  // namespace

// The length is computed from the array, so a new row is picked up without a terminator or a
// separate count.
const ScriptNativeGroup g_cameraNatives = {kCameraNatives, sizeof(kCameraNatives) / sizeof(kCameraNatives[0])};
