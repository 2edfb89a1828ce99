#pragma once
// The send operation every builder uses: a message, its send triple and its receivers.
// Nothing is sent while there is no peer.
// Thread: game loop, sync thread, or the main thread during start-up.  Lock: world lock held by
// the caller, because the receivers are looked up in the player table. Any other thread (the
// network library's, a socket's, the announcer's, the updater's) never sends directly: it posts
// the send with PostToGameLoop (core/game_tasks.h).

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
