/*
 * Turns text lines into changes of the server's settings and state, at start-up from the
 * configuration file and later from the operator. A line enters through ProcessConsoleLine, is
 * split in place into a word and its argument text, and the word is looked up in a fixed table of
 * slots that must be filled first. The handler found checks its argument, writes to g_settings or
 * calls a setter, and may pass the change on to the running server when live is true. Words
 * without a handler are raised as console input for the scripts.
 */
#include "server/console_commands.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/containers.h"
#include "core/log.h"
#include "core/settings.h"
#include "net/banlist.h"
#include "net/family_game.h"
#include "net/masterlist.h"
#include "net/peer.h"
#include "net/query.h"
#include "net/service_settings.h"
#include "net/trains.h"
#include "net/updater.h"
#include "net/verification.h"
#include "net/world_settings.h"
#include "net/world_steps.h"
#include "script/host_api.h"
#include "server/content_file.h"
#include "server/game_loop.h"
#include "server/server_state.h"
#include "server/startup.h"
#include "world/world_clock.h"

namespace {

// A used slot owns its command and a free one is null. Slots are only emptied all together, so
// used ones stay packed from index 0.
std::unique_ptr<ConsoleCommand> g_commands[MAX_CONSOLE_COMMANDS];
int g_commandCount = 0;

// ---- argument forms ----

// Unsigned settings refuse what their type cannot hold instead of wrapping, and say so.
bool ReadRanged(const char* command, const char* args, int64_t low, int64_t high, int64_t* out) {
    // Read as 64 bits, wider than the settings it ends up in, so the range is tested before a
    // caller narrows the number: 70000 for a 16-bit setting is refused here instead of being
    // stored as 4464.
    int64_t value = ReadDecimal(args);
    if (value < low || value > high) {
        // *out keeps its old value on this path, so callers must check the result before they use
        // it.
        PrintTagLine("WARNING", CONSOLE_RED, "%s: %s is out of range (%" PRId64 " to %" PRId64 "), ignored", command,
                     SanitizeText(args).c_str(), low, high);
        return false;
    }
    *out = value;
    return true;
}

// numeric: non-empty, an optional "-" and digits only; anything else ignores the line, with a
// warning unless the value is missing altogether.
bool IsNumericArgument(const char* command, const char* args) {
    if (args[0] == '\0') return false;
    if (IsNumericText(args)) return true;
    PrintTagLine("WARNING", CONSOLE_RED, "%s: \"%s\" is not a number, ignored", command, SanitizeText(args).c_str());
    return false;
}

bool ReadNumeric(const char* command, const char* args, int64_t low, int64_t high, int64_t* out) {
    if (!IsNumericArgument(command, args)) return false;
    return ReadRanged(command, args, low, high, out);
}

// Seconds into int32 milliseconds; a count of seconds whose milliseconds overflow is refused.
void SetSecondsAsMs(const char* command, int argc, const char* args, int32_t* setting) {
    // argc is 2 only for a non-empty argument without blanks, so a missing value or "10 20" leaves
    // the setting alone.
    if (argc != 2) return;
    int64_t seconds;
    // Dividing the int32 limits by 1000 makes the product below fit: 2147483 seconds become
    // 2147483000 ms, while 2147484 is refused. Negative seconds down to -2147483 pass too.
    if (!ReadRanged(command, args, INT32_MIN / 1000, INT32_MAX / 1000, &seconds)) return;
    *setting = static_cast<int32_t>(seconds * 1000);
}

// ---- handlers, in table order ----

void CmdQuit(int, char*, bool live) {
    // A "quit" in the configuration file does nothing. Typed by the operator it only clears the
    // flag; nothing is torn down here.
    if (live) g_running = false;
}

void CmdServerName(int, char* args, bool live) {
    SetServerNameSetting(args);
    if (live) SendServerName(g_settings.server_name);
}

// The number is checked before the command line's port is looked at, so a bad one is warned about
// even when overridden. With an override in force, neither the setting nor the network is touched.
void CmdListenPort(int, char* args, bool live) {
    int64_t port;
    if (!ReadNumeric("listen_port", args, 0, 65535, &port)) return;
    if (g_startup.port_override != 0) return;  // the command line wins
    g_settings.listen_port = static_cast<uint16_t>(port);
    PublishServiceSettings();
    if (live) {
        StopNetwork();
        StartNetwork();
    }
}

void CmdListenIp(int, char* args, bool live) {
    if (g_startup.bindip_override[0] != '\0') return;
    CopyStringBounded(g_settings.listen_ip, args, sizeof(g_settings.listen_ip));
    PublishServiceSettings();
    if (live) {
        StopNetwork();
        StartNetwork();
    }
}

// Two limits apply: numbers outside 0 to 255 are refused, and what passes still goes through
// ClampMaxPlayers. The peer and SendMaxPlayers get the stored number, which can differ from the
// typed one.
void CmdMaxPlayers(int, char* args, bool live) {
    int64_t requested;
    if (!ReadNumeric("max_players", args, 0, 255, &requested)) return;
    g_settings.max_players = ClampMaxPlayers(static_cast<long>(requested));
    if (!live) return;
    SetPeerMaximumIncomingConnections(g_settings.max_players);
    SendMaxPlayers(g_settings.max_players);
}

void CmdPassword(int, char* args, bool live) {
    SetPasswordSetting(args);
    // The peer gets the stored (bounded) text, so a network restart keeps the same password.
    if (live) SetPeerIncomingPassword(g_settings.password_flag ? g_settings.password : "");
}

void CmdOwner(int, char* args, bool) {
    SetTextOrNone(g_settings.owner, sizeof(g_settings.owner), args);
}
void CmdWebsite(int, char* args, bool) {
    SetTextOrNone(g_settings.website, sizeof(g_settings.website), args);
}
void CmdGamemodeName(int, char* args, bool) {
    CopyStringBounded(g_settings.gamemode_name, args, sizeof(g_settings.gamemode_name));
}
void CmdMapName(int, char* args, bool) {
    CopyStringBounded(g_settings.map_name, args, sizeof(g_settings.map_name));
}
void CmdOutputConsole(int, char* args, bool) {
    g_settings.output_console = ParseBool(args);
}
// From the configuration file only the setting changes; start-up starts the announcer once the
// whole file has run.
void CmdAnnounce(int, char* args, bool live) {
    g_settings.announce = ParseBool(args);
    PublishServiceSettings();
    if (!live) return;
    if (g_settings.announce)
        StartMasterListAnnounce();
    else
        StopMasterListAnnounce();
}

// False means the setting was left untouched. The callers join this with live through &&, so the
// value is stored in either case but sent only when it was accepted and live is true.
bool SetUint16(const char* command, const char* args, uint16_t* setting) {
    int64_t value;
    if (!ReadNumeric(command, args, 0, 65535, &value)) return false;
    *setting = static_cast<uint16_t>(value);
    return true;
}

void CmdSyncRadius(int, char* args, bool live) {
    if (SetUint16("sync_radius", args, &g_settings.sync_radius) && live) SendSyncRadius(g_settings.sync_radius);
}
void CmdStreamRadius(int, char* args, bool live) {
    if (SetUint16("stream_radius", args, &g_settings.stream_radius) && live) SendStreamRadius(g_settings.stream_radius);
}
void CmdSyncMinInterval(int, char* args, bool live) {
    if (SetUint16("sync_min_interval", args, &g_settings.sync_min_interval) && live)
        SendSyncMinInterval(g_settings.sync_min_interval);
}
void CmdSyncFullInterval(int, char* args, bool live) {
    if (SetUint16("sync_full_interval", args, &g_settings.sync_full_interval) && live)
        SendSyncFullInterval(g_settings.sync_full_interval);
}

void CmdIslands(int, char* args, bool live) {
    if (!IsNumericArgument("islands", args)) return;
    int64_t value = ReadDecimal(args);
    if (value < 0) {
        // A negative value is bound to fail this range test, so the call serves for its warning
        // alone and its result can be ignored.
        ReadRanged("islands", args, 0, 3, &value);  // prints the refusal
        return;
    }
    SetIslandsSetting(value, live);
}

void CmdGravity(int, char* args, bool live) {
    SetGravitySetting(static_cast<float>(std::atof(args)), live);
}
void CmdGamespeed(int, char* args, bool live) {
    SetGamespeedValue(static_cast<float>(std::atof(args)), live);
}
// The weather is not a stored setting: it is requested from the weather cycle, which owns it.
void CmdWeather(int, char* args, bool) {
    SelectWeather(static_cast<uint8_t>(ReadDecimal(args)));
}
void CmdWeatherLock(int, char* args, bool) {
    g_settings.weatherlock = ParseBool(args);
}

void CmdWeatherUpdateTime(int, char* args, bool) {
    int64_t seconds;
    // UINT32_MAX / 1000 is 4294967, the largest count of seconds whose milliseconds still fit: it
    // is stored as 4294967000, and 4294968 is refused.
    if (ReadNumeric("weatherupdatetime", args, 0, UINT32_MAX / 1000, &seconds)) {
        g_settings.weatherupdatetime = static_cast<uint32_t>(seconds * 1000);
    }
}

void CmdTimeLock(int, char* args, bool live) {
    SetTimeLockSetting(ParseBool(args), live);
}

// SetClockSetting takes both halves of the clock, so the current minute is passed back unchanged;
// CmdMinute does the same with the hour.
void CmdHour(int argc, char* args, bool) {
    int64_t value;
    if (argc == 2 && ReadRanged("hour", args, 0, 255, &value)) SetClockSetting(value, g_settings.minute, true);
}

void CmdMinute(int argc, char* args, bool) {
    int64_t value;
    if (argc == 2 && ReadRanged("minute", args, 0, 255, &value)) SetClockSetting(g_settings.hour, value, true);
}

// Sets both halves of the clock in one call. Each half is judged alone, and one that is missing,
// not a number or out of range keeps its current value: "time 12 abc" changes only the hour.
void CmdTime(int argc, char* args, bool) {
    // argc 3 means exactly one blank in the argument text, so strchr below cannot return null. "12
    // 30" with two blanks has argc 4 and is ignored.
    if (argc != 3) return;
    char hour[5];
    char minute[5];
    const char* blank = std::strchr(args, ' ');
    size_t first = static_cast<size_t>(blank - args);
    // The bound counts the terminator: for "12 30" first is 2, the bound is 3 and hour becomes
    // "12". A longer first part is cut to the 4 characters the buffer holds.
    CopyStringBounded(hour, args, first + 1 < sizeof(hour) ? first + 1 : sizeof(hour));
    CopyStringBounded(minute, blank + 1, sizeof(minute));
    int64_t value;
    int64_t newHour = g_settings.hour;
    int64_t newMinute = g_settings.minute;
    // A blank at either end of the argument text leaves one half empty. With " 30" the hour is
    // empty and stays as it is, while the minute becomes 30.
    if (hour[0] != '\0' && IsNumericText(hour) && ReadRanged("time", hour, 0, 255, &value)) newHour = value;
    if (minute[0] != '\0' && IsNumericText(minute) && ReadRanged("time", minute, 0, 255, &value)) newMinute = value;
    SetClockSetting(newHour, newMinute, true);
}

void CmdFriendlyFire(int, char* args, bool) {
    SetFriendlyFireSetting(ParseBool(args), true);
}
void CmdTrains(int, char* args, bool) {
    SetTrainsEnabled(ParseBool(args));
}

void CmdPickupRespawnTime(int argc, char* args, bool) {
    SetSecondsAsMs("pickup_respawn_time", argc, args, &g_settings.pickup_respawn_time);
}
void CmdVehicleRespawnTime(int argc, char* args, bool) {
    SetSecondsAsMs("vehicle_respawn_time", argc, args, &g_settings.vehicle_respawn_time);
}
void CmdVehicleIdleRespawnTime(int argc, char* args, bool) {
    SetSecondsAsMs("vehicle_idle_respawn_time", argc, args, &g_settings.vehicle_idle_respawn_time);
}

void CmdServerLog(int, char* args, bool) {
    SetTextOrNone(g_settings.server_log, sizeof(g_settings.server_log), args);
}
void CmdScriptLog(int, char* args, bool) {
    SetTextOrNone(g_settings.script_log, sizeof(g_settings.script_log), args);
}

// The server message to all players goes out through the message builders once they exist.
void CmdSay(int, char*, bool) {}

// Scripts are loaded and unloaded by name only while live; in the configuration file these lines
// have no effect.
void CmdUnloadScript(int, char* args, bool live) {
    if (live && args[0] != '\0') ConsoleUnloadScript(args);
}

void CmdLoadScript(int, char* args, bool live) {
    if (live && args[0] != '\0') ConsoleLoadScript(args);
}

void CmdReloadScripts(int, char*, bool live) {
    if (live) ReloadAllScripts();
}

void CmdReloadContent(int, char*, bool live) {
    if (live) ReloadContent();
}

void CmdQac(int, char* args, bool) {
    SetClientVerification(ParseBool(args));
}

// The choice is stored and published in both cases, but the updater itself is started or stopped
// only when live, after the setting is in place.
void CmdUpdate(int, char* args, bool live) {
    g_settings.update = ParseBool(args);
    PublishServiceSettings();
    if (!live) return;
    if (g_settings.update)
        StartUpdater();
    else
        StopUpdater();
}

void CmdCheckUpdates(int, char*, bool live) {
    if (!live) return;
    PrintTagLine("Updater", CONSOLE_BLUE, "Checking for updates...");
    RequestUpdateCheck();
}

void CmdServerRule(int argc, char* args, bool) {
    // At least one blank is needed, which also guarantees that strchr finds one. The split is at
    // the first blank only, so "mode free for all" gives the key "mode" and the value "free for
    // all".
    if (argc < 3) return;
    char key[32];
    char value[256];
    const char* blank = std::strchr(args, ' ');
    size_t first = static_cast<size_t>(blank - args);
    CopyStringBounded(key, args, first + 1 < sizeof(key) ? first + 1 : sizeof(key));
    CopyStringBounded(value, blank + 1, sizeof(value));
    AddServerRule(key, value);
}

// The ban commands need live and a non-empty argument, so ban lines in the configuration file
// change nothing.
void CmdBanIp(int, char* args, bool live) {
    if (live && args[0] != '\0') ConsoleBanIp(args);
}
void CmdUnbanIp(int, char* args, bool live) {
    if (live && args[0] != '\0') ConsoleUnbanIp(args);
}
void CmdBanQfid(int, char* args, bool live) {
    if (live && args[0] != '\0') ConsoleBanQfid(args);
}
void CmdUnbanQfid(int, char* args, bool live) {
    if (live && args[0] != '\0') ConsoleUnbanQfid(args);
}

void CmdMasterlistHost(int, char* args, bool) {
    CopyStringBounded(g_settings.masterlist_host, args, sizeof(g_settings.masterlist_host));
    PublishServiceSettings();
}
void CmdUpdateHost(int, char* args, bool) {
    CopyStringBounded(g_settings.update_host, args, sizeof(g_settings.update_host));
    PublishServiceSettings();
}
// An Ed25519 public key as 64 hex digits; empty or "none" removes it.
void CmdUpdateKey(int, char* args, bool) {
    // Receives the decoded bytes only to prove that the text is valid; what gets stored is the
    // text itself. A refused key returns before the store, so the earlier one stays.
    uint8_t key[32];
    if (args[0] != '\0' && std::strcmp(args, "none") != 0 && !ParseHexKey(args, key)) {
        PrintTagLine("WARNING", CONSOLE_RED, "update_key: expected 64 hex digits, ignored");
        return;
    }
    SetTextOrNone(g_settings.update_key, sizeof(g_settings.update_key), args);
    PublishServiceSettings();
}

struct CommandRow {
    const char* name;
    ConsoleHandler handler;
    const char* help;
};

// Row order becomes slot order when the slots start out empty. A name may have at most 31
// characters: registration cuts a longer one, and the typed word would then no longer match.
const CommandRow kCommands[] = {
    {"quit", &CmdQuit, "Closes the server."},
    {"server_name", &CmdServerName, "Sets server name"},
    {"listen_port", &CmdListenPort, "Sets server port"},
    {"listen_ip", &CmdListenIp, "Binds an IP to the server"},
    {"max_players", &CmdMaxPlayers, "Sets max number of player slots"},
    {"password", &CmdPassword, "Sets a server password"},
    {"owner", &CmdOwner, "Changes server owner var"},
    {"website", &CmdWebsite, "Changes server website var"},
    {"gamemode_name", &CmdGamemodeName, "Changes the gamemode name"},
    {"map_name", &CmdMapName, "Sets the map name"},
    {"output_console", &CmdOutputConsole, "Changes server output var"},
    {"announce", &CmdAnnounce, "Announces the server to the masterlist"},
    {"sync_radius", &CmdSyncRadius, "Changes server sync radius var"},
    {"stream_radius", &CmdStreamRadius, "Changes server stream radius var"},
    {"sync_min_interval", &CmdSyncMinInterval, "Changes server min sync interval var"},
    {"sync_full_interval", &CmdSyncFullInterval, "Changes server full sync interval var"},
    {"islands", &CmdIslands, "Set islands open"},
    {"gravity", &CmdGravity, "Changes current gravity"},
    {"gamespeed", &CmdGamespeed, "Changes current gamespeed"},
    {"weather", &CmdWeather, "Changes current weather"},
    {"weatherlock", &CmdWeatherLock, "Locks current weather"},
    {"weatherupdatetime", &CmdWeatherUpdateTime, "Changes Weather Update Rate"},
    {"timelock", &CmdTimeLock, "Changes server timelock var"},
    {"hour", &CmdHour, "Changes server hour var"},
    {"minute", &CmdMinute, "Changes server minute var"},
    {"time", &CmdTime, "Changes server Time var"},
    {"friendlyfire", &CmdFriendlyFire, "Changes FriendlyFire var"},
    {"trains", &CmdTrains, "Enables/Disables trains"},
    {"pickup_respawn_time", &CmdPickupRespawnTime, "Changes pickup respawn time"},
    {"vehicle_respawn_time", &CmdVehicleRespawnTime, "Changes vehicle respawn time"},
    {"vehicle_idle_respawn_time", &CmdVehicleIdleRespawnTime, "Changes vehicle idle respawn time"},
    {"server_log", &CmdServerLog, "Sets server log name"},
    {"script_log", &CmdScriptLog, "Sets script log name"},
    {"say", &CmdSay, "Send a message to the players ingame"},
    {"unload_script", &CmdUnloadScript, "Unloads a script"},
    {"load_script", &CmdLoadScript, "Loads a script"},
    {"reload_scripts", &CmdReloadScripts, "Reloads all scripts"},
    {"reload_content", &CmdReloadContent, "Reloads content.xml"},
    {"qac", &CmdQac, "Enable/Disable Quillfast Anticheat"},
    {"update", &CmdUpdate, "Enable/Disable the automatic update check"},
    {"checkupdates", &CmdCheckUpdates, "Forces an update check"},
    {"server_rule", &CmdServerRule, "Add a custom server rule"},
    {"ban_ip", &CmdBanIp, "Add an IP address to the ban list"},
    {"unban_ip", &CmdUnbanIp, "Remove an IP address from the ban list"},
    {"ban_qfid", &CmdBanQfid, "Add a QFID to the ban list"},
    {"unban_qfid", &CmdUnbanQfid, "Remove a QFID from the ban list"},
    {"masterlist_host", &CmdMasterlistHost, "Sets the master list host"},
    {"update_host", &CmdUpdateHost, "Sets the update server host"},
    {"update_key", &CmdUpdateKey, "Sets the public key that updates are signed with"},
};

}  // namespace

