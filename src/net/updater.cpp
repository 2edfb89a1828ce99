/*
 * Checks a host for a newer build, downloads and verifies it, then hands over to a separate
 * updater program. UpdaterThread, run by g_updater, consumes the request flags at each wake and
 * takes a check through manifest parsing, version comparison, download and signature check, in
 * that order. Only a download that passes verification is written to UPDATE_TEMP_FILE. The last
 * stage is posted to the game loop, because it stops the updater thread itself, and then the
 * network, before it spawns the program.
 */
#include "net/updater.h"

#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/game_tasks.h"
#include "core/log.h"
#include "core/settings.h"
#include "net/family_game.h"
#include "net/http_client.h"
#include "net/peer.h"
#include "net/service_settings.h"
#include "net/service_thread.h"
#include "platform/clock.h"

// POSIX leaves this declaration to the program; the spawned updater gets this environment.
extern char** environ;

std::atomic<bool> g_updateCheckForced{false};
// Set while a requested check still owes the operator an answer. Periodic checks leave it clear,
// so finding nothing new prints nothing then.
std::atomic<bool> g_updaterReport{false};

namespace {

constexpr uint8_t MANIFEST_MAGIC_BYTES[6] = {0xFF, 0xFF, 'Q', 'F', 'T', 0};
const SMessageColour HAND_OVER_COLOUR = {227, 207, 87, 255};

CServiceThread g_updater;
// Thread: the updater thread (and the one-shot check's thread, never both at once).
SManifestState g_lastManifest;
std::atomic<uint64_t> g_lastCheckMs{0};
// Set while the updater runs periodically ("update" on); a one-shot check leaves it clear.
std::atomic<bool> g_periodic{false};
// Set by "checkupdates": check at this wake, also with "update" off.
std::atomic<bool> g_checkRequested{false};

std::atomic<ServerStopFn> g_stopHook{nullptr};

const char* const NOT_APPLIED_FORMAT = "Update found (%u.%u.%u.%u) but not applied: %s";

void PrintNotApplied(const uint8_t v[4], const char* reason) {
    PrintTagLine("Updater", CONSOLE_BLUE, NOT_APPLIED_FORMAT, v[0], v[1], v[2], v[3], reason);
    g_updaterReport = false;
}

bool FetchFromUpdateHost(const SServiceSettings& s, const char* path, size_t limit, std::vector<uint8_t>& body) {
    if (s.updateHost.empty()) return false;
    return HttpFetch(s.updateHost + path, limit, body, g_updater.CancelFlag()) >= 0;
}

bool WriteTempFile(const std::vector<uint8_t>& data) {
    FILE* file = std::fopen(UPDATE_TEMP_FILE, "wb");
    if (!file) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // The close runs even after a short write, and its result counts too: buffered data may reach
    // the disk only here, so a full disk can first show as a failed close.
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    std::remove(UPDATE_TEMP_FILE);
    return false;
}

// Newer build found: every check that can refuse it runs before anything is downloaded.
// Thread: updater.
void ApplyUpdate(const uint8_t version[4], const SServiceSettings& s) {
    const uint8_t* v = version;
    if (!IsNewerVersion(version)) {
        if (g_updaterReport.exchange(false)) PrintTagLine("Updater", CONSOLE_BLUE, "No updates found.");
        return;
    }
    if (!s.update) return PrintNotApplied(v, "automatic updates are off");
    if (!s.hasUpdateKey) return PrintNotApplied(v, "no update key is set");
    if (!UpdaterProgramPresent()) return PrintNotApplied(v, "the updater program is missing");
    if (g_updaterReport.exchange(false)) {
        PrintTagLine("Updater", CONSOLE_BLUE, "Update found (%u.%u.%u.%u). Downloading now", v[0], v[1], v[2], v[3]);
    }
    std::vector<uint8_t> download;
    if (!FetchFromUpdateHost(s, UPDATE_DOWNLOAD_PATH, UPDATE_MAX_DOWNLOAD, download)) {
        PrintTagLine("Updater", CONSOLE_BLUE, "Cannot find Server update file");
        return;
    }
    std::vector<uint8_t> signature;
    // The signature covers the manifest's version as well as the file, so a failed signature fetch
    // and a signature made for another version are both refused here, before anything is written
    // to disk.
    if (!FetchFromUpdateHost(s, UPDATE_SIGNATURE_PATH, UPDATE_MAX_SIGNATURE, signature) ||
        !VerifyUpdateSignature(s.updateKey, version, download.data(), download.size(), signature.data(),
                               signature.size())) {
        return PrintNotApplied(v, "the download failed verification");
    }
    if (!WriteTempFile(download)) return;

    // The version bytes live on RunUpdateCheck's stack and may be gone when the task runs, so the
    // lambda captures an array by value rather than the pointer.
    uint8_t copy[4] = {v[0], v[1], v[2], v[3]};
    PostToGameLoop([copy] { RunUpdateHandOver(copy); });
}

// One check of the manifest. Thread: updater.
void RunUpdateCheck() {
    const SServiceSettings s = GetServiceSettings();
    std::vector<uint8_t> body;
    if (!FetchFromUpdateHost(s, UPDATE_MANIFEST_PATH, UPDATE_MAX_MANIFEST, body)) {
        // A fetch can fail because the thread is being stopped; that is no fault of the host, so
        // nothing is printed.
        if (g_updater.StopRequested()) return;
        PrintTagLine("UPDATER", CONSOLE_BLUE, "Unable to contact the update server");
        g_updaterReport = false;
        return;
    }
    if (!body.empty() && body[0] == '<') return;  // an HTML page: ignored silently
    uint8_t version[4] = {};
    g_lastManifest = ParseUpdateManifest(body.data(), body.size(), g_lastManifest, version);
    if (g_lastManifest.code != MANIFEST_OK) {
        PrintTagLine("UPDATER", CONSOLE_BLUE, "Parse error: %u %u %u", g_lastManifest.code,
                     static_cast<unsigned>(g_lastManifest.format), static_cast<unsigned>(g_lastManifest.kind));
        g_updaterReport = false;
        return;
    }
    ApplyUpdate(version, s);
}

// Thread: updater. While "update" is on it checks every twelve hours or when forced at its
// wake; with "update" off it stays idle and checks only when "checkupdates" asks.
void UpdaterThread() {
    for (;;) {
        const uint64_t now = qf::GetTimeMs();
        // Both flags are taken before the test. Were the second read inside the condition, a
        // requested check would skip it, and the flag left set would force another check at the
        // next wake.
        const bool requested = g_checkRequested.exchange(false);
        const bool forced = g_updateCheckForced.exchange(false);
        if (requested || (g_periodic.load() && UpdateCheckDue(now, g_lastCheckMs.load(), forced))) {
            RunUpdateCheck();
            // The interval counts from the start of the check, and a failed check counts as well,
            // so an unreachable host is not tried again at every wake.
            g_lastCheckMs = now;
        }
        if (g_updater.WaitFor(UPDATER_WAKE_MS)) return;
    }
}

}  // namespace

