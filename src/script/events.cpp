/*
 * Carries a raised event from native code into the scripts. RaiseEvent looks up the name and calls
 * the current sink; the default sink takes the script lock, pins the entities among the arguments,
 * then calls the handler in one script after another until one cancels. The pins are released on
 * every way out, while the lock is still held.
 */
#include "script/events.h"

#include <cstdio>
#include <cstring>

#include "core/containers.h"
#include "script/host_api.h"
#include "script/script.h"
#include "script/script_entity.h"
#include "world/world_lock.h"

namespace {

// Never null, so RaiseEvent calls it without a check.
ScriptEventSink g_sink = &DeliverScriptEvent;

// The argument code of an entity argument; 0 for the plain values.
uint32_t EntityCode(EEventArg type) {
    switch (type) {
        case EEventArg::Player:
            return SCRIPT_ARG_PLAYER;
        case EEventArg::SpawnClass:
            return SCRIPT_ARG_SPAWNCLASS;
        case EEventArg::Vehicle:
            return SCRIPT_ARG_VEHICLE;
        case EEventArg::Pickup:
            return SCRIPT_ARG_PICKUP;
        case EEventArg::Checkpoint:
            return SCRIPT_ARG_CHECKPOINT;
        case EEventArg::Sphere:
            return SCRIPT_ARG_SPHERE;
        default:
            return 0;
    }
}

// Meant for entity arguments, whose value is the entity's ID; a plain value would give a reference
// with code 0.
ScriptEntityRef RefOf(const SEventArg& arg) {
    return {EntityCode(arg.type), static_cast<uint32_t>(arg.value), arg.owner};
}

void PushArgument(CScript* script, const SEventArg& arg, bool alive) {
    switch (arg.type) {
        case EEventArg::Integer:
            script->PushInteger(static_cast<int32_t>(arg.value));
            return;
        case EEventArg::String: {
            // The extra byte is for the terminator, so a text of 300 characters arrives as its
            // first 255.
            char text[MAX_EVENT_STRING + 1];
            CopyStringBounded(text, arg.text, sizeof(text));
            script->PushString(text);
            return;
        }
        case EEventArg::Float:
            script->PushFloat(arg.number);
            return;
        case EEventArg::Bool:
            script->PushBool(arg.value != 0);
            return;
        case EEventArg::Null:
            script->PushNull();
            return;
        default:
            if (alive)
                script->PushPinnedEntity(RefOf(arg));  // pinned for the whole delivery
            else
                script->PushNull();
            return;
    }
}

}  // namespace

// The argument array lives only until this call returns, so a sink must not keep the pointer.
bool RaiseEvent(EEvent event, std::initializer_list<SEventArg> args) {
    return g_sink(EventName(event), args.begin(), args.size());
}

void SetScriptEventSink(ScriptEventSink sink) {
    g_sink = sink ? sink : &DeliverScriptEvent;
}

bool DeliverScriptEvent(const char* name, const SEventArg* args, size_t count) {
    std::lock_guard<std::recursive_mutex> lock(ScriptLock());
    char eventName[MAX_EVENT_NAME + 1];
    CopyStringBounded(eventName, name, sizeof(eventName));
    // The cut must come before the pinning, because alive has room for MAX_EVENT_ARGS entries.
    if (count > static_cast<size_t>(MAX_EVENT_ARGS)) count = MAX_EVENT_ARGS;

    // Pin every entity argument for the whole delivery.
    IScriptEntityHooks* hooks = GetScriptEntityHooks();
    // An entry stays false for a plain value and for an entity that could not be pinned;
    // PushArgument passes null for the latter.
    bool alive[MAX_EVENT_ARGS] = {false};
    for (size_t i = 0; i < count; ++i)
        if (EntityCode(args[i].type) != 0) alive[i] = hooks && hooks->Pin(RefOf(args[i]));
    // Declared after the lock and therefore destroyed before it. Only pins that succeeded are
    // undone.
    struct PinRelease {
        IScriptEntityHooks* hooks;
        const SEventArg* args;
        const bool* alive;
        size_t count;
        ~PinRelease() {
            for (size_t i = 0; i < count; ++i)
                if (alive[i]) hooks->Unpin(RefOf(args[i]));
        }
    } pinRelease{hooks, args, alive, count};

    CScriptListWalk walk;
    CScriptList& list = ScriptList();
    // The size is read again on each pass, and empty entries are skipped.
    for (size_t s = 0; s < list.Size(); ++s) {
        CScript* script = list.At(s);
        if (!script) continue;
        if (script->BeginCall(eventName)) {
            for (size_t i = 0; i < count; ++i) PushArgument(script, args[i], alive[i]);
        }
        // EndCallBool is called even when BeginCall returned false and nothing was pushed. A
        // cancelling script ends the loop, so scripts later in the list do not see the event.
        if (!script->EndCallBool()) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

void RaiseServerStart() {
    // The game loop holds the world lock for each tick, so while this runs it runs no script
    // code: no timer, socket, client call or console line.
    std::lock_guard<CWorldLock> world(g_worldLock);
    RaiseEvent(EEvent::ServerStart, {});
}

void RaiseConsoleInput(const char* word, const char* arguments) {
    RaiseEvent(EEvent::ConsoleInput, {TextArg(word), TextArg(arguments)});
}
