/*
 * Keeps two tables of handling records: one per vehicle model, filled from built-in values and a
 * text file, and one per vehicle, each record starting as a copy of its model's. LoadHandlingData
 * empties both, builds the record of model 90 and then lets each line of the file create or
 * overwrite a model's record. Later AllocateVehicleHandling and FreeVehicleHandling hand out and
 * take back vehicle slots. The tables own the records, so a pointer handed out dies with its slot,
 * and loading again ends them all. Nothing here takes a lock.
 */
#include "core/handling_data.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/data_lines.h"
#include "core/log.h"
#include "core/names.h"

namespace {

constexpr int MODEL_SHARED = 149;  // shares the record of MODEL_SHARED_WITH
constexpr int MODEL_SHARED_WITH = 103;

// The slot is the model less FIRST_VEHICLE_MODEL; null means the model has no record.
std::unique_ptr<CHandlingData> g_modelHandling[MODEL_HANDLING_SLOTS];
size_t g_modelHandlingCount = 0;
std::unique_ptr<CHandlingData> g_vehicleHandling[MAX_VEHICLE_HANDLING];
size_t g_vehicleHandlingCount = 0;
size_t g_vehicleHandlingHint = 0;  // no free slot below it

// A trailing CR is a blank too, so CR LF files read like LF files.
const char* const FIELD_SEPARATORS = " \t\r";

int ModelSlotOf(int model) {
    // Replaced before the range test and the subtraction, so both models reach one slot and
    // whichever line comes later in the file sets the values for both.
    if (model == MODEL_SHARED) model = MODEL_SHARED_WITH;
    if (model < FIRST_VEHICLE_MODEL || model > LAST_VEHICLE_MODEL) return -1;
    return model - FIRST_VEHICLE_MODEL;
}

// Copies every value of `from` but the index, the model and the record kind.
void CopyValues(CHandlingData& to, const CHandlingData& from) {
    // The assignment below overwrites the whole record, so these three are saved and put back. The
    // handling index is not among them: a caller that wants to keep it must save it itself.
    const uint16_t index = to.index;
    const int16_t model = to.model;
    const bool modelRecord = to.modelRecord;
    to = from;
    to.index = index;
    to.model = model;
    to.modelRecord = modelRecord;
}

bool ParseHex(const char* text, uint32_t& out) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 16);
    // strtoull accepts a minus sign and wraps the value round, so a leading '-' is refused here.
    // "C00B" gives 49163.
    if (end == text || text[0] == '-') return false;
    out = value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
    return true;
}

// The fields after the name, in the file's column order. Reading stops at the first field
// that is missing or does not convert; the rest keep 0.
void ReadHandlingFields(const char*& p, CHandlingData& h) {
    char field[64];
    bool ok = true;
    // Testing ok first makes one failure final: no further field is taken, so a later column can't
    // slide into the place of a bad one. If the second dimension is "x", the mass and the first
    // dimension are set and nothing after them.
    auto next = [&]() { return ok && NextDataField(p, FIELD_SEPARATORS, field, sizeof(field)); };
    auto f = [&](float& out) { ok = next() && ParseDataFloat(field, out); };
    auto i = [&](int32_t& out) { ok = next() && ParseDataInt(field, out); };
    auto u8 = [&](uint8_t& out) {
        int32_t value = 0;
        ok = next() && ParseDataInt(field, value);
        if (ok) out = static_cast<uint8_t>(value);
    };
    auto c = [&](char& out) {
        ok = next();
        // NextDataField succeeds only with at least one character, so the first one is there to
        // read.
        if (ok) out = field[0];
    };
    // The calls consume the line from left to right, so their order is the file format; moving one
    // shifts the meaning of the columns after it.
    f(h.mass);
    for (float& d : h.dimensions) f(d);
    for (float& m : h.centreOfMass) f(m);
    i(h.percentSubmerged);
    f(h.tractionMultiplier);
    f(h.tractionLoss);
    f(h.tractionBias);
    u8(h.numberOfGears);
    f(h.maxVelocity);
    f(h.engineAcceleration);
    c(h.driveType);
    c(h.engineType);
    f(h.brakeDeceleration);
    f(h.brakeBias);
    i(h.abs);
    f(h.steeringLock);
    f(h.suspensionForceLevel);
    f(h.suspensionDampingLevel);
    f(h.seatOffsetDistance);
    f(h.collisionDamageMultiplier);
    i(h.monetaryValue);
    f(h.suspensionUpperLimit);
    f(h.suspensionLowerLimit);
    f(h.suspensionBias);
    // This is the one column written in hexadecimal.
    ok = next() && ParseHex(field, h.flags);
    u8(h.frontLights);
    u8(h.rearLights);
}

