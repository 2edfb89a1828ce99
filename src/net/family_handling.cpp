/*
 * Serialises handling data into three messages: a vehicle's slot reference, a whole record, or a
 * single field. Each Send... function hands SendWritten a lambda that calls its Write... twin, so
 * both produce the same bytes. The full record and the single-field message encode a given field
 * in the same way, so a change to one encoding has to be made in both.
 */
#include "net/family_handling.h"

#include "core/handling_data.h"
#include "net/codec.h"
#include "net/send.h"
#include "world/vehicle_pool.h"

namespace {

void WriteVec(CBitWriter& w, const float v[3]) {
    w.WriteVector(v[0], v[1], v[2]);
}

}  // namespace

void WriteVehicleHandlingSlot(CBitWriter& w, const CVehiclePool& vehicle) {
    BeginMessage(ESend::VehicleHandlingSlot, w);
    w.WriteCompactId(vehicle.GetID());
    // The cast keeps the low 16 bits, so the slot must fit in that range.
    w.WriteCompactId(static_cast<uint16_t>(vehicle.m_handlingSlot));
}

void SendVehicleHandlingSlot(const CVehiclePool& vehicle) {
    // The lambda captures by reference, so it is valid only during this call.
    SendWritten(ESend::VehicleHandlingSlot, ToAll(), [&](CBitWriter& w) { WriteVehicleHandlingSlot(w, vehicle); });
}

// The values carry no field numbers here, so their order is the format: moving, adding or dropping
// a write shifts everything after it for the reader. This order differs from that of the switch in
// WriteHandlingField.
void WriteHandlingRecord(CBitWriter& w, const CHandlingData& h) {
    BeginMessage(ESend::HandlingRecord, w);
    w.WriteCompactId(h.index);
    w.WriteCompactId(static_cast<uint16_t>(h.model));
    w.WriteC8(h.handlingIndex);
    WriteVec(w, h.dimensions);
    WriteVec(w, h.centreOfMass);
    // The braced list needs one common type, so only float members can join it; integer members
    // are written separately below.
    for (float f : {h.mass, h.tractionMultiplier, h.engineAcceleration, h.maxVelocity, h.brakeDeceleration, h.brakeBias,
                    h.steeringLock, h.tractionLoss, h.tractionBias, h.suspensionForceLevel, h.suspensionDampingLevel,
                    h.suspensionUpperLimit, h.suspensionLowerLimit, h.suspensionBias, h.collisionDamageMultiplier,
                    h.seatOffsetDistance})
        w.WriteFloat(f);
    // Engine and drive type each travel as one byte, so their values must stay within 0 to 255.
    w.WriteC8(static_cast<uint8_t>(h.engineType));
    w.WriteC8(static_cast<uint8_t>(h.driveType));
    w.WriteC8(h.numberOfGears);
    w.WriteC8(h.frontLights);
    w.WriteC8(h.rearLights);
    w.WriteInt32(h.percentSubmerged);
    w.WriteCompactInt(h.abs);
    w.WriteCompactUInt(h.flags);
    // Sent as unsigned: a negative value would wrap, -1 becoming 4294967295.
    w.WriteCompactUInt(static_cast<uint32_t>(h.monetaryValue));
}

void SendHandlingRecord(const CHandlingData& record) {
    SendWritten(ESend::HandlingRecord, ToAll(), [&](CBitWriter& w) { WriteHandlingRecord(w, record); });
}

