#pragma once
// Builders of the handling messages of family 129: which record a tuned vehicle uses (48), a
// vehicle's own record in full (49) and one changed field of a record (50). Each reads the
// record at the moment of the call and sends it to all players; the Write... twins write the
// same complete message into a caller's writer without sending.
//
// Thread: game loop (the main thread while scripts load, when nothing is sent).  Lock: the
// world lock is held by the caller.

#include <cstdint>

class CBitWriter;
class CVehiclePool;
struct CHandlingData;

// cid vehicle ID, cid the slot of its own record.
void WriteVehicleHandlingSlot(CBitWriter& w, const CVehiclePool& vehicle);
void SendVehicleHandlingSlot(const CVehiclePool& vehicle);
// A vehicle's own record, every field.
void WriteHandlingRecord(CBitWriter& w, const CHandlingData& record);
void SendHandlingRecord(const CHandlingData& record);
// One field: a model's record is named by its model, a vehicle's own by its slot. False (and
// nothing written or sent) for a field number above 26.
bool WriteHandlingField(CBitWriter& w, const CHandlingData& record, uint8_t field);
void SendHandlingField(const CHandlingData& record, uint8_t field);
