/*
 * Keeps the script timers and fires those that are due. A timer starts out stopped in a table
 * slot; once it has a function, arguments and an interval and is started, PulseScriptTimers calls
 * it until its repeat count is used up. Up to four places refer to a timer: its slot,
 * ScriptTimerList, a script's ownership record and the m_timers of each player among its
 * arguments. DeleteScriptTimer undoes these links together, and deletion by player, by script and
 * by repeat count all end there.
 */
#include "script/timers.h"

#include <algorithm>
#include <cstring>

#include "core/containers.h"
#include "platform/clock.h"
#include "script/host_api.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "world/player_pool.h"

CScriptTimerTable ScriptTimerTable;
std::vector<CScriptTimer*> ScriptTimerList;

namespace {

ScriptEntityRef TimerRef(const CScriptTimer* timer) {
    return ScriptEntityRef{SCRIPT_ENTITY_TIMER, timer->m_id, -1};
}

// Keeps the order of the remaining pointers, which ScriptTimerList relies on for creation order. A
// timer that is not in the list changes nothing.
void ErasePointer(std::vector<CScriptTimer*>& list, const CScriptTimer* timer) {
    list.erase(std::remove(list.begin(), list.end(), timer), list.end());
}

// The ownership record's destroy hook: the script is unloading or removes its timer.
void DestroyOwnedTimer(const ScriptEntityRef& ref) {
    CScriptTimer* timer = ScriptTimerTable.Lookup(ref.id);
    if (!timer) return;
    // The record has already unlisted it.
    timer->m_filedIn = nullptr;
    DeleteScriptTimer(timer);
}

void PushTimerArg(CScript& script, const CScriptTimerArg& arg) {
    switch (arg.type) {
        case TIMER_ARG_INTEGER:
            script.PushInteger(arg.value.i);
            return;
        case TIMER_ARG_FLOAT:
            script.PushFloat(arg.value.f);
            return;
        case TIMER_ARG_USERPOINTER:
            script.PushUserPointer(arg.value.p);
            return;
        case TIMER_ARG_STRING:
            script.PushString(arg.text);
            return;
        case TIMER_ARG_PLAYER:
            script.PushEntity(ScriptEntityRef{SCRIPT_ENTITY_PLAYER, arg.value.id, -1});
            return;
        case TIMER_ARG_VEHICLE:
            script.PushEntity(ScriptEntityRef{SCRIPT_ENTITY_VEHICLE, arg.value.id, -1});
            return;
        case TIMER_ARG_OBJECT:
            script.PushEntity(ScriptEntityRef{SCRIPT_ENTITY_OBJECT, arg.value.id, -1});
            return;
        case TIMER_ARG_PICKUP:
            script.PushEntity(ScriptEntityRef{SCRIPT_ENTITY_PICKUP, arg.value.id, -1});
            return;
        case TIMER_ARG_SOCKET:
            script.PushEntity(ScriptEntityRef{SCRIPT_ENTITY_SOCKET, arg.value.id, -1});
            return;
        default:
            // An argument of no known type still pushes a value, so the arguments after it keep
            // their positions in the call.
            script.PushNull();
            return;
    }
}

}  // namespace

CScriptTimer::~CScriptTimer() {
    UnlinkPlayers();
}

// Claims the next argument slot and resets it before setting the type, so nothing of an earlier
// value remains. With the array full it returns null and the AddArg methods drop the value.
CScriptTimerArg* CScriptTimer::NextArg(ScriptTimerArgType type) {
    if (m_argCount >= MAX_TIMER_ARGS) return nullptr;
    CScriptTimerArg* arg = &m_args[m_argCount++];
    *arg = CScriptTimerArg();
    arg->type = type;
    return arg;
}

void CScriptTimer::AddArgInteger(int32_t value) {
    if (CScriptTimerArg* arg = NextArg(TIMER_ARG_INTEGER)) arg->value.i = value;
}

void CScriptTimer::AddArgFloat(float value) {
    if (CScriptTimerArg* arg = NextArg(TIMER_ARG_FLOAT)) arg->value.f = value;
}

void CScriptTimer::AddArgUserPointer(void* value) {
    if (CScriptTimerArg* arg = NextArg(TIMER_ARG_USERPOINTER)) arg->value.p = value;
}

