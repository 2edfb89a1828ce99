#pragma once
// Family 129 from the clients: the driver's sync and what a client reports about a vehicle
// (wreck, health, collision). The readers fill plain report records (zeros where the message
// runs short); the handlers store the report in the vehicle, raise the script events and hand
// the report on through the family-129 builders.

#include <cstddef>
#include <cstdint>

#include "net/codec.h"

class CPlayerPool;

// Vehicle sub-IDs a client sends.
enum EVehicleReport : uint8_t {
    VR_DRIVER_SYNC = 0,
    VR_DRIVER_POSITION_SYNC = 1,
    VR_STATUS_SYNC = 2,
    VR_WRECKED = 8,
    VR_WRECKED_STATE = 9,
    VR_HEALTH = 10,
    VR_VALUES_17 = 17,
    VR_COLLISION = 18,
};

// The highest component a collision report may name.
constexpr uint8_t MAX_COLLISION_COMPONENT = 17;

// 0 and 1 (1 leaves second, further and the two unread fields at zero).
struct SDriverSyncReport {
    uint16_t vehicle = 0;
    float position[3] = {};
    float velocity[3] = {};  // zero when absent
    float second[3] = {};    // zero when absent
    float further[9] = {};   // three vectors, stored and sent on as they are
    float angle = 0;
    bool siren = false;
};

// 2, and 9 (position, angle, health byte, engine damage only).
struct SVehicleStatusReport {
    uint16_t vehicle = 0;
    float position[3] = {};
    float angle = 0;
    float velocity[3] = {};
    float second[3] = {};
    uint8_t healthByte = 0;  // health / 4
    uint8_t engineDamage = 0;
    bool firstFlag = false;
    bool secondFlag = false;
};

struct SVehicleWreckReport {
    uint16_t vehicle = 0;
    float position[3] = {};
};

// 10 (health byte and engine damage), 17 (two floats), 18 (component and impulse).
struct SVehicleValueReport {
    uint16_t vehicle = 0;
    uint8_t healthByte = 0;
    uint8_t engineDamage = 0;
    float values[2] = {};
    uint8_t component = 0;
    float impulse = 0;
};

void ReadDriverSyncReport(CBitReader& r, SDriverSyncReport& out);
void ReadDriverPositionReport(CBitReader& r, SDriverSyncReport& out);
void ReadVehicleStatusReport(CBitReader& r, SVehicleStatusReport& out);
void ReadVehicleWreckReport(CBitReader& r, SVehicleWreckReport& out);
void ReadVehicleWreckStateReport(CBitReader& r, SVehicleStatusReport& out);
void ReadVehicleHealthReport(CBitReader& r, SVehicleValueReport& out);
void ReadVehicleValues17Report(CBitReader& r, SVehicleValueReport& out);
void ReadVehicleCollisionReport(CBitReader& r, SVehicleValueReport& out);

// Registers the family-129 rows with the dispatcher. Call once before the network starts.
void RegisterVehicleMessageHandlers();
