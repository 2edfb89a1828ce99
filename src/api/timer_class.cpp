#include "api/timer_class.h"

#include <cstdint>

#include "api/entity_class.h"
#include "api/native_args.h"
#include "api/object_class.h"
#include "api/pickup_class.h"
#include "api/player_class.h"
#include "api/socket_class.h"
#include "api/vector_class.h"
#include "api/vehicle_class.h"
#include "platform/clock.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "script/timers.h"
#include "world/player_pool.h"

namespace {

constexpr const char* NOT_A_TIMER = "'self' is not an instance of Timer";

// Slot and generation packed into the instance's user pointer; bit 0 keeps it non-null.
SQUserPointer EncodeTimer(const CEntityHandle& handle) {
    const uintptr_t value =
        (static_cast<uintptr_t>(handle.generation) << 32) | (static_cast<uintptr_t>(handle.id) << 1) | 1u;
    return reinterpret_cast<SQUserPointer>(value);
}

CEntityHandle DecodeTimer(SQUserPointer up) {
    CEntityHandle handle;
    const uintptr_t value = reinterpret_cast<uintptr_t>(up);
    if (!(value & 1u)) return handle;
    handle.kind = EntityKind::Timer;
    handle.id = static_cast<uint16_t>((value >> 1) & 0xFFFF);
    handle.generation = static_cast<uint32_t>(value >> 32);
    return handle;
}

static_assert(sizeof(uintptr_t) >= 8, "timer handles are packed into a 64-bit user pointer");

CScriptTimer* SelfTimer(HSQUIRRELVM vm, SQInteger& error) {
    bool found = false;
    SQUserPointer up = GetTaggedInstance(vm, 1, TimerTypeTag(), &found);
    if (!found) {
        error = RaiseScriptError(vm, "invalid instance type");
        return nullptr;
    }
    CScriptTimer* timer = ResolveScriptTimer(DecodeTimer(up));
    if (!timer) error = RaiseScriptError(vm, NOT_A_TIMER);
    return timer;
}

SQInteger TimerTypeOf(HSQUIRRELVM vm) {
    sq_pushstring(vm, "Timer", -1);
    return 1;
}

SQInteger TimerStart(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptTimer* timer = SelfTimer(vm, error);
    if (!timer) return error;
    // The last firing time stays: a timer stopped for longer than its interval fires next tick.
    timer->Start();
    return ReturnBool(vm, true);
}

SQInteger TimerStop(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptTimer* timer = SelfTimer(vm, error);
    if (!timer) return error;
    timer->Stop();
    return ReturnBool(vm, true);
}

SQInteger TimerDelete(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CScriptTimer* timer = SelfTimer(vm, error);
    if (!timer) return error;
    CScript* script = FindScriptByVM(vm);
    if (!script || !script->Owned()) {
        RecordScriptError(vm, "Timer::Delete() failed");
        return ReturnBool(vm, false);
    }
    // Only the script whose record lists the timer deletes it; any other still answers true.
    script->Owned()->Remove(OWNED_TIMER, ScriptEntityRef{SCRIPT_ENTITY_TIMER, timer->m_id, -1});
    return ReturnBool(vm, true);
}

// The entity classes besides Player that a timer stores by ID, in the order they are tested.
struct CTimerEntityClass {
    const EntityClassInfo* info;
    void (CScriptTimer::*add)(uint32_t id);
};
const CTimerEntityClass kTimerEntityClasses[] = {
    {&g_vehicleClassInfo, &CScriptTimer::AddArgVehicle},
    {&g_objectClassInfo, &CScriptTimer::AddArgObject},
    {&g_pickupClassInfo, &CScriptTimer::AddArgPickup},
};

// True when the instance is of one of those classes: stored when its entity exists, left out
// when it has gone.
bool StoreTimerEntityArg(HSQUIRRELVM vm, SQInteger index, CScriptTimer& timer) {
    for (const CTimerEntityClass& c : kTimerEntityClasses) {
        EntityRef ref;
        const int got = FetchEntityArg(vm, index, *c.info, ref);
        if (got < 0) continue;
        if (got > 0) (timer.*c.add)(ref.id);
        return true;
    }
    return false;
}

// One argument from the fourth on, stored by its type; other types are not stored, so the
// later arguments move up.
void StoreTimerArg(HSQUIRRELVM vm, SQInteger index, CScriptTimer& timer) {
    switch (sq_gettype(vm, index)) {
        case OT_INTEGER:
            timer.AddArgInteger(static_cast<int32_t>(ReadIntArg(vm, index)));
            return;
        case OT_FLOAT:
            timer.AddArgFloat(static_cast<float>(ReadFloatArg(vm, index)));
            return;
        case OT_USERPOINTER: {
            SQUserPointer p = nullptr;
            sq_getuserpointer(vm, index, &p);
            timer.AddArgUserPointer(p);
            return;
        }
        case OT_STRING: {
            const SQChar* text = nullptr;
            sq_getstring(vm, index, &text);
            timer.AddArgString(text);
            return;
        }
        case OT_INSTANCE: {
            bool wrongClass = false;
            if (CPlayerPool* player = GetPlayerArg(vm, index, wrongClass)) {
                timer.AddArgPlayer(*player);
                return;
            }
            if (!wrongClass) return;  // a Player whose player has gone
            if (StoreTimerEntityArg(vm, index, timer)) return;
            size_t socketId = 0;
            if (GetSocketArg(vm, index, &socketId) == 1) timer.AddArgSocket(static_cast<uint32_t>(socketId));
            return;
        }
        default:
            return;
    }
}

// NewTimer(function or name, interval, repeats, arguments...)
SQInteger NativeNewTimer(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args < 3) {
        sq_pushnull(vm);
        return 1;
    }
    const SQChar* name = nullptr;
    if (sq_gettype(vm, 2) == OT_STRING) {
        sq_getstring(vm, 2, &name);
    } else if (GetFunctionNameArg(vm, &name) < 0) {
        name = nullptr;  // the error stays recorded; the name is empty
    }
    const int64_t interval = ReadIntArg(vm, 3);
    const int64_t repeats = ReadIntArg(vm, 4);
    CScriptTimer* timer = CreateScriptTimer();
    if (!timer) {
        sq_pushnull(vm);
        return 1;
    }
    timer->SetFunction(name ? name : "");
    timer->m_intervalMs = static_cast<uint32_t>(interval);
    timer->m_lastFireMs = qf::GetTimeMs();
    timer->m_repeats = static_cast<uint32_t>(repeats);
    for (SQInteger i = 5; i <= args + 1; ++i) StoreTimerArg(vm, i, *timer);
    timer->Start();

