/*
 * Passes one player's message on to the other players, choosing for each receiver between the full
 * stream, a far stream and nothing. The public functions only pick the streams, the send triple,
 * the walk order and whether far sends are allowed; the shared loop collects the subject's state
 * and asks DecideRelay about each receiver. Send results are ignored, so a failed send does not
 * stop the walk.
 */
#include "net/relay.h"

#include "core/settings.h"
#include "net/codec.h"
#include "net/raw_send.h"
#include "net/send_triples.h"
#include "platform/clock.h"
#include "world/player_pool.h"

namespace {

// Picks the container that is walked, and so the order in which receivers are served: the player
// list or the id table.
enum class WalkOrder { ConnectionOrder, IdOrder };

// The one loop behind the four relays: one distance and one 64-bit comparison per receiver,
// the caller's streams sent as they are.
void Relay(const CPlayerPool* subject, const CBitWriter& full, const CBitWriter& farMessage, bool farAllowed,
           const CSendTriple& triple, WalkOrder order) {
    if (!subject) return;
    const CRelayRules rules(g_settings.sync_radius, g_settings.sync_min_interval);
    const float origin[3] = {subject->m_position.x, subject->m_position.y, subject->m_position.z};
    const uint8_t world = subject->m_virtualWorld;
    // Read once, so every receiver in this walk is judged against the same time.
    const uint64_t now = qf::GetTimeMs();
    // The stamps belong to the subject and are indexed by receiver id, so each subject and
    // receiver pair has its own entry.
    uint64_t* stamps = subject->m_lastRelayTimes;

    auto visit = [&](CPlayerPool* receiver) {
        if (receiver == subject) return;
        const uint8_t id = receiver->Id();
        const float at[3] = {receiver->m_position.x, receiver->m_position.y, receiver->m_position.z};
        switch (DecideRelay(rules, origin, world, at, receiver->m_virtualWorld, stamps[id], now, farAllowed)) {
            case RELAY_NEAR:
                SendToPlayer(*receiver, full.GetStream(), triple);
                break;
            case RELAY_FAR:
                SendToPlayer(*receiver, farMessage.GetStream(), triple);
                break;
            case RELAY_SKIP:
                break;
        }
    };
    if (order == WalkOrder::IdOrder) {
        PlayerTable.ForEach(visit);
    } else {
        for (CPlayerPool* receiver : PlayerList()) visit(receiver);
    }
}

}  // namespace

void RelayToPlayersInRange(const CPlayerPool* subject, const CBitWriter& full, const CBitWriter* reduced) {
    // Without a reduced stream, far receivers get the full one.
    Relay(subject, full, reduced ? *reduced : full, true, TripleOf(ESend::RelayToPlayersInRange),
          WalkOrder::ConnectionOrder);
}

void RelayVehicleSyncInRange(const CPlayerPool* subject, const CBitWriter& full, const CBitWriter* reduced) {
    Relay(subject, full, reduced ? *reduced : full, true, TripleOf(ESend::RelayVehicleSyncInRange), WalkOrder::IdOrder);
}

void RelayKeyStatesInRange(const CPlayerPool* subject, const CBitWriter& message) {
    Relay(subject, message, message, true, TripleOf(ESend::RelayKeyStatesInRange), WalkOrder::ConnectionOrder);
}

void RelayToPlayersNearby(const CPlayerPool* subject, const CBitWriter& message) {
    // The message fills both stream parameters, but farAllowed is false here, unlike in the other
    // three relays.
    Relay(subject, message, message, false, TripleOf(ESend::RelayToPlayersNearby), WalkOrder::ConnectionOrder);
}
