#include "net/family_player_handlers.h"

#include <initializer_list>
#include <string>

#include "BitStream.h"
#include "core/log.h"
#include "core/names.h"
#include "core/settings.h"
#include "net/dispatch.h"
#include "script/events.h"
#include "world/player_pool.h"
#include "world/spawn_pool.h"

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

// ---- script events ---------------------------------------------------------------------------

namespace {

bool DeliverToScripts(const char* name, const SPlayerEventArg* args, size_t count);

PlayerEventSink g_eventSink = &DeliverToScripts;

bool Raise(const char* name, std::initializer_list<SPlayerEventArg> args) {
    return g_eventSink(name, args.begin(), args.size());
}

SPlayerEventArg PlayerArg(const CPlayerPool& p) {
    return {EPlayerEventArg::Player, p.Id()};
}
SPlayerEventArg IntArg(int64_t v) {
    return {EPlayerEventArg::Integer, v};
}

}  // namespace

void SetPlayerEventSink(PlayerEventSink sink) {
    g_eventSink = sink ? sink : &DeliverToScripts;
}

// ---- handlers --------------------------------------------------------------------------------

namespace {

void Store(CVector3& to, const float* from) {
    to.x = from[0];
    to.y = from[1];
    to.z = from[2];
}

// 10: the full on-foot report.
void OnFootSync(CPlayerPool& p, CBitReader& r) {
    SOnFootSyncReport rep;
    ReadOnFootSyncReport(r, rep);
    Store(p.m_position, rep.position);
    Store(p.m_velocity, rep.velocity);
    p.m_keys = rep.keys;
    p.m_footSyncByte = rep.footState;
    p.m_weapon = rep.weapon;
    p.m_health = rep.health;
    p.m_angle = rep.heading;
    p.m_armour = rep.armour;
    if (Raise("onPlayerUpdate", {PlayerArg(p)})) SendOnFootSync(p.Id());
}

// 11: position only.
void OnFootPositionSync(CPlayerPool& p, CBitReader& r) {
    SOnFootPositionReport rep;
    ReadOnFootPositionReport(r, rep);
    Store(p.m_position, rep.position);
    Store(p.m_velocity, rep.velocity);
    p.m_angle = rep.heading;
    if (Raise("onPlayerUpdate", {PlayerArg(p)})) SendOnFootPositionSync(p.Id());
}

// 12 and 13. The seat bookkeeping needs the vehicle tables; until they exist every vehicle ID
// is unknown, which leaves the seats alone as for an invalid vehicle.
void PassengerSync(CPlayerPool& p, CBitReader& r, bool train) {
    SPassengerSyncReport rep;
    if (train)
        ReadTrainPassengerSyncReport(r, rep);
    else
        ReadPassengerSyncReport(r, rep);
    Store(p.m_position, rep.position);
    if (!train) p.m_angle = rep.heading;
    if (!Raise("onPlayerUpdate", {PlayerArg(p)})) return;
    if (train)
        SendTrainPassengerSync(p.Id());
    else
        SendPassengerSync(p.Id());
}

// 0: raised on every report, changed or not.
void KeyStates(CPlayerPool& p, CBitReader& r) {
    const uint16_t keys = r.ReadUInt16();
    const uint16_t old = p.m_keys;
    Raise("onPlayerKeyStateChange", {PlayerArg(p), IntArg(old), IntArg(keys)});
    p.m_keys = keys;
    SendKeyStates(p.Id());
}

// 18 and 19: the aim block lives on this stack for the call only.
void WeaponSync(CPlayerPool& p, CBitReader& r, const uint8_t* data, size_t bytes, bool vectorForm) {
    SWeaponSyncReport rep;
    if (vectorForm) {
        ReadWeaponVectorSyncReport(r, data, bytes, rep);
        p.m_weaponState = rep.weaponState;
        SendPlayerWeaponVectorSync(p.Id(), rep.aim);
    } else {
        ReadWeaponSyncReport(r, rep);
        p.m_weaponState = rep.weaponState;
        p.m_weapon = rep.weapon;
        p.m_ammo = static_cast<int32_t>(rep.ammo);
        SendPlayerWeaponSync(p.Id(), rep.aim);
    }
}

// State changes: event first (its result is not used), then store, then tell the others.
void HealthChange(CPlayerPool& p, CBitReader& r, bool fullHealth) {
    const uint8_t health = r.ReadC8();
    Raise("onPlayerHealthChange", {PlayerArg(p), IntArg(p.m_health), IntArg(health)});
    p.m_health = health;
    if (fullHealth)
        SendPlayerHealth(p.Id(), true);
    else
        SendPlayerHealthChange(p.Id());
}

void ArmourChange(CPlayerPool& p, CBitReader& r) {
    const uint8_t armour = r.ReadC8();
    Raise("onPlayerArmourChange", {PlayerArg(p), IntArg(p.m_armour), IntArg(armour)});
    p.m_armour = armour;
    SendPlayerArmourChange(p.Id());
}

void SkinChange(CPlayerPool& p, CBitReader& r) {
    const uint8_t skin = r.ReadC8();
    Raise("onPlayerSkinChange", {PlayerArg(p), IntArg(p.m_skin), IntArg(skin)});
    p.m_skin = skin;
    SendPlayerSkinChange(p.Id());
}

void WeaponChange(CPlayerPool& p, CBitReader& r) {
    const uint8_t weapon = r.ReadC8();
    const uint32_t ammo = r.ReadCompactUInt();
    Raise("onPlayerWeaponChange", {PlayerArg(p), IntArg(p.m_weapon), IntArg(weapon), IntArg(ammo)});
    p.m_weapon = weapon;
    p.m_ammo = static_cast<int32_t>(ammo);
    SendPlayerWeaponChange(p.Id());
}

void CashChange(CPlayerPool& p, CBitReader& r) {
    const int32_t cash = r.ReadCompactInt();
    Raise("onPlayerCashChange", {PlayerArg(p), IntArg(p.m_cash), IntArg(cash)});
    p.m_cash = cash;
    SendPlayerCashChange(p.Id());
}

// The vehicle's island byte follows his once vehicles exist (vehicle issue).
void IslandChange(CPlayerPool& p, CBitReader& r) {
    const uint8_t island = r.ReadC8();
    Raise("onPlayerIslandChange", {PlayerArg(p), IntArg(p.m_island), IntArg(island)});
    p.m_island = island;
    SendPlayerIslandChange(p.Id());
}

void WeaponState(CPlayerPool& p, CBitReader& r) {
    p.m_weaponState = r.ReadC8();
    SendPlayerWeaponState(p.Id());
}

void Value17(CPlayerPool& p, CBitReader& r) {
    p.m_reportValue = r.ReadCompactUInt();
    SendPlayerValue17(p.Id());
}

void Fall(CPlayerPool& p, CBitReader& r) {
    SFallReport rep;
    ReadFallReport(r, rep);
    Raise("onPlayerFall", {PlayerArg(p)});
    SendPlayerFall(p.Id(), rep.first, rep.second, rep.third);
}

// 2: the class's skin, team and colour when it exists; placed and told in any case.
void Spawn(CPlayerPool& p, CBitReader& r) {
    SSpawnReport rep;
    ReadSpawnReport(r, rep);
    CSpawnClass* spawnClass = rep.spawnClass < MAX_SPAWN_CLASSES ? LookupSpawnClass(rep.spawnClass) : nullptr;
    if (spawnClass) {
        p.m_spawnClass = rep.spawnClass;
        p.m_skin = spawnClass->m_skin;
        p.m_team = spawnClass->m_team;
        p.m_colour = spawnClass->m_colour;
    }
    Store(p.m_position, rep.position);
    p.m_angle = rep.heading;
    p.SetFlag(PLAYER_SPAWNED, true);
    SendPlayerSpawned(p.Id());
    if (g_settings.output_console)
        PrintTagLine("SPAWNED", CONSOLE_CYAN, "%s Spawned.", SanitizeText(p.GetName()).c_str());
    if (spawnClass) Raise("onPlayerSpawn", {PlayerArg(p), {EPlayerEventArg::SpawnClass, rep.spawnClass}});
}

// 3: the three bytes go on as reported; kills count only for another player.
void Death(CPlayerPool& p, CBitReader& r) {
    SDeathReport rep;
    ReadDeathReport(r, rep);
    p.SetFlag(PLAYER_SPAWNED, false);
    p.m_deaths += 1;
    SendPlayerDeath(p.Id(), rep.killer, rep.reason, rep.bodyPart);

    CPlayerPool* killer = rep.killer < MAX_PLAYERS ? LookupPlayer(rep.killer) : nullptr;
    const std::string name = SanitizeText(p.GetName());
    if (killer == &p) {
        Raise("onPlayerDeath", {PlayerArg(p), IntArg(rep.reason)});
        if (g_settings.output_console)
            PrintTagLine("DEATH", CONSOLE_CYAN, "%s killed himself. (%s)", name.c_str(), WeaponName(rep.reason));
    } else if (killer) {
        killer->m_kills += 1;
        Raise("onPlayerKill", {PlayerArg(*killer), PlayerArg(p), IntArg(rep.reason), IntArg(rep.bodyPart)});
        if (g_settings.output_console)
            PrintTagLine("DEATH", CONSOLE_CYAN, "%s killed %s. (%s)", SanitizeText(killer->GetName()).c_str(),
                         name.c_str(), WeaponName(rep.reason));
    } else {
        Raise("onPlayerDeath", {PlayerArg(p), IntArg(rep.reason)});
        if (g_settings.output_console) PrintTagLine("DEATH", CONSOLE_CYAN, "%s Died.", name.c_str());
    }
    // Leaving his vehicle on death comes with the vehicle tables.
}

}  // namespace