bool WriteHandlingField(CBitWriter& w, const CHandlingData& h, uint8_t field) {
    // Tested before BeginMessage, so a refused field leaves the writer untouched.
    if (field >= HANDLING_FIELD_COUNT) return false;
    BeginMessage(ESend::HandlingField, w);
    // A model of 0 marks a vehicle's own record. The bit tells the reader how to take the ID that
    // follows: a record with model 411 sends 1 and 411, while one with model 0 and index 3 sends 0
    // and 3.
    const bool modelRecord = h.model != 0;
    w.WriteBit(modelRecord);
    w.WriteCompactId(modelRecord ? static_cast<uint16_t>(h.model) : h.index);
    w.WriteC8(field);
    // The value's encoding depends on the field number just written, so the reader must choose its
    // type by that number. There is no default: a field added to the enum and the count without a
    // case here would send a message that ends after its number, and the function would still
    // return true.
    switch (static_cast<EHandlingField>(field)) {
        case HF_MASS:
            w.WriteFloat(h.mass);
            break;
        case HF_DIMENSIONS:
            WriteVec(w, h.dimensions);
            break;
        case HF_CENTREOFMASS:
            WriteVec(w, h.centreOfMass);
            break;
        case HF_PERCENTSUBMERGED:
            w.WriteInt32(h.percentSubmerged);
            break;
        case HF_TRACTIONMULTIPLIER:
            w.WriteFloat(h.tractionMultiplier);
            break;
        case HF_DRIVETYPE:
            w.WriteC8(static_cast<uint8_t>(h.driveType));
            break;
        case HF_ENGINETYPE:
            w.WriteC8(static_cast<uint8_t>(h.engineType));
            break;
        case HF_NUMBEROFGEARS:
            w.WriteC8(h.numberOfGears);
            break;
        case HF_ENGINEACCELERATION:
            w.WriteFloat(h.engineAcceleration);
            break;
        case HF_MAXVELOCITY:
            w.WriteFloat(h.maxVelocity);
            break;
        case HF_BRAKEDECELERATION:
            w.WriteFloat(h.brakeDeceleration);
            break;
        case HF_BRAKEBIAS:
            w.WriteFloat(h.brakeBias);
            break;
        case HF_ABS:
            w.WriteCompactInt(h.abs);
            break;
        case HF_STEERINGLOCK:
            w.WriteFloat(h.steeringLock);
            break;
        case HF_TRACTIONLOSS:
            w.WriteFloat(h.tractionLoss);
            break;
        case HF_TRACTIONBIAS:
            w.WriteFloat(h.tractionBias);
            break;
        case HF_SUSPENSIONFORCELEVEL:
            w.WriteFloat(h.suspensionForceLevel);
            break;
        case HF_SUSPENSIONDAMPINGLEVEL:
            w.WriteFloat(h.suspensionDampingLevel);
            break;
        case HF_SUSPENSIONUPPERLIMIT:
            w.WriteFloat(h.suspensionUpperLimit);
            break;
        case HF_SUSPENSIONLOWERLIMIT:
            w.WriteFloat(h.suspensionLowerLimit);
            break;
        case HF_SUSPENSIONBIAS:
            w.WriteFloat(h.suspensionBias);
            break;
        case HF_COLLISIONDAMAGEMULTIPLIER:
            w.WriteFloat(h.collisionDamageMultiplier);
            break;
        case HF_FLAGS:
            w.WriteCompactUInt(h.flags);
            break;
        case HF_SEATOFFSETDISTANCE:
            w.WriteFloat(h.seatOffsetDistance);
            break;
        case HF_MONETARYVALUE:
            w.WriteCompactUInt(static_cast<uint32_t>(h.monetaryValue));
            break;
        case HF_FRONTLIGHTS:
            w.WriteC8(h.frontLights);
            break;
        case HF_REARLIGHTS:
            w.WriteC8(h.rearLights);
            break;
    }
    return true;
}

void SendHandlingField(const CHandlingData& record, uint8_t field) {
    // Checked here as well because the lambda discards the result of WriteHandlingField; without
    // this, SendWritten would be started for a message that never gets written.
    if (field >= HANDLING_FIELD_COUNT) return;
    SendWritten(ESend::HandlingField, ToAll(), [&](CBitWriter& w) { WriteHandlingField(w, record, field); });
}
