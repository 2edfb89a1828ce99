#pragma once
// The updater: a thread that checks the update server for a newer build every twelve hours
// (or at once for "checkupdates"), downloads it, checks its signature and hands over to
// "Updater.exe" through the game loop.
//
// A download is applied only when it carries a valid Ed25519 signature, made with the
// operator's key (setting update_key) over the manifest's four version bytes followed by the
// download, so neither a changed file nor an older signed build passes.
//
// Thread: the functions say. The updater thread reads only the published service settings.

#include <atomic>
#include <cstddef>
#include <cstdint>

// This server's version; a manifest names a newer one by IsNewerVersion.
constexpr uint8_t SERVER_VERSION[4] = {0, 1, 0, 17};

constexpr const char* UPDATE_MANIFEST_PATH = "/serverupdate2.qft";
constexpr const char* UPDATE_DOWNLOAD_PATH = "/ServerFiles/Server.exe";
constexpr const char* UPDATE_SIGNATURE_PATH = "/ServerFiles/Server.exe.sig";
constexpr const char* UPDATE_TEMP_FILE = "./Server.tmp";
constexpr const char* UPDATER_PROGRAM = "./Updater.exe";
constexpr size_t UPDATE_MAX_MANIFEST = 4096;
constexpr size_t UPDATE_MAX_SIGNATURE = 1024;
constexpr size_t UPDATE_MAX_DOWNLOAD = 64u * 1024u * 1024u;
constexpr size_t UPDATE_SIGNATURE_SIZE = 64;             // crypto_sign_BYTES
constexpr uint64_t UPDATE_CHECK_INTERVAL_MS = 43200000;  // twelve hours
constexpr unsigned UPDATER_WAKE_MS = 60000;

// Set by "checkupdates" and by the handshake when a client reports a newer build: check at
// the next wake. Thread: any.
extern std::atomic<bool> g_updateCheckForced;
// Set by "checkupdates": the outcome of the next check is printed, then it is cleared.
extern std::atomic<bool> g_updaterReport;

// Manifest error codes.
enum EManifestError : uint32_t {
    MANIFEST_OK = 0,
    MANIFEST_SHORT = 1,
    MANIFEST_MAGIC = 3,
    MANIFEST_FORMAT = 4,
    MANIFEST_KIND = 5,
};

// The error state of the last manifest; format and kind keep their previous values where a
// manifest did not get as far as them.
struct SManifestState {
    uint32_t code = MANIFEST_OK;
    uint8_t format = 0;
    uint8_t kind = 0;
};

// Checks magic, format and kind in this order; bytes missing at the end read as 0. On code 0
// version holds the four version bytes. A body of 5 bytes or less gives MANIFEST_SHORT.
SManifestState ParseUpdateManifest(const uint8_t* body, size_t size, const SManifestState& previous,
                                   uint8_t version[4]);
bool IsNewerVersion(const uint8_t version[4]);
// True when the 12-hour interval has passed since the last check, or a check is forced.
bool UpdateCheckDue(uint64_t nowMs, uint64_t lastCheckMs, bool forced);

// The signature over version || data. Needs libsodium initialised (done by the updater).
bool VerifyUpdateSignature(const uint8_t publicKey[32], const uint8_t version[4], const uint8_t* data, size_t size,
                           const uint8_t* signature, size_t signatureSize);
// A regular file with execute permission.
bool UpdaterProgramPresent();

// What ends the server once "Updater.exe" runs (the top floor clears its running flag).
// Thread: main, at start-up.
using ServerStopFn = void (*)();
void SetUpdaterStopHook(ServerStopFn stop);

// Starts the updater thread unless it runs (start-up with "update" on, "update 1" live).
// Thread: game loop, or main during start-up.
void StartUpdater();
// Stops the thread: wakes it and joins it (an HTTP wait in progress gives up within 100 ms).
// Thread: game loop, or the thread running ShutdownServer.
void StopUpdater();
bool UpdaterRunning();
// "checkupdates": report the outcome of a check made at once. With "update" off the thread is
// started idle for it, and a newer build is only reported. Thread: game loop.
void RequestUpdateCheck();

// The game loop's half of the hand-over: the notice to all players, the network stopped,
// "Updater.exe" started with "-restart -pid <pid> -args", the stop hook called. When
// the program cannot be started the network starts again and the server runs on.
// Thread: game loop.  Lock: world lock held.
void RunUpdateHandOver(const uint8_t version[4]);
