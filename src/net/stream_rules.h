#pragma once
// The per-entity decisions of the streaming passes: what one player's client should do with one
// vehicle, pickup, checkpoint or sphere it knows of. Pure functions of a few flags and one
// distance, kept apart from the tables so the passes' inner loops stay a few instructions per
// entity and the rules can be tested as tables.

#include <cmath>
#include <cstdint>

// Checkpoints and spheres stream within this many units, whatever the stream radius.
constexpr float MARKER_STREAM_DISTANCE = 500.0f;
// Per-player limits. Vehicles: this many minus the train carriages that exist.
constexpr int32_t VEHICLE_STREAM_LIMIT = 110;
constexpr int32_t PICKUP_STREAM_LIMIT = 336;
constexpr int32_t CHECKPOINT_STREAM_LIMIT = 16;
constexpr int32_t SPHERE_STREAM_LIMIT = 14;  // world and private spheres together
// The pickup eviction looks at no more than this many streamed pickups, in ID order.
constexpr int32_t PICKUP_EVICTION_CANDIDATES = 16;

inline int32_t VehicleStreamLimit(size_t carriages) {
    return VEHICLE_STREAM_LIMIT - static_cast<int32_t>(carriages);
}

// Single-precision distances, as the clients measure them.
inline float StreamDistanceSquared(const float* a, const float* b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}
inline float StreamDistance(const float* a, const float* b) {
    return std::sqrt(StreamDistanceSquared(a, b));
}
// In radius: the radius is greater than the distance (a vehicle exactly on it is out).
inline bool InStreamRadius(float radius, float distance) {
    return radius > distance;
}

enum StreamAction : uint8_t {
    STREAM_KEEP = 0,       // nothing changes
    STREAM_IN = 1,         // stream it in (evicting first when at the limit)
    STREAM_OUT = 2,        // stream it out
    STREAM_OUT_RESPAWN,    // vehicles: clear the respawn-to-show bit, then stream out
    STREAM_CLEAR_RESPAWN,  // pickups: clear the respawn-to-show bit, nothing sent
    STREAM_RESHOW,         // pickups: clear the respawn-to-show bit and tell the client it respawned
};

// What the pass reads of one vehicle for one player.
struct CVehicleStreamView {
    bool streamed;        // bit 0 for the player
    bool respawnPending;  // bit 2 for the player
    bool sameWorld;
    bool wrecked;
    bool hasDriver;     // driver field not 255 (a reserved 254 counts)
    bool hasPassenger;  // occupied seat count not 0
    bool playerDrives;  // the driver field holds the player's ID
    bool playerInside;  // the player's vehicle is this one
    bool enterExitPending;
};

inline StreamAction DecideVehicleStream(const CVehicleStreamView& v, bool inRadius) {
    if (inRadius) {
        if (!v.sameWorld) return v.streamed ? STREAM_OUT : STREAM_KEEP;
        if (!v.streamed) return (v.wrecked && v.playerDrives && !v.hasPassenger) ? STREAM_KEEP : STREAM_IN;
        return v.respawnPending ? STREAM_OUT_RESPAWN : STREAM_KEEP;
    }
    if (!v.streamed) return STREAM_KEEP;
    if (!v.hasDriver && !v.hasPassenger) return STREAM_OUT;
    return (!v.playerDrives && !v.enterExitPending && !v.playerInside) ? STREAM_OUT : STREAM_KEEP;
}

inline StreamAction DecidePickupStream(bool streamed, bool respawnPending, bool hidden, bool sameWorld, bool inRadius) {
    if (!inRadius) return streamed ? STREAM_OUT : STREAM_KEEP;
    if (!streamed && sameWorld && !hidden && !respawnPending) return STREAM_IN;
    if (streamed && !sameWorld) return STREAM_OUT;
    if (!respawnPending) return STREAM_KEEP;
    return streamed ? STREAM_RESHOW : STREAM_CLEAR_RESPAWN;
}

// Checkpoints and spheres: in at 500 units or nearer in the player's world, out otherwise.
inline StreamAction DecideMarkerStream(bool streamed, bool sameWorld, float distance) {
    const bool near = sameWorld && !(distance > MARKER_STREAM_DISTANCE);
    if (!streamed) return near ? STREAM_IN : STREAM_KEEP;
    return near ? STREAM_KEEP : STREAM_OUT;
}

// ---- the sync thread's round --------------------------------------------------------------------

// The live counts read once at the start of a round.
struct CStreamRoundCounts {
    size_t vehicles = 0;
    size_t pickups = 0;
    size_t checkpoints = 0;
    size_t worldSpheres = 0;
    size_t privateSpheres = 0;
};

// When each pass last ran, ms; the world and the private sphere walks share one time.
struct CStreamPassTimes {
    uint64_t vehicles = 0;
    uint64_t pickups = 0;
    uint64_t checkpoints = 0;
    uint64_t spheres = 0;
};

struct CStreamIntervals {
    uint64_t vehicles;
    uint64_t pickups;
    uint64_t checkpoints;
    uint64_t spheres;
};

enum StreamRoundPass : uint8_t {
    ROUND_VEHICLES = 0x01,
    ROUND_PICKUPS = 0x02,
    ROUND_CHECKPOINTS = 0x04,
    ROUND_SPHERES = 0x08,
    ROUND_PRIVATE_SPHERES = 0x10,
};

// Which passes run this round; stamps their last times with now. A pass is due when now minus
// its last time, as an unsigned 64-bit difference, is at least its interval; an empty table
// skips its pass. The intervals are the ones read at the start of this round, so a change made
// meanwhile counts from the next one.
inline uint8_t PlanStreamRound(uint64_t now, const CStreamRoundCounts& counts, const CStreamIntervals& interval,
                               CStreamPassTimes& last) {
    uint8_t passes = 0;
    auto due = [now](uint64_t lastTime, uint64_t every) { return now - lastTime >= every; };
    if (counts.vehicles != 0 && due(last.vehicles, interval.vehicles)) {
        passes |= ROUND_VEHICLES;
        last.vehicles = now;
    }
    if (counts.pickups != 0 && due(last.pickups, interval.pickups)) {
        passes |= ROUND_PICKUPS;
        last.pickups = now;
    }
    if (counts.checkpoints != 0 && due(last.checkpoints, interval.checkpoints)) {
        passes |= ROUND_CHECKPOINTS;
        last.checkpoints = now;
    }
    if ((counts.worldSpheres != 0 || counts.privateSpheres != 0) && due(last.spheres, interval.spheres)) {
        if (counts.worldSpheres != 0) passes |= ROUND_SPHERES;
        if (counts.privateSpheres != 0) passes |= ROUND_PRIVATE_SPHERES;
        last.spheres = now;
    }
    return passes;
}