void CScriptTimer::AddArgString(const char* text) {
    if (CScriptTimerArg* arg = NextArg(TIMER_ARG_STRING)) CopyStringBounded(arg->text, text, sizeof(arg->text));
}

void CScriptTimer::AddArgPlayer(CPlayerPool& player) {
    CScriptTimerArg* arg = NextArg(TIMER_ARG_PLAYER);
    if (!arg) return;
    arg->value.id = player.Id();
    // A player passed twice takes two argument slots but is linked once. DeletePlayerScriptTimers
    // depends on this: a timer listed twice would be deleted on the first entry and used again on
    // the second.
    if (std::find(m_players.begin(), m_players.end(), &player) == m_players.end()) {
        m_players.push_back(&player);
        player.m_timers.push_back(this);
    }
}

void CScriptTimer::AddArgVehicle(uint32_t id) {
    if (CScriptTimerArg* arg = NextArg(TIMER_ARG_VEHICLE)) arg->value.id = id;
}

void CScriptTimer::AddArgObject(uint32_t id) {
    // Only the low 16 bits are kept: 65537 is stored as 1.
    if (CScriptTimerArg* arg = NextArg(TIMER_ARG_OBJECT)) arg->value.id = id & 0xFFFF;
}

void CScriptTimer::AddArgPickup(uint32_t id) {
    if (CScriptTimerArg* arg = NextArg(TIMER_ARG_PICKUP)) arg->value.id = id;
}

void CScriptTimer::AddArgSocket(uint32_t id) {
    // Only the low 8 bits are kept: 300 is stored as 44.
    if (CScriptTimerArg* arg = NextArg(TIMER_ARG_SOCKET)) arg->value.id = id & 0xFF;
}

void CScriptTimer::SetFunction(const char* name) {
    CopyStringBounded(m_func, name, sizeof(m_func));
}

void CScriptTimer::Stop() {
    m_running = false;
    UnlinkPlayers();
}

// The new interval counts from now. Neither the running state nor the number of calls already made
// changes.
void CScriptTimer::Restart(uint32_t intervalMs) {
    m_intervalMs = intervalMs;
    m_lastFireMs = qf::GetTimeMs();
}

// Takes the timer out of each player's list before forgetting the players. The destructor runs
// this too, so no linked player is left with a pointer to a freed timer.
void CScriptTimer::UnlinkPlayers() {
    for (CPlayerPool* player : m_players) ErasePointer(player->m_timers, this);
    m_players.clear();
}

void CScriptTimer::Clear() {
    m_running = false;
    UnlinkPlayers();
    for (CScriptTimerArg& arg : m_args) arg = CScriptTimerArg();
    m_argCount = 0;
}

CScriptTimer* CreateScriptTimer() {
    CScriptTimer* timer = ScriptTimerTable.Allocate();
    if (!timer) return nullptr;
    // Reserved on first use, so that later push_back calls do not reallocate.
    if (ScriptTimerList.capacity() < MAX_TIMERS) ScriptTimerList.reserve(MAX_TIMERS);
    ScriptTimerList.push_back(timer);
    return timer;
}

void FileScriptTimer(CScriptTimer* timer, CScript* script) {
    if (!timer || !script || !script->Owned()) return;
    // m_filedIn is set only when the record accepted the timer, so DeleteScriptTimer asks a script
    // to forget only what it listed.
    if (script->Owned()->Add(OWNED_TIMER, TimerRef(timer))) timer->m_filedIn = script;
}

bool DeleteScriptTimer(CScriptTimer* timer) {
    // The slot comparison reads timer->m_id, so the pointer must still refer to a live object.
    if (!timer || ScriptTimerTable.Lookup(timer->m_id) != timer) return false;
    if (CScript* script = timer->m_filedIn) {
        timer->m_filedIn = nullptr;
        if (script->Owned()) script->Owned()->Forget(OWNED_TIMER, TimerRef(timer));
    }
    ErasePointer(ScriptTimerList, timer);
    // The slot goes last, because Clear still needs the object to unlink it from its players.
    timer->Clear();
    return ScriptTimerTable.Delete(timer);
}