// One line of the file; true when it counts (its name is a model's).
bool ApplyHandlingLine(const char* line) {
    const char* p = line;
    char name[32];
    if (!NextDataField(p, FIELD_SEPARATORS, name, sizeof(name))) return false;
    for (char* q = name; *q; ++q) *q = static_cast<char>(std::tolower(static_cast<unsigned char>(*q)));
    const int model = VehicleModelFromName(name);
    if (model == 0) return false;

    // A fresh record for each line: a short line doesn't keep the old values of its missing
    // columns but sets them back to the defaults.
    CHandlingData values;
    ReadHandlingFields(p, values);
    const int slot = ModelSlotOf(model);
    if (slot < 0) return true;
    std::unique_ptr<CHandlingData>& record = g_modelHandling[slot];
    if (!record) {
        // A line for a model that cannot be created counts but is dropped.
        if (!IsValidVehicleModel(model)) return true;
        record = std::make_unique<CHandlingData>();
        record->index = static_cast<uint16_t>(slot);
        record->modelRecord = true;
        // Worked out from the slot and not from the name's model, so a shared record gets the
        // index of model 103, which is 13, even when the line for 149 comes first.
        record->handlingIndex = HandlingIndexOfModel(slot + FIRST_VEHICLE_MODEL);
        ++g_modelHandlingCount;
    }
    // The line holds no handling index, and CopyValues would bring in the default of the fresh
    // record, so the old one is carried across.
    const uint8_t handlingIndex = record->handlingIndex;
    CopyValues(*record, values);
    record->handlingIndex = handlingIndex;
    record->model = static_cast<int16_t>(model);
    return true;
}

bool SkippedLine(const char* line) {
    return line[0] == '\0' || std::strchr("!$%;", line[0]) != nullptr;
}

}  // namespace

uint8_t HandlingIndexOfModel(int model) {
    // The indexes run on without a gap although some models have none: 90 to 114 give 0 to 24, 116
    // gives 25, 146 gives 55 and 148 gives 56. Other models give 0, the same as model 90, so 0
    // alone does not tell them apart.
    if (model >= 90 && model <= 114) return static_cast<uint8_t>(model - 90);
    if (model >= 116 && model <= 146 && IsValidVehicleModel(model)) return static_cast<uint8_t>(model - 91);
    if (model == 148) return 56;
    return 0;
}

void FreeHandlingData() {
    for (auto& record : g_vehicleHandling) record.reset();
    g_vehicleHandlingCount = 0;
    // With every slot empty the search has to start at 0 again, or the low slots would never be
    // found.
    g_vehicleHandlingHint = 0;
    for (auto& record : g_modelHandling) record.reset();
    g_modelHandlingCount = 0;
}

void BuildDefaultHandlingData() {
    FreeHandlingData();
    // Model 90 with the game's standard values; the other models get a record from the file.
    auto h = std::make_unique<CHandlingData>();
    h->index = 0;
    h->model = 90;
    h->handlingIndex = HandlingIndexOfModel(90);
    h->mass = 1700.0f;
    h->dimensions[0] = 2.0f;
    h->dimensions[1] = 5.0f;
    h->dimensions[2] = 2.0f;
    h->centreOfMass[2] = 0.25f;
    h->percentSubmerged = 85;
    h->tractionMultiplier = 0.85f;
    h->driveType = '4';
    h->engineType = 'D';
    h->numberOfGears = 5;
    h->engineAcceleration = 20.0f;
    h->maxVelocity = 160.0f;
    h->brakeDeceleration = 6.2f;
    h->brakeBias = 0.6f;
    h->abs = 0;
    h->steeringLock = 35.0f;
    h->tractionLoss = 0.85f;
    h->tractionBias = 0.51f;
    h->suspensionForceLevel = 2.0f;
    h->suspensionDampingLevel = 0.1f;
    h->suspensionUpperLimit = 0.25f;
    h->suspensionLowerLimit = -0.1f;
    h->suspensionBias = 0.5f;
    h->collisionDamageMultiplier = 0.35f;
    h->flags = 0xC00B;
    h->seatOffsetDistance = 0.27f;
    h->monetaryValue = 25000;
    h->frontLights = 0;
    h->rearLights = 1;
    h->modelRecord = true;
    // Slot 0 matches the index set above. A line of the file for this model overwrites the record
    // in place.
    g_modelHandling[0] = std::move(h);
    g_modelHandlingCount = 1;
}

