// The Player class: every key scripts read and write on a connected player, and its methods.
// A setter stores the value first and then calls the family-128 builder that tells the
// clients; change events are raised while the old value is still stored, and a handler's
// answer never undoes the change. A handler may remove the player (KickPlayer), so after every
// event the record is looked up again by his ID.
#include "api/player_class.h"

#include <cstdio>
#include <string>

#include "api/native_args.h"
#include "api/spawnclass_class.h"
#include "api/value_classes.h"
#include "api/vector_class.h"
#include "api/vehicle_class.h"
#include "core/containers.h"
#include "core/log.h"
#include "core/names.h"
#include "core/settings.h"
#include "net/family_player.h"
#include "net/vehicle_entry.h"
#include "script/events.h"
#include "world/player_pool.h"
#include "world/spawn_pool.h"
#include "world/train_pool.h"
#include "world/vehicle_seats.h"

namespace {

constexpr const char* NOT_AN_INSTANCE = "'self' is not an instance of Player";
// Longest text a rename accepts; the plain name stored may be shorter (colour codes removed).
constexpr size_t MAX_RENAME_CHARS = 63;
// The spawn weapon's ammo when a script gives none.
constexpr int32_t DEFAULT_WEAPON_AMMO = 250;
// A higher level is refused by the WantedLevel setter, not lowered to this one.
constexpr uint8_t MAX_WANTED_LEVEL = 6;
// Marker value stored for the bool true.
constexpr uint8_t MARKER_SHOWN = 2;

// Named in g_playerClassInfo as the existence test. A reference with an owner of zero or more is
// refused even when its ID matches a connected player.
bool PlayerExists(const EntityRef& ref) {
    return ref.owner < 0 && LookupPlayer(ref.id) != nullptr;
}

// Gives null for a player who has left, and the accessors below use the result unchecked, so
// existence has to be settled before they run. The pointer must not be kept across an event or a
// vehicle release.
CPlayerPool* PlayerOf(const EntityRef& ref) {
    return LookupPlayer(ref.id);
}

// The precision limits the key to 100 characters, so with the 28 fixed characters and the
// terminator the text needs at most 129 of the 160 bytes.
SQInteger RaiseNotMember(HSQUIRRELVM vm, const char* key) {
    char text[160];
    std::snprintf(text, sizeof(text), "'%.100s' is not a member of Player", key);
    return RaiseScriptError(vm, text);
}

// "onPlayer...Change" (player, old, new). Gives the player again, or null when a handler
// removed him; the caller then stores and sends nothing.
CPlayerPool* RaiseChange(EEvent event, uint8_t id, int32_t oldValue, int32_t newValue) {
    // The values are passed as copies, so they stay valid if the record goes away. Handlers run
    // inside this call: if one writes the same key, its value is stored first and the outer
    // setter's value then replaces it.
    RaiseEvent(event, {PlayerArg(id), IntArg(oldValue), IntArg(newValue)});
    return LookupPlayer(id);
}

SQInteger PushInt(HSQUIRRELVM vm, SQInteger value) {
    sq_pushinteger(vm, value);
    return 1;
}
SQInteger PushText(HSQUIRRELVM vm, const char* text) {
    // The length -1 makes Squirrel measure the text up to its terminator. It keeps its own copy,
    // so the caller's buffer may change or go away afterwards.
    sq_pushstring(vm, text, -1);
    return 1;
}

// ---- getters ----------------------------------------------------------------------------------

SQInteger GetName(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushText(vm, PlayerOf(ref)->GetName().c_str());
}
SQInteger GetColouredName(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushText(vm, PlayerOf(ref)->GetColouredName());
}
SQInteger GetId(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->Id());
}
SQInteger GetIp(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushText(vm, PlayerOf(ref)->m_addressText);
}
SQInteger GetPing(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_ping);
}
SQInteger GetPos(HSQUIRRELVM vm, const EntityRef& ref) {
    const CVector3& p = PlayerOf(ref)->m_position;
    PushVectorInstance(vm, p.x, p.y, p.z);
    return 1;
}
SQInteger GetAngle(HSQUIRRELVM vm, const EntityRef& ref) {
    sq_pushfloat(vm, PlayerOf(ref)->m_angle);
    return 1;
}
SQInteger GetHealth(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_health);
}
SQInteger GetArmour(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_armour);
}
SQInteger GetWeapon(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_weapon);
}
SQInteger GetWeaponAmmo(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_ammo);
}
SQInteger GetWeaponState(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_weaponState);
}
SQInteger GetSkin(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_skin);
}
SQInteger GetTeam(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_team);
}
SQInteger GetScore(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_score);
}
SQInteger GetCash(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_cash);
}
SQInteger GetIsland(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_island);
}
SQInteger GetFrozen(HSQUIRRELVM vm, const EntityRef& ref) {
    return ReturnBool(vm, PlayerOf(ref)->HasFlag(PLAYER_FROZEN));
}
// A script that wrote true reads back the integer 2 here, because the setter turns the bool into
// MARKER_SHOWN.
SQInteger GetMarker(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_marker);
}
SQInteger GetMarkerScale(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_markerScale);
}
SQInteger GetColour(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_colour);
}
SQInteger GetSpawned(HSQUIRRELVM vm, const EntityRef& ref) {
    return ReturnBool(vm, PlayerOf(ref)->HasFlag(PLAYER_SPAWNED));
}
SQInteger GetMuted(HSQUIRRELVM vm, const EntityRef& ref) {
    return ReturnBool(vm, PlayerOf(ref)->m_muted);
}
SQInteger GetVelocity(HSQUIRRELVM vm, const EntityRef& ref) {
    const CVector3& v = PlayerOf(ref)->m_velocity;
    PushVectorInstance(vm, v.x, v.y, v.z);
    return 1;
}
SQInteger GetNametag(HSQUIRRELVM vm, const EntityRef& ref) {
    return ReturnBool(vm, PlayerOf(ref)->m_nametag);
}
// Alpha is passed on as stored; the setter for this key always stores 255 there.
SQInteger GetNametagColour(HSQUIRRELVM vm, const EntityRef& ref) {
    const CRgba& c = PlayerOf(ref)->m_nametagColour;
    PushColour(vm, Colour{c.r, c.g, c.b, c.a});
    return 1;
}
// The record holds a number, and scripts see only whether it is zero.
SQInteger GetDrunk(HSQUIRRELVM vm, const EntityRef& ref) {
    return ReturnBool(vm, PlayerOf(ref)->m_drunk != 0);
}
SQInteger GetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_virtualWorld);
}
SQInteger GetWantedLevel(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_wantedLevel);
}
SQInteger GetImmune(HSQUIRRELVM vm, const EntityRef& ref) {
    return ReturnBool(vm, PlayerOf(ref)->m_immune);
}
SQInteger GetPassenger(HSQUIRRELVM vm, const EntityRef& ref) {
    return ReturnBool(vm, PlayerOf(ref)->m_passenger);
}
SQInteger GetVehicleSeat(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_seat);
}
SQInteger GetAlpha(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushInt(vm, PlayerOf(ref)->m_alpha);
}
// No carriage number is handed to scripts: 255 (INVALID_TRAIN_ID) in every case.
SQInteger GetTrain(HSQUIRRELVM vm, const EntityRef&) {
    return PushInt(vm, 255);
}
SQInteger GetQfid(HSQUIRRELVM vm, const EntityRef& ref) {
    return PushText(vm, PlayerOf(ref)->m_clientId);
}
SQInteger GetClass(HSQUIRRELVM vm, const EntityRef& ref) {
    const uint8_t classId = PlayerOf(ref)->m_spawnClass;
    // The range is tested before the lookup, so the lookup only ever gets a number below
    // MAX_SPAWN_CLASSES. A class number in range whose class does not exist also reads as null.
    if (classId < MAX_SPAWN_CLASSES && LookupSpawnClass(classId)) {
        PushSpawnClassInstance(vm, classId);
    } else {
        sq_pushnull(vm);
    }
    return 1;
}

