#pragma once
// Script events: a named call with typed arguments made into every script in load order.
// A handler cancels the event only by returning the integer 0; false, null, 0.0 and a handler
// that fails with an error do not. Entities passed as arguments stay alive for the whole
// delivery, across all scripts.
//
//     if (!RaiseEvent(EEvent::PlayerChat, {PlayerArg(id), TextArg(text)})) return;  // cancelled
//     if (LookupPlayer(id) != record) return;  // a handler may have removed him
//
// A handler may remove any entity: look up again what was passed before using it.
//
// Thread: the game loop (the main thread for "onServerStart").  Lock: the script lock, held
// for the whole delivery; recursive, so handlers may raise events.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "script/event_names.h"

constexpr int MAX_EVENT_ARGS = 32;     // further arguments are dropped
constexpr int MAX_EVENT_NAME = 63;     // longer names are cut
constexpr int MAX_EVENT_STRING = 255;  // longer texts are cut

enum class EEventArg : uint8_t {
    Integer,
    Player,
    SpawnClass,
    String,
    Float,
    Bool,
    Vehicle,
    Pickup,
    Checkpoint,
    Sphere,
    Null
};

// One argument. The texts are borrowed for the call only.
struct SEventArg {
    EEventArg type;
    int64_t value = 0;           // the integer or bool, or the entity's ID
    const char* text = nullptr;  // String: null or empty arrives as null
    float number = 0.0f;         // Float
    int32_t owner = -1;          // Checkpoint, Sphere: the player owning a client entity
};

inline SEventArg IntArg(int64_t value) {
    return {EEventArg::Integer, value};
}
inline SEventArg TextArg(const char* text) {
    return {EEventArg::String, 0, text};
}
inline SEventArg FloatArg(float value) {
    return {EEventArg::Float, 0, nullptr, value};
}
inline SEventArg BoolArg(bool value) {
    return {EEventArg::Bool, value ? 1 : 0};
}
inline SEventArg PlayerArg(uint32_t playerId) {
    return {EEventArg::Player, playerId};
}
inline SEventArg EntityArg(EEventArg kind, uint32_t id, int32_t owner = -1) {
    return {kind, id, nullptr, 0.0f, owner};
}

// The one way to raise an event. False when a handler cancelled it.
bool RaiseEvent(EEvent event, std::initializer_list<SEventArg> args);

// Where RaiseEvent delivers. Tests and fuzz targets put their own in to watch what is raised;
// null restores delivery to the scripts.
using ScriptEventSink = bool (*)(const char* name, const SEventArg* args, size_t count);
void SetScriptEventSink(ScriptEventSink sink);

// The delivery into every script (the default sink); tests call it with names of their own.
bool DeliverScriptEvent(const char* name, const SEventArg* args, size_t count);

// The script lock (g_scriptLock, kept with the script list in script/script.h).
std::recursive_mutex& ScriptLock();
