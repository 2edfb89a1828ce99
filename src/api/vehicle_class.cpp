// The Vehicle class: its keys, its methods and the creation that the constructor and
// CreateVehicle share. A setter stores the value and then calls the family-129 builder that
// tells every player. A handler of the events raised here may remove the vehicle or create
// another under its ID, so afterwards the vehicle is resolved exactly by the handle taken
// before the event, and nothing is stored or sent when it is gone.
#include "api/vehicle_class.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "api/handling_natives.h"
#include "api/native_args.h"
#include "api/player_class.h"
#include "api/value_classes.h"
#include "api/vector_class.h"
#include "core/car_colours.h"
#include "core/names.h"
#include "net/family_player.h"
#include "net/family_vehicle.h"
#include "net/vehicle_entry.h"
#include "platform/clock.h"
#include "script/events.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"
#include "world/vehicle_seats.h"

namespace {

// Raised for each failure of the constructor except a position of the wrong type: too few
// arguments, a full table, a bad model or a calling script without an owned list all end in this
// one text.
constexpr const char* CREATE_FAILED = "Vehicle() failed";
// This text and the next are recorded as the VM's last error for CreateVehicle and do not stop the
// script; the constructor never reports them.
constexpr const char* TOO_MANY_VEHICLES = "CreateVehicle() - Too many vehicles in pool";
constexpr const char* INVALID_MODEL = "CreateVehicle() - Invalid Vehicle Model";
// Stored when a script assigns true to Marker. An integer assigned there is stored as it is, in
// its low byte.
constexpr uint8_t MARKER_SHOWN = 2;
constexpr uint8_t MAX_LIGHT_STATE = 2;
// Signed and 64 bits wide so that SetAddon compares the value before narrowing it. There is no
// lower limit.
constexpr int64_t MAX_ADDON = 4;
constexpr uint8_t MAX_WHEEL_STATUS = 2;
constexpr uint8_t EXPLODED_ENGINE_DAMAGE = 250;
// Colours drawn when a model has no colour set.
constexpr int RANDOM_COLOURS = 94;

// Vehicle refs carry no owner, so a ref with an owner of 0 or more is refused even when a vehicle
// has its ID. A ref names an ID and not one particular vehicle: once the ID is reused, the check
// passes for the newcomer.
bool VehicleExists(const EntityRef& ref) {
    return ref.owner < 0 && LookupVehicle(ref.id) != nullptr;
}

// The property getters and setters dereference the result unchecked, so VehicleExists must have
// held for the ref before they run. After raising an event, use a handle and not this lookup,
// since the ID may by then belong to another vehicle.
CVehiclePool* VehicleOf(const EntityRef& ref) {
    return LookupVehicle(ref.id);
}

// Also the answer to a value of the right class that holds no data and to a LightState out of
// range, so a script can see this text for a key that does exist.
SQInteger RaiseNotMember(HSQUIRRELVM vm, const char* key) {
    return RaiseScriptErrorF(vm, "'%s' is not a member of Vehicle", key);
}

// The range test comes first, so a seat value that is no player ID is not looked up. An ID in
// range without a player gives null as well; exactly one value is pushed either way.
SQInteger PushPlayerOrNull(HSQUIRRELVM vm, uint8_t playerId) {
    if (playerId < MAX_PLAYERS && LookupPlayer(playerId))
        PushPlayerInstance(vm, playerId);
    else
        sq_pushnull(vm);
    return 1;
}

void PushRgba(HSQUIRRELVM vm, const CRgba& c) {
    PushColour(vm, Colour{c.r, c.g, c.b, c.a});
}

// ---- getters: one template per value form ---------------------------------------------------

template <auto Field>
SQInteger GetInt(HSQUIRRELVM vm, const EntityRef& ref) {
    // Field is a member pointer fixed at compile time, so each row of the property table gets its
    // own plain function with the common getter signature and needs no per-key data.
    sq_pushinteger(vm, static_cast<SQInteger>(VehicleOf(ref)->*Field));
    return 1;
}
template <auto Field>
SQInteger GetFloat(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushfloat(vm, static_cast<SQFloat>(VehicleOf(ref)->*Field));
    return 1;
}
template <auto Field>
SQInteger GetVector(HSQUIRRELVM vm, const EntityRef& ref) {
    // The script gets a copy of the floats. Changing x on the Vector read from Pos does not move
    // the vehicle; the script has to assign a whole Vector back to Pos.
    const CVector3& v = VehicleOf(ref)->*Field;
    PushVectorInstance(vm, v.x, v.y, v.z);
    return 1;
}
template <auto Field>
SQInteger GetRgb(HSQUIRRELVM vm, const EntityRef& ref) {
    PushRgba(vm, VehicleOf(ref)->*Field);
    return 1;
}
// The vehicle has two separate flag sets. Wrecked, OneTime and the taxi light are in this one,
// while Locked, Siren, SirenLight and the script-owned mark are in the one GetFlag2 reads. A flag
// constant passed to the wrong accessor tests an unrelated bit.
template <uint8_t Flag>
SQInteger GetFlag(HSQUIRRELVM vm, const EntityRef& ref) {
    return ReturnBool(vm, VehicleOf(ref)->HasFlag(Flag));
}
template <uint8_t Flag>
SQInteger GetFlag2(HSQUIRRELVM vm, const EntityRef& ref) {
    return ReturnBool(vm, VehicleOf(ref)->HasFlag2(Flag));
}
// Delays are kept in milliseconds and read in whole seconds. The respawn step compares them as
// signed 32-bit values, so that is how they are read back too.
template <auto Field>
SQInteger GetSeconds(HSQUIRRELVM vm, const EntityRef& ref) {
    // The division drops the fraction toward zero: 1999 ms reads as 1 and -1999 ms as -1.
    sq_pushinteger(vm, static_cast<SQInteger>(static_cast<int32_t>(VehicleOf(ref)->*Field) / 1000));
    return 1;
}

SQInteger GetId(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, VehicleOf(ref)->GetID());
    return 1;
}
SQInteger GetDriver(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushPlayerOrNull(vm, VehicleOf(ref)->GetDriver());
}
SQInteger GetPassengerCount(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, VehicleOf(ref)->GetOccupiedSeatCount());
    return 1;
}
// In milliseconds, unlike RespawnTime and IdleRespawnTime, which read in whole seconds. Assigning
// OneTime restarts the count.
SQInteger GetIdleTime(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, static_cast<SQInteger>(qf::GetTimeMs() - VehicleOf(ref)->GetLastUsedTime()));
    return 1;
}
// Reads as the integer 1 or 0 where the other flag keys read as a bool, so scripts may compare it
// with numbers.
SQInteger GetTaxiLight(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushinteger(vm, VehicleOf(ref)->HasFlag(VEHICLE_TAXI_LIGHT) ? 1 : 0);
    return 1;
}

