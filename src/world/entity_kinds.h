#pragma once
// The entity-kind registry: every kind of entity the world keeps or a script can name, one row
// per kind in src/world/entity_kinds.cpp, holding every fact that code outside the kind's own
// files needs about it. The loops that used to name each kind by hand walk the rows instead:
// the start-up summary, the live counts of message 127/17, the stream pass counts, the
// shutdown release, the clean-up when a player's ID becomes free, the script argument codes,
// the owned lists of a script and the per-player part of them.
//
// Adding a kind (say Vehicle):
//   1. Its own files: world/vehicle_pool.{h,cpp} with its record and its table (a `using` of
//      CEntityTable or CPerPlayerTable), and its functions for the row: a live count, a
//      release of the whole table, and what to clear when a player's ID becomes free (his
//      bytes in its per-player flags, his seat). Plain tables can use the TableCount,
//      TableRelease and TableReleasePlayer templates of entity_kinds.cpp instead.
//   2. Its row in entity_kinds.cpp. Every kind the protocol has is in EntityKind already and
//      has its row with the codes, the summary line, the 127/17 field and the stream pass
//      filled in, and the three hook columns null: point them at the functions of step 1 and
//      include the kind's header there. That is the whole change outside its own files: the
//      summary, 127/17, the sync passes, the shutdown and every player's leave pick it up. A
//      kind new to the protocol is appended to EntityKind (ENTITY_KIND_COUNT follows the last
//      one) with a new row. The checks at the end of entity_kinds.cpp fail to compile when the
//      rows are not in EntityKind order, two kinds share a script code, owned list or 127/17
//      field (other than a world kind and its per-player twin), or a summary line is missing.
//   3. Above the world (its own files again): its builders (net/family_vehicle.*), its script
//      class and natives (api/vehicle_class.*) with their lines in api/script_api.cpp, and
//      SetOwnedKindHooks for its owned list (script/owned_entities.h); its `Remove` method
//      uses RemoveIfCreatedBy there.
// A kind whose table lives above the world (timers, sockets) leaves the hook columns null and
// registers its hooks with SetEntityKindHooks. Nothing in this folder includes net, script or
// api: what has to tell the clients or the scripts is registered from above.
//
// Thread: the rows are constant; the hooks they name run on the game loop (the main thread
// during start-up and at exit) with the world lock held, the counts also on the sync thread
// under the world lock.

#include <cstddef>
#include <cstdint>

enum class EntityKind : uint8_t {
    Player,
    Vehicle,
    Train,
    Object,
    Pickup,
    Checkpoint,
    ClientCheckpoint,
    Sphere,
    ClientSphere,
    Blip,
    ClientBlip,
    SpawnClass,
    SpawnScreen,
    CustomColour,
    ClientScript,
    Sound,
    Sprite,
    Timer,
    Socket,  // the last kind: ENTITY_KIND_COUNT names it
};
constexpr size_t ENTITY_KIND_COUNT = static_cast<size_t>(EntityKind::Socket) + 1;

constexpr size_t MAX_PLAYERS = 128;
constexpr size_t MAX_VEHICLES = 2500;
constexpr size_t MAX_TRAINS = 13;
constexpr size_t MAX_OBJECTS = 5000;
constexpr size_t MAX_PICKUPS = 5000;
constexpr size_t MAX_CHECKPOINTS = 250;
constexpr size_t MAX_CLIENT_CHECKPOINTS_ROW = 250;  // slots per owner; scripts see only 100
constexpr size_t MAX_SPHERES = 250;
constexpr size_t MAX_CLIENT_SPHERES_ROW = 250;
constexpr size_t MAX_BLIPS = 64;
constexpr size_t MAX_CLIENT_BLIPS_ROW = 64;
constexpr size_t MAX_SPAWN_CLASSES = 150;
constexpr size_t MAX_SPAWN_SCREENS = 150;
constexpr size_t MAX_CUSTOM_COLOURS = 1000;
constexpr size_t MAX_CLIENT_SCRIPTS = 250;
constexpr size_t MAX_SOUNDS = 1000;
constexpr size_t MAX_SPRITES = 1000;
constexpr size_t MAX_TIMERS = 50;
constexpr size_t MAX_SOCKETS = 50;

// Player IDs are one byte; 255 means "no player" in seats and owner fields and "every player"
// in the per-player flag operations.
constexpr uint8_t INVALID_PLAYER_ID = 255;
constexpr uint8_t ALL_PLAYERS = 255;

// The codes by which scripts name values and entities. They belong to the script host's
// interface, but every kind's row names its own, so they are defined with the rows.
//
// Type codes of event arguments and call results.
enum ScriptArgType : uint32_t {
    SCRIPT_ARG_STRING = 0,
    SCRIPT_ARG_INTEGER = 1,
    SCRIPT_ARG_FLOAT = 2,
    SCRIPT_ARG_BOOL = 3,
    SCRIPT_ARG_USERPOINTER = 4,
    SCRIPT_ARG_PLAYER = 5,
    SCRIPT_ARG_VEHICLE = 6,
    SCRIPT_ARG_PICKUP = 7,
    SCRIPT_ARG_CHECKPOINT = 9,
    SCRIPT_ARG_SPHERE = 10,
    SCRIPT_ARG_SPAWNCLASS = 11,
    SCRIPT_ARG_VECTOR = 12,
    SCRIPT_ARG_SOCKET = 13,
    SCRIPT_ARG_TIMER = 14,
    SCRIPT_ARG_NULL = 15,
    SCRIPT_ARG_NONE = 0xFFFFFFFFu,  // a kind that is never an argument or a result
};

