/*
 * Turns an event id into the script function name by a plain array index, so raising an event
 * needs no search. The enumerators count up from 0 and serve as positions in the table, and the
 * static_asserts stop the build when rows are out of order, a name repeats or a name is malformed.
 * RaiseEvent calls EventName and passes the text to the event sink, which by default calls the
 * function of that name in the scripts.
 */
#pragma once
// Every script event the server raises, by name, in one table: code names the event by its
// EEvent, so a misspelt event does not compile. The text is the handler's function name in
// the scripts.

#include <cstddef>
#include <cstdint>

#include "core/table_check.h"

// The value is a row index: ConsoleInput is 0, PickupPickedUp is 1. A new event needs its
// enumerator and its row in EVENT_NAMES at the same position. Count must stay last, since it gives
// the number of events and is no event itself.
enum class EEvent : uint8_t {
    ConsoleInput,
    PickupPickedUp,
    PickupRespawn,
    PlayerAction,
    PlayerArmourChange,
    PlayerCashChange,
    PlayerChat,
    PlayerCommand,
    PlayerConnect,
    PlayerDeath,
    PlayerEnterCheckpoint,
    PlayerEnterSphere,
    PlayerEnteredTrain,
    PlayerEnteredVehicle,
    PlayerEnteringVehicle,
    PlayerExitCheckpoint,
    PlayerExitSphere,
    PlayerExitedTrain,
    PlayerExitedVehicle,
    PlayerExitingVehicle,
    PlayerFailedVehicleEntry,
    PlayerFall,
    PlayerHealthChange,
    PlayerIslandChange,
    PlayerJoin,
    PlayerKeyStateChange,
    PlayerKill,
    PlayerPart,
    PlayerScoreChange,
    PlayerSkinChange,
    PlayerSpawn,
    PlayerTeamChange,
    PlayerUpdate,
    PlayerUseDetonator,
    PlayerVirtualWorldChange,
    PlayerWeaponChange,
    SSVBridgeUpdate,
    ScriptLoad,
    ScriptUnload,
    ServerStart,
    TimeChange,
    VehicleHealthChange,
    VehicleRespawn,
    VehicleUpdate,
    VehicleWrecked,
    WeatherChange,
    Count
};

// EventName reads only the name; the id is in the row so that the build can check the row against
// the enum.
struct SEventName {
    EEvent id;
    const char* name;
};

// clang-format off
constexpr SEventName EVENT_NAMES[] = {
    {EEvent::ConsoleInput,             "onConsoleInput"},
    {EEvent::PickupPickedUp,           "onPickupPickedUp"},
    {EEvent::PickupRespawn,            "onPickupRespawn"},
    {EEvent::PlayerAction,             "onPlayerAction"},
    {EEvent::PlayerArmourChange,       "onPlayerArmourChange"},
    {EEvent::PlayerCashChange,         "onPlayerCashChange"},
    {EEvent::PlayerChat,               "onPlayerChat"},
    {EEvent::PlayerCommand,            "onPlayerCommand"},
    {EEvent::PlayerConnect,            "onPlayerConnect"},
    {EEvent::PlayerDeath,              "onPlayerDeath"},
    {EEvent::PlayerEnterCheckpoint,    "onPlayerEnterCheckpoint"},
    {EEvent::PlayerEnterSphere,        "onPlayerEnterSphere"},
    {EEvent::PlayerEnteredTrain,       "onPlayerEnteredTrain"},
    {EEvent::PlayerEnteredVehicle,     "onPlayerEnteredVehicle"},
    {EEvent::PlayerEnteringVehicle,    "onPlayerEnteringVehicle"},
    {EEvent::PlayerExitCheckpoint,     "onPlayerExitCheckpoint"},
    {EEvent::PlayerExitSphere,         "onPlayerExitSphere"},
    {EEvent::PlayerExitedTrain,        "onPlayerExitedTrain"},
    {EEvent::PlayerExitedVehicle,      "onPlayerExitedVehicle"},
    {EEvent::PlayerExitingVehicle,     "onPlayerExitingVehicle"},
    {EEvent::PlayerFailedVehicleEntry, "onPlayerFailedVehicleEntry"},
    {EEvent::PlayerFall,               "onPlayerFall"},
    {EEvent::PlayerHealthChange,       "onPlayerHealthChange"},
    {EEvent::PlayerIslandChange,       "onPlayerIslandChange"},
    {EEvent::PlayerJoin,               "onPlayerJoin"},
    {EEvent::PlayerKeyStateChange,     "onPlayerKeyStateChange"},
    {EEvent::PlayerKill,               "onPlayerKill"},
    {EEvent::PlayerPart,               "onPlayerPart"},
    {EEvent::PlayerScoreChange,        "onPlayerScoreChange"},
    {EEvent::PlayerSkinChange,         "onPlayerSkinChange"},
    {EEvent::PlayerSpawn,              "onPlayerSpawn"},
    {EEvent::PlayerTeamChange,         "onPlayerTeamChange"},
    {EEvent::PlayerUpdate,             "onPlayerUpdate"},
    {EEvent::PlayerUseDetonator,       "onPlayerUseDetonator"},
    {EEvent::PlayerVirtualWorldChange, "onPlayerVirtualWorldChange"},
    {EEvent::PlayerWeaponChange,       "onPlayerWeaponChange"},
    {EEvent::SSVBridgeUpdate,          "onSSVBridgeUpdate"},
    {EEvent::ScriptLoad,               "onScriptLoad"},
    {EEvent::ScriptUnload,             "onScriptUnload"},
    {EEvent::ServerStart,              "onServerStart"},
    {EEvent::TimeChange,               "onTimeChange"},
    {EEvent::VehicleHealthChange,      "onVehicleHealthChange"},
    {EEvent::VehicleRespawn,           "onVehicleRespawn"},
    {EEvent::VehicleUpdate,            "onVehicleUpdate"},
    {EEvent::VehicleWrecked,           "onVehicleWrecked"},
    {EEvent::WeatherChange,            "onWeatherChange"},
};
// clang-format on

static_assert(RowsFollowEnum(EVENT_NAMES, EEvent::Count), "EVENT_NAMES rows must follow the order of EEvent");
// Two events sharing a name would run the same handler function in the scripts, with the arguments
// of either.
static_assert(TextColumnUnique(EVENT_NAMES, &SEventName::name), "two events with one name");

// Each name is "on" and a capital, at most 63 characters (longer ones are cut on delivery).
constexpr bool EventNamesWellFormed() {
    for (const SEventName& row : EVENT_NAMES) {
        // Counted by hand because the standard strlen cannot be used in a constant expression.
        size_t length = 0;
        while (row.name[length]) ++length;
        // The length test comes first so that the three character reads stay inside the text.
        // "onPlayerChat" has 12 characters and a capital at index 2, so it passes; "on" fails on
        // its length of 2. The 63 has to match MAX_EVENT_NAME in script/events.h, which includes
        // this header.
        if (length < 3 || length > 63 || row.name[0] != 'o' || row.name[1] != 'n' || row.name[2] < 'A' ||
            row.name[2] > 'Z')
            return false;
    }
    return true;
}
static_assert(EventNamesWellFormed(), "event names are \"on\" and a capital, at most 63 characters");

// The event must be below Count, which has no row. PlayerChat is 6, so row 6 gives "onPlayerChat".
// The result points to a string literal and stays valid for the whole run.
constexpr const char* EventName(EEvent event) {
    return EVENT_NAMES[static_cast<size_t>(event)].name;
}
