#pragma once
// The per-receiver decision of the sync relays: near receivers get every report, far ones in
// the same world one per minimum interval, receivers in another world one per four intervals.
// Kept apart from the player table so the hot loop stays a few instructions per receiver.

#include <cmath>
#include <cstdint>

// Receivers in another virtual world wait this many minimum intervals between reports.
constexpr uint64_t RELAY_OTHER_WORLD_FACTOR = 4;

struct CRelayRules {
    float radius = 250.0f;               // metres; a receiver exactly this far away is near
    uint64_t farInterval = 250;          // ms between reports to a far receiver in the same world
    uint64_t otherWorldInterval = 1000;  // ms between reports to a receiver in another world

    CRelayRules() = default;
    CRelayRules(uint16_t syncRadius, uint16_t minIntervalMs)
        : radius(static_cast<float>(syncRadius)),
          farInterval(minIntervalMs),
          otherWorldInterval(RELAY_OTHER_WORLD_FACTOR * minIntervalMs) {}
};

enum RelayDecision : uint8_t {
    RELAY_SKIP = 0,  // nothing goes to this receiver now
    RELAY_NEAR = 1,  // the full message
    RELAY_FAR = 2,   // the far message (the reduced form when there is one)
};

// Single-precision Euclidean distance, as the clients measure it.
inline float RelayDistance(const float* a, const float* b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Decides for one receiver and stamps `lastSent` (the subject's entry for this receiver) when
// something is to be sent. With `farAllowed` false only near receivers get anything and far
// ones are not stamped. Time differences are unsigned, so a stamp from the future (a clock
// that restarted) waits at most until the difference wraps; stamps start at 0 and are only ever
// set to the caller's `now`.
inline RelayDecision DecideRelay(const CRelayRules& rules, const float* subjectPos, uint8_t subjectWorld,
                                 const float* receiverPos, uint8_t receiverWorld, uint64_t& lastSent, uint64_t now,
                                 bool farAllowed) {
    if (receiverWorld == subjectWorld) {
        if (RelayDistance(subjectPos, receiverPos) <= rules.radius) {
            lastSent = now;
            return RELAY_NEAR;
        }
        if (farAllowed && now - lastSent >= rules.farInterval) {
            lastSent = now;
            return RELAY_FAR;
        }
        return RELAY_SKIP;
    }
    if (farAllowed && now - lastSent >= rules.otherWorldInterval) {
        lastSent = now;
        return RELAY_FAR;
    }
    return RELAY_SKIP;
}