SManifestState ParseUpdateManifest(const uint8_t* body, size_t size, const SManifestState& previous,
                                   uint8_t version[4]) {
    // Starting from the previous state means an early failure changes only the code: after a bad
    // magic, format and kind still show what an earlier manifest held. The version is written only
    // on success.
    SManifestState state = previous;
    if (size <= 5) {
        state.code = MANIFEST_SHORT;
        return state;
    }
    auto at = [body, size](size_t i) -> uint8_t { return i < size ? body[i] : 0; };
    for (size_t i = 0; i < sizeof MANIFEST_MAGIC_BYTES; ++i) {
        if (at(i) != MANIFEST_MAGIC_BYTES[i]) {
            state.code = MANIFEST_MAGIC;
            return state;
        }
    }
    state.format = at(6);
    if (state.format != 1) {
        state.code = MANIFEST_FORMAT;
        return state;
    }
    state.kind = at(7);
    if (state.kind != 0 && state.kind != 1) {
        state.code = MANIFEST_KIND;
        return state;
    }
    for (size_t i = 0; i < 4; ++i) version[i] = at(8 + i);
    state.code = MANIFEST_OK;
    return state;
}

bool IsNewerVersion(const uint8_t v[4]) {
    return v[0] != 0 || v[1] > 1 || v[2] != 0 || v[3] > 17;
}

