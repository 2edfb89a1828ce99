/*
 * Routes a finished message to the direct sends or the nearby relay, according to the kind of
 * receivers.
 */
#include "net/send.h"

#include "net/raw_send.h"
#include "net/relay.h"

void Deliver(const CBitWriter& message, ESend row, const CReceivers& to) {
    const CSendTriple& triple = TripleOf(row);
    switch (to.to) {
        case ETo::All:
            SendToAll(message.GetStream(), triple);
            return;
        // Needs a non-null player, which ToPlayer ensures by taking a reference; the same holds
        // for the other cases that dereference it.
        case ETo::Player:
            SendToPlayer(*to.player, message.GetStream(), triple);
            return;
        case ETo::AllBut:
            SendToAllExcept(*to.player, message.GetStream(), triple);
            return;
        case ETo::InRange:
            RelayToPlayersNearby(to.player, message);
            return;
        case ETo::PlayerAndInRange:
            SendToPlayer(*to.player, message.GetStream(), triple);
            RelayToPlayersNearby(to.player, message);
            return;
    }
}