    if (CScript* script = FindScriptByVM(vm)) {
        FileScriptTimer(timer, script);
        if (timer->m_filedIn == script) timer->m_owner = script;
    } else if (CScript* loading = static_cast<CScript*>(sq_getforeignptr(vm))) {
        // Top-level code of a file being loaded: the script is not listed yet, so the timer
        // calls nothing, but it is filed with that script and goes when its VM closes.
        if (loading->VM() == vm) FileScriptTimer(timer, loading);
    }
    if (!PushTimerInstance(vm, timer->m_id)) return 1;
    return 1;
}

const ScriptMethodDecl kTimerMethods[] = {
    {"_typeof", TimerTypeOf, 1, nullptr}, {"Start", TimerStart, 1, "x"},  {"Stop", TimerStop, 1, "x"},
    {"Delete", TimerDelete, 1, "x"},      {nullptr, nullptr, 0, nullptr},
};

const ScriptNativeDecl kTimerNatives[] = {
    {"NewTimer", NativeNewTimer, 0, ""},
};

}  // namespace

const ScriptClassDecl g_timerClassDecl = {"Timer", nullptr, kTimerMethods};
const ScriptNativeGroup g_timerNatives = {kTimerNatives, sizeof(kTimerNatives) / sizeof(kTimerNatives[0])};

bool PushTimerInstance(HSQUIRRELVM vm, size_t timerId) {
    const CScriptTimer* timer = ScriptTimerTable.Lookup(timerId);
    if (!timer || !NewNativeInstance(vm, "Timer", EncodeTimer(ScriptTimerTable.HandleOf(timer)), nullptr)) {
        sq_pushnull(vm);
        return false;
    }
    return true;
}

bool PushTimerInstanceLike(HSQUIRRELVM vm, SQUserPointer instancePointer) {
    const CEntityHandle handle = DecodeTimer(instancePointer);
    if (!ResolveScriptTimer(handle) || !NewNativeInstance(vm, "Timer", EncodeTimer(handle), nullptr)) {
        sq_pushnull(vm);
        return false;
    }
    return true;
}
