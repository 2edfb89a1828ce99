#pragma once
// The raw sends: one written stream handed to the peer with a triple, to one player, to all,
// to all but one or to one connection. Deliver (net/send.h) and the relays (net/relay.h) sit
// on top of these. Each is false when the peer does not exist.
//
// Thread: as for net/send.h.

#include <cstddef>
#include <cstdint>

#include "net/send_triples.h"

namespace RakNet {
class BitStream;
struct RakNetGUID;
}  // namespace RakNet
class CPlayerPool;

bool SendToPlayer(const CPlayerPool& player, const RakNet::BitStream& message, const CSendTriple& triple);
bool SendToAll(const RakNet::BitStream& message, const CSendTriple& triple);
bool SendToAllExcept(const CPlayerPool& player, const RakNet::BitStream& message, const CSendTriple& triple);
// To the connection a message came from (one that may not be a player yet).
bool SendToConnection(const RakNet::RakNetGUID& guid, const RakNet::BitStream& message, const CSendTriple& triple);
// One message of two buffers, handed to the peer as they are (no copy into a stream first).
bool SendTwoBuffersToPlayer(const CPlayerPool& player, const uint8_t* first, size_t firstBytes, const uint8_t* second,
                            size_t secondBytes, const CSendTriple& triple);
