#pragma once
// A message as the test client received it: the family and sub-ID split off, the whole message
// kept. Kept apart from the client so that decoders need only this, not the network peer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "testclient/encoder.h"

struct SReceivedMessage {
    uint8_t family = 0;  // the identifier, behind an ID_TIMESTAMP prefix when there is one
    uint8_t subId = 0;
    bool hasTimestamp = false;
    uint64_t timestamp = 0;
    std::vector<uint8_t> bytes;  // the whole message as received
    size_t payloadBit = 0;       // first bit after the header

    CWireReader Payload() const { return CWireReader(bytes, payloadBit); }
};

// Splits a message into header and payload; false when it has no game family header.
bool ParseReceivedMessage(const uint8_t* data, size_t bytes, SReceivedMessage& out);
