#pragma once
// Builders of family 131 (ID_PICKUP_MESSAGE) that announce, remove and change pickups; the
// stream-in, stream-out and re-show messages (131/1, 131/2, 131/3) belong to the streaming
// pass. Each Write... twin writes the whole message; the builder sends it. Builders that take a
// record do nothing for null; those that take an ID do nothing when it names no pickup.
//
// Thread: game loop.  Lock: world lock held by the caller.

#include <cstddef>

class CBitWriter;
class CPickupPool;
class CPlayerPool;

// 131/0: pickup ID as c16; to every player but the one who took it.
void WritePickupPickedUp(const CPickupPool& pickup, CBitWriter& w);
void SendPickupPickedUp(const CPlayerPool* player, const CPickupPool* pickup);

// 131/4: cid ID, cint model, vec position; to all. Afterwards every connected player is marked
// told of the pickup (not streamed in: the stream pass does that). With no peer nothing is sent
// or marked.
void WritePickupCreate(const CPickupPool& pickup, CBitWriter& w);
void SendPickupCreate(CPickupPool* pickup);

// 131/5: pickup ID as c16; to all.
void WritePickupRemove(const CPickupPool& pickup, CBitWriter& w);
void SendPickupRemove(const CPickupPool* pickup);

// 131/8: cid ID, vec position; to all.
void WritePickupPos(const CPickupPool& pickup, CBitWriter& w);
void SendPickupPos(size_t pickupId);

// 131/12: cid ID, c8 virtual world; to all.
void WritePickupVirtualWorld(const CPickupPool& pickup, CBitWriter& w);
void SendPickupVirtualWorld(size_t pickupId);
