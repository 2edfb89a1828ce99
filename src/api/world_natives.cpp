// World natives. Each changes the stored world value the way its console command does, then
// tells every player. Thread: the thread running the calling script.  Lock: world lock held.
#include "api/world_natives.h"

#include <cmath>

#include "api/entity_class.h"
#include "api/native_args.h"
#include "api/vector_class.h"
#include "core/settings.h"
#include "core/surface_data.h"
#include "core/weapon_data.h"
#include "net/family_game.h"
#include "net/family_world.h"
#include "net/trains.h"
#include "net/world_settings.h"
#include "net/world_steps.h"
#include "platform/clock.h"
#include "script/events.h"
#include "world/server_wide.h"
#include "world/spawn_pool.h"
#include "world/world_clock.h"

namespace {

// SetBoundaries raises a lower component below -2000 to -2000 and cuts an upper component above
// 2000 to 2000.
constexpr float BOUNDARY_LIMIT = 2000.0f;
// The largest whole number of seconds that still fits: 4294967 * 1000 = 4294967000, under the
// 32-bit maximum of 4294967295, while 4294968 seconds would already pass it.
constexpr int64_t MAX_BRIDGE_SECONDS = 4294967;  // the interval is stored in 32-bit milliseconds

// The returned 1 tells Squirrel that the value just pushed is the call's result. A native that
// returns 0 gives the script null instead.
SQInteger ReturnFloat(HSQUIRRELVM vm, float value) {
    sq_pushfloat(vm, value);
    return 1;
}
SQInteger ReturnInt(HSQUIRRELVM vm, int64_t value) {
    sq_pushinteger(vm, static_cast<SQInteger>(value));
    return 1;
}

// ---- garages ----

SQInteger Garage(HSQUIRRELVM vm, void (*send)(uint8_t)) {
    // Stack index 1 holds `this`, so the script's first argument is at index 2. The same numbering
    // holds in every native here.
    const int64_t garage = ReadIntArg(vm, 2);
    // The range is tested on the 64-bit value, before the cast to a byte. Cast first, 257 would
    // become 1 and act on a real garage.
    if (garage < 1 || garage > 26) return ReturnBool(vm, false);
    send(static_cast<uint8_t>(garage));
    return ReturnBool(vm, true);
}
SQInteger NativeCloseGarage(HSQUIRRELVM vm) {
    return Garage(vm, SendGarageClose);
}
SQInteger NativeOpenGarage(HSQUIRRELVM vm) {
    return Garage(vm, SendGarageOpen);
}

// ---- surface traction ----

// Surfaces outside 0..24 are refused: a negative number does not act on its low byte.
SQInteger NativeSetSurfaceTraction(HSQUIRRELVM vm) {
    const int64_t surface = ReadIntArg(vm, 2);
    if (surface < 0 || surface >= SURFACE_TRACTION_ENTRIES) return ReturnBool(vm, false);
    // The value is stored before the send, because SendSurfaceTraction is given only the surface
    // number and not the new traction.
    SetSurfaceTractionAt(static_cast<int>(surface), static_cast<float>(ReadFloatArg(vm, 3)));
    SendSurfaceTraction(static_cast<int>(surface));
    return ReturnBool(vm, true);
}

SQInteger NativeGetSurfaceTraction(HSQUIRRELVM vm) {
    const int64_t surface = ReadIntArg(vm, 2);
    // The test guards the table index. For a refused surface the script gets the boolean false and
    // not a float, so it can tell the two apart by type.
    if (surface < 0 || surface >= SURFACE_TRACTION_ENTRIES) return ReturnBool(vm, false);
    return ReturnFloat(vm, SurfaceTractionAt(static_cast<int>(surface)));
}

// ---- boundaries ----

SQInteger NativeSetBoundaries(HSQUIRRELVM vm) {
    // A wrong count is recorded and answered with false; only a value that is no Vector raises a
    // script error and ends the call that way.
    if (ScriptArgCount(vm) != 2) {
        RecordArgCountError(vm, "SetBoundaries");
        return ReturnBool(vm, false);
    }
    float lower[3], upper[3];
    // ReadVectorArg has three outcomes: negative for a value that is no Vector, 0 for a Vector
    // without data, and 1 when the three floats are filled in. The arrays start uninitialised, so
    // they may be used only after a 1.
    const int gotLower = ReadVectorArg(vm, 2, lower);
    if (gotLower < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    const int gotUpper = ReadVectorArg(vm, 3, upper);
    if (gotUpper < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    // Both corners are judged before either is stored, so a bad second argument leaves the old
    // boundaries whole.
    if (gotLower == 0 || gotUpper == 0) return ReturnBool(vm, false);
    for (int i = 0; i < 3; ++i) {
        // Each corner is limited on its outer side: a lower x of -2500 is stored as -2000 and an
        // upper x of 2500 as 2000, while -1500 and 1500 are stored unchanged.
        g_serverWide.lowerBoundary[i] = lower[i] < -BOUNDARY_LIMIT ? -BOUNDARY_LIMIT : lower[i];
        g_serverWide.upperBoundary[i] = upper[i] > BOUNDARY_LIMIT ? BOUNDARY_LIMIT : upper[i];
    }
    // The send takes no arguments, so it has to come after g_serverWide holds both new corners.
    SendBoundaries();
    return ReturnBool(vm, true);
}

// Shared by both corner getters. The script gets a Vector built from three copied floats, so
// changing that Vector does not move the stored boundary; only SetBoundaries does.
SQInteger BoundaryCorner(HSQUIRRELVM vm, const float corner[3]) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    PushVectorInstance(vm, corner[0], corner[1], corner[2]);
    return 1;
}
SQInteger NativeGetBoundariesLower(HSQUIRRELVM vm) {
    return BoundaryCorner(vm, g_serverWide.lowerBoundary);
}
SQInteger NativeGetBoundariesUpper(HSQUIRRELVM vm) {
    return BoundaryCorner(vm, g_serverWide.upperBoundary);
}

// ---- the lifting bridge ----

constexpr uint8_t BRIDGE_UP = 2;

SQInteger NativeIsSSVBridgeUp(HSQUIRRELVM vm) {
    // Returning 0 pushes nothing: a call with arguments yields null here, where the other bridge
    // natives yield false.
    if (ScriptArgCount(vm) != 0) return 0;
    return ReturnBool(vm, g_serverWide.bridgeState == BRIDGE_UP);
}

// Closing means raising the bridge. With no argument or with false it goes up at once; with true
// it starts a normal rise. A bridge that is already up is refused with false, so the call cannot
// restart the up phase.
SQInteger NativeCloseSSVBridge(HSQUIRRELVM vm) {
    const SQInteger args = ScriptArgCount(vm);
    if (args > 1 || g_serverWide.bridgeState == BRIDGE_UP) return ReturnBool(vm, false);
    // The count is tested first, so index 2 is read only when an argument is there.
    if (args == 1 && ReadBoolArg(vm, 2)) {
        // A normal rise from lowered.
        g_serverWide.bridgeState = 0;
        // The state is set before this step, since UpdateSSVBridge gets only the time and works on
        // from the stored state.
        UpdateSSVBridge(qf::GetTimeMs());
        return ReturnBool(vm, true);
    }
    // Raised at once: the rise is skipped and the bridge's up phase starts.
    g_serverWide.bridgeState = 1;
    // State 1 is already stored when the message goes out, and the step after it carries the
    // bridge on into its up phase.
    SendBridgeClose(false);
    UpdateSSVBridge(qf::GetTimeMs());
    return ReturnBool(vm, true);
}

// The counterpart of CloseSSVBridge: it works only from the up state and takes one step onward
// from there. In the other states it returns false and changes nothing.
SQInteger NativeOpenSSVBridge(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0 || g_serverWide.bridgeState != BRIDGE_UP) return ReturnBool(vm, false);
    UpdateSSVBridge(qf::GetTimeMs());
    return ReturnBool(vm, true);
}

SQInteger NativeSetSSVBridgeLock(HSQUIRRELVM vm) {
    // Only the setting changes; the bridge's current state is left as it is. A later
    // SetSSVBridgeUpdateTime overwrites this value.
    g_settings.bridge_lock = ReadBoolArg(vm, 2);
    return ReturnBool(vm, true);
}

SQInteger NativeGetSSVBridgeLock(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    return ReturnBool(vm, g_settings.bridge_lock);
}

// Seconds that the 32-bit millisecond interval cannot hold are refused, not wrapped.
SQInteger NativeSetSSVBridgeUpdateTime(HSQUIRRELVM vm) {
    const int64_t seconds = ReadIntArg(vm, 2);
    if (seconds < 0 || seconds > MAX_BRIDGE_SECONDS) return ReturnBool(vm, false);
    // The product is formed in 64 bits and narrowed afterwards; the check above guarantees that it
    // fits. For example, 90 seconds are stored as 90000.
    g_settings.bridge_update_time = static_cast<uint32_t>(seconds * 1000);
    // The interval also decides the lock: 0 seconds locks the bridge and any positive time unlocks
    // it, even when SetSSVBridgeLock had locked it before.
    g_settings.bridge_lock = seconds == 0;
    return ReturnBool(vm, true);
}

SQInteger NativeGetSSVBridgeUpdateTime(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    // Integer division drops a part of a second, so an interval of 1500 ms reads as 1. Times
    // stored by the setter are whole seconds and come back exactly.
    return ReturnInt(vm, g_settings.bridge_update_time / 1000);
}

// ---- fires and explosions: the message is the whole effect ----

// (Vector, last) or (x, y, z, last): 1 with the position, 0 after a recorded count error,
// -1 for a value that is no Vector.
int ReadPositionForm(HSQUIRRELVM vm, const char* name, float position[3], SQInteger& last) {
    // The number of arguments alone picks the form. `last` receives the stack index of the
    // argument after the position: 3 after a Vector, 5 after three coordinates.
    const SQInteger args = ScriptArgCount(vm);
    if (args == 2) {
        // Only a negative result fails here. For a Vector without data the array is left as the
        // caller set it, which is why the caller must zero it first.
        if (ReadVectorArg(vm, 2, position) < 0) return -1;  // a Vector without data stays (0, 0, 0)
        last = 3;
        return 1;
    }
    if (args == 4) {
        // The coordinates sit at stack indexes 2, 3 and 4, which leaves 5 for the final argument.
        for (int i = 0; i < 3; ++i) position[i] = static_cast<float>(ReadFloatArg(vm, 2 + i));
        last = 5;
        return 1;
    }
    RecordArgCountError(vm, name);
    return 0;
}

SQInteger NativeExtinguishAllFires(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    SendFireExtinguishAll();
    return ReturnBool(vm, true);
}

// The common path of the three position natives. It settles the position and the error cases, then
// hands `send` the position and the index of the last argument. The callback reads that argument
// itself because its type differs: a float for the fires, an integer for the explosion.
template <typename Send>
SQInteger Fire(HSQUIRRELVM vm, const char* name, Send send) {
    float position[3] = {0.0f, 0.0f, 0.0f};
    SQInteger last = 0;
    const int got = ReadPositionForm(vm, name, position, last);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (got == 0) return ReturnBool(vm, false);
    // Runs only once a position form was accepted, so a call with a wrong count or a wrong type
    // sends nothing.
    send(position, last);
    return ReturnBool(vm, true);
}

SQInteger NativeExtinguishFire(HSQUIRRELVM vm) {
    return Fire(vm, "ExtinguishFire", [vm](const float* p, SQInteger last) {
        SendFireExtinguish(p, static_cast<float>(ReadFloatArg(vm, last)));
    });
}
SQInteger NativeCreateFire(HSQUIRRELVM vm) {
    return Fire(vm, "CreateFire", [vm](const float* p, SQInteger last) {
        SendFireCreate(p, static_cast<float>(ReadFloatArg(vm, last)));
    });
}
SQInteger NativeCreateExplosion(HSQUIRRELVM vm) {
    return Fire(vm, "CreateExplosion", [vm](const float* p, SQInteger last) {
        SendExplosionCreate(p, static_cast<uint8_t>(ReadIntArg(vm, last)));
    });
}

// ---- switches and settings ----

SQInteger NativeSetFriendlyFire(HSQUIRRELVM vm) {
    // The count is tested here because this native's table row does not state it; without the
    // test, index 2 could be read with no argument there.
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    SetFriendlyFireSetting(ReadBoolArg(vm, 2), true);
    return ReturnBool(vm, true);
}
SQInteger NativeGetFriendlyFire(HSQUIRRELVM vm) {
    return ReturnBool(vm, g_settings.friendlyfire);
}

SQInteger NativeSetTimeLock(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    SetTimeLockSetting(ReadBoolArg(vm, 2), true);
    return ReturnBool(vm, true);
}
SQInteger NativeGetTimeLock(HSQUIRRELVM vm) {
    return ReturnBool(vm, g_settings.timelock);
}

SQInteger NativeSetWeatherLock(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    g_settings.weatherlock = ReadBoolArg(vm, 2);
    return ReturnBool(vm, true);
}
SQInteger NativeGetWeatherLock(HSQUIRRELVM vm) {
    return ReturnBool(vm, g_settings.weatherlock);
}

SQInteger NativeSetIslands(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    // The setter's own verdict goes back to the script, so a call with the right count can still
    // return false when the value is refused.
    return ReturnBool(vm, SetIslandsSetting(ReadIntArg(vm, 2), true));
}
SQInteger NativeGetIslands(HSQUIRRELVM vm) {
    return ReturnInt(vm, g_settings.islands);
}

SQInteger NativeSetGamespeed(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    SetGamespeedValue(static_cast<float>(ReadFloatArg(vm, 2)), true);
    return ReturnBool(vm, true);
}
SQInteger NativeGetGamespeed(HSQUIRRELVM vm) {
    return ReturnFloat(vm, g_settings.gamespeed);
}

SQInteger NativeSetGravity(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    SetGravitySetting(static_cast<float>(ReadFloatArg(vm, 2)), true);
    return ReturnBool(vm, true);
}
SQInteger NativeGetGravity(HSQUIRRELVM vm) {
    return ReturnFloat(vm, g_settings.gravity);
}

// The event comes first and cannot refuse the time; an hour or minute outside a byte is
// refused before anything is raised or stored.
SQInteger NativeSetTime(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 2) return ReturnBool(vm, false);
    const int64_t hour = ReadIntArg(vm, 2);
    const int64_t minute = ReadIntArg(vm, 3);
    // Hour and minute are tested together, so a bad minute cannot let a good hour through on its
    // own.
    if (hour < 0 || hour > 255 || minute < 0 || minute > 255) return ReturnBool(vm, false);
    // Handlers run before the new time is stored, so a handler that asks for the hour or minute
    // still sees the old one. The event's result is dropped.
    RaiseEvent(EEvent::TimeChange, {IntArg(hour), IntArg(minute)});
    SetClockSetting(hour, minute, true);
    return ReturnBool(vm, true);
}
SQInteger NativeGetHour(HSQUIRRELVM vm) {
    return ReturnInt(vm, g_settings.hour);
}
SQInteger NativeGetMinute(HSQUIRRELVM vm) {
    return ReturnInt(vm, g_settings.minute);
}

