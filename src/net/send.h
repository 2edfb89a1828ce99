#pragma once
// Sending: one message, its row of the send table and its receivers.
//
// A builder is its fields and nothing else. It names its row (net/send_triples.h: family,
// sub-ID, timestamp and triple live there) and its receivers, and writes the fields:
//
//     void SendPlayerEnteredTrain(const CPlayerPool& p, uint16_t carriageId, uint8_t seat) {
//         SendMessage(ESend::PlayerEnteredTrain, ToAllBut(p), [&](CBitWriter& w) {
//             w.WriteC8(p.Id());
//             w.WriteCompactId(carriageId);
//             w.WriteC8(seat);
//         });
//     }
//
// A new message is one ESend name, one SEND_TABLE row and a builder like this one. Builders
// take the records they describe (the caller looked the player up once) and only read them.
// Where a test checks the bytes, a Write... twin writes the whole message (BeginMessage and
// the fields) and the builder hands it to SendWritten. The message is written once on
// the stack and the same stream goes to every receiver: nothing is allocated per receiver.
// Nothing is built or sent while there is no peer.
//
// Thread: game loop, sync thread, or the main thread during start-up.  Lock: world lock held by
// the caller, because the receivers are looked up in the player table. Any other thread (the
// network library's, a socket's, the announcer's, the updater's) never sends directly: it posts
// the send with PostToGameLoop (core/game_tasks.h).

#include <cstddef>
#include <cstdint>

#include "net/codec.h"
#include "net/peer_handle.h"
#include "net/raw_send.h"  // the sends under Deliver, for the callers that stream their own bytes
#include "net/send_triples.h"

class CPlayerPool;

// Who receives a message. `InRange`: the nearby relay (receivers near the player, not him,
// sent with the relay's own row); `PlayerAndInRange`: him and them.
enum class ETo : uint8_t { Player, All, AllBut, InRange, PlayerAndInRange };

struct CReceivers {
    ETo to;
    const CPlayerPool* player;  // the one receiver, the one left out or the centre; null for All
};

inline CReceivers ToPlayer(const CPlayerPool& player) {
    return {ETo::Player, &player};
}
inline CReceivers ToAll() {
    return {ETo::All, nullptr};
}
inline CReceivers ToAllBut(const CPlayerPool& player) {
    return {ETo::AllBut, &player};
}
inline CReceivers ToInRange(const CPlayerPool& player) {
    return {ETo::InRange, &player};
}
inline CReceivers ToPlayerAndInRange(const CPlayerPool& player) {
    return {ETo::PlayerAndInRange, &player};
}

// Sends a written message with the row's triple.
void Deliver(const CBitWriter& message, ESend row, const CReceivers& to);

// A message the writer writes whole (header included), sent with the row's triple.
template <typename WriteWhole>
void SendWritten(ESend row, const CReceivers& to, WriteWhole&& writeWhole) {
    if (!IsNetworkRunning()) return;
    CBitWriter w;
    writeWhole(w);
    Deliver(w, row, to);
}

// The generic send: the row's header, the fields the writer adds, then Deliver.
template <typename WriteFields>
void SendMessage(ESend row, const CReceivers& to, WriteFields&& writeFields) {
    SendWritten(row, to, [&](CBitWriter& w) {
        BeginMessage(row, w);
        writeFields(w);
    });
}