// The road vehicle he sits in; null on foot (and in a train carriage).
SQInteger GetVehicle(HSQUIRRELVM vm, const EntityRef& ref) {
    // The pointer is null when he is on foot, so it is tested before the kind is asked for.
    const CVehiclePool* v = PlayerVehicle(*PlayerOf(ref));
    if (v && v->GetVehicleKind() == VEHICLE_KIND_ROAD)
        PushVehicleInstance(vm, v->GetID());
    else
        sq_pushnull(vm);
    return 1;
}

// ---- setters ----------------------------------------------------------------------------------

SQInteger SetName(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // Serves both Name and ColouredName. One string yields both stored names: the coloured one
    // keeps the colour codes and the plain one has them stripped.
    CPlayerPool* player = PlayerOf(ref);
    std::string text;
    // A value that is not a string leaves the wrong-type text as the last error.
    if (!ReadStringArg(vm, value, text) || text.empty() || text.size() > MAX_RENAME_CHARS) return ReturnBool(vm, false);
    const CPlayerPool* holder = FindPlayerByName(text.c_str());
    // Finding the player himself is no clash, so he may take a variant of the name he already has;
    // a name held by someone else gives false and changes nothing.
    if (holder && holder != player) return ReturnBool(vm, false);
    // A "%" or a control character in a name would reach other clients' formats and consoles.
    ReplaceUnsafeChars(text, CLEAN_FOR_NAME);
    // Stripping works on the text already cleaned above, so the plain and the coloured name both
    // derive from the same cleaned string.
    const std::string plain = StripColourCodes(text.c_str());
    player->SetName(plain.c_str());  // refuses a plain name of 63 characters: the old one stays
    player->SetColouredName(text.c_str());
    SendPlayerName(*player);
    return ReturnBool(vm, true);
}

SQInteger SetPos(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    float pos[3];
    // Negative means an instance of the wrong class and zero means no vector, and each has its own
    // error. The position is touched only when three numbers were read.
    const int got = ReadVectorArg(vm, value, pos);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (got == 0) return RaiseNotMember(vm, "Pos");
    CPlayerPool* player = PlayerOf(ref);
    player->m_position = CVector3{pos[0], pos[1], pos[2]};
    SendPlayerPos(*player);
    return ReturnBool(vm, true);
}

SQInteger SetAngle(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CPlayerPool* player = PlayerOf(ref);
    player->m_angle = static_cast<float>(ReadFloatArg(vm, value));
    SendPlayerAngle(*player);
    return ReturnBool(vm, true);
}

