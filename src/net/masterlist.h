#pragma once
// The master-list announcer: while "announce" is on, a thread of its own posts this server's
// game port to the master list ("masterlist_host") once when it starts and every 150 s after,
// on a fresh TCP connection per resolved address. The answer is not read.
//
// Thread: Start/Stop from the game loop, or the main thread during start-up and shutdown.
// The thread reads only the published service settings.

#include <cstdint>
#include <string>

constexpr uint64_t ANNOUNCE_INTERVAL_MS = 150000;
constexpr uint64_t ANNOUNCE_RESOLVE_INTERVAL_MS = 3600000;
constexpr const char* ANNOUNCE_PATH = "/report.php";

// The POST of the port to the host (the setting's text, port included).
std::string BuildAnnounceRequest(const std::string& host, int port);

// When rounds are due, on an injected millisecond clock. The first round is due at once.
struct CAnnounceSchedule {
    bool announced = false;
    uint64_t lastAnnounceMs = 0;
    bool resolved = false;
    uint64_t lastResolveMs = 0;

    bool AnnounceDue(uint64_t now) const { return !announced || now - lastAnnounceMs >= ANNOUNCE_INTERVAL_MS; }
    void MarkAnnounced(uint64_t now) {
        announced = true;
        lastAnnounceMs = now;
    }
    bool ResolveDue(uint64_t now) const { return !resolved || now - lastResolveMs >= ANNOUNCE_RESOLVE_INTERVAL_MS; }
    void MarkResolved(uint64_t now) {
        resolved = true;
        lastResolveMs = now;
    }
    // Milliseconds until the next round (0 when due).
    uint64_t UntilNextRound(uint64_t now) const {
        return AnnounceDue(now) ? 0 : ANNOUNCE_INTERVAL_MS - (now - lastAnnounceMs);
    }
};

// Starts the thread unless it runs ("announce 1", SetPort).
void StartMasterListAnnounce();
// Wakes and joins it ("announce 0", shutdown).
void StopMasterListAnnounce();
bool MasterListAnnounceRunning();