// Kinds that can be event arguments, call arguments or owned by a script. The first values
// equal their argument codes. A world kind and its per-player twin share one code (the
// reference's owner tells them apart).
enum ScriptEntityKind : uint32_t {
    SCRIPT_ENTITY_PLAYER = SCRIPT_ARG_PLAYER,
    SCRIPT_ENTITY_VEHICLE = SCRIPT_ARG_VEHICLE,
    SCRIPT_ENTITY_PICKUP = SCRIPT_ARG_PICKUP,
    SCRIPT_ENTITY_CHECKPOINT = SCRIPT_ARG_CHECKPOINT,
    SCRIPT_ENTITY_SPHERE = SCRIPT_ARG_SPHERE,
    SCRIPT_ENTITY_SPAWNCLASS = SCRIPT_ARG_SPAWNCLASS,
    SCRIPT_ENTITY_OBJECT = 16,
    SCRIPT_ENTITY_BLIP = 17,
    SCRIPT_ENTITY_TIMER = 18,
    SCRIPT_ENTITY_SOCKET = 19,
    // A script store (script/), not a world entity: it has a code and an owned list but no row.
    SCRIPT_ENTITY_HASHTABLE = 20,
    SCRIPT_ENTITY_NONE = 0xFFFFFFFFu,
};

// The lists of a script's ownership record (script/owned_entities.h), in the order its
// destructor clears them.
enum OwnedKind : int {
    OWNED_NONE = -1,
    OWNED_VEHICLE = 0,
    OWNED_OBJECT,
    OWNED_PICKUP,
    OWNED_CHECKPOINT,
    OWNED_SPHERE,
    OWNED_TIMER,
    OWNED_SOCKET,
    OWNED_HASHTABLE,  // the one list without a row (see SCRIPT_ENTITY_HASHTABLE)
    OWNED_BLIP,
    OWNED_KIND_COUNT
};

// How a kind's instances reach scripts.
enum ScriptArgUse : uint8_t {
    ARG_USE_NONE = 0,
    ARG_USE_EVENT = 1,   // passed to event handlers as an instance (pinned for the delivery)
    ARG_USE_RESULT = 2,  // a call result that is one of its instances is recognised by class
};

// The live counts that message 127/17 tells a joining client, one per field it has for a table.
enum PoolCountField : uint8_t {
    POOL_NONE = 0,
    POOL_SPAWN_CLASSES,
    POOL_SPAWN_SCREENS,
    POOL_PLAYERS,
    POOL_VEHICLES,
    POOL_OBJECTS,
    POOL_PICKUPS,
    POOL_CHECKPOINTS,
    POOL_SPHERES,
    POOL_BLIPS,
    POOL_CUSTOM_COLOURS,
    POOL_SPRITES,
    POOL_CLIENT_SCRIPTS,
    POOL_SOUNDS,
    POOL_TRAIN_CARRIAGES,
    POOL_FIELD_COUNT
};

// The streaming passes of the sync thread; a pass whose kinds are all empty does not run.
enum StreamPass : uint8_t {
    STREAM_NONE = 0,
    STREAM_VEHICLES,
    STREAM_PICKUPS,
    STREAM_CHECKPOINTS,
    STREAM_SPHERES,
    STREAM_PASS_COUNT
};

struct CEntityKindInfo {
    EntityKind kind;
    const char* name;
    size_t capacity;  // slots of the table, or of one owner's row for client kinds
    bool perPlayer;   // one row per player ID
    // Scripts: the type code of its instances as arguments and results, and where it is used.
    uint32_t scriptArg;
    uint8_t argUse;  // ScriptArgUse bits
    // The code of its references (ScriptEntityRef::kind) and the owned list that files it.
    uint32_t scriptEntity;
    OwnedKind owned;
    // Its line in the start-up summary: label and place among the kind lines (0: no line).
    const char* summaryLabel;
    uint8_t summaryLine;
    PoolCountField poolCount;
    StreamPass streamPass;
    // Hooks into the kind's own file; null where the kind has nothing to do.
    size_t (*liveCount)();           // entities now in its table (all rows for client kinds)
    void (*releaseAll)();            // frees the whole table (shutdown)
    void (*playerLeft)(uint8_t id);  // clears what the table keeps for a player ID that becomes free
};

// One row per kind, in the order of EntityKind.
extern const CEntityKindInfo g_entityKinds[];
extern const size_t g_entityKindCount;
const CEntityKindInfo& EntityKindInfo(EntityKind kind);

// The row of a script reference code (SCRIPT_ENTITY_*): the world kind, never the per-player
// twin. Null for a code without a row.
const CEntityKindInfo* EntityKindOfScriptCode(uint32_t scriptEntity);
// The owned list of a script reference code; OWNED_NONE for a code without one.
OwnedKind OwnedKindOf(uint32_t scriptEntity);

// The same three hooks for a kind whose table lives above the world (script timers and
// sockets live in script/): its own files register them at start-up, before the game-loop and
// sync threads run. A hook in the row's own column is used first.
struct CEntityKindHooks {
    size_t (*liveCount)() = nullptr;
    void (*releaseAll)() = nullptr;
    void (*playerLeft)(uint8_t id) = nullptr;
};
void SetEntityKindHooks(EntityKind kind, const CEntityKindHooks& hooks);

// Loops over the rows.
size_t LiveCount(const CEntityKindInfo& row);
// Sum of the live counts of the kinds a stream pass walks.
size_t StreamPassCount(StreamPass pass);
// Calls print(label, count) for the summary lines first..last, in line order.
void ForEachSummaryLine(uint8_t first, uint8_t last, void (*print)(const char* label, size_t count));
// Every table freed, in reverse row order: Player goes last, since every other kind may point
// at players.
void ReleaseAllEntityKinds();
// Every kind's clean-up for a player ID that becomes free, in row order. Run by DeletePlayer.
void RunPlayerLeftCleanups(uint8_t id);
