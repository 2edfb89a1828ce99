#pragma once
// What the announcer and updater threads need of the settings. They never read g_settings:
// the game loop (or the main thread during start-up) publishes a copy here whenever one of
// these settings changes, and the threads take a copy of the copy.

#include <cstdint>
#include <string>

struct SServiceSettings {
    bool announce = false;
    bool update = false;
    uint16_t listenPort = 0;
    std::string listenIp;
    std::string masterlistHost;
    std::string updateHost;
    bool hasUpdateKey = false;
    uint8_t updateKey[32] = {};
};

// Copies the current settings. Thread: game loop, or main during start-up.
void PublishServiceSettings();
// Thread: any.
SServiceSettings GetServiceSettings();

// 64 hex digits (either case) into 32 bytes; false for anything else.
bool ParseHexKey(const char* text, uint8_t key[32]);
