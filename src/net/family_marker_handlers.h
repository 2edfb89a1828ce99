#pragma once
// Families 132 and 133 from the clients: a player entered or left a checkpoint or a sphere.
// Only script events follow; nothing is sent.

#include <cstdint>

#include "net/codec.h"

struct SMarkerReport {
    uint16_t id = 0;
    bool own = false;  // one of the sender's own (client) markers; else a world one
};

void ReadMarkerReport(CBitReader& r, SMarkerReport& out);

// Registers the rows of both families with the dispatcher. Call once before the network starts.
void RegisterMarkerMessageHandlers();
