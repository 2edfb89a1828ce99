#include "net/streaming.h"

#include <mutex>

#include "core/settings.h"
#include "net/send.h"
#include "net/stream_rules.h"
#include "world/checkpoint_pool.h"
#include "world/pickup_pool.h"
#include "world/player_pool.h"
#include "world/sphere_pool.h"
#include "world/train_pool.h"
#include "world/vehicle_pool.h"
#include "world/world_lock.h"

std::atomic<uint64_t> g_sphereStreamInterval{1000};

// ---- messages ---------------------------------------------------------------------------------

void SendVehicleStreamIn(const CPlayerPool& player, const CVehiclePool& vehicle) {
    SendMessage(ESend::VehicleStreamIn, ToPlayer(player), [&](CBitWriter& w) {
        w.WriteC16(static_cast<uint16_t>(vehicle.GetId()));
        const uint8_t driver = vehicle.GetDriver();
        w.WriteC8(driver == SEAT_RESERVED ? SEAT_EMPTY : driver);
        // n is the number of pairs that follow, counted first, so a seat count that disagrees
        // with the seats can never misalign the message.
        uint8_t pairs = 0;
        for (uint8_t seat = 1; seat < VEHICLE_SEATS; ++seat) pairs += vehicle.GetSeatOccupant(seat) < SEAT_RESERVED;
        w.WriteC8(pairs);
        for (uint8_t seat = 1; seat < VEHICLE_SEATS; ++seat) {
            const uint8_t occupant = vehicle.GetSeatOccupant(seat);
            if (occupant >= SEAT_RESERVED) continue;
            w.WriteC8(seat);
            w.WriteC8(occupant);
        }
    });
}

namespace {

void SendIdTo(ESend row, const CPlayerPool& player, uint16_t id) {
    SendMessage(row, ToPlayer(player), [&](CBitWriter& w) { w.WriteC16(id); });
}

// Checkpoint and sphere messages: the player must be connected and the entity must exist.
void SendMarkerId(ESend row, uint8_t playerId, uint16_t id, bool exists) {
    if (playerId >= MAX_PLAYERS || !exists) return;
    const CPlayerPool* player = LookupPlayer(playerId);
    if (!player) return;
    SendMessage(row, ToPlayer(*player), [&](CBitWriter& w) { w.WriteCompactId(id); });
}

}  // namespace

void SendVehicleStreamOut(const CPlayerPool& player, uint16_t vehicleId) {
    SendIdTo(ESend::VehicleStreamOut, player, vehicleId);
}
void SendPickupStreamIn(const CPlayerPool& player, uint16_t pickupId) {
    SendIdTo(ESend::PickupStreamIn, player, pickupId);
}
void SendPickupStreamOut(const CPlayerPool& player, uint16_t pickupId) {
    SendIdTo(ESend::PickupStreamOut, player, pickupId);
}
void SendPickupReshow(const CPlayerPool& player, uint16_t pickupId) {
    SendIdTo(ESend::PickupReshow, player, pickupId);
}
void SendCheckpointStreamIn(uint8_t playerId, uint16_t checkpointId) {
    SendMarkerId(ESend::CheckpointStreamIn, playerId, checkpointId, LookupCheckpoint(checkpointId) != nullptr);
}
void SendCheckpointStreamOut(uint8_t playerId, uint16_t checkpointId) {
    SendMarkerId(ESend::CheckpointStreamOut, playerId, checkpointId, LookupCheckpoint(checkpointId) != nullptr);
}
void SendSphereStreamIn(uint8_t playerId, uint16_t sphereId) {
    SendMarkerId(ESend::SphereStreamIn, playerId, sphereId, LookupSphere(sphereId) != nullptr);
}
void SendSphereStreamOut(uint8_t playerId, uint16_t sphereId) {
    SendMarkerId(ESend::SphereStreamOut, playerId, sphereId, LookupSphere(sphereId) != nullptr);
}
void SendPrivateSphereStreamIn(uint8_t playerId, uint16_t sphereId) {
    SendMarkerId(ESend::PrivateSphereStreamIn, playerId, sphereId, LookupClientSphere(playerId, sphereId) != nullptr);
}
void SendPrivateSphereStreamOut(uint8_t playerId, uint16_t sphereId) {
    SendMarkerId(ESend::PrivateSphereStreamOut, playerId, sphereId, LookupClientSphere(playerId, sphereId) != nullptr);
}