// ---- setters ----------------------------------------------------------------------------------

using VehicleSender = void (*)(const CVehiclePool&);
// For the keys that clients do not see.
void SendNothing(const CVehiclePool&) {}

// An integer field keeps the low bits of the value.
template <auto Field, VehicleSender Send>
SQInteger SetLowBits(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CVehiclePool* v = VehicleOf(ref);
    using T = std::remove_reference_t<decltype(v->*Field)>;
    // For a one-byte field such as Colour1, 300 is stored as 44 (300 - 256) and -1 as 255; no
    // error is raised.
    v->*Field = static_cast<T>(ReadIntArg(vm, value));
    // The sender gets only the vehicle and takes the new value from it, so the store has to come
    // first. The same order holds in the other setters.
    Send(*v);
    return ReturnBool(vm, true);
}

template <auto Field, VehicleSender Send>
SQInteger SetFloat(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CVehiclePool* v = VehicleOf(ref);
    v->*Field = static_cast<float>(ReadFloatArg(vm, value));
    Send(*v);
    return ReturnBool(vm, true);
}

template <uint8_t Flag, VehicleSender Send>
SQInteger SetFlag2(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CVehiclePool* v = VehicleOf(ref);
    v->SetFlag2(Flag, ReadBoolArg(vm, value));
    Send(*v);
    return ReturnBool(vm, true);
}

// Seconds beyond what a signed 32-bit count of milliseconds holds are stored as its limit.
template <auto Field>
SQInteger SetSeconds(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // 2147483647 / 1000 gives 2147483. That many seconds is stored as 2147483000 ms; one second
    // more is stored as 2147483647 ms, which GetSeconds still reads back as 2147483.
    constexpr int64_t MOST_SECONDS = std::numeric_limits<int32_t>::max() / 1000;
    const int64_t seconds = ReadIntArg(vm, value);
    int32_t ms = static_cast<int32_t>(seconds * 1000);
    if (seconds > MOST_SECONDS)
        ms = std::numeric_limits<int32_t>::max();
    else if (seconds < -MOST_SECONDS)
        ms = std::numeric_limits<int32_t>::min();
    // The field is unsigned, so a negative delay is kept as its bit pattern: -5 seconds becomes
    // -5000 ms, and the signed cast in GetSeconds turns it back into -5.
    VehicleOf(ref)->*Field = static_cast<uint32_t>(ms);
    return ReturnBool(vm, true);
}

