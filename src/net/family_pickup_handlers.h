#pragma once
// Family 131 from the clients: a player picked up a pickup.

#include <cstdint>

#include "net/codec.h"

struct SPickupReport {
    uint16_t pickup = 0;
};

void ReadPickupReport(CBitReader& r, SPickupReport& out);

// Registers the family-131 rows with the dispatcher. Call once before the network starts.
void RegisterPickupMessageHandlers();
