#pragma once
// Decoders of the world-state lists a client asks for after it was accepted (127/18 to 30):
// one per list, each giving the records as plain values. Every list but the handling records
// is a header and one block; the handling list is one message per record.
//
// Each decoder gives false when the block does not inflate, the reader runs short, or the
// block holds fewer or more records than its count (more than the padding of a last byte).

#include <cstdint>
#include <string>
#include <vector>

struct SReceivedMessage;

namespace tc {

enum : uint8_t {
    WORLD_LIST_COLOURS = 18,
    WORLD_LIST_SPAWN_CLASSES = 19,
    WORLD_LIST_SPAWN_SCREENS = 20,
    WORLD_LIST_PLAYERS = 21,
    WORLD_LIST_VEHICLES = 22,
    WORLD_LIST_OBJECTS = 23,
    WORLD_LIST_PICKUPS = 24,
    WORLD_LIST_CHECKPOINTS = 25,
    WORLD_LIST_SPHERES = 26,
    WORLD_LIST_BLIPS = 27,
    WORLD_LIST_WEAPONS = 28,
    WORLD_LIST_HANDLING = 29,
    WORLD_LIST_TRAINS = 30,
};

}  // namespace tc

struct SListVec {
    float x = 0, y = 0, z = 0;
};

struct SColourRecord {
    uint16_t id = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct SSpawnClassRecord {
    uint8_t id = 0, skin = 0, team = 0, colour = 0, spawnScreen = 0;
    SListVec position;
    float angle = 0;
    uint8_t weapons[12] = {};  // 0: the slot's bit was 0
    uint32_t ammo[12] = {};
};

struct SSpawnScreenRecord {
    uint8_t id = 0;
    SListVec playerPosition;
    float angle = 0;
    SListVec cameraPosition, cameraLookAt;
};

struct SPlayerRecord {
    uint8_t id = 0;
    bool joined = false;
    // Only when joined:
    std::string name;
    SListVec position;
    float angle = 0;
    uint8_t health = 0, armour = 0, weapon = 0, spawnClass = 0, skin = 0, team = 0, island = 0, alpha = 0;
    int32_t score = 0;
    uint16_t colour = 0;
    bool spawned = false;
    uint8_t marker = 0, markerScale = 0, markerSprite = 0, virtualWorld = 0;
    bool nametag = false;
    uint8_t nametagRgb[3] = {};
};

struct SVehicleRecord {
    uint16_t id = 0;
    int32_t model = 0;
    SListVec position;
    float angle = 0;
    uint8_t health = 0, engineDamage = 0;
    uint8_t rgb[6] = {};  // red, green, blue of colour 1, then of colour 2
    uint8_t status = 0, addon = 0;
    bool hasReportValues = false;  // models 97 and 122
    float reportValues[2] = {};
    bool wrecked = false, siren = false, sirenLight = false;
    uint8_t virtualWorld = 0, lightState = 0;
    bool taxiLight = false;
    uint8_t doors[6] = {}, wheels[4] = {};
    uint32_t panels = 0, lights = 0;
    bool locked = false;
    uint8_t alpha = 0, marker = 0, markerScale = 0, markerSprite = 0;
    uint16_t markerColour = 0;
};

struct SObjectRecord {
    uint16_t id = 0;
    int32_t model = 0;
    SListVec position, rotation;
    uint8_t virtualWorld = 0;
};

struct SPickupRecord {
    uint16_t id = 0;
    int32_t model = 0;
    SListVec position;
    bool pickedUp = false;
    uint8_t virtualWorld = 0;
};

struct SCheckpointRecord {
    uint16_t id = 0;
    SListVec position;
    float radius = 0;
    uint8_t type = 0;
    uint32_t r = 0, g = 0, b = 0;
    uint8_t reserved = 0, virtualWorld = 0;
};

struct SSphereRecord {
    uint16_t id = 0;
    SListVec position;
    float radius = 0;
    uint8_t type = 0, r = 0, g = 0, b = 0, virtualWorld = 0;
};

struct SBlipRecord {
    uint8_t id = 0, reserved1 = 0, reserved2 = 0, size = 0, displayType = 0, icon = 0;
    uint16_t colour = 0;
    SListVec position;
};

struct SWeaponRecord {
    uint8_t slot = 0, weaponId = 0;
    uint32_t fireType = 0, fireRate = 0, reload = 0, clipAmmo = 0, damage = 0, flags = 0;
    float range = 0, speed = 0, radius = 0, lifeSpan = 0, spread = 0;
    SListVec fireOffset;
    int32_t model = 0;
};

struct SCarriageRecord {
    uint8_t slot = 0, index = 0, track = 0;
};

// One 127/29 message.
struct SHandlingListRecord {
    uint16_t id = 0;  // the slot of a vehicle's own record, the model of a model record
    uint16_t model = 0;
    uint8_t handlingIndex = 0;
    SListVec dimensions, centreOfMass;
    // mass, traction multiplier, engine acceleration, maximum velocity, brake deceleration,
    // brake bias, steering lock, traction loss, traction bias, suspension force, damping,
    // upper limit, lower limit, bias, collision damage multiplier, seat offset distance.
    float floats[16] = {};
    uint8_t engineType = 0, driveType = 0, gears = 0, frontLights = 0, rearLights = 0;
    int32_t percentSubmerged = 0, abs = 0;
    uint32_t flags = 0, monetaryValue = 0;
    bool vehicleRecord = false;
};

// The inflated block of a list message (what its records are written into).
bool ReadListBlock(const SReceivedMessage& message, std::vector<uint8_t>& plain);

bool DecodeColourList(const SReceivedMessage& message, std::vector<SColourRecord>& out);
bool DecodeSpawnClassList(const SReceivedMessage& message, std::vector<SSpawnClassRecord>& out);
bool DecodeSpawnScreenList(const SReceivedMessage& message, std::vector<SSpawnScreenRecord>& out);
bool DecodePlayerList(const SReceivedMessage& message, std::vector<SPlayerRecord>& out);
bool DecodeVehicleList(const SReceivedMessage& message, std::vector<SVehicleRecord>& out);
bool DecodeObjectList(const SReceivedMessage& message, std::vector<SObjectRecord>& out);
bool DecodePickupList(const SReceivedMessage& message, std::vector<SPickupRecord>& out);
bool DecodeCheckpointList(const SReceivedMessage& message, std::vector<SCheckpointRecord>& out);
bool DecodeSphereList(const SReceivedMessage& message, std::vector<SSphereRecord>& out);
bool DecodeBlipList(const SReceivedMessage& message, std::vector<SBlipRecord>& out);
bool DecodeWeaponList(const SReceivedMessage& message, std::vector<SWeaponRecord>& out);
bool DecodeTrainList(const SReceivedMessage& message, std::vector<SCarriageRecord>& out);
// One handling message; false when it runs short.
bool DecodeHandlingListMessage(const SReceivedMessage& message, SHandlingListRecord& out);
