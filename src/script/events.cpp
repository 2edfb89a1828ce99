#include "script/events.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "script/host_api.h"
#include "script/script.h"
#include "world/world_lock.h"

namespace {

// The event under construction. Touched only by the thread holding the script lock.
CScriptEventArgs* g_pending = nullptr;
// BeginScriptEvent calls of this thread not yet matched by CallScriptEvent, so an unmatched
// CallScriptEvent never leaves a lock it does not hold.
thread_local int t_openEvents = 0;

bool IsEntityCode(uint32_t type) {
    switch (type) {
        case SCRIPT_ARG_PLAYER:
        case SCRIPT_ARG_VEHICLE:
        case SCRIPT_ARG_PICKUP:
        case SCRIPT_ARG_CHECKPOINT:
        case SCRIPT_ARG_SPHERE:
        case SCRIPT_ARG_SPAWNCLASS:
            return true;
        default:
            return false;
    }
}

CScriptEventArgs::Slot* NextSlot(uint32_t type) {
    if (!g_pending || g_pending->count >= (uint32_t)MAX_EVENT_ARGS) return nullptr;
    uint32_t index = g_pending->count++;
    g_pending->type[index] = type;
    CScriptEventArgs::Slot* slot = &g_pending->value[index];
    memset(slot, 0, sizeof(*slot));
    return slot;
}

void PushArgument(CScript* script, uint32_t type, const CScriptEventArgs::Slot& value, bool alive) {
    switch (type) {
        case SCRIPT_ARG_STRING:
            script->PushString(value.s);
            break;
        case SCRIPT_ARG_INTEGER:
            script->PushInteger(value.i);
            break;
        case SCRIPT_ARG_FLOAT:
            script->PushFloat(value.f);
            break;
        case SCRIPT_ARG_BOOL:
            script->PushBool(value.b != 0);
            break;
        case SCRIPT_ARG_USERPOINTER:
            script->PushUserPointer(value.p);
            break;
        case SCRIPT_ARG_VECTOR:
            script->PushVector(value.vec[0], value.vec[1], value.vec[2]);
            break;
        case SCRIPT_ARG_NULL:
            script->PushNull();
            break;
        default:
            if (IsEntityCode(type)) {
                if (alive)
                    script->PushPinnedEntity(value.entity);  // pinned for the whole delivery
                else
                    script->PushNull();
            }
            // Any other code pushes nothing and takes no parameter place.
            break;
    }
}

}  // namespace

void BeginScriptEvent(const char* name) {
    ScriptLock().lock();
    ++t_openEvents;
    if (g_pending) {
        // Begun and never delivered: its own lock count goes with it.
        delete g_pending;
        g_pending = nullptr;
        if (t_openEvents > 1) {
            --t_openEvents;
            ScriptLock().unlock();
        }
    }
    g_pending = new CScriptEventArgs();
    snprintf(g_pending->name, sizeof(g_pending->name), "%s", name ? name : "");
}

void AddEventArgString(const char* text) {
    if (CScriptEventArgs::Slot* slot = NextSlot(SCRIPT_ARG_STRING))
        snprintf(slot->s, sizeof(slot->s), "%s", text ? text : "");
}

void AddEventArgInt(int32_t value) {
    if (CScriptEventArgs::Slot* slot = NextSlot(SCRIPT_ARG_INTEGER)) slot->i = value;
}

void AddEventArgFloat(float value) {
    if (CScriptEventArgs::Slot* slot = NextSlot(SCRIPT_ARG_FLOAT)) slot->f = value;
}

void AddEventArgBool(bool value) {
    if (CScriptEventArgs::Slot* slot = NextSlot(SCRIPT_ARG_BOOL)) slot->b = value ? 1 : 0;
}

void AddEventArgUserPointer(void* value) {
    if (CScriptEventArgs::Slot* slot = NextSlot(SCRIPT_ARG_USERPOINTER)) slot->p = value;
}

void AddEventArgNull() {
    NextSlot(SCRIPT_ARG_NULL);
}

