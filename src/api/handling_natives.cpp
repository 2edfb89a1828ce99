/*
 * Reads and writes single handling values, either on one vehicle or on a model's default record.
 * The field number selects a type, and that type decides how the script value is converted and
 * which accessor reaches the member. Vehicle methods work on the vehicle's own copy if it has one,
 * and the first write creates that copy; the global functions go straight to the model's record.
 * Each successful write is followed by sending the changed field.
 */
#include "api/handling_natives.h"

#include <cstdint>

#include "api/native_args.h"
#include "api/vector_class.h"
#include "api/vehicle_class.h"
#include "core/handling_data.h"
#include "core/names.h"
#include "net/family_handling.h"
#include "world/vehicle_pool.h"

namespace {

// The type a script sees, which can differ from the member's own type: the number of gears is
// stored unsigned but read as signed.
enum class EFieldType { Float, Int32, Signed8, Unsigned8, Vector };

// The default makes every unlisted field a float. A new integer or vector field therefore needs a
// case here as well as in its accessor, and a new float field needs one in FloatField.
EFieldType FieldType(uint8_t field) {
    switch (field) {
        case HF_DIMENSIONS:
        case HF_CENTREOFMASS:
            return EFieldType::Vector;
        case HF_PERCENTSUBMERGED:
        case HF_ABS:
        case HF_FLAGS:
        case HF_MONETARYVALUE:
            return EFieldType::Int32;
        case HF_DRIVETYPE:
        case HF_ENGINETYPE:
        case HF_NUMBEROFGEARS:
            return EFieldType::Signed8;
        case HF_FRONTLIGHTS:
        case HF_REARLIGHTS:
            return EFieldType::Unsigned8;
        default:
            return EFieldType::Float;
    }
}

// PushField and StoreField dereference the result unchecked, so each field below
// HANDLING_FIELD_COUNT that FieldType calls Float must have a case here.
float* FloatField(CHandlingData& h, uint8_t field) {
    switch (field) {
        case HF_MASS:
            return &h.mass;
        case HF_TRACTIONMULTIPLIER:
            return &h.tractionMultiplier;
        case HF_ENGINEACCELERATION:
            return &h.engineAcceleration;
        case HF_MAXVELOCITY:
            return &h.maxVelocity;
        case HF_BRAKEDECELERATION:
            return &h.brakeDeceleration;
        case HF_BRAKEBIAS:
            return &h.brakeBias;
        case HF_STEERINGLOCK:
            return &h.steeringLock;
        case HF_TRACTIONLOSS:
            return &h.tractionLoss;
        case HF_TRACTIONBIAS:
            return &h.tractionBias;
        case HF_SUSPENSIONFORCELEVEL:
            return &h.suspensionForceLevel;
        case HF_SUSPENSIONDAMPINGLEVEL:
            return &h.suspensionDampingLevel;
        case HF_SUSPENSIONUPPERLIMIT:
            return &h.suspensionUpperLimit;
        case HF_SUSPENSIONLOWERLIMIT:
            return &h.suspensionLowerLimit;
        case HF_SUSPENSIONBIAS:
            return &h.suspensionBias;
        case HF_COLLISIONDAMAGEMULTIPLIER:
            return &h.collisionDamageMultiplier;
        case HF_SEATOFFSETDISTANCE:
            return &h.seatOffsetDistance;
        default:
            return nullptr;
    }
}

// Meant for fields of type Vector only: whatever is not HF_DIMENSIONS gets the centre of mass.
float* VectorField(CHandlingData& h, uint8_t field) {
    return field == HF_DIMENSIONS ? h.dimensions : h.centreOfMass;
}

// The 32-bit and 8-bit fields as their stored bits.
uint32_t IntegerBits(const CHandlingData& h, uint8_t field) {
    switch (field) {
        case HF_PERCENTSUBMERGED:
            return static_cast<uint32_t>(h.percentSubmerged);
        case HF_ABS:
            return static_cast<uint32_t>(h.abs);
        case HF_FLAGS:
            return h.flags;
        case HF_MONETARYVALUE:
            return static_cast<uint32_t>(h.monetaryValue);
        case HF_DRIVETYPE:
            // Going through uint8_t keeps a negative char from spreading its sign over the upper
            // 24 bits; PushField restores the sign from the low byte.
            return static_cast<uint8_t>(h.driveType);
        case HF_ENGINETYPE:
            return static_cast<uint8_t>(h.engineType);
        case HF_NUMBEROFGEARS:
            return h.numberOfGears;
        case HF_FRONTLIGHTS:
            return h.frontLights;
        case HF_REARLIGHTS:
            return h.rearLights;
        default:
            // Float and vector fields end here too, since PushField asks for the bits before it
            // looks at the type. They ignore the result.
            return 0;
    }
}

// The counterpart of IntegerBits, and the two must list the same fields. Byte-sized members keep
// only the low 8 bits, so 300 gears are stored as 44.
void StoreIntegerBits(CHandlingData& h, uint8_t field, uint32_t bits) {
    switch (field) {
        case HF_PERCENTSUBMERGED:
            h.percentSubmerged = static_cast<int32_t>(bits);
            break;
        case HF_ABS:
            h.abs = static_cast<int32_t>(bits);
            break;
        case HF_FLAGS:
            h.flags = bits;
            break;
        case HF_MONETARYVALUE:
            h.monetaryValue = static_cast<int32_t>(bits);
            break;
        case HF_DRIVETYPE:
            h.driveType = static_cast<char>(bits);
            break;
        case HF_ENGINETYPE:
            h.engineType = static_cast<char>(bits);
            break;
        case HF_NUMBEROFGEARS:
            h.numberOfGears = static_cast<uint8_t>(bits);
            break;
        case HF_FRONTLIGHTS:
            h.frontLights = static_cast<uint8_t>(bits);
            break;
        case HF_REARLIGHTS:
            h.rearLights = static_cast<uint8_t>(bits);
            break;
        default:
            break;
    }
}

// The field's value as the script reads it.
SQInteger PushField(HSQUIRRELVM vm, CHandlingData& h, uint8_t field) {
    // The cast in each case below decides the sign the script sees. A stored byte of 200 reads as
    // -56 for the number of gears but as 200 for the front lights, and flags with all 32 bits set
    // read as -1.
    const uint32_t bits = IntegerBits(h, field);
    switch (FieldType(field)) {
        case EFieldType::Float:
            sq_pushfloat(vm, *FloatField(h, field));
            break;
        case EFieldType::Vector: {
            const float* v = VectorField(h, field);
            PushVectorInstance(vm, v[0], v[1], v[2]);
            break;
        }
        case EFieldType::Int32:
            sq_pushinteger(vm, static_cast<int32_t>(bits));
            break;
        case EFieldType::Signed8:
            sq_pushinteger(vm, static_cast<int8_t>(bits));
            break;
        case EFieldType::Unsigned8:
            sq_pushinteger(vm, static_cast<uint8_t>(bits));
            break;
    }
    return 1;
}

// Reads the value at `index` as the field's type into the record; false (nothing stored) for
// a vector field given anything but a Vector with its data.
bool StoreField(HSQUIRRELVM vm, CHandlingData& h, uint8_t field, SQInteger index) {
    switch (FieldType(field)) {
        case EFieldType::Float:
            *FloatField(h, field) = static_cast<float>(ReadFloatArg(vm, index));
            return true;
        case EFieldType::Vector: {
            // Read into a local first, so a refused value leaves the record's vector untouched.
            float v[3];
            if (ReadVectorArg(vm, index, v) != 1) return false;
            float* out = VectorField(h, field);
            for (int i = 0; i < 3; ++i) out[i] = v[i];
            return true;
        }
        default:
            // Shared by the three integer types; StoreIntegerBits narrows the value to the
            // member's size.
            StoreIntegerBits(h, field, static_cast<uint32_t>(ReadIntArg(vm, index)));
            return true;
    }
}

// Only the low byte counts, so 260 names field 4. The result can still be out of range, and
// callers must compare it with HANDLING_FIELD_COUNT before using it.
uint8_t FieldArg(HSQUIRRELVM vm, SQInteger index) {
    return static_cast<uint8_t>(ReadIntArg(vm, index) & 0xFF);
}

// The number is cut to 16 bits before it is validated, so 65937 is looked up as model 401. Null
// stands for both an invalid model and one without a record.
CHandlingData* ModelRecordArg(HSQUIRRELVM vm, SQInteger index) {
    const int model = static_cast<int16_t>(ReadIntArg(vm, index));
    return IsValidVehicleModel(model) ? LookupModelHandling(model) : nullptr;
}

// Null tells the caller to return error. A failed self check fills it with the raised error's
// result; if only the vehicle lookup fails, it keeps the 0 the caller gave it.
CVehiclePool* SelfVehicle(HSQUIRRELVM vm, SQInteger& error) {
    EntityRef ref;
    if (!FetchSelf(vm, g_vehicleClassInfo, ref, error)) return nullptr;
    return LookupVehicle(ref.id);
}

// The record a vehicle drives with: its own copy once tuned, else its model's.
CHandlingData* RecordOf(const CVehiclePool& v) {
    // A negative slot means the vehicle has no copy of its own and follows changes to its model's
    // record.
    if (v.m_handlingSlot >= 0) return VehicleHandlingAt(v.m_handlingSlot);
    return LookupModelHandling(v.m_model);
}

}  // namespace

