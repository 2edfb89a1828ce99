#include "net/family_player_handlers.h"

#include <string>

#include "BitStream.h"
#include "core/log.h"
#include "core/names.h"
#include "core/settings.h"
#include "net/dispatch.h"
#include "platform/clock.h"
#include "script/events.h"
#include "world/player_pool.h"
#include "world/spawn_pool.h"
#include "world/train_pool.h"
#include "world/vehicle_seats.h"

namespace {

void ReadFloats(CBitReader& r, float* v) {
    v[0] = r.ReadFloat();
    v[1] = r.ReadFloat();
    v[2] = r.ReadFloat();
}

}  // namespace

void ReadOnFootSyncReport(CBitReader& r, SOnFootSyncReport& out) {
    out = SOnFootSyncReport{};
    out.keys = r.ReadUInt16();
    ReadFloats(r, out.position);
    r.ReadVector(out.velocity[0], out.velocity[1], out.velocity[2]);
    out.heading = r.ReadFloat();
    out.footState = r.ReadC8();
    if (r.IsShort()) out.footState = 4;
    out.weapon = r.ReadC8();
    out.health = r.ReadC8();
    out.armour = r.ReadBit() ? r.ReadC8() : 0;
}

void ReadOnFootPositionReport(CBitReader& r, SOnFootPositionReport& out) {
    out = SOnFootPositionReport{};
    r.ReadCompressedVector(out.position[0], out.position[1], out.position[2]);
    if (r.ReadBit()) r.ReadVector(out.velocity[0], out.velocity[1], out.velocity[2]);
    out.heading = r.ReadFloat();
}

void ReadPassengerSyncReport(CBitReader& r, SPassengerSyncReport& out) {
    out = SPassengerSyncReport{};
    out.vehicle = r.ReadCompactShort();
    r.ReadVector(out.position[0], out.position[1], out.position[2]);
    out.heading = r.ReadFloat();
    out.seat = r.ReadC8();
}

void ReadTrainPassengerSyncReport(CBitReader& r, SPassengerSyncReport& out) {
    out = SPassengerSyncReport{};
    out.vehicle = r.ReadCompactShort();
    r.ReadVector(out.position[0], out.position[1], out.position[2]);
    out.seat = r.ReadC8();
}

void ReadSpawnReport(CBitReader& r, SSpawnReport& out) {
    out = SSpawnReport{};
    out.spawnClass = r.ReadC8();
    r.ReadVector(out.position[0], out.position[1], out.position[2]);
    out.heading = r.ReadFloat();
}

void ReadDeathReport(CBitReader& r, SDeathReport& out) {
    out.killer = r.ReadUInt8();
    out.reason = r.ReadUInt8();
    out.bodyPart = r.ReadUInt8();
}

void ReadWeaponSyncReport(CBitReader& r, SWeaponSyncReport& out) {
    out = SWeaponSyncReport{};
    for (auto& v : out.aim.v) ReadFloats(r, v);
    out.weaponState = r.ReadC8();
    out.weapon = r.ReadC8();
    out.ammo = r.ReadCompactUInt();
}

void ReadWeaponVectorSyncReport(CBitReader& r, const uint8_t* data, size_t bytes, SWeaponSyncReport& out) {
    out = SWeaponSyncReport{};
    const size_t begin = r.GetReadOffset();
    r.ReadVector(out.aim.v[0][0], out.aim.v[0][1], out.aim.v[0][2]);
    r.ReadVector(out.aim.v[1][0], out.aim.v[1][1], out.aim.v[1][2]);
    r.ReadCompressedVector(out.aim.v[2][0], out.aim.v[2][1], out.aim.v[2][2]);
    r.ReadCompressedVector(out.aim.v[3][0], out.aim.v[3][1], out.aim.v[3][2]);
    const size_t end = r.GetReadOffset();
    // A short report, or one with a non-finite float, is relayed from the decoded values (zero
    // where it was cut or not finite) instead of its own bits.
    if (!r.IsShort() && !r.HadNonFinite()) {
        out.aim.rawData = data;
        out.aim.rawBytes = bytes;
        out.aim.rawBitOffset = begin;
        out.aim.rawBitCount = end - begin;
    }
    out.weaponState = r.ReadC8();
}

