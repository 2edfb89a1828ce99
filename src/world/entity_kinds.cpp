/*
 * Holds one constant row per entity kind, checks the rows at compile time, and answers questions
 * about all kinds by walking them. Because the checks force each row's index to equal its kind,
 * the rows and the registered hooks can both be indexed by kind. LiveCount, the shutdown release
 * and the player clean-up fetch their function through HookOf, which takes the row's own hook or
 * else the one registered from above. A kind with neither counts 0 and is passed over.
 */
#include "world/entity_kinds.h"

#include "world/blip_pool.h"
#include "world/checkpoint_pool.h"
#include "world/client_files.h"
#include "world/object_pool.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"
#include "world/player_slots.h"
#include "world/spawn_pool.h"
#include "world/sphere_pool.h"
#include "world/train_pool.h"
#include "world/vehicle_pool.h"

namespace {

// Hooks for a kind whose table needs nothing beyond the table's own operations.
template <auto& Table>
size_t TableCount() {
    // The table is a template argument, so each instance is a plain function without parameters
    // whose address fits the row's liveCount column.
    return Table.Count();
}
template <auto& Table>
void TableRelease() {
    Table.ReleaseAll();
}
// For the per-player kinds: the leaving player's row goes.
template <auto& Table>
[[maybe_unused]] void TableReleasePlayer(uint8_t id) {
    Table.ReleasePlayer(id);
}

// As constants, EVENT | RESULT is a constant expression of value 3, which the braces of a row may
// narrow from int to the uint8_t of argUse.
constexpr uint8_t EVENT = ARG_USE_EVENT;
constexpr uint8_t RESULT = ARG_USE_RESULT;
constexpr uint32_t NO_ARG = SCRIPT_ARG_NONE;
constexpr uint32_t NO_CODE = SCRIPT_ENTITY_NONE;

}  // namespace