// ---- the walks --------------------------------------------------------------------------------

namespace {

struct CPoint {
    float v[3];
    explicit CPoint(const CVector3& p) : v{p.x, p.y, p.z} {}
};

// Counts are lowered only when the bit they count was set, and never below 0.
void Lower(int32_t& count) {
    if (count > 0) --count;
}

// Thread: sync.  Lock: world lock held.
void StreamVehicleOut(CPlayerPool& p, CVehiclePool& v) {
    Lower(p.m_streamedVehicles);
    v.SetStreamedFor(p.Id(), false);
    SendVehicleStreamOut(p, static_cast<uint16_t>(v.GetId()));
}

CVehiclePool* FindFarthestStreamedVehicle(const CPlayerPool& p, const CPoint& at) {
    const uint8_t id = p.Id();
    CVehiclePool* best = nullptr;
    float bestSq = 0.0f;
    int32_t seen = 0;
    VehicleTable.ForEach([&](CVehiclePool* v) {
        if (seen >= p.m_streamedVehicles) return false;
        if (!(v->m_playerBytes[id] & VEHICLE_STREAMED_IN)) return true;
        ++seen;
        if (v->GetDriver() != SEAT_EMPTY || v->GetOccupiedSeatCount() != 0) return true;
        const float sq = StreamDistanceSquared(at.v, CPoint(v->m_position).v);
        if (sq > bestSq) {
            bestSq = sq;
            best = v;
        }
        return true;
    });
    return best;
}

void StreamVehicleIn(CPlayerPool& p, CVehiclePool& v, const CPoint& at, int32_t limit) {
    if (p.m_streamedVehicles >= limit) {
        if (CVehiclePool* farthest = FindFarthestStreamedVehicle(p, at)) StreamVehicleOut(p, *farthest);
    }
    ++p.m_streamedVehicles;
    v.SetStreamedFor(p.Id(), true);
    SendVehicleStreamIn(p, v);
}

}  // namespace

void StreamVehiclesFor(CPlayerPool& p) {
    const uint8_t id = p.Id();
    const CPoint at(p.m_position);
    const float radius = static_cast<float>(g_settings.stream_radius);
    // Every carriage lowers the limit.
    const int32_t limit = VehicleStreamLimit(TrainCount());
    const CVehiclePool* inside = VehicleTable.ResolveExact(p.m_vehicle);
    VehicleTable.ForEach([&](CVehiclePool* v) {
        const uint8_t bits = v->m_playerBytes[id];
        if (!(bits & VEHICLE_TOLD)) return;
        const bool inRadius = InStreamRadius(radius, StreamDistance(at.v, CPoint(v->m_position).v));
        // The common case, far and not streamed, reads no more of the record.
        if (!inRadius && !(bits & VEHICLE_STREAMED_IN)) return;
        CVehicleStreamView view;
        view.streamed = bits & VEHICLE_STREAMED_IN;
        view.respawnPending = bits & VEHICLE_RESPAWN_TO_SHOW;
        view.sameWorld = v->m_virtualWorld == p.m_virtualWorld;
        view.wrecked = v->GetWrecked();
        view.hasDriver = v->GetDriver() != SEAT_EMPTY;
        view.hasPassenger = v->GetOccupiedSeatCount() != 0;
        view.playerDrives = v->GetDriver() == id;
        view.playerInside = inside == v;
        view.enterExitPending = v->GetEnterExitPending();
        switch (DecideVehicleStream(view, inRadius)) {
            case STREAM_IN:
                StreamVehicleIn(p, *v, at, limit);
                break;
            case STREAM_OUT_RESPAWN:
                v->ClearRespawnPending(id);
                StreamVehicleOut(p, *v);
                break;
            case STREAM_OUT:
                StreamVehicleOut(p, *v);
                break;
            default:
                break;
        }
    });
}

