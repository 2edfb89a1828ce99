/*
 * Sends pickup changes to the players in two layers: a Write... function lays out a complete
 * message, BeginMessage included, and its Send... builder checks its input, picks the receivers
 * and passes the writer to SendWritten. The message kind is named in both layers, and the two must
 * agree. Only the create builder touches the record, noting who was told of the pickup.
 */
#include "net/family_pickup.h"

#include "net/codec.h"
#include "net/peer_handle.h"
#include "net/send.h"
#include "world/pickup_pool.h"

void WritePickupPickedUp(const CPickupPool& pickup, CBitWriter& w) {
    BeginMessage(ESend::PickupPickedUp, w);
    // Picked-up and remove carry the ID as c16, the other messages here as cid, so the ID write
    // cannot be shared between them.
    w.WriteC16(pickup.Id());
}

void SendPickupPickedUp(const CPlayerPool* player, const CPickupPool* pickup) {
    if (!player || !pickup) return;
    SendWritten(ESend::PickupPickedUp, ToAllBut(*player), [&](CBitWriter& w) { WritePickupPickedUp(*pickup, w); });
}

void WritePickupCreate(const CPickupPool& pickup, CBitWriter& w) {
    BeginMessage(ESend::PickupCreate, w);
    w.WriteCompactId(pickup.Id());
    w.WriteCompactInt(pickup.m_model);
    w.WriteVector(pickup.m_position.x, pickup.m_position.y, pickup.m_position.z);
}

void SendPickupCreate(CPickupPool* pickup) {
    // Leaving before the marking below keeps the record from claiming that players know a pickup
    // that was never announced.
    if (!pickup || !IsNetworkRunning()) return;
    SendWritten(ESend::PickupCreate, ToAll(), [&](CBitWriter& w) { WritePickupCreate(*pickup, w); });
    pickup->SetKnownTo(ALL_PLAYERS, true);
}

void WritePickupRemove(const CPickupPool& pickup, CBitWriter& w) {
    BeginMessage(ESend::PickupRemove, w);
    w.WriteC16(pickup.Id());
}

void SendPickupRemove(const CPickupPool* pickup) {
    if (!pickup) return;
    SendWritten(ESend::PickupRemove, ToAll(), [&](CBitWriter& w) { WritePickupRemove(*pickup, w); });
}

void WritePickupPos(const CPickupPool& pickup, CBitWriter& w) {
    BeginMessage(ESend::PickupPos, w);
    w.WriteCompactId(pickup.Id());
    w.WriteVector(pickup.m_position.x, pickup.m_position.y, pickup.m_position.z);
}

void SendPickupPos(size_t pickupId) {
    const CPickupPool* pickup = LookupPickup(pickupId);
    if (!pickup) return;
    SendWritten(ESend::PickupPos, ToAll(), [&](CBitWriter& w) { WritePickupPos(*pickup, w); });
}

void WritePickupVirtualWorld(const CPickupPool& pickup, CBitWriter& w) {
    BeginMessage(ESend::PickupVirtualWorld, w);
    w.WriteCompactId(pickup.Id());
    w.WriteC8(pickup.m_virtualWorld);
}

void SendPickupVirtualWorld(size_t pickupId) {
    const CPickupPool* pickup = LookupPickup(pickupId);
    if (!pickup) return;
    SendWritten(ESend::PickupVirtualWorld, ToAll(), [&](CBitWriter& w) { WritePickupVirtualWorld(*pickup, w); });
}