SQInteger VehicleGetHandlingData(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CVehiclePool* v = SelfVehicle(vm, error);
    if (!v) return error;
    const uint8_t field = FieldArg(vm, 2);
    // Reading never creates a copy, so an untuned vehicle reports its model's current values.
    CHandlingData* h = RecordOf(*v);
    if (!h || field >= HANDLING_FIELD_COUNT) return ReturnBool(vm, false);
    return PushField(vm, *h, field);
}

SQInteger VehicleSetHandlingData(HSQUIRRELVM vm) {
    SQInteger error = 0;
    CVehiclePool* v = SelfVehicle(vm, error);
    if (!v) return error;
    // Runs until a copy has been made once; later writes find the slot set and go straight to the
    // field.
    if (v->m_handlingSlot < 0) {
        // A model without a record has nothing to copy: no copy is made or announced.
        if (!LookupModelHandling(v->m_model)) return ReturnBool(vm, false);
        CHandlingData* copy = AllocateVehicleHandling(v->m_model);
        if (!copy) return ReturnBool(vm, false);
        // The record goes out before the slot, so that clients already have it when they are told
        // the vehicle uses it.
        SendHandlingRecord(*copy);
        // SendVehicleHandlingSlot is given only the vehicle, so the slot must be stored in it
        // beforehand.
        v->m_handlingSlot = static_cast<int16_t>(copy->index);
        SendVehicleHandlingSlot(*v);
    }
    // Looked up by slot for both a new copy and an older one, so the write below never reaches the
    // model's shared record.
    CHandlingData* h = VehicleHandlingAt(v->m_handlingSlot);
    const uint8_t field = FieldArg(vm, 2);
    if (!h || field >= HANDLING_FIELD_COUNT) return ReturnBool(vm, false);
    // A refused value returns before the send, so clients hear only of fields that were really
    // stored.
    if (!StoreField(vm, *h, field, 3)) return ReturnBool(vm, false);
    SendHandlingField(*h, field);
    return ReturnBool(vm, true);
}

// The model is at index 2 and the field at index 3, one place later than in the vehicle method,
// where `self` already names the vehicle.
SQInteger NativeGetVehicleHandlingData(HSQUIRRELVM vm) {
    CHandlingData* h = ModelRecordArg(vm, 2);
    const uint8_t field = FieldArg(vm, 3);
    if (!h || field >= HANDLING_FIELD_COUNT) return ReturnBool(vm, false);
    return PushField(vm, *h, field);
}

// Changes the record shared by all vehicles of the model that have no copy of their own; a vehicle
// already tuned keeps its values.
SQInteger NativeSetVehicleHandlingData(HSQUIRRELVM vm) {
    CHandlingData* h = ModelRecordArg(vm, 2);
    const uint8_t field = FieldArg(vm, 3);
    if (!h || field >= HANDLING_FIELD_COUNT) return ReturnBool(vm, false);
    if (!StoreField(vm, *h, field, 4)) return ReturnBool(vm, false);
    // The record is sent by field here too, but no slot is involved because no vehicle changes the
    // record it uses.
    SendHandlingField(*h, field);
    return ReturnBool(vm, true);
}
