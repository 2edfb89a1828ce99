#include "net/send.h"

#include "BitStream.h"
#include "RakPeerInterface.h"
#include "net/peer_handle.h"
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

bool SendToPlayer(uint8_t playerId, const RakNet::BitStream& message, const CSendTriple& triple) {
    const CPlayerPool* player = LookupPlayer(playerId);
    if (!player) return false;
    return Send(message, triple, RakNet::AddressOrGUID(player->m_guid), false);
}

bool SendToAll(const RakNet::BitStream& message, const CSendTriple& triple) {
    return Send(message, triple, RakNet::AddressOrGUID(RakNet::UNASSIGNED_RAKNET_GUID), true);
}

bool SendToAllExcept(uint8_t playerId, const RakNet::BitStream& message, const CSendTriple& triple) {
    const CPlayerPool* player = LookupPlayer(playerId);
    if (!player) return SendToAll(message, triple);
    return Send(message, triple, RakNet::AddressOrGUID(player->m_guid), true);
}