void DeletePlayerScriptTimers(CPlayerPool& player) {
    std::vector<CScriptTimer*> timers;
    // Deleting a timer erases it from the m_timers of its linked players. Swapping the list out
    // first keeps that from changing the vector this loop walks.
    timers.swap(player.m_timers);
    for (CScriptTimer* timer : timers) {
        // Unlinked from him here: his list is already taken out.
        timer->m_players.erase(std::remove(timer->m_players.begin(), timer->m_players.end(), &player),
                               timer->m_players.end());
        DeleteScriptTimer(timer);
    }
}

void DeletePlayerScriptTimers(uint8_t playerId) {
    for (size_t id = 0; id < MAX_TIMERS; ++id) {
        const CScriptTimer* timer = ScriptTimerTable.Lookup(id);
        if (!timer) continue;
        for (CPlayerPool* player : timer->m_players) {
            if (player->Id() == playerId) {
                // The links of this one record lead to all the timers that hold him, so the search
                // can end here. It also has to: the timer whose m_players is being walked has just
                // been deleted.
                DeletePlayerScriptTimers(*player);
                return;
            }
        }
    }
}

void DeleteAllScriptTimers() {
    // Walks the slots rather than ScriptTimerList, because each deletion erases from that list.
    for (size_t id = 0; id < MAX_TIMERS; ++id)
        if (CScriptTimer* timer = ScriptTimerTable.Lookup(id)) DeleteScriptTimer(timer);
}

CScriptTimer* ResolveScriptTimer(const CEntityHandle& handle) {
    return ScriptTimerTable.ResolveExact(handle);
}

void InstallScriptTimers() {
    OwnedKindHooks hooks;
    hooks.destroy = DestroyOwnedTimer;
    SetOwnedKindHooks(OWNED_TIMER, hooks);
    CEntityKindHooks kind;
    kind.liveCount = [] { return ScriptTimerTable.Count(); };
    kind.releaseAll = DeleteAllScriptTimers;
    kind.playerLeft = [](uint8_t playerId) { DeletePlayerScriptTimers(playerId); };
    SetEntityKindHooks(EntityKind::Timer, kind);
}

// The pass walks a snapshot of the running timers, each checked by its generation before it
// fires and again after its call: a call may delete its own timer, another timer, or a player
// whose departure deletes timers, and a freed slot may be taken by a new timer meanwhile.
void PulseScriptTimers() {
    CEntityHandle due[MAX_TIMERS];
    size_t count = 0;
    // Timers created by a call during this pass are not in the snapshot and wait for a later
    // pulse.
    for (const CScriptTimer* timer : ScriptTimerList)
        if (timer->m_running && count < MAX_TIMERS) due[count++] = ScriptTimerTable.HandleOf(timer);
    for (size_t i = 0; i < count; ++i) {
        CScriptTimer* timer = ScriptTimerTable.ResolveExact(due[i]);
        if (!timer || !timer->m_running) continue;
        // The sum is 64 bits wide, so a long interval does not wrap. Last fired at 5000 with an
        // interval of 1000, a timer is due from 6000 on.
        if (qf::GetTimeMs() < timer->m_lastFireMs + timer->m_intervalMs) continue;
        if (timer->m_owner && timer->m_func[0]) {
            CScript* owner = timer->m_owner;
            if (owner->BeginCall(timer->m_func)) {
                for (uint32_t a = 0; a < timer->m_argCount; ++a) PushTimerArg(*owner, timer->m_args[a]);
            }
            // EndCall runs even when BeginCall returned false; only the pushing of arguments
            // depends on it.
            owner->EndCall();
            timer = ScriptTimerTable.ResolveExact(due[i]);
            if (!timer) continue;
        }
        // With m_repeats at 3, m_fired goes 1, 2, 3 and the third firing deletes the timer. With 0
        // the test stops at once and nothing is counted.
        if (timer->m_repeats != 0 && ++timer->m_fired >= timer->m_repeats) {
            timer->m_running = false;
            timer->UnlinkPlayers();
            DeleteScriptTimer(timer);
            continue;
        }
        // The next interval starts after the call, not at the time the timer was due, so lost time
        // is not made up. Due at 6000 but finished at 6400, a timer of 1000 ms is next due at
        // 7400.
        timer->m_lastFireMs = qf::GetTimeMs();
    }
}