SQInteger SetHealth(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // Limited before the event, so handlers see the value that will be stored: writing 150 reports
    // and stores 100.
    const uint8_t health = LimitHealth(ReadIntArg(vm, value));
    // The ID is copied out because the record may be gone when the event returns; RaiseChange
    // needs it to look the player up again.
    const uint8_t id = PlayerOf(ref)->Id();
    CPlayerPool* player = RaiseChange(EEvent::PlayerHealthChange, id, PlayerOf(ref)->m_health, health);
    if (player) {
        // Stores through the pointer RaiseChange gave back, never through one fetched before the
        // event. A null here means he left during the event, and the script still gets true.
        player->m_health = health;
        SendPlayerHealth(*player, false);
    }
    return ReturnBool(vm, true);
}

SQInteger SetArmour(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // Armour shares the health limit, so it also ends up between 0 and 100.
    const uint8_t armour = LimitHealth(ReadIntArg(vm, value));
    const uint8_t id = PlayerOf(ref)->Id();
    CPlayerPool* player = RaiseChange(EEvent::PlayerArmourChange, id, PlayerOf(ref)->m_armour, armour);
    if (player) {
        player->m_armour = armour;
        SendPlayerArmour(*player);
    }
    return ReturnBool(vm, true);
}

// His class, skin, team and colour from the class; he is not respawned. Both change events are
// raised first, while his old values are stored.
SQInteger SetClass(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CSpawnClass* spawnClass = nullptr;
    // Negative means an instance of the wrong class and raises an error; zero means no usable
    // spawn class and just gives false.
    const int got = GetSpawnClassArg(vm, value, spawnClass);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (got == 0) return ReturnBool(vm, false);
    // Only the number of the class is kept across the events, since a handler may remove the
    // class. The pointer is looked up again after each event, and the change is dropped when the
    // class is gone.
    const uint8_t classId = spawnClass->m_id;
    const uint8_t id = PlayerOf(ref)->Id();
    CPlayerPool* player = RaiseChange(EEvent::PlayerSkinChange, id, PlayerOf(ref)->m_skin, spawnClass->m_skin);
    if (!player) return ReturnBool(vm, true);
    spawnClass = LookupSpawnClass(classId);
    if (!spawnClass) return ReturnBool(vm, true);
    // The old team comes from the record as it is after the first event, so a change made by a
    // skin handler is reported correctly.
    player = RaiseChange(EEvent::PlayerTeamChange, id, player->m_team, spawnClass->m_team);
    if (!player) return ReturnBool(vm, true);
    spawnClass = LookupSpawnClass(classId);
    if (!spawnClass) return ReturnBool(vm, true);
    // Nothing is written until both events are over and both the player and the class were found
    // again, so he never ends up with half of a class.
    player->m_spawnClass = classId;
    player->m_skin = spawnClass->m_skin;
    player->m_team = spawnClass->m_team;
    player->m_colour = spawnClass->m_colour;
    SendPlayerClass(*player);
    return ReturnBool(vm, true);
}

SQInteger SetSkin(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // The event reports the integer as given; the record keeps its low byte.
    const int32_t given = static_cast<int32_t>(ReadIntArg(vm, value));
    const uint8_t id = PlayerOf(ref)->Id();
    CPlayerPool* player = RaiseChange(EEvent::PlayerSkinChange, id, PlayerOf(ref)->m_skin, given);
    if (player) {
        // Writing 300 reports 300 to the handlers and stores 44, so a later read of Skin gives 44.
        player->m_skin = static_cast<uint8_t>(given);
        SendPlayerSkin(*player);
    }
    return ReturnBool(vm, true);
}

SQInteger SetTeam(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    const int32_t given = static_cast<int32_t>(ReadIntArg(vm, value));
    const uint8_t id = PlayerOf(ref)->Id();
    CPlayerPool* player = RaiseChange(EEvent::PlayerTeamChange, id, PlayerOf(ref)->m_team, given);
    if (player) {
        // As with the skin, the event carries the full integer and the record its low byte: 256 is
        // reported as 256 and stored as 0.
        player->m_team = static_cast<uint8_t>(given);
        SendPlayerTeam(*player);
    }
    return ReturnBool(vm, true);
}

SQInteger SetScore(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // Cut to 32 bits before the event, so the number the handlers see is the number stored.
    const int32_t score = static_cast<int32_t>(ReadIntArg(vm, value));
    const uint8_t id = PlayerOf(ref)->Id();
    CPlayerPool* player = RaiseChange(EEvent::PlayerScoreChange, id, PlayerOf(ref)->m_score, score);
    if (player) {
        player->m_score = score;
        SendPlayerScore(*player);
    }
    return ReturnBool(vm, true);
}

SQInteger SetCash(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    const int32_t cash = static_cast<int32_t>(ReadIntArg(vm, value));
    const uint8_t id = PlayerOf(ref)->Id();
    CPlayerPool* player = RaiseChange(EEvent::PlayerCashChange, id, PlayerOf(ref)->m_cash, cash);
    if (player) {
        player->m_cash = cash;
        SendPlayerCash(*player);
    }
    return ReturnBool(vm, true);
}

SQInteger SetFrozen(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CPlayerPool* player = PlayerOf(ref);
    // No change event exists on this path: the flag is set and sent even when it already had that
    // value.
    player->SetFlag(PLAYER_FROZEN, ReadBoolArg(vm, value));
    SendPlayerFrozen(*player);
    return ReturnBool(vm, true);
}

