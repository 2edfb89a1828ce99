/*
 * Runs the timed return or removal of pickups and vehicles. Each pass walks its table in ID order,
 * checks each entity against the caller's clock, and acts on those that are due. Pickups go
 * through the two single-pickup functions, which compare the pointer with the slot's current
 * record before clearing the flag or removing anything.
 */
#include "net/respawn_steps.h"

#include <thread>

#include "api/vehicle_natives.h"
#include "net/family_vehicle.h"
#include "script/events.h"
#include "script/script.h"
#include "world/pickup_pool.h"
#include "world/respawn_step.h"
#include "world/vehicle_pool.h"

bool RespawnPickupNow(CPickupPool* pickup) {
    if (!pickup) return false;
    // Read before the event, so the event argument and the lookup after it name the same slot.
    const uint16_t id = pickup->Id();
    pickup->MarkRespawnForStreamedPlayers();
    // Held across the event, so the comparison below is with this very record and never with a
    // new pickup that a handler created in the same slot.
    pickup->AddRef();
    RaiseEvent(EEvent::PickupRespawn, {EntityArg(EEventArg::Pickup, id)});
    const bool present = LookupPickup(id) == pickup;
    if (present) pickup->SetFlag(PICKUP_PICKED_UP, false);
    pickup->Release();
    return present;
}

// Null, or a record that is no longer the one in its slot, gives false before any ownership record
// is consulted.
bool RemoveExpiredScriptPickup(CPickupPool* pickup) {
    if (!pickup || LookupPickup(pickup->GetId()) != pickup) return false;
    return RemoveOwnedEntityAnywhere(OWNED_PICKUP, ScriptEntityRef{SCRIPT_ENTITY_PICKUP, pickup->Id(), -1});
}

void ProcessPickupRespawn(uint64_t nowMs) {
    const size_t live = PickupTable.Count();
    size_t seen = 0;
    // With pickups in slots 0, 1 and 5 the count is 3, so the walk ends after slot 5.
    for (size_t id = 0; id < MAX_PICKUPS && seen < live; ++id) {
        if (CPickupPool* pickup = LookupPickup(id)) {
            ++seen;
            switch (PickupDueAt(*pickup, nowMs)) {
                case EPickupDue::Respawn:
                    // The result can be dropped: the pass does not use this pointer again.
                    RespawnPickupNow(pickup);
                    break;
                case EPickupDue::Remove:
                    RemoveExpiredScriptPickup(pickup);
                    break;
                case EPickupDue::StayHidden:  // a content pickup made one-time stays hidden for good
                case EPickupDue::None:
                    break;
            }
        }
        std::this_thread::yield();
    }
}

void ProcessVehicleRespawn(uint64_t nowMs) {
    const size_t live = VehicleTable.Count();
    size_t seen = 0;
    for (size_t id = 0; id < MAX_VEHICLES && seen < live; ++id) {
        if (CVehiclePool* vehicle = LookupVehicle(id)) {
            ++seen;
            if (VehicleRespawnDue(*vehicle, nowMs)) {
                if (vehicle->HasFlag(VEHICLE_ONE_TIME)) {
                    // A one-time vehicle no script owns stays as it is.
                    if (vehicle->HasFlag2(VEHICLE_SCRIPT_OWNED)) RemoveExpiredScriptVehicle(vehicle);
                } else {
                    // Reset before the send, which is handed this same record.
                    vehicle->ResetToSpawn();
                    SendVehicleRespawn(*vehicle);
                    RaiseEvent(EEvent::VehicleRespawn, {EntityArg(EEventArg::Vehicle, vehicle->GetID())});
                }
            }
        }
        std::this_thread::yield();
    }
}

void RunRespawnPasses(uint64_t nowMs) {
    ProcessPickupRespawn(nowMs);
    ProcessVehicleRespawn(nowMs);
}