SQInteger NativeSetWeather(HSQUIRRELVM vm) {
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    const int64_t weather = ReadIntArg(vm, 2);
    // The event carries the old weather and then the new one, and its result decides: when it
    // comes back false, SelectWeather is skipped and the old weather stays.
    if (RaiseEvent(EEvent::WeatherChange, {IntArg(g_serverWide.weather), IntArg(weather)})) {
        SelectWeather(static_cast<uint8_t>(weather));
    }
    // True means that the call was well formed. It is returned also when the event kept the
    // weather from changing, so a script that needs to know must ask GetWeather.
    return ReturnBool(vm, true);
}
SQInteger NativeGetWeather(HSQUIRRELVM vm) {
    return ReturnInt(vm, g_serverWide.weather);
}

// The carriages are made or destroyed only when the state changes.
SQInteger NativeEnableTrains(HSQUIRRELVM vm) {
    SetTrainsEnabled(ReadBoolArg(vm, 2));
    return ReturnBool(vm, true);
}

SQInteger NativeAddSpawnScreen(HSQUIRRELVM vm) {
    float player[3], camera[3], lookAt[3];
    // All four arguments are read and judged before a spawn screen is allocated, so a refused call
    // takes nothing from the pool.
    const int gotPlayer = ReadVectorArg(vm, 2, player);
    if (gotPlayer < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    const float angle = static_cast<float>(ReadFloatArg(vm, 3));
    const int gotCamera = ReadVectorArg(vm, 4, camera);
    if (gotCamera < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    const int gotLookAt = ReadVectorArg(vm, 5, lookAt);
    if (gotLookAt < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (gotPlayer == 0 || gotCamera == 0 || gotLookAt == 0) return ReturnBool(vm, false);
    CSpawnScreen* screen = AllocateSpawnScreen();
    // The pool can fail to supply a screen; the script then gets false and no message is sent.
    if (screen == nullptr) return ReturnBool(vm, false);
    screen->m_playerPosition = {player[0], player[1], player[2]};
    screen->m_angle = angle;
    screen->m_cameraPosition = {camera[0], camera[1], camera[2]};
    screen->m_cameraLookAt = {lookAt[0], lookAt[1], lookAt[2]};
    // The message is made from the screen itself, so position, angle and both camera vectors must
    // be filled in before this call.
    SendSpawnScreenAdd(*screen);
    // On success the script gets the new screen's id as an integer; the failures above give the
    // boolean false.
    return ReturnInt(vm, screen->m_id);
}

// ---- weapon data, by slot (line order of the weapon table) ----

enum EWeaponField : uint8_t {
    // Scripts pass these numbers, counted up from 1 to 13 for the model id, so 0 names no field. A
    // new entry belongs at the end, since one in the middle would shift the numbers after it.
    WEAPONINFO_FIRETYPE = 1,
    WEAPONINFO_FIRERATE,
    WEAPONINFO_RELOAD,
    WEAPONINFO_CLIPAMMO,
    WEAPONINFO_DAMAGE,
    WEAPONINFO_FLAGS,
    WEAPONINFO_RANGE,
    WEAPONINFO_SPEED,
    WEAPONINFO_RADIUS,
    WEAPONINFO_LIFESPAN,
    WEAPONINFO_SPREAD,
    WEAPONINFO_FIREOFFSET,
    WEAPONINFO_MODELID,
};

// Maps a field number to the integer member it stands for, and both the setter and the getter use
// it, so they cannot disagree. Null means that the field is not an integer, and the callers then
// try FloatField.
int32_t* IntField(CWeaponData& w, uint8_t field) {
    switch (field) {
        case WEAPONINFO_FIRETYPE:
            return &w.fireType;
        case WEAPONINFO_FIRERATE:
            return &w.fireRate;
        case WEAPONINFO_RELOAD:
            return &w.reload;
        case WEAPONINFO_CLIPAMMO:
            return &w.clipAmmo;
        case WEAPONINFO_DAMAGE:
            return &w.damage;
        case WEAPONINFO_FLAGS:
            return &w.flags;
        // The model id has the highest number but is an integer, so it belongs here and not next
        // to the floats.
        case WEAPONINFO_MODELID:
            return &w.modelId;
        default:
            return nullptr;
    }
}

// The same mapping for the float members. The fire offset is in neither function because it is
// three floats, so the callers treat it on their own.
float* FloatField(CWeaponData& w, uint8_t field) {
    switch (field) {
        case WEAPONINFO_RANGE:
            return &w.range;
        case WEAPONINFO_SPEED:
            return &w.speed;
        case WEAPONINFO_RADIUS:
            return &w.radius;
        case WEAPONINFO_LIFESPAN:
            return &w.lifeSpan;
        case WEAPONINFO_SPREAD:
            return &w.spread;
        default:
            return nullptr;
    }
}

CWeaponData* WeaponArg(HSQUIRRELVM vm) {
    return WeaponDataAt(static_cast<uint8_t>(ReadIntArg(vm, 2)));
}

// Finds the slot, then the field's type, and only then reads the value, because the type decides
// how index 4 is read. An unknown slot or field returns false with nothing changed.
SQInteger NativeSetWeaponData(HSQUIRRELVM vm) {
    CWeaponData* w = WeaponArg(vm);
    if (w == nullptr) return ReturnBool(vm, false);
    const uint8_t field = static_cast<uint8_t>(ReadIntArg(vm, 3));
    if (int32_t* i = IntField(*w, field)) {
        *i = static_cast<int32_t>(ReadIntArg(vm, 4));
    } else if (float* f = FloatField(*w, field)) {
        *f = static_cast<float>(ReadFloatArg(vm, 4));
    } else if (field == WEAPONINFO_FIREOFFSET) {
        float offset[3];
        // The offset is read into a local array, so a failed read leaves the stored one whole.
        // Both a value that is no Vector and a Vector without data end in false here, without a
        // raised error.
        if (ReadVectorArg(vm, 4, offset) != 1) return ReturnBool(vm, false);
        for (int k = 0; k < 3; ++k) w->fireOffset[k] = offset[k];
    } else {
        return ReturnBool(vm, false);
    }
    return ReturnBool(vm, true);
}

// The result's type follows the field: an integer, a float, a Vector for the fire offset, or false
// for an unknown slot or field.
SQInteger NativeGetWeaponData(HSQUIRRELVM vm) {
    CWeaponData* w = WeaponArg(vm);
    if (w == nullptr) return ReturnBool(vm, false);
    const uint8_t field = static_cast<uint8_t>(ReadIntArg(vm, 3));
    if (int32_t* i = IntField(*w, field)) return ReturnInt(vm, *i);
    if (float* f = FloatField(*w, field)) return ReturnFloat(vm, *f);
    if (field == WEAPONINFO_FIREOFFSET) {
        PushVectorInstance(vm, w->fireOffset[0], w->fireOffset[1], w->fireOffset[2]);
        return 1;
    }
    return ReturnBool(vm, false);
}

// A row holds the script name, the function, the argument count and the argument types, with
// `this` left out: CloseGarage states 1 and reads index 2. A row with 0 and an empty type string
// does not mean that no arguments are taken: CreateFire has such a row and accepts two or four, so
// the function tests the count itself.
const ScriptNativeDecl kWorldNatives[] = {
    {"CloseGarage", NativeCloseGarage, 1, "i"},
    {"OpenGarage", NativeOpenGarage, 1, "i"},
    {"SetSurfaceTraction", NativeSetSurfaceTraction, 2, "if"},
    {"GetSurfaceTraction", NativeGetSurfaceTraction, 1, "i"},
    {"SetBoundaries", NativeSetBoundaries, 2, ".."},
    {"GetBoundariesLower", NativeGetBoundariesLower, 0, ""},
    {"GetBoundariesUpper", NativeGetBoundariesUpper, 0, ""},
    {"IsSSVBridgeUp", NativeIsSSVBridgeUp, 0, ""},
    {"CloseSSVBridge", NativeCloseSSVBridge, 0, ""},
    {"OpenSSVBridge", NativeOpenSSVBridge, 0, ""},
    {"SetSSVBridgeLock", NativeSetSSVBridgeLock, 1, "b"},
    {"GetSSVBridgeLock", NativeGetSSVBridgeLock, 0, ""},
    {"SetSSVBridgeUpdateTime", NativeSetSSVBridgeUpdateTime, 1, "i"},
    {"GetSSVBridgeUpdateTime", NativeGetSSVBridgeUpdateTime, 0, ""},
    {"ExtinguishAllFires", NativeExtinguishAllFires, 0, ""},
    {"ExtinguishFire", NativeExtinguishFire, 0, ""},
    {"CreateFire", NativeCreateFire, 0, ""},
    {"CreateExplosion", NativeCreateExplosion, 0, ""},
    {"SetFriendlyFire", NativeSetFriendlyFire, 0, ""},
    {"GetFriendlyFire", NativeGetFriendlyFire, 0, ""},
    {"SetTimeLock", NativeSetTimeLock, 0, ""},
    {"GetTimeLock", NativeGetTimeLock, 0, ""},
    {"SetWeatherLock", NativeSetWeatherLock, 0, ""},
    {"GetWeatherLock", NativeGetWeatherLock, 0, ""},
    {"SetIslands", NativeSetIslands, 0, ""},
    {"GetIslands", NativeGetIslands, 0, ""},
    {"SetGamespeed", NativeSetGamespeed, 0, ""},
    {"GetGamespeed", NativeGetGamespeed, 0, ""},
    {"SetGravity", NativeSetGravity, 0, ""},
    {"GetGravity", NativeGetGravity, 0, ""},
    {"SetTime", NativeSetTime, 0, ""},
    {"GetHour", NativeGetHour, 0, ""},
    {"GetMinute", NativeGetMinute, 0, ""},
    {"SetWeather", NativeSetWeather, 0, ""},
    {"GetWeather", NativeGetWeather, 0, ""},
    {"EnableTrains", NativeEnableTrains, 1, "b"},
    {"AddSpawnScreen", NativeAddSpawnScreen, 4, "xfxx"},
    {"SetWeaponData", NativeSetWeaponData, 3, "ii."},
    {"GetWeaponData", NativeGetWeaponData, 2, "ii"},
};

}  // namespace

// The row count is computed from the array, so a new row above is included without another change
// and the table needs no closing row.
const ScriptNativeGroup g_worldNatives = {kWorldNatives, sizeof(kWorldNatives) / sizeof(kWorldNatives[0])};