// Copies name and help into the slot, so the caller's strings need not live on. A name that is
// already there is not refused; the lookup runs upwards from slot 0, so the earlier command keeps
// winning.
bool RegisterConsoleCommand(const char* name, ConsoleHandler handler, const char* help) {
    for (auto& slot : g_commands) {
        if (slot) continue;
        slot = std::make_unique<ConsoleCommand>();
        slot->handler = handler;
        CopyStringBounded(slot->name, name, sizeof(slot->name));
        CopyStringBounded(slot->help, help, sizeof(slot->help));
        ++g_commandCount;
        return true;
    }
    return false;
}

// The results are not looked at, because 49 rows fit into 64 empty slots. A second call without
// FreeConsoleCommands would fill the remaining 15 with duplicates.
void RegisterConsoleCommands() {
    for (const CommandRow& row : kCommands) RegisterConsoleCommand(row.name, row.handler, row.help);
}

ConsoleHandler FindConsoleCommand(const char* word) {
    for (const auto& slot : g_commands) {
        if (slot && std::strcmp(slot->name, word) == 0) return slot->handler;
    }
    return nullptr;
}

int ConsoleCommandCount() {
    return g_commandCount;
}

// index is a slot number, so its limit is the table size and not the count; an unused slot gives
// null as well. The table keeps ownership, and the pointer is dead after FreeConsoleCommands.
const ConsoleCommand* ConsoleCommandAt(int index) {
    if (index < 0 || index >= MAX_CONSOLE_COMMANDS) return nullptr;
    return g_commands[index].get();
}

