#pragma once
// The send operation every builder uses: a message, its send triple and its receivers.
// Nothing is sent while there is no peer.
// Thread: game loop, sync thread (world lock held), main and updater threads.

#include <cstdint>

#include "PacketPriority.h"

namespace RakNet {
class BitStream;
}

struct CSendTriple {
    PacketPriority priority;
    PacketReliability reliability;
    char channel;
};

// To one player (by his connection's identifier). False when he or the peer does not exist.
bool SendToPlayer(uint8_t playerId, const RakNet::BitStream& message, const CSendTriple& triple);
// To every connection.
bool SendToAll(const RakNet::BitStream& message, const CSendTriple& triple);
// To every connection but the subject's; to all when the subject does not exist.
bool SendToAllExcept(uint8_t playerId, const RakNet::BitStream& message, const CSendTriple& triple);