void ProcessPlayerAction(CPlayerPool& p, uint8_t subId, const uint8_t* data, size_t bytes, size_t payloadBitOffset) {
    CBitReader r(data, bytes);
    r.SetReadOffset(payloadBitOffset);
    switch (subId) {
        case PA_KEY_STATES:
            KeyStates(p, r);
            break;
        case PA_ACTION_1:
            SendPlayerAction1(p.Id());
            break;
        case PA_SPAWN:
            Spawn(p, r);
            break;
        case PA_DEATH:
            Death(p, r);
            break;
        case PA_ONFOOT_SYNC:
            OnFootSync(p, r);
            break;
        case PA_ONFOOT_POSITION:
            OnFootPositionSync(p, r);
            break;
        case PA_PASSENGER_SYNC:
            PassengerSync(p, r, false);
            break;
        case PA_TRAIN_PASSENGER_SYNC:
            PassengerSync(p, r, true);
            break;
        case PA_HEALTH_CHANGE:
            HealthChange(p, r, false);
            break;
        case PA_ARMOUR_CHANGE:
            ArmourChange(p, r);
            break;
        case PA_VALUE_17:
            Value17(p, r);
            break;
        case PA_WEAPON_SYNC:
            WeaponSync(p, r, data, bytes, false);
            break;
        case PA_WEAPON_VECTOR_SYNC:
            WeaponSync(p, r, data, bytes, true);
            break;
        case PA_SKIN_CHANGE:
            SkinChange(p, r);
            break;
        case PA_WEAPON_CHANGE:
            WeaponChange(p, r);
            break;
        case PA_WEAPON_STATE:
            WeaponState(p, r);
            break;
        case PA_CASH_CHANGE:
            CashChange(p, r);
            break;
        case PA_ISLAND_CHANGE:
            IslandChange(p, r);
            break;
        case PA_REMOVE_LIMB:
            SendPlayerRemoveLimb(p.Id(), r.ReadC8(), true);
            break;
        case PA_USE_DETONATOR:
            Raise("onPlayerUseDetonator", {PlayerArg(p)});
            break;
        case PA_HEALTH:
            HealthChange(p, r, true);
            break;
        case PA_FALL:
            Fall(p, r);
            break;
        case PA_ACTION_73:
            SendPlayerAction73(p.Id(), r.ReadC8());
            break;
        case PA_ACTION_74:
            SendPlayerAction74(p.Id(), r.ReadC8());
            break;
        case PA_VECTOR_78:
            // Read by the client's convention; it changes nothing.
            break;
        default:
            // 28-32 and 75-77 (vehicle and train entry and exit) come with the vehicle tables.
            break;
    }
}