void FreeConsoleCommands() {
    for (auto& slot : g_commands) slot.reset();
    g_commandCount = 0;
}

// Writes terminators into the line, so the line must be writable and outlive word and args. "time
// 12 30" gives the word "time", the args "12 30" and argc 3; a bare "quit" gives empty args and
// argc 1.
bool SplitConsoleLine(char* line, char** word, char** args, int* argc) {
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0' || *p == '\n' || *p == '\r' || *p == '#') return false;
    char* start = p;
    while (*p != '\0' && *p != ' ' && *p != '\r' && *p != '\n') ++p;
    // Nothing has been written up to here, so a line that is ignored is left as it came.
    if (p - start > 32) return false;
    char* rest = p;
    // Only one blank is eaten after the word; further ones stay in args and count in argc. If the
    // word ends at CR, LF or the terminator, rest points at that character, which the next step
    // turns into an empty argument text.
    if (*p == ' ') rest = p + 1;
    *p = '\0';
    rest[std::strcspn(rest, "\r\n")] = '\0';
    int blanks = 0;
    for (const char* q = rest; *q; ++q) blanks += *q == ' ';
    *word = start;
    *args = rest;
    *argc = rest[0] == '\0' ? 1 : 2 + blanks;
    return true;
}

void ProcessConsoleLine(char* line, bool live) {
    char* word;
    char* args;
    int argc;
    if (!SplitConsoleLine(line, &word, &args, &argc)) return;
    if (ConsoleHandler handler = FindConsoleCommand(word)) {
        handler(argc, args, live);
        return;
    }
    // The scripts get bounded copies, so argument text beyond 255 characters is cut for them,
    // while a handler sees all of it.
    char cutWord[256];
    char cutArgs[256];
    CopyStringBounded(cutWord, word, sizeof(cutWord));
    CopyStringBounded(cutArgs, args, sizeof(cutArgs));
    RaiseConsoleInput(cutWord, cutArgs);
}

void ExecuteConfigFile(FILE* file) {
    // A null file runs nothing. An open one is read from its current position to the end and is
    // not closed here, so closing stays with the caller.
    if (file == nullptr) return;
    char piece[255];  // 254 characters per read; a longer line runs as several lines
    while (std::fgets(piece, sizeof(piece), file) != nullptr) ProcessConsoleLine(piece, false);
}