SQInteger SetMarker(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CPlayerPool* player = PlayerOf(ref);
    // The type decides the meaning: the integer 1 is stored as 1, while true is stored as 2 and
    // false as 0. Another type gives false, with nothing stored or sent.
    const SQObjectType type = sq_gettype(vm, value);
    if (type == OT_INTEGER)
        player->m_marker = static_cast<uint8_t>(ReadIntArg(vm, value));
    else if (type == OT_BOOL)
        player->m_marker = ReadBoolArg(vm, value) ? MARKER_SHOWN : 0;
    else
        return ReturnBool(vm, false);
    SendPlayerMarker(*player);
    return ReturnBool(vm, true);
}

SQInteger SetMarkerScale(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // Strict about the type: a float or a bool is not converted but gets the same error text as an
    // unknown key.
    if (sq_gettype(vm, value) != OT_INTEGER) return RaiseNotMember(vm, "MarkerScale");
    CPlayerPool* player = PlayerOf(ref);
    player->m_markerScale = static_cast<uint8_t>(ReadIntArg(vm, value));
    SendPlayerMarkerScale(*player);
    return ReturnBool(vm, true);
}

SQInteger SetMarkerSprite(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    // This key can only be written; its row in the property table has no getter.
    if (sq_gettype(vm, value) != OT_INTEGER) return RaiseNotMember(vm, "MarkerSprite");
    CPlayerPool* player = PlayerOf(ref);
    player->m_markerSprite = static_cast<uint8_t>(ReadIntArg(vm, value));
    SendPlayerMarkerSprite(*player);
    return ReturnBool(vm, true);
}

SQInteger SetColour(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CPlayerPool* player = PlayerOf(ref);
    // The record keeps the low 16 bits of the integer, so 65536 is stored as 0.
    player->m_colour = static_cast<uint16_t>(ReadIntArg(vm, value));
    SendPlayerColour(*player);
    return ReturnBool(vm, true);
}

// Chat only: the chat builders leave a muted sender's lines undelivered.
SQInteger SetMuted(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    PlayerOf(ref)->m_muted = ReadBoolArg(vm, value);
    return ReturnBool(vm, true);
}

SQInteger SetNametag(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CPlayerPool* player = PlayerOf(ref);
    player->m_nametag = ReadBoolArg(vm, value);
    SendPlayerNametag(*player);
    return ReturnBool(vm, true);
}

SQInteger SetNametagColour(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    Colour colour;
    bool isError = false;
    // There are two kinds of failure: one sets isError and becomes a script error, the other just
    // makes the assignment give false.
    if (!GetColourArg(vm, value, colour, isError)) {
        if (isError) return RaiseScriptError(vm, COLOUR_ARG_ERROR);
        return ReturnBool(vm, false);
    }
    CPlayerPool* player = PlayerOf(ref);
    // The alpha a script gives is dropped and 255 is stored, so reading the key back shows 255
    // whatever was written.
    player->m_nametagColour = CRgba{colour.r, colour.g, colour.b, 255};
    SendPlayerNametagColour(*player);
    return ReturnBool(vm, true);
}

SQInteger SetDrunk(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CPlayerPool* player = PlayerOf(ref);
    player->m_drunk = ReadBoolArg(vm, value) ? 1 : 0;
    SendPlayerDrunk(*player);
    return ReturnBool(vm, true);
}

SQInteger SetVirtualWorld(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    const uint8_t world = static_cast<uint8_t>(ReadIntArg(vm, value));
    CPlayerPool* player = PlayerOf(ref);
    // Must come before the vehicle test below: writing the world he is already in must not throw
    // him out of his vehicle, raise the event or send anything. The comparison uses the byte, so
    // 256 counts as world 0.
    if (player->m_virtualWorld == world) return ReturnBool(vm, true);
    const uint8_t id = player->Id();
    // He leaves his vehicle before the world changes, and the clients hear of that first. The
    // release may end with his record gone, so he is looked up again by ID before anything else is
    // read.
    if (PlayerVehicle(*player)) {
        ReleasePlayerVehicle(player);
        player = LookupPlayer(id);
        if (!player) return ReturnBool(vm, true);
        SendPlayerVehicle(*player);
    }
    // The handlers run while he is already on foot but his old world is still stored; world and
    // message follow only if he is still there.
    player = RaiseChange(EEvent::PlayerVirtualWorldChange, id, player->m_virtualWorld, world);
    if (player) {
        player->m_virtualWorld = world;
        SendPlayerVirtualWorld(*player);
    }
    return ReturnBool(vm, true);
}

// Null takes him out; a driverless vehicle takes him as its driver.
SQInteger SetVehicle(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CPlayerPool* player = PlayerOf(ref);
    const uint8_t id = player->Id();
    // Only a seated player is taken out by null. For a player on foot, null goes on to the vehicle
    // fetch below like any other value.
    if (sq_gettype(vm, value) == OT_NULL && PlayerVehicle(*player)) {
        ReleasePlayerVehicle(player);
        // The lookup is repeated because the release may have ended with his record gone; the
        // message is sent only if it is still there.
        if (CPlayerPool* still = LookupPlayer(id)) SendPlayerVehicle(*still);
        return ReturnBool(vm, true);
    }
    EntityRef vehicleRef;
    const int got = FetchEntityArg(vm, value, g_vehicleClassInfo, vehicleRef);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    // Both a value that is no vehicle and an instance whose vehicle has since been removed end up
    // null here and give false without raising an error.
    CVehiclePool* v = got > 0 ? LookupVehicle(vehicleRef.id) : nullptr;
    if (!v) return ReturnBool(vm, false);
    if (v->GetDriver() != SEAT_EMPTY) {
        std::fputs("Vehicle not spawned or has a driver\n", stdout);
        return ReturnBool(vm, false);
    }
    // He is not moved from one vehicle to another: a script has to take him out first, for example
    // by writing null to this key.
    if (PlayerVehicle(*player)) return ReturnBool(vm, false);
    ApplyDriverAssignment(*player, *v);
    SendPlayerVehicle(*player);
    // Raised after he is seated and the clients were told, and its answer is not looked at, so a
    // handler can react to this entry but not prevent it.
    RaiseEvent(EEvent::PlayerEnteredVehicle, {PlayerArg(id), EntityArg(EEventArg::Vehicle, v->GetID()), IntArg(0)});
    return ReturnBool(vm, true);
}

