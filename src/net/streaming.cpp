#include "net/streaming.h"

#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Visits the live entities in ID order with their IDs, stopping once the table's count has been
// seen or f gives false. The ID comes from the slot, so a test on the player's row of bytes
// reads nothing of the record.
template <typename Table, typename F>
void ForEachSlot(const Table& table, F&& f) {
    const size_t live = table.Count();
    size_t seen = 0;
    for (size_t i = 0; i < Table::CAPACITY && seen < live; ++i) {
        auto* entity = table.Lookup(i);
        if (!entity) continue;
        ++seen;
        if (!f(i, entity)) return;
    }
}

// The vehicle and pickup per-player bytes share these two bits, which the candidate scan below
// tests sixteen entities at a time.
static_assert(VEHICLE_STREAMED_IN == 0x01 && VEHICLE_TOLD == 0x02, "vehicle stream bits");
static_assert(PICKUP_STREAMED == 0x01 && PICKUP_KNOWN == 0x02, "pickup stream bits");

// The positions of one table's entities, copied into dense arrays, so that a walk finds the few
// entities it has to look at (told, and near or streamed in) without reading a line of every
// record. A walk called on its own copies afresh. A pass keeps the copy from one player's walk to
// the next while no other thread took the world lock in between (CWorldLock::Takings): only a
// holder of that lock moves, creates or deletes an entity, and the walks themselves do none of it.
// Thread: sync (or a test).  Lock: world lock held.
template <typename Table>
class CSpotCopy {
public:
    static constexpr size_t BLOCK = 16;
    static constexpr size_t SIZE = (Table::CAPACITY + BLOCK - 1) / BLOCK * BLOCK;

    // Copies the positions unless the pass vouched for the copy it has.
    void ForWalk(const Table& table) {
        if (!m_keep) {
            m_end = 0;
            ForEachSlot(table, [this](size_t id, const auto* e) {
                m_x[id] = e->m_position.x;
                m_y[id] = e->m_position.y;
                m_z[id] = e->m_position.z;
                m_end = id + 1;
                return true;
            });
            m_end = (m_end + BLOCK - 1) / BLOCK * BLOCK;
            m_made = true;
        }
        m_keep = false;
    }

    // Calls f(id) in ascending ID order for every entity whose row byte has the told bit and
    // either the streamed bit or a squared distance from `at` below the square of the radius
    // (with a margin, so that no way of rounding the squares leaves out one in the radius). The
    // row is read as f goes: f may clear the streamed bit of an entity not reached yet, never set
    // one, so an entity f is called for may have stopped being a candidate, and f looks again.
    // Nothing is called for a free slot's ID unless its byte is stale: f checks the slot.
    template <typename F>
    void ForEachCandidate(const float* at, float radius, const uint8_t* row, F&& f) const {
        const float nearSq = radius * radius * 1.001f + 1.0f;
        for (size_t b = 0; b < m_end; b += BLOCK) {
            uint32_t hits = CandidateMask(at, nearSq, row, b);
            while (hits) {
                const size_t id = b + static_cast<size_t>(__builtin_ctz(hits));
                hits &= hits - 1;
                f(id);
            }
        }
    }

    // Bit j for entity b + j of the 16 from b: told, and streamed or near.
    uint32_t CandidateMask(const float* at, float nearSq, const uint8_t* row, size_t b) const {
#if defined(__SSE2__)
        const __m128 ax = _mm_set1_ps(at[0]);
        const __m128 ay = _mm_set1_ps(at[1]);
        const __m128 az = _mm_set1_ps(at[2]);
        const __m128 limit = _mm_set1_ps(nearSq);
        uint32_t near = 0;
        for (size_t q = 0; q < BLOCK; q += 4) {
            const __m128 dx = _mm_sub_ps(ax, _mm_loadu_ps(m_x + b + q));
            const __m128 dy = _mm_sub_ps(ay, _mm_loadu_ps(m_y + b + q));
            const __m128 dz = _mm_sub_ps(az, _mm_loadu_ps(m_z + b + q));
            const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            near |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(sq, limit))) << q;
        }
        // The top bit of each byte after the shift: bit 1 (told), bit 0 (streamed).
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b));
        const uint32_t told = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(bytes, 6)));
        const uint32_t streamed = static_cast<uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(bytes, 7)));
        return told & (streamed | near);
#else
        uint32_t hits = 0;
        for (size_t j = 0; j < BLOCK; ++j) {
            const size_t i = b + j;
            const float dx = at[0] - m_x[i];
            const float dy = at[1] - m_y[i];
            const float dz = at[2] - m_z[i];
            const bool near = dx * dx + dy * dy + dz * dz < nearSq;
            if ((row[i] & 0x02) && ((row[i] & 0x01) || near)) hits |= 1u << j;
        }
        return hits;