// Does not empty the tables first: models without a line keep their record, and records that exist
// are updated in place, so pointers to them stay valid.
uint8_t LoadHandlingDataFrom(FILE* file) {
    LogServerMessage("%s", LOG_PROGRESS, "Loading Handling Data...");
    uint8_t count = 0;
    char line[DATA_LINE_CHARS + 1];
    while (ReadDataLine(file, line, sizeof(line))) {
        if (SkippedLine(line)) continue;
        if (ApplyHandlingLine(line)) ++count;  // a uint8: wraps after 255 lines
    }
    LogServerMessage("%s", LOG_PROGRESS, "Finished Loading Handling Data...");
    return count;
}

uint8_t LoadHandlingData(const char* path) {
    // Comes before the open, so model 90 has its values even when there is no file. It frees the
    // vehicle records too, so no vehicle may still be using one.
    BuildDefaultHandlingData();
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    const uint8_t count = LoadHandlingDataFrom(file);
    std::fclose(file);
    return count;
}

CHandlingData* LookupModelHandling(int model) {
    // Null also comes back for a valid model that has no record yet.
    if (!IsValidVehicleModel(model)) return nullptr;
    const int slot = ModelSlotOf(model);
    return slot < 0 ? nullptr : g_modelHandling[slot].get();
}

CHandlingData* AllocateVehicleHandling(int model) {
    // Starts at the hint because all slots below it are taken, which gives the lowest free slot
    // without a search from 0.
    size_t slot = g_vehicleHandlingHint;
    while (slot < MAX_VEHICLE_HANDLING && g_vehicleHandling[slot]) ++slot;
    if (slot >= MAX_VEHICLE_HANDLING) return nullptr;
    auto record = std::make_unique<CHandlingData>();
    // Copied by value, so later changes to this vehicle's record leave the model's alone. Without
    // a model record the new one keeps its default values.
    if (const CHandlingData* defaults = LookupModelHandling(model)) *record = *defaults;
    // Set after the copy, which brought over the model record's own index, model and kind.
    record->index = static_cast<uint16_t>(slot);
    record->model = 0;
    record->modelRecord = false;
    g_vehicleHandling[slot] = std::move(record);
    ++g_vehicleHandlingCount;
    g_vehicleHandlingHint = slot + 1;
    return g_vehicleHandling[slot].get();
}

CHandlingData* VehicleHandlingAt(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= MAX_VEHICLE_HANDLING) return nullptr;
    return g_vehicleHandling[slot].get();
}

void FreeVehicleHandling(int slot) {
    // Freeing an empty slot does nothing, so a second call can't lower the count twice.
    if (slot < 0 || static_cast<size_t>(slot) >= MAX_VEHICLE_HANDLING || !g_vehicleHandling[slot]) return;
    g_vehicleHandling[slot].reset();
    --g_vehicleHandlingCount;
    // Only ever lowered here. With slots 0 to 4 taken the hint is 5; freeing 2 makes it 2, the
    // next allocation takes slot 2, and the one after searches from 3 and finds 5.
    if (static_cast<size_t>(slot) < g_vehicleHandlingHint) g_vehicleHandlingHint = static_cast<size_t>(slot);
}

size_t ModelHandlingCount() {
    return g_modelHandlingCount;
}

size_t VehicleHandlingCount() {
    return g_vehicleHandlingCount;
}