bool UpdateCheckDue(uint64_t nowMs, uint64_t lastCheckMs, bool forced) {
    return forced || nowMs - lastCheckMs >= UPDATE_CHECK_INTERVAL_MS;
}

bool VerifyUpdateSignature(const uint8_t publicKey[32], const uint8_t version[4], const uint8_t* data, size_t size,
                           const uint8_t* signature, size_t signatureSize) {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure. The size check matters because the verify call takes no signature length.
    if (signatureSize != UPDATE_SIGNATURE_SIZE || sodium_init() < 0) return false;
    // One buffer: the multi-part interface would be the pre-hashed variant, another scheme.
    std::vector<uint8_t> message(4 + size);
    // The signed message is the 4 version bytes followed by the file, so a 1000-byte download is
    // checked as 1004 bytes. The signer must use the same layout.
    std::memcpy(message.data(), version, 4);
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (size) std::memcpy(message.data() + 4, data, size);
    return crypto_sign_verify_detached(signature, message.data(), message.size(), publicKey) == 0;
}

bool UpdaterProgramPresent() {
    // Execute permission alone would also accept a directory, hence the regular-file test.
    struct stat info;
    return stat(UPDATER_PROGRAM, &info) == 0 && S_ISREG(info.st_mode) && access(UPDATER_PROGRAM, X_OK) == 0;
}

void SetUpdaterStopHook(ServerStopFn stop) {
    g_stopHook = stop;
}

void StartUpdater() {
    // Set before the running test, since a thread started by a one-shot check needs nothing more
    // than this flag to go on periodically.
    g_periodic = true;
    if (g_updater.Running()) return;
    g_lastCheckMs = 0;  // a one-shot check in progress carries on periodically
    g_updater.Start("qf-update", &UpdaterThread);
}

void StopUpdater() {
    // Cleared so that a later one-shot check, which starts the thread again, does not bring the
    // periodic checks back.
    g_periodic = false;
    g_updater.Stop();
}

bool UpdaterRunning() {
    return g_updater.Running();
}

void RequestUpdateCheck() {
    // All three flags are set before the thread is woken or started, so it finds them at its first
    // look. g_checkRequested is the one that works with periodic checks off; the forced flag alone
    // would be ignored then.
    g_updaterReport = true;
    g_updateCheckForced = true;
    g_checkRequested = true;
    if (g_updater.Running())
        g_updater.Wake();
    else
        g_updater.Start("qf-update", &UpdaterThread);
}

void RunUpdateHandOver(const uint8_t version[4]) {
    const uint8_t* v = version;
    // The operator may have switched updates off since the download.
    if (!g_settings.update) return PrintNotApplied(v, "automatic updates are off");
    // The updater stops first, so no further check can post a second hand-over. The message has to
    // go out before the network stops.
    StopUpdater();
    SendMessageToAll("The server is shutting down to apply updates. Please update your client.", HAND_OVER_COLOUR);
    StopNetwork();
    qf::SleepMs(100);

    // Kept in a named string because argv holds a pointer into it until the spawn call returns.
    const std::string pid = std::to_string(static_cast<unsigned>(getpid()));
    const char* argv[] = {UPDATER_PROGRAM, "-restart", "-pid", pid.c_str(), "-args", "", nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, so any nonzero value is a failure. The server
    // then carries on: network and periodic checks are started again and the stop hook is not
    // called.
    if (posix_spawn(&child, UPDATER_PROGRAM, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        PrintNotApplied(v, "the updater program is missing");
        StartNetwork();
        StartUpdater();
        return;
    }
    // The hook is null until SetUpdaterStopHook is called, and it runs only once the updater
    // program has been spawned.
    if (ServerStopFn stop = g_stopHook.load()) stop();
}