namespace {

void StreamPickupOut(CPlayerPool& p, CPickupPool& k) {
    Lower(p.m_streamedPickups);
    k.SetStreamedFor(p.Id(), false);
    SendPickupStreamOut(p, k.Id());
}

CPickupPool* FindFarthestStreamedPickup(const CPlayerPool& p, const CPoint& at) {
    const uint8_t id = p.Id();
    CPickupPool* best = nullptr;
    float bestSq = 0.0f;
    int32_t seen = 0;
    PickupTable.ForEach([&](CPickupPool* k) {
        if (!(k->PlayerByte(id) & PICKUP_STREAMED)) return true;
        const float sq = StreamDistanceSquared(at.v, CPoint(k->m_position).v);
        if (sq > bestSq) {
            bestSq = sq;
            best = k;
        }
        return ++seen < PICKUP_EVICTION_CANDIDATES;
    });
    return best;
}

}  // namespace

void StreamPickupsFor(CPlayerPool& p) {
    const uint8_t id = p.Id();
    const CPoint at(p.m_position);
    const float radius = static_cast<float>(g_settings.stream_radius);
    PickupTable.ForEach([&](CPickupPool* k) {
        const uint8_t bits = k->PlayerByte(id);
        if (!(bits & PICKUP_KNOWN)) return;
        const bool streamed = bits & PICKUP_STREAMED;
        const bool inRadius = InStreamRadius(radius, StreamDistance(at.v, CPoint(k->m_position).v));
        if (!inRadius && !streamed) return;
        switch (DecidePickupStream(streamed, bits & PICKUP_RESPAWN_PENDING, k->HasFlag(PICKUP_PICKED_UP),
                                   k->m_virtualWorld == p.m_virtualWorld, inRadius)) {
            case STREAM_IN:
                if (p.m_streamedPickups >= PICKUP_STREAM_LIMIT) {
                    if (CPickupPool* farthest = FindFarthestStreamedPickup(p, at)) StreamPickupOut(p, *farthest);
                }
                ++p.m_streamedPickups;
                k->SetStreamedFor(id, true);
                SendPickupStreamIn(p, k->Id());
                break;
            case STREAM_OUT:
                StreamPickupOut(p, *k);
                break;
            case STREAM_RESHOW:
                k->SetRespawnPendingFor(id, false);
                SendPickupReshow(p, k->Id());
                break;
            case STREAM_CLEAR_RESPAWN:
                k->SetRespawnPendingFor(id, false);
                break;
            default:
                break;
        }
    });
}

// ---- checkpoints and spheres ------------------------------------------------------------------

namespace {

// A marker's streamed byte for the player, its message on the way out, and the count it
// belongs to.
template <typename Marker, typename Walk>
Marker* FarthestStreamedMarker(uint8_t id, const CPoint& at, int32_t limit, int32_t& seen, float& bestSq, Marker* best,
                               Walk&& walk) {
    walk([&](Marker* m) {
        if (seen >= limit) return false;
        if (!m->m_streamed[id]) return true;
        ++seen;
        const float sq = StreamDistanceSquared(at.v, CPoint(m->m_position).v);
        if (sq > bestSq) {
            bestSq = sq;
            best = m;
        }
        return true;
    });
    return best;
}

void SendCheckpointOut(uint8_t id, const CCheckpointPool& c) {
    SendCheckpointStreamOut(id, c.m_id);
}

void SendSphereOut(uint8_t id, const CSpherePool& s) {
    if (s.IsClient())
        SendPrivateSphereStreamOut(id, s.m_id);
    else
        SendSphereStreamOut(id, s.m_id);
}

void EvictStreamedCheckpoint(CPlayerPool& p, const CPoint& at) {
    if (p.m_streamedCheckpoints < CHECKPOINT_STREAM_LIMIT) return;
    int32_t seen = 0;
    float bestSq = 0.0f;
    CCheckpointPool* farthest = FarthestStreamedMarker<CCheckpointPool>(
        p.Id(), at, CHECKPOINT_STREAM_LIMIT, seen, bestSq, nullptr, [](auto&& f) { CheckpointTable.ForEach(f); });
    if (!farthest) return;
    Lower(p.m_streamedCheckpoints);
    farthest->m_streamed[p.Id()] = 0;
    SendCheckpointOut(p.Id(), *farthest);
}

void EvictStreamedSphere(CPlayerPool& p, const CPoint& at) {
    if (p.m_streamedSpheres < SPHERE_STREAM_LIMIT) return;
    const uint8_t id = p.Id();
    int32_t seen = 0;
    float bestSq = 0.0f;
    CSpherePool* farthest = FarthestStreamedMarker<CSpherePool>(id, at, p.m_streamedSpheres, seen, bestSq, nullptr,
                                                                [](auto&& f) { SphereTable.ForEach(f); });
    farthest = FarthestStreamedMarker<CSpherePool>(id, at, p.m_streamedSpheres, seen, bestSq, farthest,
                                                   [id](auto&& f) { ClientSphereTable.ForEachOf(id, f); });
    if (!farthest) return;
    Lower(p.m_streamedSpheres);
    farthest->m_streamed[id] = 0;
    SendSphereOut(id, *farthest);
}

// One marker's decision and its consequences.
template <typename Marker, typename Evict, typename SendIn, typename SendOut>
void StreamMarker(CPlayerPool& p, const CPoint& at, Marker& m, int32_t& count, Evict&& evict, SendIn&& sendIn,
                  SendOut&& sendOut) {
    const uint8_t id = p.Id();
    const bool streamed = m.m_streamed[id] != 0;
    switch (DecideMarkerStream(streamed, m.m_virtualWorld == p.m_virtualWorld,
                               StreamDistance(at.v, CPoint(m.m_position).v))) {
        case STREAM_IN:
            evict(p, at);
            ++count;
            m.m_streamed[id] = 1;
            sendIn(id, m.m_id);
            break;
        case STREAM_OUT:
            Lower(count);
            m.m_streamed[id] = 0;
            sendOut(id, m.m_id);
            break;
        default:
            break;
    }
}

}  // namespace

