/*
 * Turns hex text into key bytes and passes the service settings between threads through one
 * mutex-guarded copy, replaced whole on publishing and returned by value.
 */
#include "net/service_settings.h"

#include <mutex>

#include "core/settings.h"

namespace {

std::mutex g_serviceMutex;
SServiceSettings g_serviceSettings;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseHexKey(const char* text, uint8_t key[32]) {
    if (!text) return false;
    uint8_t out[32];
    // The terminator is no hex digit, so a short text fails before anything past its end is read.
    // "7f" gives 7 * 16 + 15 = 127.
    for (int i = 0; i < 32; ++i) {
        const int high = HexValue(text[2 * i]);
        if (high < 0) return false;
        const int low = HexValue(text[2 * i + 1]);
        if (low < 0) return false;
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    if (text[64] != '\0') return false;
    // Copied only after the whole text has passed, so a rejected one leaves key untouched.
    for (int i = 0; i < 32; ++i) key[i] = out[i];
    return true;
}

void PublishServiceSettings() {
    SServiceSettings next;
    next.announce = g_settings.announce;
    next.update = g_settings.update;
    next.listenPort = g_settings.listen_port;
    next.listenIp = g_settings.listen_ip;
    next.masterlistHost = g_settings.masterlist_host;
    next.updateHost = g_settings.update_host;
    next.hasUpdateKey = ParseHexKey(g_settings.update_key, next.updateKey);
    // Locked only once next is complete, so readers don't wait for the key parsing.
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    g_serviceSettings = next;
}

SServiceSettings GetServiceSettings() {
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    return g_serviceSettings;
}
