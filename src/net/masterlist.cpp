/*
 * Posts the server's port to the configured list host from a background thread that sleeps between
 * rounds. Each round takes its own copy of the settings, so a changed host takes effect at the
 * next round without restarting the thread. The prepared request and the resolved addresses are
 * global and outlast the thread, while the schedule is local to it and starts over with each run.
 */
#include "net/masterlist.h"

#include <cstdio>
#include <vector>

#include "net/http_client.h"
#include "net/service_settings.h"
#include "net/service_thread.h"
#include "platform/clock.h"

namespace {

CServiceThread g_announcer;

// The prepared request, kept for the life of the process: the announced port is the one of
// the first preparation. Thread: the announcer thread (one at a time).
struct SPrepared {
    bool ready = false;
    int port = 0;
    std::string host;
    std::string request;
    uint16_t hostPort = 80;
    std::string hostName;
    std::vector<uint32_t> addresses;
};
SPrepared g_prepared;

void AnnounceRound(CAnnounceSchedule& schedule, uint64_t now) {
    const SServiceSettings s = GetServiceSettings();
    if (!s.announce) return;
    if (s.masterlistHost.empty()) return;
    if (!g_prepared.ready || g_prepared.host != s.masterlistHost) {
        std::string name;
        uint16_t port = 80;
        // A host text that does not parse ends the round before the prepared state is touched.
        if (!ParseHostPort(s.masterlistHost, name, port)) return;
        if (!g_prepared.ready) g_prepared.port = s.listenPort;
        g_prepared.ready = true;
        g_prepared.host = s.masterlistHost;
        g_prepared.hostName = name;
        g_prepared.hostPort = port;
        g_prepared.request = BuildAnnounceRequest(s.masterlistHost, g_prepared.port);
        // The stored addresses belong to the previous host, so this forces a lookup now instead of
        // waiting out the hour.
        schedule.resolved = false;
    }
    if (schedule.ResolveDue(now)) {
        g_prepared.addresses = ResolveIpv4(g_prepared.hostName);
        schedule.MarkResolved(now);
    }
    const std::atomic<bool>* cancel = g_announcer.CancelFlag();
    for (uint32_t address : g_prepared.addresses) {
        if (cancel->load()) return;
        CSocketHandle socket(
            ConnectTcp(address, g_prepared.hostPort, s.listenIp.c_str(), HTTP_CONNECT_TIMEOUT_MS, cancel));
        // A failed connect only skips this address; a successful one does not end the loop either.
        if (socket.Get() < 0) continue;
        // Once connected the short request goes out whole, also when a stop is asked meanwhile.
        SendAll(socket.Get(), g_prepared.request.data(), g_prepared.request.size(), HTTP_CONNECT_TIMEOUT_MS, nullptr);
    }
}

// Thread: announcer.
void MasterListThread() {
    CAnnounceSchedule schedule;
    if (g_prepared.ready) schedule.resolved = false;
    while (!g_announcer.StopRequested()) {
        const uint64_t now = qf::GetTimeMs();
        if (schedule.AnnounceDue(now)) {
            AnnounceRound(schedule, now);
            // Marked with the time taken before the round, even if it returned early: 20 s spent
            // connecting leaves 130 s to wait.
            schedule.MarkAnnounced(now);
        }
        if (g_announcer.WaitFor(schedule.UntilNextRound(qf::GetTimeMs()))) return;
    }
}

}  // namespace

std::string BuildAnnounceRequest(const std::string& host, int port) {
    // The longest int has 11 characters, so "port=" and the final zero bring it to 17 bytes at
    // most.
    char body[32];
    std::snprintf(body, sizeof body, "port=%i", port);
    std::string request = "POST ";
    request += ANNOUNCE_PATH;
    request += " HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: QF-Server/0.1\r\n";
    request += "Content-type: application/x-www-form-urlencoded\r\n";
    // Counts the body alone: port 7777 gives "port=7777", so 9.
    request += "Content-length: " + std::to_string(std::string(body).size()) + "\r\n\r\n";
    request += body;
    return request;
}

void StartMasterListAnnounce() {
    g_announcer.Start("qf-announce", &MasterListThread);
}

void StopMasterListAnnounce() {
    g_announcer.Stop();
}

bool MasterListAnnounceRunning() {
    return g_announcer.Running();
}