SQInteger SetWantedLevel(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    const uint8_t level = static_cast<uint8_t>(ReadIntArg(vm, value));
    // Out of range gives false and leaves the old level. A value of -1 has become 255 by now and
    // is refused just as 7 is.
    if (level > MAX_WANTED_LEVEL) return ReturnBool(vm, false);
    CPlayerPool* player = PlayerOf(ref);
    player->m_wantedLevel = level;
    SendPlayerWantedLevel(*player);
    return ReturnBool(vm, true);
}

SQInteger SetImmune(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CPlayerPool* player = PlayerOf(ref);
    player->m_immune = ReadBoolArg(vm, value);
    SendPlayerImmune(*player);
    return ReturnBool(vm, true);
}

SQInteger SetAlpha(HSQUIRRELVM vm, const EntityRef& ref, SQInteger value) {
    CPlayerPool* player = PlayerOf(ref);
    player->m_alpha = static_cast<uint8_t>(ReadIntArg(vm, value));
    SendPlayerAlpha(*player);
    return ReturnBool(vm, true);
}

// The keys in the order _get compares them.
const EntityProperty kPlayerProperties[] = {
    {"Name", GetName, SetName},
    {"ColouredName", GetColouredName, SetName},
    {"ID", GetId, nullptr},
    {"IP", GetIp, nullptr},
    {"Ping", GetPing, nullptr},
    {"Pos", GetPos, SetPos},
    {"Angle", GetAngle, SetAngle},
    {"Health", GetHealth, SetHealth},
    {"Armour", GetArmour, SetArmour},
    {"Weapon", GetWeapon, nullptr},
    {"WeaponAmmo", GetWeaponAmmo, nullptr},
    {"WeaponState", GetWeaponState, nullptr},
    {"Vehicle", GetVehicle, SetVehicle},
    {"Class", GetClass, SetClass},
    {"Skin", GetSkin, SetSkin},
    {"Team", GetTeam, SetTeam},
    {"Score", GetScore, SetScore},
    {"Cash", GetCash, SetCash},
    {"Island", GetIsland, nullptr},
    {"Frozen", GetFrozen, SetFrozen},
    {"Marker", GetMarker, SetMarker},
    {"MarkerScale", GetMarkerScale, SetMarkerScale},
    {"MarkerSprite", nullptr, SetMarkerSprite},
    {"Colour", GetColour, SetColour},
    {"Spawned", GetSpawned, nullptr},
    {"Muted", GetMuted, SetMuted},
    {"Velocity", GetVelocity, nullptr},
    {"Nametag", GetNametag, SetNametag},
    {"NametagColour", GetNametagColour, SetNametagColour},
    {"Drunk", GetDrunk, SetDrunk},
    {"VirtualWorld", GetVirtualWorld, SetVirtualWorld},
    {"WantedLevel", GetWantedLevel, SetWantedLevel},
    {"Immune", GetImmune, SetImmune},
    {"Passenger", GetPassenger, nullptr},
    {"VehicleSeat", GetVehicleSeat, nullptr},
    {"Alpha", GetAlpha, SetAlpha},
    {"Train", GetTrain, nullptr},
    {"QFID", GetQfid, nullptr},
};

// ---- methods ------------------------------------------------------------------------------------

SQInteger PlayerToString(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    // Gives the plain name without colour codes, so joining a player to a string in a script
    // yields his name.
    return PushText(vm, player->GetName().c_str());
}

SQInteger PlayerSetWeapon(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    // The row in the method table switches the argument check off for this method, so the count is
    // tested here and a wrong one raises the error.
    const SQInteger args = ScriptArgCount(vm);
    if (args != 1 && args != 2) return RaiseScriptError(vm, "Error in 'Player::SetWeapon' - Wrong number of arguments");
    player->m_weapon = static_cast<uint8_t>(ReadIntArg(vm, 2));
    // Given ammo is cut to 16 bits, so 70000 is stored as 4464; without a second argument he gets
    // the default 250.
    player->m_ammo = args == 2 ? static_cast<uint16_t>(ReadIntArg(vm, 3)) : DEFAULT_WEAPON_AMMO;
    SendPlayerWeapon(*player);
    return ReturnBool(vm, true);
}

SQInteger PlayerClearWeapons(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    player->m_weapon = 0;
    SendPlayerClearWeapons(*player);
    return ReturnBool(vm, true);
}

// The other player of SetIgnored and GetIgnored; on failure the error is raised.
CPlayerPool* OtherPlayer(HSQUIRRELVM vm, const char* pointerError, SQInteger& error) {
    // Separates an instance of another class from a value that leads to no connected player, so
    // each gets its own error text. On success the error variable is left alone.
    bool wrongClass = false;
    CPlayerPool* other = GetPlayerArg(vm, 2, wrongClass);
    if (wrongClass)
        error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    else if (!other)
        error = RaiseScriptError(vm, pointerError);
    return other;
}