#endif
    }

    const float* Point(size_t id, float (&out)[3]) const {
        out[0] = m_x[id];
        out[1] = m_y[id];
        out[2] = m_z[id];
        return out;
    }

    // A pass around each player's walk, the lock held, and at its end.
    void StartWalk() {
        m_keep = m_made && g_worldLock.Takings() == m_takingsAfter + 1;
    }
    void EndWalk() {
        m_takingsAfter = g_worldLock.Takings();
    }
    void EndPass() {
        m_made = m_keep = false;
    }

private:
    float m_x[SIZE] = {};
    float m_y[SIZE] = {};
    float m_z[SIZE] = {};
    size_t m_end = 0;  // one past the highest live ID at the copy, rounded up to BLOCK
    uint64_t m_takingsAfter = 0;
    bool m_made = false;
    bool m_keep = false;
};

CSpotCopy<CVehicleTable> s_vehicleSpots;
CSpotCopy<CPickupTable> s_pickupSpots;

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
    const uint8_t* row = VehicleRows.Row(p.Id());
    CVehiclePool* best = nullptr;
    float bestSq = 0.0f;
    int32_t seen = 0;
    ForEachSlot(VehicleTable, [&](size_t id, CVehiclePool* v) {
        if (seen >= p.m_streamedVehicles) return false;
        if (!(row[id] & VEHICLE_STREAMED_IN)) return true;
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
    const uint8_t* row = VehicleRows.Row(id);
    s_vehicleSpots.ForWalk(VehicleTable);
    // Far vehicles that are not streamed in are left out before any record is read.
    s_vehicleSpots.ForEachCandidate(at.v, radius, row, [&](size_t vid) {
        CVehiclePool* v = VehicleTable.Lookup(vid);
        if (!v) return;
        const uint8_t bits = row[vid];
        float spot[3];
        const bool inRadius = InStreamRadius(radius, StreamDistance(at.v, s_vehicleSpots.Point(vid, spot)));
        if (!(bits & VEHICLE_TOLD) || (!inRadius && !(bits & VEHICLE_STREAMED_IN))) return;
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
    const uint8_t* row = PickupRows.Row(p.Id());
    CPickupPool* best = nullptr;
    float bestSq = 0.0f;
    int32_t seen = 0;
    ForEachSlot(PickupTable, [&](size_t id, CPickupPool* k) {
        if (!(row[id] & PICKUP_STREAMED)) return true;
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
    const uint8_t* row = PickupRows.Row(id);
    s_pickupSpots.ForWalk(PickupTable);
    s_pickupSpots.ForEachCandidate(at.v, radius, row, [&](size_t kid) {
        CPickupPool* k = PickupTable.Lookup(kid);
        if (!k) return;
        const uint8_t bits = row[kid];
        const bool streamed = bits & PICKUP_STREAMED;
        float spot[3];
        const bool inRadius = InStreamRadius(radius, StreamDistance(at.v, s_pickupSpots.Point(kid, spot)));
        if (!(bits & PICKUP_KNOWN) || (!inRadius && !streamed)) return;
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

// The checkpoint and sphere passes walk their records directly: no copy of spots.
struct CNoSpots {
    void StartWalk() {}
    void EndWalk() {}
    void EndPass() {}
};

// The joined players' IDs in connection order, read under the lock; each is looked up again
// when his walk takes the lock, since he may have left meanwhile (and another may hold his ID:
// that one is joined or not on his own account, and is walked as himself). The vehicle and
// pickup passes tell their copy of spots where each walk starts and ends.
// Thread: sync.  Lock: takes the world lock.
template <typename Walk, typename Spots = CNoSpots>
void ForEachJoinedPlayer(Walk&& walk, Spots&& spots = CNoSpots{}) {
    uint8_t ids[MAX_PLAYERS];
    size_t n = 0;
    {
        std::lock_guard<CWorldLock> lock(g_worldLock);
        for (const CPlayerPool* p : PlayerList()) {
            if (p->m_joined && n < MAX_PLAYERS) ids[n++] = p->Id();
        }
    }
    for (size_t i = 0; i < n; ++i) {
        std::lock_guard<CWorldLock> lock(g_worldLock);
        spots.StartWalk();
        CPlayerPool* p = LookupPlayer(ids[i]);
        if (p && p->m_joined) walk(*p);
        spots.EndWalk();
    }
    spots.EndPass();
}

}  // namespace

void StreamVehicles() {
    ForEachJoinedPlayer(StreamVehiclesFor, s_vehicleSpots);
}
void StreamPickups() {
    ForEachJoinedPlayer(StreamPickupsFor, s_pickupSpots);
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
