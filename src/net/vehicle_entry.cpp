#include "net/vehicle_entry.h"

#include "net/family_vehicle.h"
#include "platform/clock.h"
#include "script/events.h"
#include "world/player_pool.h"
#include "world/train_pool.h"
#include "world/vehicle_seats.h"

namespace {

SEventArg VehicleArg(const CVehiclePool& v) {
    return EntityArg(EEventArg::Vehicle, v.GetID());
}

// "onVehicleWrecked", the wreck message with him as the subject, the wreck time and flag. False
// when the event's handler removed him or the vehicle.
bool WreckVehicle(CPlayerPool*& p, uint8_t id, CVehiclePool*& v, const CEntityHandle& handle) {
    RaiseEvent(EEvent::VehicleWrecked, {VehicleArg(*v)});
    p = LookupPlayer(id);
    v = ResolveVehicle(handle);
    if (!p || !v) return false;
    SendVehicleWrecked(*p, *v);
    MarkWrecked(*v, qf::GetTimeMs());
    return true;
}

}  // namespace

void ReleaseVehiclesOnLeave(CPlayerPool& player) {
    const uint8_t id = player.Id();
    CPlayerPool* p = &player;

    if (CVehiclePool* v = PlayerVehicle(*p)) {
        const CEntityHandle handle = p->m_vehicle;
        if (v->GetVehicleKind() == VEHICLE_KIND_ROAD && (!p->m_passenger || v->GetOccupiedSeatCount() == 1) &&
            IsDueToWreck(*v)) {
            if (!WreckVehicle(p, id, v, handle)) return;
        }
    }

    // A carriage entry reserved the seat its entry code names; carriages have no events.
    if (CTrainPool* t = ResolveTrain(p->m_entryVehicle)) {
        FreeReservedSeat(*t, p->m_entryDoor);
        p->m_entryVehicle = CEntityHandle{};
        p->m_entryDoor = 0;
        return;
    }

    CVehiclePool* e = PlayerEntryVehicle(*p);
    if (!e) return;
    const CEntityHandle handle = p->m_entryVehicle;
    const uint8_t reason = SeatOfEntryCode(p->m_entryDoor);
    if (EntryIsByDriverDoor(*p)) {
        FreeReservedDriver(*e);
        if (e->GetOccupiedSeatCount() == 0) {
            if (IsDueToWreck(*e) && !WreckVehicle(p, id, e, handle)) return;
            MarkUnused(*e, qf::GetTimeMs());
        }
    } else {
        FreeReservedSeat(*e, reason);
        p->m_passenger = false;
        p->m_seat = 0;
        if (HasNoRiders(*e)) MarkUnused(*e, qf::GetTimeMs());
    }
    e->SetEnterExitPending(false);
    // His entry is over before the scripts hear of it.
    p->m_entryVehicle = CEntityHandle{};
    p->m_entryDoor = 0;
    if (e->GetVehicleKind() == VEHICLE_KIND_ROAD)
        RaiseEvent(EEvent::PlayerFailedVehicleEntry, {PlayerArg(id), VehicleArg(*e), IntArg(reason)});
}

void ReleasePlayerVehicle(CPlayerPool* player) {
    if (!player) return;
    const uint8_t id = player->Id();
    CPlayerPool* p = player;
    CEntityHandle handle = p->m_vehicle;
    CVehiclePool* v = ResolveVehicle(handle);
    if (!v) {
        handle = p->m_entryVehicle;
        v = ResolveVehicle(handle);
    }
    p->m_vehicle = CEntityHandle{};
    p->m_entryVehicle = CEntityHandle{};
    if (!v) return;

    // Only a field that names him is freed: a stale one may be another player's by now.
    if (p->m_passenger) {
        if (v->GetSeatOccupant(p->m_seat) == id) v->SetSeatOccupant(p->m_seat, SEAT_EMPTY);
        p->m_passenger = false;
        p->m_seat = 0;
        if (HasNoRiders(*v)) MarkUnused(*v, qf::GetTimeMs());
    } else {
        if (v->GetDriver() == id) v->SetDriver(SEAT_EMPTY);
        if (v->GetSeatOccupant(0) == id) v->SetSeatOccupant(0, SEAT_EMPTY);
        if (v->GetOccupiedSeatCount() == 0) {
            if (IsDueToWreck(*v) && !WreckVehicle(p, id, v, handle)) return;
            MarkUnused(*v, qf::GetTimeMs());
        }
    }
    v->SetEnterExitPending(false);
    if (v->GetVehicleKind() == VEHICLE_KIND_ROAD)
        RaiseEvent(EEvent::PlayerExitedVehicle, {PlayerArg(id), VehicleArg(*v)});
}