// Shared by Pos and SpawnPos. The argument is read into a local array and both failures return
// before the vehicle is touched, so a refused value changes nothing and sends nothing.
SQInteger SetVector(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value, CVector3 CVehiclePool::*field,
                    const char* key, VehicleSender send) {
    float pos[3];
    const int got = ReadVectorArg(vm, value, pos);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (got == 0) return RaiseNotMember(vm, key);
    CVehiclePool* v = VehicleOf(ref);
    v->*field = CVector3{pos[0], pos[1], pos[2]};
    send(*v);
    return ReturnBool(vm, true);
}
SQInteger SetPos(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    return SetVector(vm, ref, value, &CVehiclePool::m_position, "Pos", SendVehiclePos);
}
// Changes only the stored spawn point: the vehicle stays where it is and clients are told nothing.
SQInteger SetSpawnPos(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    return SetVector(vm, ref, value, &CVehiclePool::m_spawnPosition, "SpawnPos", SendNothing);
}

// The event goes out before the store, with the old and the new health, even when the two are
// equal. The new value is written after the handlers have run, so a Health that a handler sets on
// this same vehicle is overwritten.
SQInteger SetHealth(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    const float health = static_cast<float>(ReadFloatArg(vm, value));
    CVehiclePool* v = VehicleOf(ref);
    // Taken before the event because v may dangle afterwards, and a lookup by ID could find a
    // vehicle that a handler created in its place.
    const CEntityHandle handle = VehicleTable.HandleOf(v);
    RaiseEvent(EEvent::VehicleHealthChange,
               {EntityArg(EEventArg::Vehicle, v->GetID()), FloatArg(v->GetHealth()), FloatArg(health)});
    v = VehicleTable.ResolveExact(handle);
    // Still true when the vehicle is gone: the assignment was accepted, there is just nothing left
    // to store it in.
    if (!v) return ReturnBool(vm, true);
    v->m_health = health;
    SendVehicleHealth(*v);
    return ReturnBool(vm, true);
}

// A Colour sets the RGB colour (alpha 255) and makes the palette colour read 255.
SQInteger SetRgb(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value, CRgba CVehiclePool::*field,
                 uint8_t CVehiclePool::*palette, const char* key, VehicleSender send) {
    Colour colour;
    bool isError = false;
    // Colour and palette stay as they were on failure. isError separates a value of the wrong
    // kind, which gets the colour error text, from the remaining failures, which are answered as
    // an unknown key.
    if (!GetColourArg(vm, value, colour, isError)) {
        if (isError) return RaiseScriptError(vm, COLOUR_ARG_ERROR);
        return RaiseNotMember(vm, key);
    }
    CVehiclePool* v = VehicleOf(ref);
    // The alpha of the assigned Colour is dropped: assigning (10, 20, 30, 40) reads back as (10,
    // 20, 30, 255).
    v->*field = CRgba{colour.r, colour.g, colour.b, 255};
    v->*palette = 255;
    send(*v);
    return ReturnBool(vm, true);
}
SQInteger SetRgbColour1(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    return SetRgb(vm, ref, value, &CVehiclePool::m_rgbColour1, &CVehiclePool::m_colour1, "RGBColour1",
                  SendVehicleRGBColour1);
}
SQInteger SetRgbColour2(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    return SetRgb(vm, ref, value, &CVehiclePool::m_rgbColour2, &CVehiclePool::m_colour2, "RGBColour2",
                  SendVehicleRGBColour2);
}

// Setting the key to false also restarts the idle time and marks the vehicle idle, just as true
// does.
SQInteger SetOneTime(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CVehiclePool* v = VehicleOf(ref);
    v->SetFlag(VEHICLE_ONE_TIME, ReadBoolArg(vm, value));
    v->SetLastUsedTime(qf::GetTimeMs());
    v->SetIdle(true);
    return ReturnBool(vm, true);
}

