// Natives that find players and remove them from the server, and the ban list natives.
// Kick and ban leave through RemovePlayer (net/session.h): the connection is closed and the
// record removed at once; the closed-connection event the network reports afterwards finds no
// record and is ignored.
//
// Thread: the thread running the calling script.  Lock: the world lock, held around script calls.
#include "api/player_natives.h"

#include <cmath>
#include <string>

#include "api/native_args.h"
#include "api/player_class.h"
#include "core/log.h"
#include "net/banlist.h"
#include "net/family_game.h"
#include "net/handshake.h"
#include "net/peer_handle.h"
#include "net/session.h"
#include "script/events.h"
#include "world/player_pool.h"

namespace {

// Players farther apart than this are never the closest.
constexpr float CLOSEST_PLAYER_RANGE = 5000.0f;

SQInteger PushPlayerOrNull(HSQUIRRELVM vm, const CPlayerPool* player) {
    if (!player) return 0;
    PushPlayerInstance(vm, player->Id());
    return 1;
}

SQInteger NativeFindPlayer(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) return 0;
    switch (sq_gettype(vm, 2)) {
        case OT_INTEGER: {
            // An 8-bit ID: 256 is player 0.
            const uint8_t id = static_cast<uint8_t>(ReadIntArg(vm, 2));
            return PushPlayerOrNull(vm, LookupPlayer(id));
        }
        case OT_STRING: {
            const SQChar* text = nullptr;
            sq_getstring(vm, 2, &text);
            return PushPlayerOrNull(vm, FindPlayerByPartialName(text));
        }
        default:
            return 0;
    }
}

SQInteger NativeGetClosestPlayer(HSQUIRRELVM vm) {
    bool wrongClass = false;
    const CPlayerPool* player = GetPlayerArg(vm, 2, wrongClass);
    if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (!player || PlayerTable.Count() <= 1) return 0;
    const CPlayerPool* closest = nullptr;
    float best = CLOSEST_PLAYER_RANGE;
    // ID order: on a tie the lower ID stays.
    PlayerTable.ForEach([&](const CPlayerPool* other) {
        if (other == player) return;
        const float dx = other->m_position.x - player->m_position.x;
        const float dy = other->m_position.y - player->m_position.y;
        const float dz = other->m_position.z - player->m_position.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance < best) {
            best = distance;
            closest = other;
        }
    });
    return PushPlayerOrNull(vm, closest);
}

// The player argument of KickPlayer and BanPlayer: 1 with the player, 0 for false, -1 for a
// raised error (in `error`).
int RemovalTarget(HSQUIRRELVM vm, CPlayerPool*& out, SQInteger& error) {
    bool wrongClass = false;
    out = GetPlayerArg(vm, 2, wrongClass);
    if (wrongClass) {
        error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        return -1;
    }
    // A player whose connection is already closing (a time-out, a kick or ban under way, a
    // leave being processed) is no longer connected: his removal is not started twice.
    if (!out || out->m_closing) return 0;
    return 1;
}

SQInteger NativeKickPlayer(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    CPlayerPool* player = nullptr;
    SQInteger error = 0;
    const int got = RemovalTarget(vm, player, error);
    if (got < 0) return error;
    if (got == 0) return ReturnBool(vm, false);
    RemovePlayer(*player, PARTREASON_KICKED, LEAVE_REMOVED_BY_SCRIPT);
    return ReturnBool(vm, true);
}

SQInteger NativeBanPlayer(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args != 1 && args != 2) return ReturnBool(vm, false);
    CPlayerPool* player = nullptr;
    SQInteger error = 0;
    const int got = RemovalTarget(vm, player, error);
    if (got < 0) return error;
    if (got == 0) return ReturnBool(vm, false);
    int type = BANTYPE_IP;
    if (args == 2) {
        const SQObjectType given = sq_gettype(vm, 3);
        if (given == OT_INTEGER || given == OT_FLOAT) type = static_cast<int>(ReadIntArg(vm, 3));
    }
    // The reference keeps his name and addresses readable for the ban once his record is gone.
    player->AddRef();
    RemovePlayer(*player, PARTREASON_BANNED, LEAVE_REMOVED_BY_SCRIPT);
    // Any type is written; only 1, 2 and 3 are applied.
    AddPlayerBan(*player, type);
    player->Release();
    return ReturnBool(vm, true);
}

// The one string argument of the ban list natives (the registration check makes it a string).
std::string TextArg(HSQUIRRELVM vm) {
    const SQChar* text = nullptr;
    sq_getstring(vm, 2, &text);
    return text ? std::string(text) : std::string();
}

SQInteger NativeBanIP(HSQUIRRELVM vm) {
    const std::string address = TextArg(vm);
    if (address.empty()) return ReturnBool(vm, false);
    AddBan(address.c_str(), true);
    return ReturnBool(vm, true);
}

SQInteger NativeBanQFID(HSQUIRRELVM vm) {
    const std::string qfid = TextArg(vm);
    if (qfid.empty()) return ReturnBool(vm, false);
    AddBan(qfid.c_str(), false);
    return ReturnBool(vm, true);
}

// True whether or not such a ban existed.
SQInteger Unban(HSQUIRRELVM vm, int type) {
    const std::string text = TextArg(vm);
    if (text.empty()) return ReturnBool(vm, false);
    RemoveBan(type, text.c_str());
    return ReturnBool(vm, true);
}

SQInteger NativeUnbanIP(HSQUIRRELVM vm) {
    return Unban(vm, BANTYPE_IP);
}
SQInteger NativeUnbanQFID(HSQUIRRELVM vm) {
    return Unban(vm, BANTYPE_QFID);
}
SQInteger NativeUnbanName(HSQUIRRELVM vm) {
    return Unban(vm, BANTYPE_NAME);
}

const ScriptNativeDecl kPlayerNatives[] = {
    {"FindPlayer", NativeFindPlayer, 0, ""}, {"GetClosestPlayer", NativeGetClosestPlayer, 1, "."},
    {"KickPlayer", NativeKickPlayer, 0, ""}, {"BanPlayer", NativeBanPlayer, 0, ""},
    {"BanIP", NativeBanIP, 1, "s"},          {"UnbanIP", NativeUnbanIP, 1, "s"},
    {"BanQFID", NativeBanQFID, 1, "s"},      {"UnbanQFID", NativeUnbanQFID, 1, "s"},
    {"UnbanName", NativeUnbanName, 1, "s"},
};

}  // namespace

const ScriptNativeGroup g_playerNatives = {kPlayerNatives, sizeof(kPlayerNatives) / sizeof(kPlayerNatives[0])};
