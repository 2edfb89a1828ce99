// Server settings natives. Setters store first and then tell the clients what the stored
// value is; a value outside a setting's field is refused with false, storing nothing.
// Thread: the thread running the calling script.
#include "api/settings_natives.h"

#include <string>

#include "api/native_args.h"
#include "core/containers.h"
#include "core/settings.h"
#include "net/family_game.h"
#include "net/masterlist.h"
#include "net/peer.h"
#include "net/query.h"
#include "net/service_settings.h"
#include "world/player_slots.h"

namespace {

// The library's datagram size limit, the same for every peer (and before the peer exists).
constexpr SQInteger NETWORK_MTU_SIZE = 576;

SQInteger ReturnText(HSQUIRRELVM vm, const char* text) {
    sq_pushstring(vm, text, -1);
    return 1;
}

SQInteger ReturnInt(HSQUIRRELVM vm, SQInteger value) {
    sq_pushinteger(vm, value);
    return 1;
}

SQInteger NativeGetServerName(HSQUIRRELVM vm) {
    return ReturnText(vm, g_settings.server_name);
}

SQInteger NativeSetServerName(HSQUIRRELVM vm) {
    std::string text;
    ReadStringArg(vm, 2, text);
    SetServerNameSetting(text.c_str());
    SendServerName(g_settings.server_name);
    return ReturnBool(vm, true);
}

SQInteger NativeGetMaxPlayers(HSQUIRRELVM vm) {
    return ReturnInt(vm, g_settings.max_players);
}

SQInteger NativeSetMaxPlayers(HSQUIRRELVM vm) {
    const int64_t requested = ReadIntArg(vm, 2);
    if (requested < 0) return ReturnBool(vm, false);
    g_settings.max_players = ClampMaxPlayers(requested > 255 ? 255 : static_cast<long>(requested));
    SendMaxPlayers(g_settings.max_players);
    return ReturnBool(vm, true);
}

SQInteger NativeGetPort(HSQUIRRELVM vm) {
    return ReturnInt(vm, g_settings.listen_port);
}

// The running peer keeps its port; the stored one is what the next start binds.
SQInteger NativeSetPort(HSQUIRRELVM vm) {
    const int64_t port = ReadIntArg(vm, 2);
    if (port < 0 || port > 65535) return ReturnBool(vm, false);
    g_settings.listen_port = g_startup.port_override != 0 ? g_startup.port_override : static_cast<uint16_t>(port);
    PublishServiceSettings();
    StartMasterListAnnounce();
    return ReturnBool(vm, true);
}

SQInteger NativeGetPassword(HSQUIRRELVM vm) {
    return ReturnText(vm, g_settings.password);
}

// The peer gets the stored text, so the password in force is the one GetPassword shows, also
// after a network restart.
SQInteger NativeSetPassword(HSQUIRRELVM vm) {
    std::string text;
    ReadStringArg(vm, 2, text);
    SetPasswordSetting(text.c_str());
    SetPeerIncomingPassword(g_settings.password_flag ? g_settings.password : "");
    return ReturnBool(vm, true);
}

SQInteger NativeGetMTUSize(HSQUIRRELVM vm) {
    return ReturnInt(vm, NETWORK_MTU_SIZE);
}

SQInteger NativeGetPlayers(HSQUIRRELVM vm) {
    return ReturnInt(vm, static_cast<SQInteger>(ConnectedPlayerCount()));
}

SQInteger NativeGetGamemodeName(HSQUIRRELVM vm) {
    return ReturnText(vm, g_settings.gamemode_name);
}

SQInteger NativeSetGamemodeName(HSQUIRRELVM vm) {
    std::string text;
    ReadStringArg(vm, 2, text);
    CopyStringBounded(g_settings.gamemode_name, text.c_str(), sizeof(g_settings.gamemode_name));
    return ReturnBool(vm, true);
}

SQInteger NativeGetMapName(HSQUIRRELVM vm) {
    return ReturnText(vm, g_settings.map_name);
}

SQInteger NativeSetMapName(HSQUIRRELVM vm) {
    std::string text;
    ReadStringArg(vm, 2, text);
    CopyStringBounded(g_settings.map_name, text.c_str(), sizeof(g_settings.map_name));
    return ReturnBool(vm, true);
}

SQInteger NativeSetServerRule(HSQUIRRELVM vm) {
    std::string key;
    std::string value;
    ReadStringArg(vm, 2, key);
    ReadStringArg(vm, 3, value);
    return ReturnBool(vm, AddServerRule(key.c_str(), value.c_str()));
}

const ScriptNativeDecl kSettingsNatives[] = {
    {"GetServerName", NativeGetServerName, 0, ""},
    {"SetServerName", NativeSetServerName, 1, "s"},
    {"GetMaxPlayers", NativeGetMaxPlayers, 0, ""},
    {"SetMaxPlayers", NativeSetMaxPlayers, 1, "i"},
    {"GetPort", NativeGetPort, 0, ""},
    {"SetPort", NativeSetPort, 1, "i"},
    {"GetPassword", NativeGetPassword, 0, ""},
    {"SetPassword", NativeSetPassword, 1, "s"},
    {"GetMTUSize", NativeGetMTUSize, 0, ""},
    {"GetPlayers", NativeGetPlayers, 0, ""},
    {"GetPlayerCount", NativeGetPlayers, 0, ""},
    {"GetGamemodeName", NativeGetGamemodeName, 0, ""},
    {"SetGamemodeName", NativeSetGamemodeName, 1, "s"},
    {"GetMapName", NativeGetMapName, 0, ""},
    {"SetMapName", NativeSetMapName, 1, "s"},
    {"SetServerRule", NativeSetServerRule, 2, "ss"},
};

}  // namespace

const ScriptNativeGroup g_settingsNatives = {kSettingsNatives, sizeof kSettingsNatives / sizeof kSettingsNatives[0]};