SQInteger PlayerGetIgnored(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    CPlayerPool* other = OtherPlayer(vm, "Error in 'Player::GetIgnored' - Invalid player pointer", error);
    if (!other) return error;
    // The list belongs to the player the method is called on and is indexed by the other one's ID,
    // so ignoring works in one direction: A ignoring B says nothing about B ignoring A.
    return ReturnBool(vm, player->m_ignores[other->Id()]);
}

SQInteger PlayerSetIgnored(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    CPlayerPool* other = OtherPlayer(vm, "Error in 'Player::SetIgnored' - Invalid player pointer", error);
    if (!other) return error;
    // Only the server's list changes; no message is sent from here.
    player->m_ignores[other->Id()] = ReadBoolArg(vm, 3);
    return ReturnBool(vm, true);
}

SQInteger PlayerRemoveLimb(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    // Made by a script: his own client is told too.
    SendPlayerRemoveLimb(*player, LimbWireCode(ReadIntArg(vm, 2)), false);
    return ReturnBool(vm, true);
}

SQInteger PlayerSpawn(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    // The table row has no argument check, so the count decides here: no argument takes his
    // current class and one argument the given class. With more, no class is chosen and the result
    // is false.
    const SQInteger args = ScriptArgCount(vm);
    const CSpawnClass* spawnClass = nullptr;
    if (args == 1) {
        CSpawnClass* given = nullptr;
        const int got = GetSpawnClassArg(vm, 2, given);
        if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        spawnClass = given;
    } else if (args == 0) {
        spawnClass = LookupSpawnClass(player->m_spawnClass);
    }
    if (!spawnClass) return ReturnBool(vm, false);
    // Both numbers are copied before the event, because the player and the class pointer may not
    // survive the handlers.
    const uint8_t id = player->Id();
    const uint8_t classId = static_cast<uint8_t>(spawnClass->GetId());

    // Handlers run before the class is applied, so they still see his old class, skin and team.
    // The answer is not used: a handler cannot stop this spawn, but it can remove the player.
    RaiseEvent(EEvent::PlayerSpawn, {PlayerArg(id), EntityArg(EEventArg::SpawnClass, classId)});
    player = LookupPlayer(id);
    if (!player) return ReturnBool(vm, true);

    if (g_settings.output_console) {
        // The name is cleaned for the console and passed as an argument of the format, so a
        // percent sign in it is not read as a format code.
        const std::string name = SanitizeText(player->GetName());
        PrintTagLine("SPAWNED", CONSOLE_CYAN, "%s Spawned.", name.c_str());
    }
    // The class number has to be stored first, because ApplySpawnClass takes no argument and works
    // from the record.
    player->m_spawnClass = classId;
    player->ApplySpawnClass();
    // Both messages come after the class has been applied, so they go out with the new values
    // already in the record.
    SendPlayerSpawned(*player);
    SendPlayerForceSpawn(*player);
    return ReturnBool(vm, true);
}

SQInteger PlayerForceToSpawnScreen(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    // Nothing in the server's record is changed here; the message alone does the work.
    SendPlayerForceToSpawnScreen(*player);
    return ReturnBool(vm, true);
}

SQInteger PlayerSetAnim(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    // The animation number is cut to a byte and sent, not stored, so there is nothing for a script
    // to read back.
    SendPlayerAnim(*player, static_cast<uint8_t>(ReadIntArg(vm, 2)));
    return ReturnBool(vm, true);
}

SQInteger PlayerGetBoundariesLower(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    const CVector3& b = player->m_lowerBoundary;
    PushVectorInstance(vm, b.x, b.y, b.z);
    return 1;
}

SQInteger PlayerGetBoundariesUpper(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    const CVector3& b = player->m_upperBoundary;
    PushVectorInstance(vm, b.x, b.y, b.z);
    return 1;
}

