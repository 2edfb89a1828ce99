/*
 * Hands finished messages to the RakNet peer, reached through WithPeer for the length of one call.
 * The stream senders differ only in the target and broadcast flag they pass to one shared helper,
 * while the two-buffer sender makes its own SendList call. A true result means the peer accepted
 * the message for sending, not that it arrived.
 */
#include "net/raw_send.h"

#include "BitStream.h"
#include "RakPeerInterface.h"
#include "net/peer_handle.h"
#include "world/player_pool.h"

namespace {

// With broadcast false, target is the receiver; with broadcast true, it is the one connection left
// out.
bool Send(const RakNet::BitStream& message, const CSendTriple& triple, const RakNet::AddressOrGUID& target,
          bool broadcast) {
    // Stays false if the callback never runs, and also when Send returns 0.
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
    // The unassigned GUID matches no connection, so the broadcast leaves nobody out.
    return Send(message, triple, RakNet::AddressOrGUID(RakNet::UNASSIGNED_RAKNET_GUID), true);
}

bool SendToAllExcept(const CPlayerPool& player, const RakNet::BitStream& message, const CSendTriple& triple) {
    return Send(message, triple, RakNet::AddressOrGUID(player.m_guid), true);
}

bool SendToConnection(const RakNet::RakNetGUID& guid, const RakNet::BitStream& message, const CSendTriple& triple) {
    return Send(message, triple, RakNet::AddressOrGUID(guid), false);
}

bool SendTwoBuffersToPlayer(const CPlayerPool& player, const uint8_t* first, size_t firstBytes, const uint8_t* second,
                            size_t secondBytes, const CSendTriple& triple) {
    const char* data[2] = {reinterpret_cast<const char*>(first), reinterpret_cast<const char*>(second)};
    const int lengths[2] = {static_cast<int>(firstBytes), static_cast<int>(secondBytes)};
    // A null or empty second buffer is left off the list; the first is passed even when its length
    // is 0.
    const int count = second && secondBytes ? 2 : 1;
    bool sent = false;
    WithPeer([&](RakNet::RakPeerInterface* peer) {
        // SendList joins the pieces in array order, so the receiver gets one message with first
        // directly followed by second.
        sent = peer->SendList(data, lengths, count, triple.priority, triple.reliability, triple.channel,
                              RakNet::AddressOrGUID(player.m_guid), false) != 0;
    });
    return sent;
}
