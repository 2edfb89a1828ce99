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
// that restarted) waits at most until the difference wraps; stamps are only ever set to the
// caller's `now`. A stamp of 0 means nothing was sent yet: the first report goes out whatever
// the clock reads, since the monotonic clock counts from boot and may be below the interval.
inline RelayDecision DecideRelay(const CRelayRules& rules, const float* subjectPos, uint8_t subjectWorld,
                                 const float* receiverPos, uint8_t receiverWorld, uint64_t& lastSent, uint64_t now,
                                 bool farAllowed) {
    if (receiverWorld == subjectWorld) {
        if (RelayDistance(subjectPos, receiverPos) <= rules.radius) {
            lastSent = now;
            return RELAY_NEAR;
        }
        if (farAllowed && (lastSent == 0 || now - lastSent >= rules.farInterval)) {
            lastSent = now;
            return RELAY_FAR;
        }
        return RELAY_SKIP;
    }
    if (farAllowed && (lastSent == 0 || now - lastSent >= rules.otherWorldInterval)) {
        lastSent = now;
        return RELAY_FAR;
    }
    return RELAY_SKIP;
}

// ---- relays ---------------------------------------------------------------------------------
// Each takes the subject (the player the report is about; null does nothing) and messages
// already built by the caller: every receiver gets the same stream, nothing is allocated per
// receiver. They stamp the subject's last-sent entry of each receiver they send to; the
// entries are shared by all four relays. The subject never receives his own report; players
// who connected but did not join yet do. Each sends with the triple of its own row in
// net/send_triples.h (ESend::RelayToPlayersInRange and so on).
// Thread: game loop.  Lock: world lock held (positions and worlds are written only there).

class CPlayerPool;
class CBitWriter;

// Far receivers get `reduced` when given, else `full`.
void RelayToPlayersInRange(const CPlayerPool* subject, const CBitWriter& full, const CBitWriter* reduced);
// The driver's vehicle sync, on a channel of its own.
void RelayVehicleSyncInRange(const CPlayerPool* subject, const CBitWriter& full, const CBitWriter* reduced);
// One message for near and far receivers alike.
void RelayKeyStatesInRange(const CPlayerPool* subject, const CBitWriter& message);
// Near receivers only; far ones are neither sent to nor stamped.
void RelayToPlayersNearby(const CPlayerPool* subject, const CBitWriter& message);