void AddEventArgVector(float x, float y, float z) {
    if (CScriptEventArgs::Slot* slot = NextSlot(SCRIPT_ARG_VECTOR)) {
        slot->vec[0] = x;
        slot->vec[1] = y;
        slot->vec[2] = z;
    }
}

void AddEventArgEntity(const ScriptEntityRef& ref) {
    if (!IsEntityCode(ref.kind)) return;
    if (CScriptEventArgs::Slot* slot = NextSlot(ref.kind)) slot->entity = ref;
}

void AddEventArgPlayer(uint32_t id) {
    AddEventArgEntity({SCRIPT_ARG_PLAYER, id, -1});
}
void AddEventArgVehicle(uint32_t id) {
    AddEventArgEntity({SCRIPT_ARG_VEHICLE, id, -1});
}
void AddEventArgPickup(uint32_t id) {
    AddEventArgEntity({SCRIPT_ARG_PICKUP, id, -1});
}
void AddEventArgCheckpoint(uint32_t id, int32_t owner) {
    AddEventArgEntity({SCRIPT_ARG_CHECKPOINT, id, owner});
}
void AddEventArgSphere(uint32_t id, int32_t owner) {
    AddEventArgEntity({SCRIPT_ARG_SPHERE, id, owner});
}
void AddEventArgSpawnClass(uint32_t id) {
    AddEventArgEntity({SCRIPT_ARG_SPAWNCLASS, id, -1});
}

void AddEventArgRaw(uint32_t type, const CScriptEventArgs::Slot* value) {
    if (CScriptEventArgs::Slot* slot = NextSlot(type)) {
        if (value) *slot = *value;
        if (type == SCRIPT_ARG_STRING) slot->s[MAX_EVENT_STRING] = 0;
    }
}

bool CallScriptEvent() {
    // Leaves the lock of the matching BeginScriptEvent on every path.
    struct LockRelease {
        ~LockRelease() {
            if (t_openEvents > 0) {
                --t_openEvents;
                ScriptLock().unlock();
            }
        }
    } release;
    // Taken off the pending slot first: an event raised by a handler gets a record of its own.
    std::unique_ptr<CScriptEventArgs> event(g_pending);
    g_pending = nullptr;
    if (!event) return true;

    // Pin every entity argument for the whole delivery.
    IScriptEntityHooks* hooks = GetScriptEntityHooks();
    bool alive[MAX_EVENT_ARGS] = {false};
    std::vector<ScriptEntityRef> pinned;
    for (uint32_t i = 0; i < event->count; ++i) {
        if (!IsEntityCode(event->type[i])) continue;
        alive[i] = hooks && hooks->Pin(event->value[i].entity);
        if (alive[i]) pinned.push_back(event->value[i].entity);
    }
    struct PinRelease {
        IScriptEntityHooks* hooks;
        std::vector<ScriptEntityRef>& refs;
        ~PinRelease() {
            for (const ScriptEntityRef& ref : refs)
                if (hooks) hooks->Unpin(ref);
        }
    } pinRelease{hooks, pinned};

    CScriptListWalk walk;
    CScriptList& list = ScriptList();
    for (size_t s = 0; s < list.Size(); ++s) {
        CScript* script = list.At(s);
        if (!script) continue;
        if (script->BeginCall(event->name)) {
            for (uint32_t i = 0; i < event->count; ++i) PushArgument(script, event->type[i], event->value[i], alive[i]);
        }
        if (!script->EndCallBool()) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

void RaiseServerStart() {
    // The game loop holds the world lock for each tick, so while this runs it runs no script
    // code: no timer, socket, client call or console line.
    std::lock_guard<std::recursive_mutex> world(g_worldLock);
    BeginScriptEvent("onServerStart");
    CallScriptEvent();
}

void RaiseConsoleInput(const char* word, const char* arguments) {
    BeginScriptEvent("onConsoleInput");
    AddEventArgString(word);
    AddEventArgString(arguments);
    CallScriptEvent();
}