void ReadFallReport(CBitReader& r, SFallReport& out) {
    out = SFallReport{};
    out.first = r.ReadCompactInt();
    out.second = r.ReadCompactInt();
    out.third = r.ReadC8();
    // The vector that follows is read by the client's convention but not used.
}

// ---- handlers --------------------------------------------------------------------------------
// Each stores the report, raises its event and tells the others. A handler of the event may
// remove him (the dispatcher's reference keeps the record valid): after an event the
// messages about him go out only while he is still in his slot.

namespace {

// 10: the full on-foot report.
void HandleOnFootSync(CPlayerPool& p, CBitReader& r) {
    SOnFootSyncReport rep;
    ReadOnFootSyncReport(r, rep);
    p.m_position = CVector3(rep.position);
    p.m_velocity = CVector3(rep.velocity);
    p.m_keys = rep.keys;
    p.m_footSyncByte = rep.footState;
    p.m_weapon = rep.weapon;
    p.m_health = rep.health;
    p.m_angle = rep.heading;
    p.m_armour = rep.armour;
    if (RaiseEvent(EEvent::PlayerUpdate, {PlayerArg(p.Id())}) && StillInTable(p)) SendOnFootSync(p);
}

// 11: position only.
void HandleOnFootPositionSync(CPlayerPool& p, CBitReader& r) {
    SOnFootPositionReport rep;
    ReadOnFootPositionReport(r, rep);
    p.m_position = CVector3(rep.position);
    p.m_velocity = CVector3(rep.velocity);
    p.m_angle = rep.heading;
    if (RaiseEvent(EEvent::PlayerUpdate, {PlayerArg(p.Id())}) && StillInTable(p)) SendOnFootPositionSync(p);
}

SEventArg VehicleArg(const CVehiclePool& v) {
    return EntityArg(EEventArg::Vehicle, v.GetID());
}

// After an event: he is still in his slot and the vehicle the handle names still exists.
bool BothRemain(const CPlayerPool& p, CVehiclePool*& v, const CEntityHandle& handle) {
    v = ResolveVehicle(handle);
    return StillInTable(p) && v;
}

// 12: a negative or out-of-range vehicle changes no seat.
void HandlePassengerSync(CPlayerPool& p, CBitReader& r) {
    SPassengerSyncReport rep;
    ReadPassengerSyncReport(r, rep);
    p.m_position = CVector3(rep.position);
    p.m_angle = rep.heading;
    if (CVehiclePool* v = ClientVehicle(rep.vehicle)) ApplyPassengerSeat(p, *v, rep.seat);
    if (RaiseEvent(EEvent::PlayerUpdate, {PlayerArg(p.Id())}) && StillInTable(p)) SendPassengerSync(p);
}

// 13: as 12 with a carriage and no heading; a negative or out-of-range carriage changes no seat.
void HandleTrainPassengerSync(CPlayerPool& p, CBitReader& r) {
    SPassengerSyncReport rep;
    ReadTrainPassengerSyncReport(r, rep);
    p.m_position = CVector3(rep.position);
    if (CTrainPool* t = ClientTrain(rep.vehicle)) ApplyTrainPassengerSeat(p, *t, rep.seat);
    if (RaiseEvent(EEvent::PlayerUpdate, {PlayerArg(p.Id())}) && StillInTable(p)) SendTrainPassengerSync(p);
}

// A value the client reports changed: "onPlayer...Change"(player, old, new) first (its
// result is not used), then the record takes the new value, then the others are told.
template <auto Field, auto Read, EEvent Event, void (*Tell)(const CPlayerPool&)>
void HandleChange(CPlayerPool& p, CBitReader& r) {
    const auto value = (r.*Read)();
    RaiseEvent(Event, {PlayerArg(p.Id()), IntArg(p.*Field), IntArg(value)});
    p.*Field = value;
    if (StillInTable(p)) Tell(p);
}

// A value stored and told without an event.
template <auto Field, auto Read, void (*Tell)(const CPlayerPool&)>
void HandleStore(CPlayerPool& p, CBitReader& r) {
    p.*Field = (r.*Read)();
    Tell(p);
}

// 37 answers with the full health message, to the others only.
void SendHealthToOthers(const CPlayerPool& p) {
    SendPlayerHealth(p, true);
}

// 0 is raised on every report, changed or not.
constexpr FamilyHandler HandleKeyStates =
    HandleChange<&CPlayerPool::m_keys, &CBitReader::ReadUInt16, EEvent::PlayerKeyStateChange, SendKeyStates>;
constexpr FamilyHandler HandleHealthChange =
    HandleChange<&CPlayerPool::m_health, &CBitReader::ReadC8, EEvent::PlayerHealthChange, SendPlayerHealthChange>;
constexpr FamilyHandler HandlePlayerHealth =
    HandleChange<&CPlayerPool::m_health, &CBitReader::ReadC8, EEvent::PlayerHealthChange, SendHealthToOthers>;
constexpr FamilyHandler HandleArmourChange =
    HandleChange<&CPlayerPool::m_armour, &CBitReader::ReadC8, EEvent::PlayerArmourChange, SendPlayerArmourChange>;
constexpr FamilyHandler HandleSkinChange =
    HandleChange<&CPlayerPool::m_skin, &CBitReader::ReadC8, EEvent::PlayerSkinChange, SendPlayerSkinChange>;
constexpr FamilyHandler HandleCashChange =
    HandleChange<&CPlayerPool::m_cash, &CBitReader::ReadCompactInt, EEvent::PlayerCashChange, SendPlayerCashChange>;
constexpr FamilyHandler HandleWeaponState =
    HandleStore<&CPlayerPool::m_weaponState, &CBitReader::ReadC8, SendPlayerWeaponState>;
constexpr FamilyHandler HandlePlayerValue17 =
    HandleStore<&CPlayerPool::m_reportValue, &CBitReader::ReadCompactUInt, SendPlayerValue17>;

// 26: the vehicle he sits in takes his island as its status byte.
void HandleIslandChange(CPlayerPool& p, CBitReader& r) {
    const uint8_t island = r.ReadC8();
    RaiseEvent(EEvent::PlayerIslandChange, {PlayerArg(p.Id()), IntArg(p.m_island), IntArg(island)});
    p.m_island = island;
    if (!StillInTable(p)) return;
    if (CVehiclePool* v = PlayerVehicle(p)) v->SetStatusByte(island);
    SendPlayerIslandChange(p);
}

// 18 and 19: the aim block lives on this stack for the call only.
void HandleWeaponSync(CPlayerPool& p, CBitReader& r) {
    SWeaponSyncReport rep;
    ReadWeaponSyncReport(r, rep);
    p.m_weaponState = rep.weaponState;
    p.m_weapon = rep.weapon;
    p.m_ammo = static_cast<int32_t>(rep.ammo);
    SendPlayerWeaponSync(p, rep.aim);
}

void HandleWeaponVectorSync(CPlayerPool& p, CBitReader& r) {
    SWeaponSyncReport rep;
    ReadWeaponVectorSyncReport(r, r.GetData(), r.GetNumberOfBytes(), rep);
    p.m_weaponState = rep.weaponState;
    SendPlayerWeaponVectorSync(p, rep.aim);
}

void HandleWeaponChange(CPlayerPool& p, CBitReader& r) {
    const uint8_t weapon = r.ReadC8();
    const uint32_t ammo = r.ReadCompactUInt();
    RaiseEvent(EEvent::PlayerWeaponChange, {PlayerArg(p.Id()), IntArg(p.m_weapon), IntArg(weapon), IntArg(ammo)});
    p.m_weapon = weapon;
    p.m_ammo = static_cast<int32_t>(ammo);
    if (StillInTable(p)) SendPlayerWeaponChange(p);
}

void HandlePlayerFall(CPlayerPool& p, CBitReader& r) {
    SFallReport rep;
    ReadFallReport(r, rep);
    RaiseEvent(EEvent::PlayerFall, {PlayerArg(p.Id())});
    if (StillInTable(p)) SendPlayerFall(p, rep.first, rep.second, rep.third);
}

void HandlePlayerAction1(CPlayerPool& p, CBitReader&) {
    SendPlayerAction1(p);
}

void HandleRemoveLimb(CPlayerPool& p, CBitReader& r) {
    SendPlayerRemoveLimb(p, r.ReadC8(), true);
}

void HandleUseDetonator(CPlayerPool& p, CBitReader&) {
    RaiseEvent(EEvent::PlayerUseDetonator, {PlayerArg(p.Id())});
}

void HandlePlayerAction73(CPlayerPool& p, CBitReader& r) {
    SendPlayerAction73(p, r.ReadC8());
}

void HandlePlayerAction74(CPlayerPool& p, CBitReader& r) {
    SendPlayerAction74(p, r.ReadC8());
}

// Read by the client's convention; it changes nothing.
void HandleVector78(CPlayerPool&, CBitReader&) {}

// 2: the class's skin, team and colour when it exists; placed and told in any case.
void HandlePlayerSpawn(CPlayerPool& p, CBitReader& r) {
    SSpawnReport rep;
    ReadSpawnReport(r, rep);
    CSpawnClass* spawnClass = rep.spawnClass < MAX_SPAWN_CLASSES ? LookupSpawnClass(rep.spawnClass) : nullptr;
    if (spawnClass) {
        p.m_spawnClass = rep.spawnClass;
        p.m_skin = spawnClass->m_skin;
        p.m_team = spawnClass->m_team;
        p.m_colour = spawnClass->m_colour;
    }
    p.m_position = CVector3(rep.position);
    p.m_angle = rep.heading;
    p.SetFlag(PLAYER_SPAWNED, true);
    SendPlayerSpawned(p);
    if (g_settings.output_console)
        PrintTagLine("SPAWNED", CONSOLE_CYAN, "%s Spawned.", SanitizeText(p.GetName()).c_str());
    if (spawnClass)
        RaiseEvent(EEvent::PlayerSpawn, {PlayerArg(p.Id()), EntityArg(EEventArg::SpawnClass, rep.spawnClass)});
}

// 3: the three bytes go on as reported; kills count only for another player.
void HandlePlayerDeath(CPlayerPool& p, CBitReader& r) {
    SDeathReport rep;
    ReadDeathReport(r, rep);
    p.SetFlag(PLAYER_SPAWNED, false);
    p.m_deaths += 1;
    SendPlayerDeath(p, rep.killer, rep.reason, rep.bodyPart);

    CPlayerPool* killer = rep.killer < MAX_PLAYERS ? LookupPlayer(rep.killer) : nullptr;
    const std::string name = SanitizeText(p.GetName());
    if (killer == &p) {
        RaiseEvent(EEvent::PlayerDeath, {PlayerArg(p.Id()), IntArg(rep.reason)});
        if (g_settings.output_console)
            PrintTagLine("DEATH", CONSOLE_CYAN, "%s killed himself. (%s)", name.c_str(), WeaponName(rep.reason));
    } else if (killer) {
        killer->m_kills += 1;
        const std::string killerName = SanitizeText(killer->GetName());
        RaiseEvent(EEvent::PlayerKill,
                   {PlayerArg(killer->Id()), PlayerArg(p.Id()), IntArg(rep.reason), IntArg(rep.bodyPart)});
        if (g_settings.output_console)
            PrintTagLine("DEATH", CONSOLE_CYAN, "%s killed %s. (%s)", killerName.c_str(), name.c_str(),
                         WeaponName(rep.reason));
    } else {
        RaiseEvent(EEvent::PlayerDeath, {PlayerArg(p.Id()), IntArg(rep.reason)});
        if (g_settings.output_console) PrintTagLine("DEATH", CONSOLE_CYAN, "%s Died.", name.c_str());
    }
    // Looked up again: a handler may have removed him or his vehicle.
    if (!StillInTable(p)) return;
    // A carriage seat is freed too; only a road vehicle has the event.
    IVehiclePoolInterface* v = ResolveAnyVehicle(p.m_vehicle);
    if (!v) return;
    ApplyDeathExit(p, *v, qf::GetTimeMs());
    if (v->GetVehicleKind() == VEHICLE_KIND_ROAD)
        RaiseEvent(EEvent::PlayerExitedVehicle, {PlayerArg(p.Id()), EntityArg(EEventArg::Vehicle, v->GetID())});
}

// ---- vehicle entry and exit ------------------------------------------------------------------

// 77: an entry without a door, always for the driver's seat.
void HandleEnteringVehicle(CPlayerPool& p, CBitReader& r) {
    const uint16_t id = r.ReadC16();
    p.m_entryDoor = ENTRY_CODE_NO_DOOR;
    CVehiclePool* v = ClientVehicle(id);
    if (!v || v->GetDriver() != SEAT_EMPTY) return;
    const CEntityHandle handle = VehicleTable.HandleOf(v);
    if (!RaiseEvent(EEvent::PlayerEnteringVehicle, {PlayerArg(p.Id()), VehicleArg(*v), IntArg(0)})) return;
    if (!BothRemain(p, v, handle) || v->GetDriver() != SEAT_EMPTY) return;
    p.m_entryVehicle = handle;
    v->SetDriver(SEAT_RESERVED);
    v->SetEnterExitPending(true);
    SendPlayerEnteringVehicle(p, v->GetID());
}

enum class EReserved { Nothing, Driver, Seat };

// Reserves a seat for an entry whose code the caller stored: the driver seat when it is free
// (a passenger door then counts as the driver's, code 15), else the seat the code stands for.
// "onPlayerEnteringVehicle" decides. `v` is looked up again after the event.
EReserved ReserveEntrySeat(CPlayerPool& p, CVehiclePool*& v, bool driverOnly) {
    const CEntityHandle handle = VehicleTable.HandleOf(v);
    const bool driver = v->GetDriver() == SEAT_EMPTY;
    const uint8_t seat = SeatOfEntryCode(p.m_entryDoor);
    if (driver)
        p.m_entryDoor = ENTRY_DOOR_DRIVER;
    else if (driverOnly || v->GetSeatOccupant(seat) != SEAT_EMPTY)
        return EReserved::Nothing;
    const uint8_t code = p.m_entryDoor;
    if (!RaiseEvent(EEvent::PlayerEnteringVehicle, {PlayerArg(p.Id()), VehicleArg(*v), IntArg(code)}))
        return EReserved::Nothing;
    if (!BothRemain(p, v, handle)) return EReserved::Nothing;
    if (driver) {
        if (v->GetDriver() != SEAT_EMPTY) return EReserved::Nothing;
        v->SetDriver(SEAT_RESERVED);
    } else {
        if (v->GetSeatOccupant(seat) != SEAT_EMPTY) return EReserved::Nothing;
        v->SetSeatOccupant(seat, SEAT_RESERVED);
    }
    p.m_entryVehicle = handle;
    v->SetEnterExitPending(true);
    return driver ? EReserved::Driver : EReserved::Seat;
}

// 76: doors 0-3; the door goes on to the clients as the client gave it.
void HandleEnteringVehicleDoor(CPlayerPool& p, CBitReader& r) {
    const uint16_t id = r.ReadCompactId();
    const uint32_t door = r.ReadCompactUInt();
    p.m_entryDoor = EntryCodeOfDoor(door);
    // A door the message does not know reserves nothing.
    if (door > 3) return;
    CVehiclePool* v = ClientVehicle(id);
    if (!v || ReserveEntrySeat(p, v, door == 0) == EReserved::Nothing) return;
    SendPlayerEnteringVehicleDoor(p, v->GetID(), door);
}

constexpr uint8_t ENTRY_STATE_EXITING = 13;
constexpr uint8_t ENTRY_STATE_PASSENGER = 14;
constexpr uint8_t ENTRY_STATE_DRIVER = 15;
constexpr uint8_t ENTRY_STATE_TRAIN_ENTER = 100;
constexpr uint8_t ENTRY_STATE_TRAIN_EXIT = 101;

// The seats of a carriage a train entry may reserve.
constexpr uint32_t TRAIN_ENTRY_SEATS = TRAIN_SEATS;

// 75: the entry and exit progress. Train kinds reserve a carriage seat (100) or only go on
// (101: the pending flag means nothing to a carriage); neither raises an event.
void HandleVehicleEntryState(CPlayerPool& p, CBitReader& r) {
    uint8_t kind = r.ReadC8();
    const uint32_t id = r.ReadCompactUInt();
    const bool train = kind == ENTRY_STATE_TRAIN_ENTER || kind == ENTRY_STATE_TRAIN_EXIT;
    CVehiclePool* v = train ? nullptr : ClientVehicle(id);
    if (kind == ENTRY_STATE_EXITING) {
        if (v) {
            const CEntityHandle handle = VehicleTable.HandleOf(v);
            v->SetEnterExitPending(true);
            if (!RaiseEvent(EEvent::PlayerExitingVehicle, {PlayerArg(p.Id()), VehicleArg(*v)})) return;
            if (!BothRemain(p, v, handle)) return;
        }
    } else if (kind == ENTRY_STATE_PASSENGER || kind == ENTRY_STATE_DRIVER) {
        const uint32_t seatCode = r.ReadCompactUInt();
        if (v) {
            p.m_entryDoor = static_cast<uint8_t>(seatCode);
            const EReserved reserved = ReserveEntrySeat(p, v, seatCode == ENTRY_DOOR_DRIVER);
            if (reserved == EReserved::Nothing) return;
            kind = reserved == EReserved::Driver ? ENTRY_STATE_DRIVER : ENTRY_STATE_PASSENGER;
        } else {
            kind = seatCode == ENTRY_DOOR_DRIVER ? ENTRY_STATE_DRIVER : ENTRY_STATE_PASSENGER;
        }
    } else if (kind == ENTRY_STATE_TRAIN_ENTER) {
        // The seat follows only for a carriage that exists; it is checked before narrowing.
        if (CTrainPool* t = ClientTrain(id)) {
            const uint32_t seat = r.ReadCompactUInt();
            if (seat < TRAIN_ENTRY_SEATS) ApplyTrainEntry(p, *t, static_cast<uint8_t>(seat));
        }
    }
    if (!StillInTable(p)) return;
    SendPlayerVehicleEntryExit(p, kind, id);
}

// 28: the client gave up; the seat his entry code reserved is freed.
void HandleFailedVehicleEntry(CPlayerPool& p, CBitReader& r) {
    CVehiclePool* v = ClientVehicle(r.ReadCompactId());
    if (!v) return;
    const CEntityHandle handle = VehicleTable.HandleOf(v);
    const uint8_t reason = SeatOfEntryCode(p.m_entryDoor);
    RaiseEvent(EEvent::PlayerFailedVehicleEntry, {PlayerArg(p.Id()), VehicleArg(*v), IntArg(reason)});
    if (!BothRemain(p, v, handle)) return;
    ApplyFailedEntry(p, *v);
    SendPlayerFailedVehicleEntry(p);
}

// 29: he sits; seat 0 is the driver's.
void HandleEnteredVehicle(CPlayerPool& p, CBitReader& r) {
    CVehiclePool* v = ClientVehicle(r.ReadCompactId());
    const uint8_t seat = r.ReadC8();
    if (!v) return;
    const CEntityHandle handle = VehicleTable.HandleOf(v);
    ApplyEnteredVehicle(p, *v, seat);
    RaiseEvent(EEvent::PlayerEnteredVehicle, {PlayerArg(p.Id()), VehicleArg(*v), IntArg(seat)});
    if (!BothRemain(p, v, handle)) return;
    SendPlayerEnteredVehicle(p, v->GetID(), seat);
}

// 30: he got out; the vehicle is not checked against the one he sat in.
void HandleExitedVehicle(CPlayerPool& p, CBitReader& r) {
    CVehiclePool* v = ClientVehicle(r.ReadCompactId());
    if (!v) return;
    const CEntityHandle handle = VehicleTable.HandleOf(v);
    ApplyExitedVehicle(p, *v, qf::GetTimeMs());
    RaiseEvent(EEvent::PlayerExitedVehicle, {PlayerArg(p.Id()), VehicleArg(*v)});
    if (!BothRemain(p, v, handle)) return;
    SendPlayerExitedVehicle(p, v->GetID(), p.m_passenger);
    p.m_passenger = false;
    p.m_seat = 0;
}

// 31: he sits in a carriage; the value is the client's and goes to the scripts as it came.
void HandleEnteredTrain(CPlayerPool& p, CBitReader& r) {
    CTrainPool* t = ClientTrain(r.ReadCompactId());
    const uint8_t seat = r.ReadC8();
    const uint8_t value = r.ReadC8();
    if (!t) return;
    const CEntityHandle handle = TrainTable.HandleOf(t);
    ApplyEnteredTrain(p, *t, seat);
    RaiseEvent(EEvent::PlayerEnteredTrain, {PlayerArg(p.Id()), IntArg(value)});
    if (!StillInTable(p) || !(t = ResolveTrain(handle))) return;
    SendPlayerEnteredTrain(p, t->GetID(), seat);
}

// 32: he got out; the seat his seat field names is freed.
void HandleExitedTrain(CPlayerPool& p, CBitReader& r) {
    CTrainPool* t = ClientTrain(r.ReadCompactId());
    const uint8_t value = r.ReadC8();
    if (!t) return;
    const CEntityHandle handle = TrainTable.HandleOf(t);
    ApplyExitedTrain(p, *t);
    RaiseEvent(EEvent::PlayerExitedTrain, {PlayerArg(p.Id()), IntArg(value)});
    if (!StillInTable(p)) return;
    // A carriage the handler removed is gone at the clients already; he is off it all the same.
    if ((t = ResolveTrain(handle))) SendPlayerExitedTrain(p, t->GetID());
    p.m_passenger = false;
    p.m_seat = 0;
}

// No report needs the player to have joined or spawned; the connect request must have been
// accepted, as for every message outside the handshake.
const CHandlerRow PLAYER_ACTION_ROWS[] = {
    HANDLER_ROW(PA_KEY_STATES, ConnState::Accepted, HandleKeyStates),
    HANDLER_ROW(PA_ACTION_1, ConnState::Accepted, HandlePlayerAction1),
    HANDLER_ROW(PA_SPAWN, ConnState::Accepted, HandlePlayerSpawn),
    HANDLER_ROW(PA_DEATH, ConnState::Accepted, HandlePlayerDeath),
    HANDLER_ROW(PA_ONFOOT_SYNC, ConnState::Accepted, HandleOnFootSync),
    HANDLER_ROW(PA_ONFOOT_POSITION, ConnState::Accepted, HandleOnFootPositionSync),
    HANDLER_ROW(PA_PASSENGER_SYNC, ConnState::Accepted, HandlePassengerSync),
    HANDLER_ROW(PA_TRAIN_PASSENGER_SYNC, ConnState::Accepted, HandleTrainPassengerSync),
    HANDLER_ROW(PA_HEALTH_CHANGE, ConnState::Accepted, HandleHealthChange),
    HANDLER_ROW(PA_ARMOUR_CHANGE, ConnState::Accepted, HandleArmourChange),
    HANDLER_ROW(PA_VALUE_17, ConnState::Accepted, HandlePlayerValue17),
    HANDLER_ROW(PA_WEAPON_SYNC, ConnState::Accepted, HandleWeaponSync),
    HANDLER_ROW(PA_WEAPON_VECTOR_SYNC, ConnState::Accepted, HandleWeaponVectorSync),
    HANDLER_ROW(PA_SKIN_CHANGE, ConnState::Accepted, HandleSkinChange),
    HANDLER_ROW(PA_WEAPON_CHANGE, ConnState::Accepted, HandleWeaponChange),
    HANDLER_ROW(PA_WEAPON_STATE, ConnState::Accepted, HandleWeaponState),
    HANDLER_ROW(PA_CASH_CHANGE, ConnState::Accepted, HandleCashChange),
    HANDLER_ROW(PA_ISLAND_CHANGE, ConnState::Accepted, HandleIslandChange),
    HANDLER_ROW(PA_REMOVE_LIMB, ConnState::Accepted, HandleRemoveLimb),
    HANDLER_ROW(PA_USE_DETONATOR, ConnState::Accepted, HandleUseDetonator),
    HANDLER_ROW(PA_HEALTH, ConnState::Accepted, HandlePlayerHealth),
    HANDLER_ROW(PA_FALL, ConnState::Accepted, HandlePlayerFall),
    HANDLER_ROW(PA_ACTION_73, ConnState::Accepted, HandlePlayerAction73),
    HANDLER_ROW(PA_ACTION_74, ConnState::Accepted, HandlePlayerAction74),
    HANDLER_ROW(PA_VECTOR_78, ConnState::Accepted, HandleVector78),
    HANDLER_ROW(PA_FAILED_VEHICLE_ENTRY, ConnState::Accepted, HandleFailedVehicleEntry),
    HANDLER_ROW(PA_ENTERED_VEHICLE, ConnState::Accepted, HandleEnteredVehicle),
    HANDLER_ROW(PA_EXITED_VEHICLE, ConnState::Accepted, HandleExitedVehicle),
    HANDLER_ROW(PA_ENTERED_TRAIN, ConnState::Accepted, HandleEnteredTrain),
    HANDLER_ROW(PA_EXITED_TRAIN, ConnState::Accepted, HandleExitedTrain),
    HANDLER_ROW(PA_VEHICLE_ENTRY_STATE, ConnState::Accepted, HandleVehicleEntryState),
    HANDLER_ROW(PA_ENTERING_VEHICLE_DOOR, ConnState::Accepted, HandleEnteringVehicleDoor),
    HANDLER_ROW(PA_ENTERING_VEHICLE, ConnState::Accepted, HandleEnteringVehicle),
};

}  // namespace

void RegisterPlayerActionHandlers() {
    RegisterFamilyHandlers(ID_PLAYER_ACTION, PLAYER_ACTION_ROWS,
                           sizeof PLAYER_ACTION_ROWS / sizeof PLAYER_ACTION_ROWS[0]);
}

void ProcessPlayerAction(CPlayerPool& p, uint8_t subId, const uint8_t* data, size_t bytes, size_t payloadBitOffset) {
    for (const CHandlerRow& row : PLAYER_ACTION_ROWS) {
        if (row.subId != subId) continue;
        CBitReader r(data, bytes);
        r.SetReadOffset(payloadBitOffset);
        row.handler(p, r);
        return;
    }
}