SQInteger PlayerSetBoundaries(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    float lower[3];
    float upper[3];
    // Both corners are read and checked before either is stored, so a bad second argument leaves
    // the old boundaries whole.
    const int gotLower = ReadVectorArg(vm, 2, lower);
    const int gotUpper = ReadVectorArg(vm, 3, upper);
    // A wrong instance class in either corner is reported before a missing vector in the other
    // one.
    if (gotLower < 0 || gotUpper < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    if (gotLower == 0 || gotUpper == 0) return RaiseScriptError(vm, NOT_AN_INSTANCE);
    // Scripts may give the corners in any order; nothing checks that lower is below upper.
    player->m_lowerBoundary = CVector3{lower[0], lower[1], lower[2]};
    player->m_upperBoundary = CVector3{upper[0], upper[1], upper[2]};
    SendPlayerBoundaries(*player);
    return ReturnBool(vm, true);
}

SQInteger PlayerSetVehicleEnterDoor(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    // Kept on the server without a message. EnterVehicle overwrites it with its own door argument.
    player->m_entryDoor = static_cast<uint8_t>(ReadIntArg(vm, 2));
    return ReturnBool(vm, true);
}

SQInteger PlayerRemoveFromVehicle(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetSelfPlayer(vm, error);
    if (!player) return error;
    if (!PlayerVehicle(*player)) return ReturnBool(vm, false);
    // Copied before the release, since the record may be gone afterwards and the ID is needed to
    // find out.
    const uint8_t id = player->Id();
    ReleasePlayerVehicle(player);
    if (CPlayerPool* still = LookupPlayer(id)) SendPlayerVehicle(*still);
    return ReturnBool(vm, true);
}

constexpr const char* ENTRY_SELF_ERROR = "Error in Player::EnterVehicle: 'self' is not an instance of Player";

// Both entry methods name the entry method in their self error.
CPlayerPool* GetEntrySelf(HSQUIRRELVM vm, SQInteger& error) {
    // Does its own fetch in place of GetSelfPlayer, so that a player who has left gets the text
    // above. Callers return the error variable whenever the result is null.
    EntityRef ref;
    const int got = FetchEntityArg(vm, 1, g_playerClassInfo, ref);
    if (got < 0) {
        error = RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
        return nullptr;
    }
    CPlayerPool* player = got > 0 ? LookupPlayer(ref.id) : nullptr;
    if (!player) error = RaiseScriptError(vm, ENTRY_SELF_ERROR);
    return player;
}

// Squared distance below which a script may put him into a vehicle (10 units).
constexpr float ENTER_RANGE_SQUARED = 100.0f;
// These three are the kind argument of SendPlayerVehicleEntryExit: EnterVehicle sends 14 or 15
// depending on the door, and ExitVehicle sends 13.
constexpr uint8_t ENTRY_KIND_EXIT = 13;
constexpr uint8_t ENTRY_KIND_PASSENGER = 14;
constexpr uint8_t ENTRY_KIND_DRIVER = 15;

SQInteger PlayerEnterVehicle(HSQUIRRELVM vm) {
    // Works in stages: range and seat check, event, the same seat check again, reservation,
    // message. He is not seated here; the seat is only held for him while the clients are told to
    // start the entry.
    SQInteger error = 0;
    CPlayerPool* player = GetEntrySelf(vm, error);
    if (!player) return error;
    EntityRef vehicleRef;
    const int got = FetchEntityArg(vm, 2, g_vehicleClassInfo, vehicleRef);
    if (got < 0) return RaiseScriptError(vm, INVALID_INSTANCE_ERROR);
    CVehiclePool* v = got > 0 ? LookupVehicle(vehicleRef.id) : nullptr;
    if (!v) return RaiseScriptError(vm, "Error in Player::EnterVehicle: invalid Vehicle instance");
    const uint8_t door = static_cast<uint8_t>(ReadIntArg(vm, 3));
    const uint8_t id = player->Id();

    const float dx = player->m_position.x - v->m_position.x;
    const float dy = player->m_position.y - v->m_position.y;
    const float dz = player->m_position.z - v->m_position.z;
    // Comparing squares saves the root: an offset of 6, 7, 0 gives 85 and passes, while 6, 8, 0
    // gives exactly 100 and is refused. Writing the test as a negated less-than also refuses a
    // position that is not a number.
    if (!v->IsStreamedFor(id) || !(dx * dx + dy * dy + dz * dz < ENTER_RANGE_SQUARED)) return ReturnBool(vm, false);
    player->m_entryDoor = door;
    const uint8_t seat = SeatOfEntryCode(door);
    const bool driver = door == ENTRY_DOOR_DRIVER;
    // For the driver's door the driver entry is tested, for another door the occupant of its seat.
    // A reserved seat is not empty, so a second entry to it is refused while the first is under
    // way.
    if (driver ? v->GetDriver() != SEAT_EMPTY : v->GetSeatOccupant(seat) != SEAT_EMPTY) return ReturnBool(vm, false);

    // Taken before the event because the pointer may not survive it: a handler can remove the
    // vehicle, and the handle is resolved again afterwards.
    const CEntityHandle handle = VehicleTable.HandleOf(v);
    // Unlike the change events, this one can be refused: a false answer ends the entry before
    // anything is reserved.
    if (!RaiseEvent(EEvent::PlayerEnteringVehicle,
                    {PlayerArg(id), EntityArg(EEventArg::Vehicle, v->GetID()), IntArg(door)}))
        return ReturnBool(vm, false);
    player = LookupPlayer(id);
    v = ResolveVehicle(handle);
    if (!player || !v) return ReturnBool(vm, false);
    // The same test as before the event, because a handler may have put somebody into the seat in
    // the meantime. Without it the reservation would overwrite that occupant.
    if (driver ? v->GetDriver() != SEAT_EMPTY : v->GetSeatOccupant(seat) != SEAT_EMPTY) return ReturnBool(vm, false);
    // A driver's entry reserves the driver entry as well as the seat, so neither check above lets
    // another player in.
    if (driver) v->SetDriver(SEAT_RESERVED);
    v->SetSeatOccupant(seat, SEAT_RESERVED);
    // His entry owns the reservation, so a failed entry or his leaving frees it again.
    player->m_entryVehicle = handle;
    SendPlayerVehicleEntryExit(*player, driver ? ENTRY_KIND_DRIVER : ENTRY_KIND_PASSENGER, v->GetID());
    return ReturnBool(vm, true);
}

SQInteger PlayerExitVehicle(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CPlayerPool* player = GetEntrySelf(vm, error);
    if (!player) return error;
    // A road vehicle or a train carriage; only the road vehicle raises the event.
    IVehiclePoolInterface* v = ResolveAnyVehicle(player->m_vehicle);
    if (!v) return ReturnBool(vm, false);
    // ID and handle are copied out before the event, as both the player and the vehicle may be
    // gone when it returns.
    const uint8_t id = player->Id();
    const CEntityHandle handle = player->m_vehicle;
    v->SetEnterExitPending(true);
    // A train carriage skips this whole block, so no handler runs and both pointers are still good
    // for the message below.
    if (v->GetVehicleKind() == VEHICLE_KIND_ROAD) {
        if (!RaiseEvent(EEvent::PlayerExitingVehicle, {PlayerArg(id), EntityArg(EEventArg::Vehicle, v->GetID())}))
            return ReturnBool(vm, true);
        // Both are looked up again, the player by ID and the vehicle by its handle; if either is
        // gone there is nobody or nothing to send the exit for.
        player = LookupPlayer(id);
        v = ResolveAnyVehicle(handle);
        if (!player || !v) return ReturnBool(vm, true);
    }
    SendPlayerVehicleEntryExit(*player, ENTRY_KIND_EXIT, v->GetID());
    return ReturnBool(vm, true);
}

// Counts include the instance itself, so 1 means no script arguments. The two rows with count 0
// and no type mask, SetWeapon and Spawn, check their arguments themselves. There is no constructor
// row, and the row of nulls ends the list.
const ScriptMethodDecl kPlayerMethods[] = {
    {"_typeof", EntityTypeOf<g_playerClassInfo>, 1, nullptr},
    {"_set", EntitySet<g_playerClassInfo>, 3, "xs|n"},
    {"_get", EntityGet<g_playerClassInfo>, 2, "xs"},
    {"_tostring", PlayerToString, 1, "x"},
    {"_cmp", EntityCompare<g_playerClassInfo>, 2, "xx"},
    {"SetWeapon", PlayerSetWeapon, 0, nullptr},
    {"ClearWeapons", PlayerClearWeapons, 1, "x"},
    {"GetIgnored", PlayerGetIgnored, 2, "xx"},
    {"SetIgnored", PlayerSetIgnored, 3, "xxb"},
    {"RemoveLimb", PlayerRemoveLimb, 2, "xi"},
    {"Spawn", PlayerSpawn, 0, nullptr},
    {"ForceToSpawnScreen", PlayerForceToSpawnScreen, 1, "x"},
    {"SetAnim", PlayerSetAnim, 2, "xi"},
    {"GetBoundariesLower", PlayerGetBoundariesLower, 1, "x"},
    {"GetBoundariesUpper", PlayerGetBoundariesUpper, 1, "x"},
    {"SetBoundaries", PlayerSetBoundaries, 3, "xxx"},
    {"SetVehicleEnterDoor", PlayerSetVehicleEnterDoor, 2, "xi"},
    {"RemoveFromVehicle", PlayerRemoveFromVehicle, 1, "x"},
    {"EnterVehicle", PlayerEnterVehicle, 3, "xxi"},
    {"ExitVehicle", PlayerExitVehicle, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

const ScriptClassDecl g_playerClassDecl = {"Player", nullptr, kPlayerMethods};
// Declared in the header and defined only here, after the tables it points to, while the method
// table above already uses it as a template argument.
const EntityClassInfo g_playerClassInfo = {"Player", ScriptClassTag(g_playerClassDecl), PlayerExists, kPlayerProperties,
                                           sizeof(kPlayerProperties) / sizeof(kPlayerProperties[0])};

// Has three outcomes: a player, null with wrongClass set for an instance of another class, and
// null with it clear for a value that names no connected player. Callers test the flag first to
// pick the error text.
CPlayerPool* GetPlayerArg(HSQUIRRELVM vm, SQInteger index, bool& wrongClass) {
    EntityRef ref;
    const int got = FetchEntityArg(vm, index, g_playerClassInfo, ref);
    wrongClass = got < 0;
    return got > 0 ? LookupPlayer(ref.id) : nullptr;
}

// Null means the call has failed and error holds the value the method must return to Squirrel,
// which is why the methods above begin by returning it. The pointer is good only until the next
// event.
CPlayerPool* GetSelfPlayer(HSQUIRRELVM vm, SQInteger& error) {
    EntityRef ref;
    if (!FetchSelf(vm, g_playerClassInfo, ref, error)) return nullptr;
    return LookupPlayer(ref.id);
}

// Only the ID is filled in and the owner keeps its default. The instance stores no pointer, so it
// can outlive the player's connection, and later uses look him up again.
bool PushPlayerInstance(HSQUIRRELVM vm, uint32_t playerId) {
    EntityRef ref;
    ref.id = playerId;
    return PushEntityInstance(vm, g_playerClassInfo, ref);
}

// Parts 2 to 5 move up by one and part 6 becomes 2; other numbers, 0 and 1 included, give 0. The
// full 64-bit value is compared, so a large number is not cut down to a valid part.
uint8_t LimbWireCode(int64_t bodyPart) {
    switch (bodyPart) {
        case 2:
            return 3;
        case 3:
            return 4;
        case 4:
            return 5;
        case 5:
            return 6;
        case 6:
            return 2;
        default:
            return 0;
    }
}

uint8_t LimitHealth(int64_t value) {
    // The cut to a byte comes before the limit, and that order shows in the results: 150 gives
    // 100, 256 gives 0, and -1 becomes 255 and then 100.
    const uint8_t low = static_cast<uint8_t>(value);
    return low > 100 ? 100 : low;
}
