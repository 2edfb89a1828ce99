#pragma once
// Every kind of world entity, with the capacity of its table.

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
    Socket,
};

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

struct CEntityKindInfo {
    EntityKind kind;
    const char* name;
    size_t capacity;  // slots of the table, or of one owner's row for client kinds
    bool perPlayer;   // one row per player ID
};

// One row per kind, in the order of EntityKind.
extern const CEntityKindInfo g_entityKinds[];
extern const size_t g_entityKindCount;
const CEntityKindInfo& EntityKindInfo(EntityKind kind);