// The kinds without hooks have no table yet: their rows count 0 and release nothing until
// their files fill the hook columns.
//
// kind, name, capacity, per player,
//     script argument code and use, script reference code, owned list,
//     summary label and line, 127/17 field, stream pass,
//     live count, release, player left
constexpr CEntityKindInfo g_entityKinds[] = {
    {EntityKind::Player, "Player", MAX_PLAYERS, false,                     //
     SCRIPT_ARG_PLAYER, EVENT | RESULT, SCRIPT_ENTITY_PLAYER, OWNED_NONE,  //
     nullptr, 0, POOL_PLAYERS, STREAM_NONE,                                //
     ConnectedPlayerCount, ReleaseAllPlayers, ForgetPlayerId},
    {EntityKind::Vehicle, "Vehicle", MAX_VEHICLES, false,                       //
     SCRIPT_ARG_VEHICLE, EVENT | RESULT, SCRIPT_ENTITY_VEHICLE, OWNED_VEHICLE,  //
     "Vehicles", 4, POOL_VEHICLES, STREAM_VEHICLES,                             //
     VehicleCount, ReleaseAllVehicles, ForgetPlayerInVehicles},
    {EntityKind::Train, "Train", MAX_TRAINS, false,  //
     NO_ARG, 0, NO_CODE, OWNED_NONE,                 //
     nullptr, 0, POOL_TRAIN_CARRIAGES, STREAM_NONE,  //
     TrainCount, ReleaseAllTrains, ForgetPlayerInTrains},
    {EntityKind::Object, "Object", MAX_OBJECTS, false,  //
     NO_ARG, 0, SCRIPT_ENTITY_OBJECT, OWNED_OBJECT,     //
     "Objects", 5, POOL_OBJECTS, STREAM_NONE,           //
     TableCount<ObjectTable>, TableRelease<ObjectTable>, nullptr},
    {EntityKind::Pickup, "Pickup", MAX_PICKUPS, false,              //
     SCRIPT_ARG_PICKUP, EVENT, SCRIPT_ENTITY_PICKUP, OWNED_PICKUP,  //
     "Pickups", 6, POOL_PICKUPS, STREAM_PICKUPS,                    //
     PickupCount, ReleaseAllPickups, PickupsForgetPlayer},
    {EntityKind::Checkpoint, "Checkpoint", MAX_CHECKPOINTS, false,              //
     SCRIPT_ARG_CHECKPOINT, EVENT, SCRIPT_ENTITY_CHECKPOINT, OWNED_CHECKPOINT,  //
     nullptr, 0, POOL_CHECKPOINTS, STREAM_CHECKPOINTS,                          //
     LiveCheckpointCount, ReleaseAllCheckpoints, CheckpointPlayerLeft},
    {EntityKind::ClientCheckpoint, "ClientCheckpoint", MAX_CLIENT_CHECKPOINTS_ROW, true,  //
     SCRIPT_ARG_CHECKPOINT, EVENT, SCRIPT_ENTITY_CHECKPOINT, OWNED_CHECKPOINT,            //
     nullptr, 0, POOL_NONE, STREAM_NONE,                                                  //
     LiveClientCheckpointCount, ReleaseAllClientCheckpoints, ClientCheckpointPlayerLeft},
    {EntityKind::Sphere, "Sphere", MAX_SPHERES, false,              //
     SCRIPT_ARG_SPHERE, EVENT, SCRIPT_ENTITY_SPHERE, OWNED_SPHERE,  //
     nullptr, 0, POOL_SPHERES, STREAM_SPHERES,                      //
     LiveSphereCount, ReleaseAllSpheres, SpherePlayerLeft},
    {EntityKind::ClientSphere, "ClientSphere", MAX_CLIENT_SPHERES_ROW, true,  //
     SCRIPT_ARG_SPHERE, EVENT, SCRIPT_ENTITY_SPHERE, OWNED_SPHERE,            //
     nullptr, 0, POOL_NONE, STREAM_SPHERES,                                   //
     LiveClientSphereCount, ReleaseAllClientSpheres, ClientSpherePlayerLeft},
    {EntityKind::Blip, "Blip", MAX_BLIPS, false,  //
     NO_ARG, 0, SCRIPT_ENTITY_BLIP, OWNED_BLIP,   //
     nullptr, 0, POOL_BLIPS, STREAM_NONE,         //
     LiveBlipCount, ReleaseAllBlips, nullptr},
    {EntityKind::ClientBlip, "ClientBlip", MAX_CLIENT_BLIPS_ROW, true,  //
     NO_ARG, 0, SCRIPT_ENTITY_BLIP, OWNED_BLIP,                         //
     nullptr, 0, POOL_NONE, STREAM_NONE,                                //
     LiveClientBlipCount, ReleaseAllClientBlips, ClientBlipPlayerLeft},
    {EntityKind::SpawnClass, "SpawnClass", MAX_SPAWN_CLASSES, false,      //
     SCRIPT_ARG_SPAWNCLASS, EVENT, SCRIPT_ENTITY_SPAWNCLASS, OWNED_NONE,  //
     "Classes", 2, POOL_SPAWN_CLASSES, STREAM_NONE,                       //
     TableCount<SpawnClassTable>, TableRelease<SpawnClassTable>, nullptr},
    {EntityKind::SpawnScreen, "SpawnScreen", MAX_SPAWN_SCREENS, false,  //
     NO_ARG, 0, NO_CODE, OWNED_NONE,                                    //
     "Spawnscreens", 3, POOL_SPAWN_SCREENS, STREAM_NONE,                //
     TableCount<SpawnScreenTable>, TableRelease<SpawnScreenTable>, nullptr},
    {EntityKind::CustomColour, "CustomColour", MAX_CUSTOM_COLOURS, false,  //
     NO_ARG, 0, NO_CODE, OWNED_NONE,                                       //
     "Custom Colours", 1, POOL_CUSTOM_COLOURS, STREAM_NONE,                //
     CustomColourCount, ReleaseAllCustomColours, nullptr},
    {EntityKind::ClientScript, "ClientScript", MAX_CLIENT_SCRIPTS, false,  //
     NO_ARG, 0, NO_CODE, OWNED_NONE,                                       //
     nullptr, 0, POOL_CLIENT_SCRIPTS, STREAM_NONE,                         //
     ClientScriptCount, ReleaseAllClientScripts, nullptr},
    {EntityKind::Sound, "Sound", MAX_SOUNDS, false,  //
     NO_ARG, 0, NO_CODE, OWNED_NONE,                 //
     nullptr, 0, POOL_SOUNDS, STREAM_NONE,           //
     SoundCount, ReleaseAllSounds, nullptr},
    {EntityKind::Sprite, "Sprite", MAX_SPRITES, false,  //
     NO_ARG, 0, NO_CODE, OWNED_NONE,                    //
     nullptr, 0, POOL_SPRITES, STREAM_NONE,             //
     SpriteCount, ReleaseAllSprites, nullptr},
    {EntityKind::Timer, "Timer", MAX_TIMERS, false,               //
     SCRIPT_ARG_TIMER, RESULT, SCRIPT_ENTITY_TIMER, OWNED_TIMER,  //
     nullptr, 0, POOL_NONE, STREAM_NONE,                          //
     nullptr, nullptr, nullptr},
    {EntityKind::Socket, "Socket", MAX_SOCKETS, false,               //
     SCRIPT_ARG_SOCKET, RESULT, SCRIPT_ENTITY_SOCKET, OWNED_SOCKET,  //
     nullptr, 0, POOL_NONE, STREAM_NONE,                             //
     nullptr, nullptr, nullptr},
};
// Derived from the array itself, so comparing it with ENTITY_KIND_COUNT shows a missing or surplus
// row. The header's extern declarations give both constants external linkage; without them they
// would be local to this file.
constexpr size_t g_entityKindCount = sizeof(g_entityKinds) / sizeof(g_entityKinds[0]);