// Only a driven vehicle (or one whose driver seat an entry holds) takes a velocity.
SQInteger SetVelocity(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CVehiclePool* v = VehicleOf(ref);
    // Tested before the argument is read, so for an empty driver seat even a value that is no
    // Vector gives false and no error.
    if (v->GetDriver() == SEAT_EMPTY) return ReturnBool(vm, false);
    float velocity[3];
    const int got = ReadVectorArg(vm, value, velocity);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    // A Vector without its data gives false here, while SetVector raises an error for it.
    if (got == 0) return ReturnBool(vm, false);
    v->m_velocity = CVector3{velocity[0], velocity[1], velocity[2]};
    SendVehicleVelocity(*v);
    return ReturnBool(vm, true);
}

// The driver leaves first (passengers stay), and only a driver whose vehicle this is: a stale
// driver field cannot throw a player out of another vehicle.
SQInteger SetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CVehiclePool* v = VehicleOf(ref);
    // Narrowed before the comparison: assigning 256 means world 0, and for a vehicle already in
    // world 0 it changes nothing.
    const uint8_t world = static_cast<uint8_t>(ReadIntArg(vm, value));
    // Leaves early so that assigning the current world does not put the driver out or send
    // anything.
    if (v->m_virtualWorld == world) return ReturnBool(vm, true);
    const uint8_t driverId = v->GetDriver();
    CPlayerPool* driver = driverId < MAX_PLAYERS ? LookupPlayer(driverId) : nullptr;
    if (driver && PlayerVehicle(*driver) == v) {
        // Releasing the driver can run script code that removes the vehicle, so v is not used
        // again until the handle has been resolved. The driver is looked up again by ID for the
        // same reason, and is skipped if no longer there.
        const CEntityHandle handle = VehicleTable.HandleOf(v);
        ReleasePlayerVehicle(driver);
        if (CPlayerPool* still = LookupPlayer(driverId)) SendPlayerVehicle(*still);
        v = ResolveVehicle(handle);
        if (!v) return ReturnBool(vm, true);
    }
    v->m_virtualWorld = world;
    SendVehicleVirtualWorld(*v);
    return ReturnBool(vm, true);
}

SQInteger SetLightState(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    const int64_t state = ReadIntArg(vm, value);
    // Checked at full width before the cast to a byte; otherwise 256 would pass as state 0. The
    // values 0, 1 and 2 are accepted.
    if (state < 0 || state > MAX_LIGHT_STATE) return RaiseNotMember(vm, "LightState");
    CVehiclePool* v = VehicleOf(ref);
    v->m_lightState = static_cast<uint8_t>(state);
    SendVehicleLightState(*v, v->m_lightState);
    return ReturnBool(vm, true);
}

SQInteger SetTaxiLight(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CVehiclePool* v = VehicleOf(ref);
    const bool on = ReadBoolArg(vm, value);
    v->SetFlag(VEHICLE_TAXI_LIGHT, on);
    SendVehicleTaxiLight(*v, on);
    return ReturnBool(vm, true);
}

// The type of the value decides: an integer is stored as its low byte, true as 2 and false as 0.
// Another type, a float included, gives false and leaves the marker unchanged.
SQInteger SetMarker(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CVehiclePool* v = VehicleOf(ref);
    const SQObjectType type = sq_gettype(vm, value);
    if (type == OT_INTEGER)
        v->m_marker = static_cast<uint8_t>(ReadIntArg(vm, value));
    else if (type == OT_BOOL)
        v->m_marker = ReadBoolArg(vm, value) ? MARKER_SHOWN : 0;
    else
        return ReturnBool(vm, false);
    SendVehicleMarker(*v);
    return ReturnBool(vm, true);
}