void StreamCheckpointsFor(CPlayerPool& p) {
    const CPoint at(p.m_position);
    const uint8_t id = p.Id();
    CheckpointTable.ForEach([&](CCheckpointPool* c) {
        if (!c->m_shown[id]) return;
        StreamMarker(p, at, *c, p.m_streamedCheckpoints, EvictStreamedCheckpoint, SendCheckpointStreamIn,
                     SendCheckpointStreamOut);
    });
}

void StreamSpheresFor(CPlayerPool& p) {
    const CPoint at(p.m_position);
    const uint8_t id = p.Id();
    SphereTable.ForEach([&](CSpherePool* s) {
        if (!s->m_shown[id]) return;
        StreamMarker(p, at, *s, p.m_streamedSpheres, EvictStreamedSphere, SendSphereStreamIn, SendSphereStreamOut);
    });
}

void StreamPrivateSpheresFor(CPlayerPool& p) {
    const CPoint at(p.m_position);
    const uint8_t id = p.Id();
    ClientSphereTable.ForEachOf(id, [&](CSpherePool* s) {
        if (!s->m_shown[id]) return;
        StreamMarker(p, at, *s, p.m_streamedSpheres, EvictStreamedSphere, SendPrivateSphereStreamIn,
                     SendPrivateSphereStreamOut);
    });
}

// ---- the passes -------------------------------------------------------------------------------

namespace {

// The joined players' IDs in connection order, read under the lock; each is looked up again
// when his walk takes the lock, since he may have left meanwhile (and another may hold his ID:
// that one is joined or not on his own account, and is walked as himself).
// Thread: sync.  Lock: takes the world lock.
template <typename Walk>
void ForEachJoinedPlayer(Walk&& walk) {
    uint8_t ids[MAX_PLAYERS];
    size_t n = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(g_worldLock);
        for (const CPlayerPool* p : PlayerList()) {
            if (p->m_joined && n < MAX_PLAYERS) ids[n++] = p->Id();
        }
    }
    for (size_t i = 0; i < n; ++i) {
        std::lock_guard<std::recursive_mutex> lock(g_worldLock);
        CPlayerPool* p = LookupPlayer(ids[i]);
        if (p && p->m_joined) walk(*p);
    }
}

}  // namespace

void StreamVehicles() {
    ForEachJoinedPlayer(StreamVehiclesFor);
}
void StreamPickups() {
    ForEachJoinedPlayer(StreamPickupsFor);
}
void StreamCheckpoints() {
    ForEachJoinedPlayer(StreamCheckpointsFor);
}
void StreamSpheres() {
    ForEachJoinedPlayer(StreamSpheresFor);
}
void StreamPrivateSpheres() {
    ForEachJoinedPlayer(StreamPrivateSpheresFor);
}
