#include "world/entity_kinds.h"

const CEntityKindInfo g_entityKinds[] = {
    {EntityKind::Player, "Player", MAX_PLAYERS, false},
    {EntityKind::Vehicle, "Vehicle", MAX_VEHICLES, false},
    {EntityKind::Train, "Train", MAX_TRAINS, false},
    {EntityKind::Object, "Object", MAX_OBJECTS, false},
    {EntityKind::Pickup, "Pickup", MAX_PICKUPS, false},
    {EntityKind::Checkpoint, "Checkpoint", MAX_CHECKPOINTS, false},
    {EntityKind::ClientCheckpoint, "ClientCheckpoint", MAX_CLIENT_CHECKPOINTS_ROW, true},
    {EntityKind::Sphere, "Sphere", MAX_SPHERES, false},
    {EntityKind::ClientSphere, "ClientSphere", MAX_CLIENT_SPHERES_ROW, true},
    {EntityKind::Blip, "Blip", MAX_BLIPS, false},
    {EntityKind::ClientBlip, "ClientBlip", MAX_CLIENT_BLIPS_ROW, true},
    {EntityKind::SpawnClass, "SpawnClass", MAX_SPAWN_CLASSES, false},
    {EntityKind::SpawnScreen, "SpawnScreen", MAX_SPAWN_SCREENS, false},
    {EntityKind::CustomColour, "CustomColour", MAX_CUSTOM_COLOURS, false},
    {EntityKind::ClientScript, "ClientScript", MAX_CLIENT_SCRIPTS, false},
    {EntityKind::Sound, "Sound", MAX_SOUNDS, false},
    {EntityKind::Sprite, "Sprite", MAX_SPRITES, false},
    {EntityKind::Timer, "Timer", MAX_TIMERS, false},
    {EntityKind::Socket, "Socket", MAX_SOCKETS, false},
};
const size_t g_entityKindCount = sizeof(g_entityKinds) / sizeof(g_entityKinds[0]);

const CEntityKindInfo& EntityKindInfo(EntityKind kind) {
    return g_entityKinds[static_cast<size_t>(kind)];
}
