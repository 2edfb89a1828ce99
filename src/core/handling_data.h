#pragma once
// The driving parameters of the vehicle models, in the form of the game's "handling.cfg": one
// default record per model (model 90 built in, the others from "QF//data//handling.cfg"), and
// the records of single vehicles that a script has tuned.
//
// Models 103 and 149 share one record, kept in 103's slot only, so it is freed once. A
// vehicle's own record is freed when the vehicle leaves its table (FreeVehicleHandling), so
// the 2500 slots are never used up by vehicles that are gone.
//
// Thread: main during start-up and shutdown, game loop afterwards.  Lock: the world lock.

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t MAX_VEHICLE_HANDLING = 2500;
constexpr size_t MODEL_HANDLING_SLOTS = 61;   // models 90..150
constexpr uint8_t HANDLING_FIELD_COUNT = 27;  // field numbers 0..26
constexpr uint32_t HANDLING_FLAG_OPEN_DOORS = 0x10;

// Field numbers, as the script constants number them.
enum EHandlingField : uint8_t {
    HF_MASS = 0,
    HF_DIMENSIONS,
    HF_CENTREOFMASS,
    HF_PERCENTSUBMERGED,
    HF_TRACTIONMULTIPLIER,
    HF_DRIVETYPE,
    HF_ENGINETYPE,
    HF_NUMBEROFGEARS,
    HF_ENGINEACCELERATION,
    HF_MAXVELOCITY,
    HF_BRAKEDECELERATION,
    HF_BRAKEBIAS,
    HF_ABS,
    HF_STEERINGLOCK,
    HF_TRACTIONLOSS,
    HF_TRACTIONBIAS,
    HF_SUSPENSIONFORCELEVEL,
    HF_SUSPENSIONDAMPINGLEVEL,
    HF_SUSPENSIONUPPERLIMIT,
    HF_SUSPENSIONLOWERLIMIT,
    HF_SUSPENSIONBIAS,
    HF_COLLISIONDAMAGEMULTIPLIER,
    HF_FLAGS,
    HF_SEATOFFSETDISTANCE,
    HF_MONETARYVALUE,
    HF_FRONTLIGHTS,
    HF_REARLIGHTS,
};

struct CHandlingData {
    uint16_t index = 0;  // model - 90 for a model's record, the slot for a vehicle's own
    int16_t model = 0;   // 0 in a vehicle's own record
    uint8_t handlingIndex = 0;
    float mass = 0.0f;
    float dimensions[3] = {};
    float centreOfMass[3] = {};
    int32_t percentSubmerged = 0;
    float tractionMultiplier = 0.0f;
    char driveType = 0;
    char engineType = 0;
    uint8_t numberOfGears = 0;
    float engineAcceleration = 0.0f;
    float maxVelocity = 0.0f;
    float brakeDeceleration = 0.0f;
    float brakeBias = 0.0f;
    int32_t abs = 0;
    float steeringLock = 0.0f;
    float tractionLoss = 0.0f;
    float tractionBias = 0.0f;
    float suspensionForceLevel = 0.0f;
    float suspensionDampingLevel = 0.0f;
    float suspensionUpperLimit = 0.0f;
    float suspensionLowerLimit = 0.0f;
    float suspensionBias = 0.0f;
    float collisionDamageMultiplier = 0.0f;
    uint32_t flags = 0;
    float seatOffsetDistance = 0.0f;
    int32_t monetaryValue = 0;
    uint8_t frontLights = 0;
    uint8_t rearLights = 0;
    bool modelRecord = false;
};

constexpr const char* HANDLING_DATA_PATH = "QF//data//handling.cfg";

// The game's handling slot of a model: 90-114 model - 90, the valid 116-146 model - 91, 148
// gives 56, any other 0.
uint8_t HandlingIndexOfModel(int model);

// Builds the built-in records, then applies the file; gives the number of lines taken from it
// (0 without a file, and then nothing is logged).
uint8_t LoadHandlingData(const char* path = HANDLING_DATA_PATH);
// The lines of an open file over the records there are (the caller closes it).
uint8_t LoadHandlingDataFrom(FILE* file);
// Frees every record and builds model 90's.
void BuildDefaultHandlingData();
// Every vehicle record and every model record; both counts 0.
void FreeHandlingData();

// The model's default record; null for a model that is not a valid vehicle model or has none.
// 149 gives 103's.
CHandlingData* LookupModelHandling(int model);
// A new vehicle record in the lowest free slot (index = slot, model 0), filled with the values
// of the model's record when it has one; null when all slots are used.
CHandlingData* AllocateVehicleHandling(int model);
// The vehicle record of a slot; null for a free slot or one out of range.
CHandlingData* VehicleHandlingAt(int slot);
// Frees a slot's record; a free slot or one out of range is left alone.
void FreeVehicleHandling(int slot);

size_t ModelHandlingCount();
size_t VehicleHandlingCount();
