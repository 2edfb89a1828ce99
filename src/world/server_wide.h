#pragma once
// Server-wide world values: written by their owners (clock and weather, bridge, client
// switches, world natives, surface data), read by the builders that tell the clients.
// Thread: game loop.  Lock: world lock held.

#include <cstdint>

struct SServerWideState {
    uint8_t weather = 0;
    uint8_t bridgeState = 0;     // 0 lowered, 1 raising, 2 raised
    uint8_t clientSwitches = 0;  // bit 0 cinematic border, bit 1 flying cars, bit 2 handling cheat
    float lowerBoundary[3] = {-2000.0f, -2000.0f, -2000.0f};
    float upperBoundary[3] = {2000.0f, 2000.0f, 2000.0f};
    bool surfaceLoaded = false;  // set by LoadSurfaceData; the accepted player receives the table while set
    float surfaceTraction[25] = {
        6.0f, 3.6f, 4.5f, 3.2f, 2.4f,  //
        3.6f, 2.0f, 3.0f, 3.5f, 2.0f,  //
        4.5f, 3.0f, 6.0f, 2.0f, 1.0f,  //
        3.2f, 3.5f, 2.0f, 1.0f, 1.0f,  //
        2.4f, 2.0f, 1.0f, 1.0f, 0.5f,
    };
};
extern SServerWideState g_serverWide;