namespace {

template <uint8_t SUB>
void Row(CPlayerPool& player, RakNet::BitStream& stream, const CIncomingMessage& message) {
    ProcessPlayerAction(player, SUB, message.data, message.length, stream.GetReadOffset());
}

// No report needs the player to have joined or spawned; the connect request must have been
// accepted, as for every message outside the handshake.
const CHandlerRow PLAYER_ACTION_ROWS[] = {
    {PA_KEY_STATES, ConnState::Accepted, &Row<PA_KEY_STATES>, "HandleKeyStates"},
    {PA_ACTION_1, ConnState::Accepted, &Row<PA_ACTION_1>, "HandlePlayerAction1"},
    {PA_SPAWN, ConnState::Accepted, &Row<PA_SPAWN>, "HandlePlayerSpawn"},
    {PA_DEATH, ConnState::Accepted, &Row<PA_DEATH>, "HandlePlayerDeath"},
    {PA_ONFOOT_SYNC, ConnState::Accepted, &Row<PA_ONFOOT_SYNC>, "HandleOnFootSync"},
    {PA_ONFOOT_POSITION, ConnState::Accepted, &Row<PA_ONFOOT_POSITION>, "HandleOnFootPositionSync"},
    {PA_PASSENGER_SYNC, ConnState::Accepted, &Row<PA_PASSENGER_SYNC>, "HandlePassengerSync"},
    {PA_TRAIN_PASSENGER_SYNC, ConnState::Accepted, &Row<PA_TRAIN_PASSENGER_SYNC>, "HandleTrainPassengerSync"},
    {PA_HEALTH_CHANGE, ConnState::Accepted, &Row<PA_HEALTH_CHANGE>, "HandleHealthChange"},
    {PA_ARMOUR_CHANGE, ConnState::Accepted, &Row<PA_ARMOUR_CHANGE>, "HandleArmourChange"},
    {PA_VALUE_17, ConnState::Accepted, &Row<PA_VALUE_17>, "HandlePlayerValue17"},
    {PA_WEAPON_SYNC, ConnState::Accepted, &Row<PA_WEAPON_SYNC>, "HandleWeaponSync"},
    {PA_WEAPON_VECTOR_SYNC, ConnState::Accepted, &Row<PA_WEAPON_VECTOR_SYNC>, "HandleWeaponVectorSync"},
    {PA_SKIN_CHANGE, ConnState::Accepted, &Row<PA_SKIN_CHANGE>, "HandleSkinChange"},
    {PA_WEAPON_CHANGE, ConnState::Accepted, &Row<PA_WEAPON_CHANGE>, "HandleWeaponChange"},
    {PA_WEAPON_STATE, ConnState::Accepted, &Row<PA_WEAPON_STATE>, "HandleWeaponState"},
    {PA_CASH_CHANGE, ConnState::Accepted, &Row<PA_CASH_CHANGE>, "HandleCashChange"},
    {PA_ISLAND_CHANGE, ConnState::Accepted, &Row<PA_ISLAND_CHANGE>, "HandleIslandChange"},
    {PA_REMOVE_LIMB, ConnState::Accepted, &Row<PA_REMOVE_LIMB>, "HandleRemoveLimb"},
    {PA_USE_DETONATOR, ConnState::Accepted, &Row<PA_USE_DETONATOR>, "HandleUseDetonator"},
    {PA_HEALTH, ConnState::Accepted, &Row<PA_HEALTH>, "HandlePlayerHealth"},
    {PA_FALL, ConnState::Accepted, &Row<PA_FALL>, "HandlePlayerFall"},
    {PA_ACTION_73, ConnState::Accepted, &Row<PA_ACTION_73>, "HandlePlayerAction73"},
    {PA_ACTION_74, ConnState::Accepted, &Row<PA_ACTION_74>, "HandlePlayerAction74"},
    {PA_VECTOR_78, ConnState::Accepted, &Row<PA_VECTOR_78>, "HandleVector78"},
};

}  // namespace

void RegisterPlayerActionHandlers() {
    RegisterFamilyHandlers(ID_PLAYER_ACTION, PLAYER_ACTION_ROWS,
                           sizeof PLAYER_ACTION_ROWS / sizeof PLAYER_ACTION_ROWS[0]);
}

// ---- delivery to the script host -------------------------------------------------------------

namespace {

bool DeliverToScripts(const char* name, const SPlayerEventArg* args, size_t count) {
    BeginScriptEvent(name);
    for (size_t i = 0; i < count; ++i) {
        switch (args[i].type) {
            case EPlayerEventArg::Integer:
                AddEventArgInt(static_cast<int32_t>(args[i].value));
                break;
            case EPlayerEventArg::Player:
                AddEventArgPlayer(static_cast<uint32_t>(args[i].value));
                break;
            case EPlayerEventArg::SpawnClass:
                AddEventArgSpawnClass(static_cast<uint32_t>(args[i].value));
                break;
        }
    }
    return CallScriptEvent();
}

}  // namespace
