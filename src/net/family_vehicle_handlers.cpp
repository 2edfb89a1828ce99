/*
 * Turns what clients report about vehicles into stored state, script events and messages to other
 * players. A report reaches its handler through the row table at the end, is decoded in full into
 * a zeroed record, and is then matched to a vehicle by its ID; an ID without a vehicle ends the
 * handling there. Handlers that raise events hold the vehicle through a small wrapper and ask it
 * again after the event, because a script may have emptied or refilled the slot. The relay comes
 * after storing, since the builders send what the vehicle holds and not what the record holds.
 */
#include "net/family_vehicle_handlers.h"

#include "net/dispatch.h"
#include "net/family_vehicle.h"
#include "net/vehicle_damage.h"
#include "platform/clock.h"
#include "script/events.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"

namespace {

// Three separate ReadFloat calls, where ReadVec leaves the form to the codec's ReadVector. Each
// reader uses the one its layout calls for.
void ReadFloats(CBitReader& r, float* v) {
    v[0] = r.ReadFloat();
    v[1] = r.ReadFloat();
    v[2] = r.ReadFloat();
}

void ReadVec(CBitReader& r, float* v) {
    r.ReadVector(v[0], v[1], v[2]);
}

}  // namespace

// Clearing the record first matters: the two optional vectors are written only when their presence
// bit is set, so without it a reused record would keep old values. The reads follow the message's
// field order and cannot be rearranged.
void ReadDriverSyncReport(CBitReader& r, SDriverSyncReport& out) {
    out = SDriverSyncReport{};
    out.vehicle = r.ReadCompactId();
    ReadVec(r, out.position);
    if (r.ReadBit()) ReadFloats(r, out.velocity);
    if (r.ReadBit()) ReadFloats(r, out.second);
    for (float& f : out.further) f = r.ReadFloat();
    out.angle = r.ReadFloat();
    out.siren = r.ReadBit();
}

void ReadDriverPositionReport(CBitReader& r, SDriverSyncReport& out) {
    out = SDriverSyncReport{};
    out.vehicle = r.ReadCompactId();
    // The position comes in compressed form here and the velocity through ReadVec, unlike the full
    // report, so the two readers cannot share their body.
    r.ReadCompressedVector(out.position[0], out.position[1], out.position[2]);
    if (r.ReadBit()) ReadVec(r, out.velocity);
    out.angle = r.ReadFloat();
    out.siren = r.ReadBit();
}

void ReadVehicleStatusReport(CBitReader& r, SVehicleStatusReport& out) {
    out = SVehicleStatusReport{};
    out.vehicle = r.ReadCompactId();
    ReadVec(r, out.position);
    out.angle = r.ReadFloat();
    if (r.ReadBit()) ReadVec(r, out.velocity);
    if (r.ReadBit()) ReadVec(r, out.second);
    out.healthByte = r.ReadC8();
    out.engineDamage = r.ReadC8();
    out.firstFlag = r.ReadBit();
    out.secondFlag = r.ReadBit();
}

void ReadVehicleWreckReport(CBitReader& r, SVehicleWreckReport& out) {
    out = SVehicleWreckReport{};
    out.vehicle = r.ReadCompactId();
    ReadVec(r, out.position);
}

void ReadVehicleWreckStateReport(CBitReader& r, SVehicleStatusReport& out) {
    out = SVehicleStatusReport{};
    out.vehicle = r.ReadCompactId();
    ReadVec(r, out.position);
    out.angle = r.ReadFloat();
    // Both values are read with ReadUInt8 here, while the status and health reports read the same
    // fields with ReadC8. Velocities and flags keep their defaults.
    out.healthByte = r.ReadUInt8();
    out.engineDamage = r.ReadUInt8();
}

void ReadVehicleHealthReport(CBitReader& r, SVehicleValueReport& out) {
    out = SVehicleValueReport{};
    out.vehicle = r.ReadCompactId();
    out.healthByte = r.ReadC8();
    out.engineDamage = r.ReadC8();
}