// The keys in the order _get compares them (the order of _set differs only in which keys it
// has; no key appears twice).
const EntityProperty kVehicleProperties[] = {
    {"ID", GetId, nullptr},
    {"Model", GetInt<&CVehiclePool::m_model>, nullptr},
    {"Pos", GetVector<&CVehiclePool::m_position>, SetPos},
    {"Angle", GetFloat<&CVehiclePool::m_angle>, SetFloat<&CVehiclePool::m_angle, SendVehicleAngle>},
    {"Health", GetFloat<&CVehiclePool::m_health>, SetHealth},
    {"EngineDamage", GetInt<&CVehiclePool::m_engineDamage>,
     SetLowBits<&CVehiclePool::m_engineDamage, SendVehicleEngineDamage>},
    {"Driver", GetDriver, nullptr},
    {"Colour1", GetInt<&CVehiclePool::m_colour1>, SetLowBits<&CVehiclePool::m_colour1, SendVehicleColours>},
    {"Colour2", GetInt<&CVehiclePool::m_colour2>, SetLowBits<&CVehiclePool::m_colour2, SendVehicleColours>},
    {"RGBColour1", GetRgb<&CVehiclePool::m_rgbColour1>, SetRgbColour1},
    {"RGBColour2", GetRgb<&CVehiclePool::m_rgbColour2>, SetRgbColour2},
    {"Wrecked", GetFlag<VEHICLE_WRECKED>, nullptr},
    {"Locked", GetFlag2<VEHICLE_LOCKED>, SetFlag2<VEHICLE_LOCKED, SendVehicleLocked>},
    {"Siren", GetFlag2<VEHICLE_SIREN>, SetFlag2<VEHICLE_SIREN, SendVehicleSiren>},
    {"SirenLight", GetFlag2<VEHICLE_SIREN_LIGHT>, SetFlag2<VEHICLE_SIREN_LIGHT, SendVehicleSirenLight>},
    {"OneTime", GetFlag<VEHICLE_ONE_TIME>, SetOneTime},
    {"RespawnTime", GetSeconds<&CVehiclePool::m_respawnDelay>, SetSeconds<&CVehiclePool::m_respawnDelay>},
    {"IdleRespawnTime", GetSeconds<&CVehiclePool::m_idleRespawnDelay>, SetSeconds<&CVehiclePool::m_idleRespawnDelay>},
    {"Velocity", GetVector<&CVehiclePool::m_velocity>, SetVelocity},
    {"IdleTime", GetIdleTime, nullptr},
    {"VirtualWorld", GetInt<&CVehiclePool::m_virtualWorld>, SetVirtualWorld},
    {"PassengerCount", GetPassengerCount, nullptr},
    {"SpawnPos", GetVector<&CVehiclePool::m_spawnPosition>, SetSpawnPos},
    {"SpawnAngle", GetFloat<&CVehiclePool::m_spawnAngle>, SetFloat<&CVehiclePool::m_spawnAngle, SendNothing>},
    {"LightState", GetInt<&CVehiclePool::m_lightState>, SetLightState},
    {"TaxiLight", GetTaxiLight, SetTaxiLight},
    {"Alpha", GetInt<&CVehiclePool::m_alpha>, SetLowBits<&CVehiclePool::m_alpha, SendVehicleAlpha>},
    {"Marker", GetInt<&CVehiclePool::m_marker>, SetMarker},
    {"MarkerColour", GetInt<&CVehiclePool::m_markerColour>,
     SetLowBits<&CVehiclePool::m_markerColour, SendVehicleMarkerColour>},
    {"MarkerScale", GetInt<&CVehiclePool::m_markerScale>,
     SetLowBits<&CVehiclePool::m_markerScale, SendVehicleMarkerScale>},
    {"MarkerSprite", GetInt<&CVehiclePool::m_markerSprite>,
     SetLowBits<&CVehiclePool::m_markerSprite, SendVehicleMarkerSprite>},
};

// ---- methods ------------------------------------------------------------------------------------

CVehiclePool* SelfVehicle(HSQUIRRELVM vm, SQInteger& error) {
    EntityRef ref;
    if (!FetchSelf(vm, g_vehicleClassInfo, ref, error)) return nullptr;
    return VehicleOf(ref);
}

// Must be the first statement of a method and be used once in it, because it declares both error
// and v in the method's own scope. Its last return has no semicolon; the one after the macro call
// ends it.
#define SELF_OR_FAIL(v)                       \
    SQInteger error = 0;                      \
    CVehiclePool* v = SelfVehicle(vm, error); \
    if (!v) return error

// Once CreateScriptVehicle returns a vehicle, it is already filed under the script and announced
// to clients; what remains is to tie the instance to its ID. Stack slot 1 is the instance under
// construction, and its user pointer takes the encoded ref, so there is no data to free.
SQInteger VehicleConstructor(HSQUIRRELVM vm) {
    bool wrongInstance = false;
    CVehiclePool* v = CreateScriptVehicle(vm, false, wrongInstance);
    if (wrongInstance) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (!v) return RaiseScriptError(vm, CREATE_FAILED);
    EntityRef ref;
    ref.id = v->GetID();
    sq_setinstanceup(vm, 1, EncodeEntityRef(ref));
    return 0;
}