// ---- the checks that keep the rows sound ----------------------------------------------------

namespace {

// EntityKindInfo uses the kind as an index without searching, so two swapped rows would hand out
// each other's facts. The length is compared first, since a missing last row would pass the loop.
constexpr bool RowsInKindOrder() {
    if (g_entityKindCount != ENTITY_KIND_COUNT) return false;
    for (size_t i = 0; i < g_entityKindCount; ++i)
        if (static_cast<size_t>(g_entityKinds[i].kind) != i) return false;
    return true;
}

// Two rows may share a reference code or an owned list only as a world kind and its per-player
// twin, and then they share both.
constexpr bool Twins(const CEntityKindInfo& a, const CEntityKindInfo& b) {
    // Checkpoint and ClientCheckpoint pass: one is per player and the other is not, and both have
    // code 9, argument code 9 and OWNED_CHECKPOINT. Blip and ClientBlip pass too, as their equal
    // argument codes are both SCRIPT_ARG_NONE.
    return a.perPlayer != b.perPlayer && a.scriptEntity == b.scriptEntity && a.owned == b.owned &&
           a.scriptArg == b.scriptArg;
}

constexpr bool CodesUnique() {
    for (size_t i = 0; i < g_entityKindCount; ++i) {
        // Starting at i + 1 compares each pair once and never a row with itself.
        for (size_t j = i + 1; j < g_entityKindCount; ++j) {
            const CEntityKindInfo& a = g_entityKinds[i];
            const CEntityKindInfo& b = g_entityKinds[j];
            // The "none" values are left out of the comparison because unrelated rows share them,
            // as Train and SpawnScreen do.
            const bool sameCode = a.scriptEntity != SCRIPT_ENTITY_NONE && a.scriptEntity == b.scriptEntity;
            const bool sameList = a.owned != OWNED_NONE && a.owned == b.owned;
            const bool sameArg = a.scriptArg != SCRIPT_ARG_NONE && a.scriptArg == b.scriptArg;
            // One shared column is enough to demand a full twin, so a new kind that borrows only
            // another's owned list stops the build.
            if ((sameCode || sameList || sameArg) && !Twins(a, b)) return false;
        }
    }
    return true;
}

// Every owned list but the HashTable store's belongs to a kind; no row names that one or a
// value beyond the lists.
constexpr bool OwnedListsCovered() {
    for (int list = 0; list < OWNED_KIND_COUNT; ++list) {
        bool named = false;
        for (size_t i = 0; i < g_entityKindCount; ++i)
            if (g_entityKinds[i].owned == list) named = true;
        // One comparison covers both cases: an ordinary list must be named by some row, and the
        // HashTable list by none. For OWNED_HASHTABLE the right side is false, so a row naming it
        // makes the two differ.
        if (named != (list != OWNED_HASHTABLE)) return false;
    }
    // The loop above looks only for the values 0 to OWNED_KIND_COUNT - 1, so a row with a value
    // outside them would go unseen there. OWNED_NONE, -1, is allowed.
    for (size_t i = 0; i < g_entityKindCount; ++i)
        if (g_entityKinds[i].owned < OWNED_NONE || g_entityKinds[i].owned >= OWNED_KIND_COUNT) return false;
    return true;
}

// An argument code names an entity, never a value type; an event argument's code is its
// reference code; a code is used, and a use has a code.
constexpr bool ArgCodesSound() {
    for (size_t i = 0; i < g_entityKindCount; ++i) {
        const CEntityKindInfo& r = g_entityKinds[i];
        // Both must be "none" or neither. A code without a use fails, and so does a use without a
        // code.
        if ((r.scriptArg == SCRIPT_ARG_NONE) != (r.argUse == ARG_USE_NONE)) return false;
        if (r.scriptArg == SCRIPT_ARG_NONE) continue;
        // Turns away 0 to 4, 12, and 15 upwards, which leaves 5 to 11, 13 and 14 for entities.
        if (r.scriptArg <= SCRIPT_ARG_USERPOINTER || r.scriptArg == SCRIPT_ARG_VECTOR || r.scriptArg >= SCRIPT_ARG_NULL)
            return false;
        // Only event arguments need equal codes. Timer has argument code 14 and reference code 18,
        // and passes because its use is RESULT alone.
        if ((r.argUse & ARG_USE_EVENT) && r.scriptArg != r.scriptEntity) return false;
        if (r.scriptEntity == SCRIPT_ENTITY_NONE) return false;
    }
    return true;
}

// Summary lines 1..n, each once.
constexpr bool SummaryLinesContiguous() {
    size_t lines = 0;
    for (size_t i = 0; i < g_entityKindCount; ++i) {
        const CEntityKindInfo& r = g_entityKinds[i];
        // ForEachSummaryLine prints the label of any row with a line number, so a number without a
        // label would hand the callback a null text.
        if ((r.summaryLabel == nullptr) != (r.summaryLine == 0)) return false;
        if (r.summaryLine) ++lines;
    }
    for (size_t line = 1; line <= lines; ++line) {
        size_t seen = 0;
        for (size_t i = 0; i < g_entityKindCount; ++i)
            if (g_entityKinds[i].summaryLine == line) ++seen;
        if (seen != 1) return false;
    }
    return true;
}

// A 127/17 field counts one table.
constexpr bool PoolFieldsUnique() {
    for (size_t i = 0; i < g_entityKindCount; ++i) {
        // This check sits in the outer loop so that the last row, which has no partner left to
        // compare with, is tested too.
        if (g_entityKinds[i].poolCount >= POOL_FIELD_COUNT) return false;
        for (size_t j = i + 1; j < g_entityKindCount; ++j)
            if (g_entityKinds[i].poolCount != POOL_NONE && g_entityKinds[i].poolCount == g_entityKinds[j].poolCount)
                return false;
    }
    return true;
}

// These run in the compiler, so a row that breaks a rule stops the build and nothing is checked at
// run time.
static_assert(RowsInKindOrder(), "one row per EntityKind, in its order");
static_assert(CodesUnique(), "a script code or owned list shared by two rows that are not world and per-player twins");
static_assert(OwnedListsCovered(), "an owned list without a row, or a row naming the HashTable list");
static_assert(ArgCodesSound(), "an argument code that is a value type, unused, or unlike the reference code");
static_assert(SummaryLinesContiguous(), "summary lines must be 1..n, each once, each with a label");
static_assert(PoolFieldsUnique(), "two rows count into one 127/17 field");

}  // namespace