void ReadVehicleValues17Report(CBitReader& r, SVehicleValueReport& out) {
    out = SVehicleValueReport{};
    out.vehicle = r.ReadCompactId();
    out.values[0] = r.ReadFloat();
    out.values[1] = r.ReadFloat();
}

void ReadVehicleCollisionReport(CBitReader& r, SVehicleValueReport& out) {
    out = SVehicleValueReport{};
    out.vehicle = r.ReadCompactId();
    out.component = r.ReadC8();
    out.impulse = r.ReadFloat();
}

// ---- handlers --------------------------------------------------------------------------------
// Reports are trusted: no check that the sender drives the vehicle. A handler of an event may
// kick the player or remove the vehicle (and another may take its ID): after each event the
// handler goes on only while player and vehicle are still in their slots.

namespace {

// The vehicle of a reported ID, or null; the ID is checked before the lookup.
CVehiclePool* ReportedVehicle(uint16_t id) {
    return id < MAX_VEHICLES ? LookupVehicle(id) : nullptr;
}

// The reported vehicle across a handler's events. The event's pin keeps its memory valid while
// a handler runs; the slot's generation tells afterwards whether it is still the same vehicle
// (a handler may remove it and a new one take its ID).
class CHeldVehicle {
public:
    // Members are initialised in the order they are declared, and m_generation is looked up with
    // m_id, so m_id must stay declared before it. A null vehicle gives ID 0 and generation 0,
    // which Present() never consults because it tests the pointer first.
    explicit CHeldVehicle(CVehiclePool* v)
        : m_vehicle(v), m_id(v ? v->GetID() : 0), m_generation(v ? VehicleTable.Generation(m_id) : 0) {}
    CVehiclePool* operator->() const { return m_vehicle; }
    CVehiclePool& operator*() const { return *m_vehicle; }
    explicit operator bool() const { return m_vehicle != nullptr; }
    bool Present() const {
        return m_vehicle && VehicleTable.Generation(m_id) == m_generation && LookupVehicle(m_id) == m_vehicle;
    }
    uint16_t Id() const { return m_id; }

private:
    CVehiclePool* m_vehicle;
    uint16_t m_id;
    uint32_t m_generation;
};

SEventArg VehicleArg(uint16_t id) {
    return EntityArg(EEventArg::Vehicle, id);
}

// 0 and 1 share their path; only the stored fields and the builder differ.
template <void (*Send)(const CPlayerPool&, const CVehiclePool&)>
void DriverSync(CPlayerPool& p, const SDriverSyncReport& rep, bool full) {
    // He moves whether or not the vehicle exists.
    p.m_position = CVector3(rep.position);
    p.m_angle = rep.angle;
    CHeldVehicle v(ReportedVehicle(rep.vehicle));
    if (!v) return;
    v->m_position = CVector3(rep.position);
    v->m_velocity = CVector3(rep.velocity);
    // The reduced report carries neither turn speed nor orientation. Storing its zeros would wipe
    // the values of the last full report, so they are left as they are.
    if (full) {
        v->m_turnSpeed = CVector3(rep.second);
        for (size_t i = 0; i < 9; ++i) v->m_orientation[i] = rep.further[i];
    }
    v->m_angle = rep.angle;
    v->SetFlag2(VEHICLE_SIREN, rep.siren);
    // A false result ends the handling: no VehicleUpdate and no relay follow. The position, angle
    // and other values stored above stay in place.
    if (!RaiseEvent(EEvent::PlayerUpdate, {PlayerArg(p.Id())})) return;
    if (!StillInTable(p) || !v.Present()) return;
    if (!RaiseEvent(EEvent::VehicleUpdate, {VehicleArg(v.Id()), PlayerArg(p.Id())})) return;
    // The relay is built from the vehicle as it is now, so a change a script made to it during the
    // two events can go out with it.
    if (StillInTable(p) && v.Present()) Send(p, *v);
}

void HandleDriverSync(CPlayerPool& p, CBitReader& r) {
    SDriverSyncReport rep;
    ReadDriverSyncReport(r, rep);
    DriverSync<SendDriverSync>(p, rep, true);
}

void HandleDriverPositionSync(CPlayerPool& p, CBitReader& r) {
    SDriverSyncReport rep;
    ReadDriverPositionReport(r, rep);
    DriverSync<SendDriverPositionSync>(p, rep, false);
}

// "onVehicleHealthChange" when the reported health differs; gives false when the event took the
// player or the vehicle away.
bool HealthChange(const CPlayerPool& p, const CHeldVehicle& v, float health) {
    // The comparison is exact, and reported health moves in steps of 4. A stored 1000 matches byte
    // 250 (250 * 4 = 1000) and raises nothing; a stored 999 reported as byte 249 gives 996 and
    // raises the event.
    const float old = v->m_health;
    if (health == old) return true;
    // The result is ignored, so a script cannot refuse the change. The event runs before the
    // caller stores the new health: handlers still see the old value, and one they set themselves
    // is overwritten by the report.
    RaiseEvent(EEvent::VehicleHealthChange, {VehicleArg(v.Id()), FloatArg(old), FloatArg(health)});
    return StillInTable(p) && v.Present();
}

void HandleVehicleStatusSync(CPlayerPool& p, CBitReader& r) {
    SVehicleStatusReport rep;
    ReadVehicleStatusReport(r, rep);
    CHeldVehicle v(ReportedVehicle(rep.vehicle));
    if (!v) return;
    const float health = rep.healthByte * 4.0f;
    // Nothing of the report is stored before this point, so if the player or vehicle goes away
    // during the event, the whole report is dropped.
    if (!HealthChange(p, v, health)) return;
    v->m_position = CVector3(rep.position);
    v->m_angle = rep.angle;
    v->m_engineDamage = rep.engineDamage;
    v->m_health = health;
    v->m_velocity = CVector3(rep.velocity);
    v->m_turnSpeed = CVector3(rep.second);
    if (!RaiseEvent(EEvent::VehicleUpdate, {VehicleArg(v.Id()), PlayerArg(p.Id())})) return;
    // The flags go in crosswise: the second one read decides whether all other players get the
    // message, the first one becomes its last bit.
    if (StillInTable(p) && v.Present()) SendVehicleStatusSync(p, *v, rep.secondFlag, rep.firstFlag);
}

// The common end of both wreck reports: the wreck is stamped after the message went out.
void MarkWrecked(CVehiclePool& v) {
    v.SetWreckedTime(qf::GetTimeMs());
    v.SetWrecked(true);
}

void HandleVehicleWrecked(CPlayerPool& p, CBitReader& r) {
    SVehicleWreckReport rep;
    ReadVehicleWreckReport(r, rep);
    CHeldVehicle v(ReportedVehicle(rep.vehicle));
    // MarkWrecked sets this flag at the end, so a repeated report for the same wreck raises no
    // second event, sends nothing and keeps the first time stamp.
    if (!v || v->GetWrecked()) return;
    v->m_position = CVector3(rep.position);
    RaiseEvent(EEvent::VehicleWrecked, {VehicleArg(v.Id())});
    if (!v.Present()) return;
    // A player who left during the event only costs the message; the vehicle is still marked as
    // wrecked below.
    if (StillInTable(p)) SendVehicleWrecked(p, *v);
    MarkWrecked(*v);
}

void HandleVehicleWreckedState(CPlayerPool& p, CBitReader& r) {
    SVehicleStatusReport rep;
    ReadVehicleWreckStateReport(r, rep);
    CHeldVehicle v(ReportedVehicle(rep.vehicle));
    if (!v || v->GetWrecked()) return;
    v->m_position = CVector3(rep.position);
    v->m_angle = rep.angle;
    v->m_health = rep.healthByte * 4.0f;
    v->m_engineDamage = rep.engineDamage;
    // This report has no velocities, so both are zeroed; otherwise the wreck would keep its last
    // movement.
    v->m_velocity = CVector3{};
    v->m_turnSpeed = CVector3{};
    RaiseEvent(EEvent::VehicleWrecked, {VehicleArg(v.Id())});
    if (!v.Present()) return;
    if (StillInTable(p)) {
        // Byte 62 gives 248 and goes out as a wreck; byte 63 gives 252 and goes out as a status
        // sync to all but the reporter. The health is read after the event, so a script's change
        // to it counts.
        if (v->m_health < 250.0f)
            SendVehicleWrecked(p, *v);
        else
            SendVehicleStatusSync(p, *v, true, true);
    }
    MarkWrecked(*v);
}

void HandleVehicleHealthChange(CPlayerPool& p, CBitReader& r) {
    SVehicleValueReport rep;
    ReadVehicleHealthReport(r, rep);
    CHeldVehicle v(ReportedVehicle(rep.vehicle));
    if (!v) return;
    const float health = rep.healthByte * 4.0f;
    if (!HealthChange(p, v, health)) return;
    v->m_health = health;
    v->m_engineDamage = rep.engineDamage;
    // Sent even when the health is unchanged, because the engine damage may differ. The builder
    // reads both from the vehicle, so they must be stored first.
    SendVehicleHealthChange(p, *v);
}

void HandleVehicleValues17(CPlayerPool& p, CBitReader& r) {
    SVehicleValueReport rep;
    ReadVehicleValues17Report(r, rep);
    // A plain pointer is enough here: no event is raised between the lookup and the last use, so
    // no script can remove the vehicle in between.
    CVehiclePool* v = ReportedVehicle(rep.vehicle);
    if (!v) return;
    v->m_reportValues[0] = rep.values[0];
    v->m_reportValues[1] = rep.values[1];
    SendVehicleAction17(p, *v);
}

// The reporter is not used: the handler itself raises no event and relays nothing, it only passes
// the impact to the damage model. Component 17 still gets through, 18 does not.
void HandleVehicleCollision(CPlayerPool&, CBitReader& r) {
    SVehicleValueReport rep;
    ReadVehicleCollisionReport(r, rep);
    // The damage model indexes its panels by the component: anything above 17 is dropped here.
    if (rep.component > MAX_COLLISION_COMPONENT) return;
    CVehiclePool* v = ReportedVehicle(rep.vehicle);
    if (!v) return;
    ApplyCollisionDamage(v->m_damage, *v, rep.component, rep.impulse);
}

// Ties each sub-ID to its handler, with Accepted as the connection state in every row. A new
// report needs a row here; the count passed at registration follows from the array's size.
const CHandlerRow VEHICLE_MESSAGE_ROWS[] = {
    HANDLER_ROW(VR_DRIVER_SYNC, ConnState::Accepted, HandleDriverSync),
    HANDLER_ROW(VR_DRIVER_POSITION_SYNC, ConnState::Accepted, HandleDriverPositionSync),
    HANDLER_ROW(VR_STATUS_SYNC, ConnState::Accepted, HandleVehicleStatusSync),
    HANDLER_ROW(VR_WRECKED, ConnState::Accepted, HandleVehicleWrecked),
    HANDLER_ROW(VR_WRECKED_STATE, ConnState::Accepted, HandleVehicleWreckedState),
    HANDLER_ROW(VR_HEALTH, ConnState::Accepted, HandleVehicleHealthChange),
    HANDLER_ROW(VR_VALUES_17, ConnState::Accepted, HandleVehicleValues17),
    HANDLER_ROW(VR_COLLISION, ConnState::Accepted, HandleVehicleCollision),
};

}  // namespace

void RegisterVehicleMessageHandlers() {
    RegisterFamilyHandlers(ID_VEHICLE_MESSAGE, VEHICLE_MESSAGE_ROWS,
                           sizeof VEHICLE_MESSAGE_ROWS / sizeof VEHICLE_MESSAGE_ROWS[0]);
}