SQInteger VehicleToString(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    // The text is the name of the model, so two vehicles of one model give the same string. The
    // length -1 makes Squirrel measure the string itself.
    sq_pushstring(vm, VehicleModelName(v->m_model), -1);
    return 1;
}

// Its table row asks for no argument check, so it counts and tests its arguments itself: a wrong
// count gives false, a wrong class raises an error. The player passed in goes along in the message
// to clients. No VehicleHealthChange event is raised here, although the health drops to 0.
SQInteger VehicleExplode(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    if (ScriptArgCount(vm) != 1) return ReturnBool(vm, false);
    bool wrongClass = false;
    const CPlayerPool* player = GetPlayerArg(vm, 2, wrongClass);
    if (wrongClass) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (!player) return ReturnBool(vm, false);
    v->m_health = 0.0f;
    v->m_engineDamage = EXPLODED_ENGINE_DAMAGE;
    SendVehicleExplode(*v, *player);
    v->SetWreckedTime(qf::GetTimeMs());
    v->SetWrecked(true);
    return ReturnBool(vm, true);
}

// Health is written directly, without the VehicleHealthChange event that assigning Health raises.
// All damage is reset before the message is sent.
SQInteger VehicleFix(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    v->m_health = 1000.0f;
    v->m_engineDamage = 0;
    v->ResetDamage();
    SendVehicleFix(*v);
    return ReturnBool(vm, true);
}

// Clients are told first, then the event is raised, and the server's own state is reset last.
// Handlers therefore still see the vehicle as it was before the reset, and a vehicle they remove
// is not reset.
SQInteger VehicleRespawn(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    const CEntityHandle handle = VehicleTable.HandleOf(v);
    SendVehicleRespawn(*v);
    RaiseEvent(EEvent::VehicleRespawn, {EntityArg(EEventArg::Vehicle, v->GetID())});
    v = VehicleTable.ResolveExact(handle);
    if (v) v->ResetToSpawn();
    return ReturnBool(vm, true);
}

// Fetches self by hand because removal needs the ref, which SELF_OR_FAIL does not hand out. The
// result says whether the vehicle was removed.
SQInteger VehicleRemove(HSQUIRRELVM vm) {
    SQInteger error = 0;
    EntityRef ref;
    if (!FetchSelf(vm, g_vehicleClassInfo, ref, error)) return error;
    if (ScriptArgCount(vm) != 0) return ReturnBool(vm, false);
    return ReturnBool(vm, RemoveIfCreatedByCaller(vm, SCRIPT_ENTITY_VEHICLE, ref));
}

// Nothing is stored on the vehicle: the state only goes out to clients and cannot be read back by
// a key. SetRadio works the same way.
SQInteger VehicleSetEngineState(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    SendVehicleEngineState(*v, ReadBoolArg(vm, 2));
    return ReturnBool(vm, true);
}

SQInteger VehicleSetRadio(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    // Only the low byte is sent, so 256 goes out as 0.
    SendVehicleRadio(*v, static_cast<uint8_t>(ReadIntArg(vm, 2)));
    return ReturnBool(vm, true);
}

SQInteger VehicleGetAddon(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    // Negative add-ons are kept; they read back as given.
    sq_pushinteger(vm, static_cast<int32_t>(v->m_addon));
    return 1;
}

SQInteger VehicleSetAddon(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    const int64_t addon = ReadIntArg(vm, 2);
    // The largest add-on is 4. Negative values pass and are stored as unsigned: -1 becomes
    // 4294967295, which GetAddon casts back to -1.
    if (addon > MAX_ADDON) return RaiseScriptError(vm, "Invalid addon type");
    v->m_addon = static_cast<uint32_t>(addon);
    SendVehicleAddon(*v);
    return ReturnBool(vm, true);
}

// A seat number out of range gives false, while an empty seat gives null, so a script can tell the
// two apart. The number is cut to a byte before the check, so 256 means seat 0.
SQInteger VehicleGetPassenger(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    const uint8_t seat = static_cast<uint8_t>(ReadIntArg(vm, 2));
    if (seat >= VEHICLE_SEATS) return ReturnBool(vm, false);
    return PushPlayerOrNull(vm, v->GetSeatOccupant(seat));
}