// ---- lookups and loops ----------------------------------------------------------------------

namespace {

// Written only during start-up (and by tests), before other threads read them.
CEntityKindHooks g_registeredHooks[ENTITY_KIND_COUNT];

// The two member pointers name the same hook in both structs. Hook is deduced from each, and the
// three hooks have different signatures, so pairing liveCount with releaseAll does not compile.
// The choice is made per column: a row with its own liveCount but a null playerLeft still uses a
// registered playerLeft.
template <typename Hook>
Hook HookOf(const CEntityKindInfo& row, Hook CEntityKindInfo::*own, Hook CEntityKindHooks::*registered) {
    if (row.*own) return row.*own;
    return g_registeredHooks[static_cast<size_t>(row.kind)].*registered;
}

}  // namespace

// Copies the whole set over the earlier one, so a hook left null in a second call removes the one
// registered before. The caller's struct need not outlive the call. A kind outside the enum is
// ignored.
void SetEntityKindHooks(EntityKind kind, const CEntityKindHooks& hooks) {
    const size_t index = static_cast<size_t>(kind);
    if (index < ENTITY_KIND_COUNT) g_registeredHooks[index] = hooks;
}

// Has no range check, so the kind must be one of the enum's values. The reference points into the
// constant rows and stays valid for the whole run.
const CEntityKindInfo& EntityKindInfo(EntityKind kind) {
    return g_entityKinds[static_cast<size_t>(kind)];
}

