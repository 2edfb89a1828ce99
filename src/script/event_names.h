#pragma once
// Every script event the server raises, by name, in one table: code names the event by its
// EEvent, so a misspelt event does not compile. The text is the handler's function name in
// the scripts.

#include <cstddef>
#include <cstdint>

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

constexpr size_t EVENT_COUNT = sizeof(EVENT_NAMES) / sizeof(EVENT_NAMES[0]);

constexpr bool EventNamesInOrder() {
    for (size_t i = 0; i < EVENT_COUNT; ++i)
        if (static_cast<size_t>(EVENT_NAMES[i].id) != i) return false;
    return EVENT_COUNT == static_cast<size_t>(EEvent::Count);
}
static_assert(EventNamesInOrder(), "EVENT_NAMES rows must follow the order of EEvent");

// Each name is "on" and a capital, at most 63 characters, and no two are the same.
constexpr bool EventNameWellFormed(const char* name) {
    size_t length = 0;
    while (name[length]) ++length;
    return length > 2 && length <= 63 && name[0] == 'o' && name[1] == 'n' && name[2] >= 'A' && name[2] <= 'Z';
}
constexpr bool EventNamesWellFormedAndUnique() {
    for (size_t i = 0; i < EVENT_COUNT; ++i) {
        if (!EventNameWellFormed(EVENT_NAMES[i].name)) return false;
        for (size_t j = i + 1; j < EVENT_COUNT; ++j) {
            const char* a = EVENT_NAMES[i].name;
            const char* b = EVENT_NAMES[j].name;
            while (*a && *a == *b) ++a, ++b;
            if (*a == *b) return false;
        }
    }
    return true;
}
static_assert(EventNamesWellFormedAndUnique(), "event names are \"on...\", at most 63 characters, unique");

constexpr const char* EventName(EEvent event) {
    return EVENT_NAMES[static_cast<size_t>(event)].name;
}