SQInteger VehicleGetWheelStatus(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    const uint8_t wheel = static_cast<uint8_t>(ReadIntArg(vm, 2));
    if (wheel >= VEHICLE_WHEELS) return ReturnBool(vm, false);
    sq_pushinteger(vm, v->m_wheelStatus[wheel]);
    return 1;
}

// Both numbers are cut to a byte and checked before anything is written. A status of -1 becomes
// 255 and is refused, since only 0 to 2 are accepted; 258 becomes 2 and passes.
SQInteger VehicleSetWheelStatus(HSQUIRRELVM vm) {
    SELF_OR_FAIL(v);
    const uint8_t wheel = static_cast<uint8_t>(ReadIntArg(vm, 2));
    const uint8_t status = static_cast<uint8_t>(ReadIntArg(vm, 3));
    if (wheel >= VEHICLE_WHEELS || status > MAX_WHEEL_STATUS) return ReturnBool(vm, false);
    v->m_wheelStatus[wheel] = status;
    SendVehicleWheelStatus(*v, wheel, status);
    return ReturnBool(vm, true);
}

#undef SELF_OR_FAIL

// The counts include the instance itself, so 2 means self and one argument. A negative count is a
// minimum, and 0 leaves the check to the method. The row of nulls ends the table and must stay
// last.
const ScriptMethodDecl kVehicleMethods[] = {
    {"_typeof", EntityTypeOf<g_vehicleClassInfo>, 1, nullptr},
    {"constructor", VehicleConstructor, -1, "."},
    {"_set", EntitySet<g_vehicleClassInfo>, 3, "xs|n"},
    {"_get", EntityGet<g_vehicleClassInfo>, 2, "xs"},
    {"_cmp", EntityCompare<g_vehicleClassInfo>, 2, "xx"},
    {"_tostring", VehicleToString, 1, "x"},
    {"Explode", VehicleExplode, 0, nullptr},
    {"Fix", VehicleFix, 1, "x"},
    {"Respawn", VehicleRespawn, 1, "x"},
    {"Remove", VehicleRemove, 1, "x"},
    {"SetEngineState", VehicleSetEngineState, 2, "xb"},
    {"SetRadio", VehicleSetRadio, 2, "xi"},
    {"GetAddon", VehicleGetAddon, 1, "x"},
    {"SetAddon", VehicleSetAddon, 2, "xi"},
    {"GetPassenger", VehicleGetPassenger, 2, "xi"},
    {"GetWheelStatus", VehicleGetWheelStatus, 2, "xi"},
    {"SetWheelStatus", VehicleSetWheelStatus, 3, "xii"},
    {"GetHandlingData", VehicleGetHandlingData, 2, "xi"},
    {"SetHandlingData", VehicleSetHandlingData, 3, "xi."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- creation -------------------------------------------------------------------------------------

// A colour argument: -1 (absent or drawn at random) or its value.
int ReadColour(HSQUIRRELVM vm, SQInteger index, bool present, bool forNative) {
    // The count decides first, so the stack is not read at an index that was not passed. A script
    // that passes -1 gets the same result as one that leaves the colour out.
    if (!present) return -1;
    const SQObjectType type = sq_gettype(vm, index);
    if (type != OT_INTEGER && type != OT_FLOAT) return forNative ? -1 : 0;
    return static_cast<int>(ReadIntArg(vm, index));
}

// The island by x.
uint8_t IslandOf(float x) {
    // The bounds belong to the higher side: 650 gives 1, -120 gives 2 and -120.5 gives 3. The
    // result becomes the vehicle's status byte, both current and for respawn.
    if (x >= 650.0f) return 1;
    if (x >= -120.0f) return 2;
    return 3;
}

}  // namespace

// Has to stand before g_vehicleClassInfo, which takes its tag from it. Unlike the method table,
// the property table has no end row; its length is computed from the array.
const ScriptClassDecl g_vehicleClassDecl = {"Vehicle", nullptr, kVehicleMethods};
const EntityClassInfo g_vehicleClassInfo = {"Vehicle", ScriptClassTag(g_vehicleClassDecl), VehicleExists,
                                            kVehicleProperties,
                                            sizeof(kVehicleProperties) / sizeof(kVehicleProperties[0])};

bool PushVehicleInstance(HSQUIRRELVM vm, uint32_t vehicleId) {
    EntityRef ref;
    ref.id = vehicleId;
    return PushEntityInstance(vm, g_vehicleClassInfo, ref);
}

// Everything that can fail is tested before a vehicle is allocated, so a failed call leaves no
// half-made vehicle behind. Too few arguments give null without recording any text.
CVehiclePool* CreateScriptVehicle(HSQUIRRELVM vm, bool forNative, bool& wrongInstance) {
    wrongInstance = false;
    const SQInteger args = ScriptArgCount(vm);
    if (args < 3) return nullptr;

    const int model = static_cast<int>(ReadIntArg(vm, 2));
    CVector3 position;
    float angle = 0.0f;
    int colour1 = -1;
    int colour2 = -1;
    // Only a float x selects the form with separate coordinates: (model, 1.0, 2.0, 3.0, 90.0) has
    // five arguments, with the angle at stack index 6. An integer x goes to the Vector form, which
    // refuses it as a wrong instance.
    if (args >= 5 && sq_gettype(vm, 3) == OT_FLOAT) {
        position = CVector3{static_cast<float>(ReadFloatArg(vm, 3)), static_cast<float>(ReadFloatArg(vm, 4)),
                            static_cast<float>(ReadFloatArg(vm, 5))};
        angle = static_cast<float>(ReadFloatArg(vm, 6));
        colour1 = ReadColour(vm, 7, args >= 6, forNative);
        colour2 = ReadColour(vm, 8, args == 7, forNative);
    } else {
        float pos[3];
        const int got = ReadVectorArg(vm, 3, pos);
        if (got < 0) {
            wrongInstance = true;
            return nullptr;
        }
        if (got == 0) return nullptr;
        position = CVector3{pos[0], pos[1], pos[2]};
        angle = static_cast<float>(ReadFloatArg(vm, 4));
        colour1 = ReadColour(vm, 5, args >= 4, forNative);
        colour2 = ReadColour(vm, 6, args == 5, forNative);
    }
    // Absent colours: one pair of the model's colour set drawn for the call, or without a set
    // each drawn from the first 94 colours.
    if (colour1 == -1 || colour2 == -1) {
        // One draw serves both colours, so two absent colours come out as a matching pair; if one
        // was given, only the other is taken from the pair. The model is not yet validated here,
        // so it may be any number.
        CCarColourSet* set = CarColourSetOf(model);
        if (set) {
            set->ChooseRandomPair();
            if (colour1 == -1) colour1 = set->primary[set->lastChosenPair];
            if (colour2 == -1) colour2 = set->secondary[set->lastChosenPair];
        } else {
            if (colour1 == -1) colour1 = std::rand() % RANDOM_COLOURS;
            if (colour2 == -1) colour2 = std::rand() % RANDOM_COLOURS;
        }
    }

    // Tested before the model, so with a full table a bad model is reported as too many vehicles.
    if (VehicleCount() >= MAX_VEHICLES) {
        if (forNative) RecordScriptError(vm, TOO_MANY_VEHICLES);
        return nullptr;
    }
    if (!IsValidVehicleModel(model)) {
        if (forNative) RecordScriptError(vm, INVALID_MODEL);
        return nullptr;
    }
    CScript* caller = FindScriptByVM(vm);
    // Refused before allocation, since a vehicle that no script owns could not be filed.
    if (!caller || !caller->Owned()) return nullptr;
    CVehiclePool* v = AllocateVehicle();
    if (!v) return nullptr;

    // All the fields have to be filled in before the Add below, because its hook sends the vehicle
    // to clients from these values. The spawn copies are what a vehicle has to return to if it
    // respawns before a script moves its spawn point.
    v->SetModel(static_cast<uint16_t>(model));
    v->m_position = position;
    v->m_angle = angle;
    v->m_colour1 = static_cast<uint8_t>(colour1);
    v->m_colour2 = static_cast<uint8_t>(colour2);
    v->SetStatusByte(IslandOf(position.x));
    v->m_spawnPosition = position;
    v->m_spawnAngle = angle;
    v->m_spawnColour1 = v->m_colour1;
    v->m_spawnColour2 = v->m_colour2;
    v->m_spawnStatusByte = v->GetStatusByte();

    // Filing it marks it script-owned and tells every client (the owned-list hooks).
    const uint16_t id = v->GetID();
    caller->Owned()->Add(OWNED_VEHICLE, ScriptEntityRef{SCRIPT_ENTITY_VEHICLE, id, -1});
    // Looked up afresh by ID, since the hooks have run since v was obtained.
    return LookupVehicle(id);
}