const CEntityKindInfo* EntityKindOfScriptCode(uint32_t scriptEntity) {
    // Without this, SCRIPT_ENTITY_NONE would match the first row that has no code, which is Train.
    if (scriptEntity == SCRIPT_ENTITY_NONE) return nullptr;
    for (const CEntityKindInfo& row : g_entityKinds)
        if (row.scriptEntity == scriptEntity && !row.perPlayer) return &row;
    return nullptr;
}

OwnedKind OwnedKindOf(uint32_t scriptEntity) {
    // Asked first because no row has this code, so the lookup below would answer OWNED_NONE.
    if (scriptEntity == SCRIPT_ENTITY_HASHTABLE) return OWNED_HASHTABLE;
    const CEntityKindInfo* row = EntityKindOfScriptCode(scriptEntity);
    // OWNED_NONE also comes back for a code that has a row but no list, such as the player's, so
    // it does not show that the code is unknown.
    return row ? row->owned : OWNED_NONE;
}

size_t LiveCount(const CEntityKindInfo& row) {
    const auto count = HookOf(row, &CEntityKindInfo::liveCount, &CEntityKindHooks::liveCount);
    return count ? count() : 0;
}

size_t StreamPassCount(StreamPass pass) {
    size_t count = 0;
    // STREAM_NONE stands in many rows, such as Player and Object, and their entities would
    // otherwise be added up as if they formed a pass.
    if (pass == STREAM_NONE) return 0;
    for (const CEntityKindInfo& row : g_entityKinds)
        if (row.streamPass == pass) count += LiveCount(row);
    return count;
}

void ForEachSummaryLine(uint8_t first, uint8_t last, void (*print)(const char* label, size_t count)) {
    for (unsigned line = first; line <= last && line != 0; ++line)
        for (const CEntityKindInfo& row : g_entityKinds)
            if (row.summaryLine == line) print(row.summaryLabel, LiveCount(row));
}

void ReleaseAllEntityKinds() {
    // The test comes before the decrement, so the unsigned index runs from the last row down to 0
    // without wrapping. The order matters to the checkpoints: their release looks up players to
    // lower the streamed counts, so it has to come before the players' own.
    for (size_t i = g_entityKindCount; i-- > 0;)
        if (const auto release = HookOf(g_entityKinds[i], &CEntityKindInfo::releaseAll, &CEntityKindHooks::releaseAll))
            release();
}

// The Player row comes first, so ForgetPlayerId has already run when the other kinds' hooks are
// called. The ID is passed on unchecked, and a hook that indexes by it must check the range
// itself, as CheckpointPlayerLeft does.
void RunPlayerLeftCleanups(uint8_t id) {
    for (const CEntityKindInfo& row : g_entityKinds)
        if (const auto cleanUp = HookOf(row, &CEntityKindInfo::playerLeft, &CEntityKindHooks::playerLeft)) cleanUp(id);
}
