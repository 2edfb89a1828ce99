#include "net/family_pickup_handlers.h"

#include "net/dispatch.h"
#include "net/family_pickup.h"
#include "net/respawn_steps.h"
#include "platform/clock.h"
#include "script/events.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"

void ReadPickupReport(CBitReader& r, SPickupReport& out) {
    out = SPickupReport{};
    out.pickup = r.ReadCompactId();
}

namespace {

// 0: the pickup disappears for the others and comes back after its delay, or at once when it
// respawns instantly. A pickup already hidden is not taken again: a repeated report would
// raise the event without limit and push the respawn back for ever.
void HandlePickupPickedUp(CPlayerPool& p, CBitReader& r) {
    SPickupReport rep;
    ReadPickupReport(r, rep);
    if (rep.pickup >= MAX_PICKUPS) return;
    CPickupPool* pickup = LookupPickup(rep.pickup);
    if (!pickup || pickup->HasFlag(PICKUP_PICKED_UP)) return;
    // Held across the events: a handler may remove it and a new pickup take its ID.
    pickup->AddRef();
    const uint16_t id = pickup->Id();
    RaiseEvent(EEvent::PickupPickedUp, {PlayerArg(p.Id()), EntityArg(EEventArg::Pickup, id)});
    if (StillInTable(p) && LookupPickup(id) == pickup) {
        SendPickupPickedUp(&p, pickup);
        if (!pickup->HasFlag(PICKUP_INSTANT_RESPAWN)) {
            pickup->SetFlag(PICKUP_PICKED_UP, true);
            pickup->m_pickupTime = qf::GetTimeMs();
        } else if (RespawnPickupNow(pickup)) {
            pickup->m_pickupTime = 0;
        }
    }
    pickup->Release();
}

const CHandlerRow PICKUP_MESSAGE_ROWS[] = {
    HANDLER_ROW(0, ConnState::Accepted, HandlePickupPickedUp),
};

}  // namespace

void RegisterPickupMessageHandlers() {
    RegisterFamilyHandlers(ID_PICKUP_MESSAGE, PICKUP_MESSAGE_ROWS,
                           sizeof PICKUP_MESSAGE_ROWS / sizeof PICKUP_MESSAGE_ROWS[0]);
}
