#include "server/game_loop.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/containers.h"
#include "core/game_tasks.h"
#include "net/family_content.h"
#include "net/peer.h"
#include "net/query.h"
#include "net/respawn_steps.h"
#include "net/session.h"
#include "net/world_steps.h"
#include "platform/clock.h"
#include "script/host_api.h"
#include "server/console_commands.h"
#include "server/content_file.h"
#include "server/server_state.h"
#include "world/respawn_step.h"

namespace {

// The console line slot. The main thread fills it only while it is empty; the game loop
// copies the line out and empties it. The mutex makes sure neither sees half a line.
std::mutex g_slotMutex;
std::condition_variable g_slotEmptied;
char g_consoleSlot[256] = "";

constexpr unsigned TICK_SLEEP_MS = 5;

void RunTick() {
    // First, so work handed over by other threads sees the world as the last tick left it.
    RunGameLoopTasks();
    ProcessNetwork();
    ProcessPlayerTimeouts();
    const uint64_t now = qf::GetTimeMs();
    ProcessWeather(now);
    ProcessTime(now);
    if (RespawnStepDue(now)) {
        RunRespawnPasses(now);
        MarkRespawnStep(qf::GetTimeMs());
    }
    // Returns at once unless a calendar second has passed since the last snapshot.
    BuildQueryCache();
    ProcessBridge(now);
    PulseScriptTimers();
    PulseScriptSockets();

    char line[256];
    if (TakeConsoleLine(line, sizeof(line))) ProcessConsoleLine(line, true);
    RunPendingScriptUnloads();

    if (g_scriptReloadRequested.load()) {
        ReloadAllScripts();
        g_scriptReloadRequested = false;
    }

    PulseScriptModules();
}

}  // namespace

bool OfferConsoleLine(const char* line) {
    std::unique_lock<std::mutex> lock(g_slotMutex);
    while (g_consoleSlot[0] != '\0') {
        if (!g_running.load()) return false;
        g_slotEmptied.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (!g_running.load()) return false;
    CopyStringBounded(g_consoleSlot, line, sizeof(g_consoleSlot));
    return true;
}

bool TakeConsoleLine(char* out, size_t size) {
    {
        std::lock_guard<std::mutex> lock(g_slotMutex);
        if (g_consoleSlot[0] == '\0') return false;
        CopyStringBounded(out, g_consoleSlot, size);
        g_consoleSlot[0] = '\0';
    }
    g_slotEmptied.notify_one();
    return true;
}

void ReloadAllScripts() {
    // The list names the files loaded before the unload.
    SendContentListToAll();
    UnloadAllScriptResources();
    LoadContentScripts();
}

void RunGameLoopTicks() {
    while (g_running.load()) {
        {
            std::lock_guard<CWorldLock> lock(g_worldLock);
            RunTick();
        }
        qf::SleepMs(TICK_SLEEP_MS);
    }
}

void GameLoopThread() {
    {
        std::lock_guard<CWorldLock> lock(g_worldLock);
        StartNetwork();  // a failed start leaves the loop running without a peer
    }
    RunGameLoopTicks();
    {
        std::lock_guard<CWorldLock> lock(g_worldLock);
        StopNetwork();
    }
}
