#include "net/send.h"

#include "BitStream.h"
#include "RakPeerInterface.h"
#include "net/peer_handle.h"
#include "net/relay.h"
#include "world/player_pool.h"

namespace {

bool Send(const RakNet::BitStream& message, const CSendTriple& triple, const RakNet::AddressOrGUID& target,
          bool broadcast) {
    bool sent = false;
    WithPeer([&](RakNet::RakPeerInterface* peer) {
        sent = peer->Send(&message, triple.priority, triple.reliability, triple.channel, target, broadcast) != 0;
    });
    return sent;
}

}  // namespace

bool SendToPlayer(const CPlayerPool& player, const RakNet::BitStream& message, const CSendTriple& triple) {
    return Send(message, triple, RakNet::AddressOrGUID(player.m_guid), false);
}

bool SendToAll(const RakNet::BitStream& message, const CSendTriple& triple) {
    return Send(message, triple, RakNet::AddressOrGUID(RakNet::UNASSIGNED_RAKNET_GUID), true);
}

bool SendToAllExcept(const CPlayerPool& player, const RakNet::BitStream& message, const CSendTriple& triple) {
    return Send(message, triple, RakNet::AddressOrGUID(player.m_guid), true);
}

void Deliver(const CBitWriter& message, ESend row, const CReceivers& to) {
    const CSendTriple& triple = TripleOf(row);
    switch (to.to) {
        case ETo::All:
            SendToAll(message.GetStream(), triple);
            return;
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
