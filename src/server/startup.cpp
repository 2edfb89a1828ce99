#include "server/startup.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "api/script_api.h"
#include "core/car_colours.h"
#include "core/containers.h"
#include "core/game_tasks.h"
#include "core/handling_data.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/surface_data.h"
#include "core/weapon_data.h"
#include "net/banlist.h"
#include "net/masterlist.h"
#include "net/peer.h"
#include "net/service_settings.h"
#include "net/trains.h"
#include "net/updater.h"
#include "net/verification.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/signals.h"
#include "platform/thread.h"
#include "script/host_api.h"
#include "server/console_commands.h"
#include "server/content_file.h"
#include "server/game_loop.h"
#include "server/locks.h"
#include "server/server_state.h"
#include "world/entity_kinds.h"
#include "world/spawn_api.h"
#include "world/world_clock.h"

namespace {

constexpr const char* DEFAULT_CONFIG_PATH = "./server.conf";

FILE* g_configFile = nullptr;

qf::CThread g_gameLoopThread;
qf::CThread g_syncThread;

// The start-up lock, first in the lock order (server/locks.h). Held by the main thread from the
// moment the signal thread exists until the game-loop and sync threads are started, so a
// shutdown that begins during start-up sees the thread objects only once they are settled. Recursive: exit() on the
// main thread during start-up runs ShutdownServer on it while it still holds this.
std::recursive_mutex g_startupMutex;

std::atomic<bool> g_exitStarted{false};
std::atomic<bool> g_shutdownDone{false};
pthread_t g_mainThread;

// Waits for the process to end (another thread is running exit()).
[[noreturn]] void WaitForProcessEnd() {
    for (;;) qf::SleepMs(1000);
}

bool ReadOption(const char* option, int64_t high, const char* text, int64_t* out, std::vector<std::string>& warnings) {
    int64_t value = ReadDecimal(text);
    if (value < 0 || value > high) {
        warnings.push_back(std::string(option) + " " + SanitizeText(text) + " is out of range (0 to " +
                           std::to_string(high) + "), ignored");
        return false;
    }
    *out = value;
    return true;
}

const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

// Reads standard input line by line straight from the descriptor, so a blocked read never holds
// a stdio lock that the exiting thread might want. Lines longer than 255 characters come out in
// pieces of 255; a line keeps its line feed.
class CConsoleReader {
public:
    // False at the end of input (or on a read error).
    bool ReadLine(char* out, size_t size) {
        for (;;) {
            size_t limit = size - 1;
            char* newline = static_cast<char*>(memchr(m_buffer, '\n', m_length));
            size_t take = 0;
            if (newline) take = static_cast<size_t>(newline - m_buffer) + 1;
            if (take == 0 && m_length >= limit) take = limit;
            if (take > limit) take = limit;
            if (take == 0 && m_eof && m_length > 0) take = m_length;
            if (take > 0) {
                memcpy(out, m_buffer, take);
                out[take] = '\0';
                memmove(m_buffer, m_buffer + take, m_length - take);
                m_length -= take;
                return true;
            }
            if (m_eof) return false;
            ssize_t got = read(STDIN_FILENO, m_buffer + m_length, sizeof(m_buffer) - m_length);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0)
                m_eof = true;
            else
                m_length += static_cast<size_t>(got);
        }
    }

private:
    char m_buffer[1024];
    size_t m_length = 0;
    bool m_eof = false;
};

void InputLoop() {
    CConsoleReader reader;
    bool inputOpen = !g_startup.no_input;
    char line[256];
    while (g_running.load()) {
        // Without input (-noinput, or standard input at its end) the main thread only waits.
        if (!inputOpen) {
            qf::SleepMs(100);
            continue;
        }
        if (!reader.ReadLine(line, sizeof(line))) {
            inputOpen = false;
            continue;
        }
        OfferConsoleLine(line);
    }
}

void PrintSeparator(const char* text) {
    PrintColoured("%s", CONSOLE_GREY, text);
}

void PrintKindCount(const char* label, size_t count) {
    PrintTagLine(label, CONSOLE_MAGENTA, "%i", static_cast<int>(count));
}

}  // namespace

void ParseCommandLine(int argc, const char* const* argv, CStartupOptions& options, std::vector<std::string>& warnings) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasNext = i + 1 < argc;
        if (std::strcmp(arg, "-noinput") == 0) {
            options.no_input = true;
        } else if (std::strcmp(arg, "-maxplayers") == 0) {
            // Without a value the option counts as absent.
            if (!hasNext) continue;
            int64_t value;
            if (ReadOption("-maxplayers", 255, argv[++i], &value, warnings)) {
                options.max_players = static_cast<uint8_t>(value);
            }
        } else if (std::strcmp(arg, "-port") == 0) {
            if (!hasNext) continue;
            int64_t value;
            if (ReadOption("-port", 65535, argv[++i], &value, warnings)) {
                options.port_override = static_cast<uint16_t>(value);
            }
        } else if (std::strcmp(arg, "-bindip") == 0) {
            CopyStringBounded(options.bindip_override, hasNext ? argv[++i] : "", sizeof(options.bindip_override));
        } else if (std::strcmp(arg, "-appendname") == 0) {
            CopyStringBounded(options.name_suffix, hasNext ? argv[++i] : "", sizeof(options.name_suffix));
        } else {
            CopyStringBounded(options.config_path, arg, sizeof(options.config_path));
        }
    }
}

bool CreateLogsDirectory() {
    return qf::MakeDirectories("./Logs");
}

void EndProcess(int code) {
    // A server that never got its network up did not run, whatever stopped it.
    if (code == 0 && NetworkNeverStarted()) code = 1;
    if (!g_exitStarted.exchange(true)) std::exit(code);
    // Someone else is running the exit: the main thread must not return from main (that would
    // be a second exit); any other thread just ends and lets the exiting thread join it.
    if (pthread_equal(pthread_self(), g_mainThread)) WaitForProcessEnd();
}

bool ConsoleCtrlHandler(int event) {
    if (event != qf::CONSOLE_EVENT_CLOSE && event != qf::CONSOLE_EVENT_LOGOFF && event != qf::CONSOLE_EVENT_INTERRUPT) {
        return false;
    }
    EndProcess(0);
    return true;
}

void PrintServerInfo() {
    char title[64];
    snprintf(title, sizeof(title), "%s %s Server", QF_PRODUCT_NAME, QF_VERSION);
    qf::ConsoleSetTitle(title);

    PrintSeparator("--------------------------------\n");
    PrintSeparator("-----");
    PrintColoured("%s %s", CONSOLE_YELLOW, QF_PRODUCT_NAME, QF_VERSION);
    PrintSeparator("------\n");
    PrintSeparator("--------------------------------\n\n");

    PrintTagLine("Server Name", CONSOLE_GREEN, "%s", SanitizeText(g_settings.server_name).c_str());
    PrintTagLine("Server Port", CONSOLE_GREEN, "%i", g_settings.listen_port);
    if (g_settings.listen_ip[0] != '\0') {
        PrintTagLine("Bound IP", CONSOLE_GREEN, "%s", SanitizeText(g_settings.listen_ip).c_str());
    }
    PrintTagLine("Max Players", CONSOLE_GREEN, "%i", g_settings.max_players);
    g_settings.password_flag = g_settings.password[0] != '\0';
    PrintTagLine("Passworded", CONSOLE_GREEN, "%s", TrueFalse(g_settings.password_flag));
    if (g_settings.owner[0] != '\0') {
        PrintTagLine("Owner", CONSOLE_GREEN, "%s", SanitizeText(g_settings.owner).c_str());
    }
    if (g_settings.website[0] != '\0') {
        PrintTagLine("Website", CONSOLE_GREEN, "%s", SanitizeText(g_settings.website).c_str());
    }
    PrintSeparator("-\n");

    PrintTagLine("Sync Radius", CONSOLE_GREEN, "%im", g_settings.sync_radius);
    PrintTagLine("Stream Radius", CONSOLE_GREEN, "%im", g_settings.stream_radius);
    PrintTagLine("Minimal Sync Interval", CONSOLE_GREEN, "%ims", g_settings.sync_min_interval);
    PrintTagLine("Full Sync Interval", CONSOLE_GREEN, "%ims", g_settings.sync_full_interval);
    PrintTagLine("Auto Updater", CONSOLE_GREEN, "%s", TrueFalse(g_settings.update));
    PrintSeparator("-\n");

    // The content's records are created here, each kind just before its line; the lines come
    // from the entity-kind rows in their summary order.
    LoadContentColours();
    ForEachSummaryLine(1, 1, PrintKindCount);
    PrintTagLine("Scripts", CONSOLE_MAGENTA, "%i", LoadContentScripts());
    if (LoadContentSpawnScreens() == 0) {
        PrintTagLine("WARNING", CONSOLE_YELLOW, "No Spawnscreens have been detected. Adding a default spawnscreen");
        CreateDefaultSpawnScreen();
    }
    if (LoadContentClasses() == 0) {
        PrintTagLine("WARNING", CONSOLE_YELLOW, "No classes have been detected. Adding a default spawn");
        CreateDefaultSpawnClass();
    }
    ForEachSummaryLine(2, 3, PrintKindCount);
    LoadContentVehicles();
    ForEachSummaryLine(4, 4, PrintKindCount);
    LoadContentObjects();
    ForEachSummaryLine(5, 5, PrintKindCount);
    LoadContentPickups();
    ForEachSummaryLine(6, 255, PrintKindCount);
    PrintTagLine("WeaponInfo", CONSOLE_MAGENTA, "%i", LoadWeaponData());
    PrintTagLine("HandlingData", CONSOLE_MAGENTA, "%i", LoadHandlingData());
    PrintSeparator("-\n");

    if (g_settings.server_log[0] != '\0') {
        PrintTagLine("Server Logging", CONSOLE_GREEN, "True");
        PrintTagLine("Server Logfile", CONSOLE_GREEN, "%s", SanitizeText(g_settings.server_log).c_str());
    } else {
        PrintTagLine("Server Logging", CONSOLE_GREEN, "False");
    }
    if (g_settings.script_log[0] != '\0') {
        PrintTagLine("Script Logging", CONSOLE_GREEN, "True");
        PrintTagLine("Script Logfile", CONSOLE_GREEN, "%s", SanitizeText(g_settings.script_log).c_str());
    } else {
        PrintTagLine("Script Logging", CONSOLE_GREEN, "False");
    }
    PrintTagLine("Console Output", CONSOLE_GREEN, "%s", TrueFalse(g_settings.output_console));
    PrintTagLine("Game", CONSOLE_GREEN, "GTA:III");
    PrintSeparator("-\n\n");

    // Both start once the whole configuration has run, so the first round sees its final values.
    PublishServiceSettings();
    if (g_settings.announce) StartMasterListAnnounce();
    if (g_settings.update) StartUpdater();
}

void ShutdownServer() {
    if (g_shutdownDone.exchange(true)) return;

    // The service threads end before anything they might be told about is freed.
    StopMasterListAnnounce();
    StopUpdater();
    g_running = false;
    PrintTypewriter("*** Server shutting down... ***", CONSOLE_GREY, 25);
    WriteEndBanner();
    qf::SleepMs(50);
    g_syncEnabled = false;

    // A shutdown that begins during start-up waits here until start-up has either started the
    // threads or given up; then neither thread touches the world once it is joined. The thread
    // that runs this routine is never joined by itself.
    {
        std::lock_guard<std::recursive_mutex> startup(g_startupMutex);
        if (!g_syncThread.IsCurrent()) g_syncThread.Join();
        if (!g_gameLoopThread.IsCurrent()) g_gameLoopThread.Join();
    }

    std::lock_guard<CWorldLock> world(g_worldLock);
    DiscardGameLoopTasks();
    FreeBanList();
    if (g_configFile) std::fclose(g_configFile);
    g_configFile = nullptr;
    ClearContent();
    ReleaseAllScriptData();
    // Before the vehicles, which find their own records already gone.
    FreeHandlingData();
    ReleaseAllEntityKinds();
    FreeWeaponData();
    ShutdownClientFileList();
    FreeConsoleCommands();
    qf::SleepMs(50);
}

int ServerMain(int argc, char** argv) {
    g_mainThread = pthread_self();
    qf::ConsoleInitOutput();

    std::vector<std::string> warnings;
    ParseCommandLine(argc, argv, g_startup, warnings);

    CreateLogsDirectory();
    SetLogPaths("./Logs/ServerLog.log", "./Logs/ScriptLog.log");
    WriteStartBanner();

    // Registered before the signal handler exists, so an early signal still gets the full
    // shutdown and the end banner.
    std::atexit(&ShutdownServer);
    std::unique_lock<std::recursive_mutex> startup(g_startupMutex);
    qf::InstallConsoleEventHandler(&ConsoleCtrlHandler);

    for (const std::string& warning : warnings) {
        PrintAndLog({"WARNING", CONSOLE_RED, LOG_WARNING, true, false}, "%s", warning.c_str());
    }

    if (g_startup.config_path[0] == '\0') {
        CopyStringBounded(g_startup.config_path, DEFAULT_CONFIG_PATH, sizeof(g_startup.config_path));
    }
    g_configFile = std::fopen(g_startup.config_path, "r");
    if (g_configFile == nullptr) {
        std::string path = SanitizeText(g_startup.config_path);
        PrintAndLog({"WARNING", CONSOLE_RED, LOG_WARNING, true, false},
                    "Config file not found (%s), Starting with default options...", path.c_str());
        qf::SleepMs(1000);
    }

    std::srand(static_cast<unsigned>(std::time(nullptr)));

    {
        // Start-up is the world's owner until the game loop takes over.
        std::unique_lock<CWorldLock> world(g_worldLock);
        ReopenAnticheatListFile();
        g_settings.qac = true;
        RegisterConsoleCommands();
        InstallScriptApi();
        SetUpdaterStopHook([] { g_running = false; });
        if (g_startup.port_override != 0) g_settings.listen_port = g_startup.port_override;
        if (g_startup.bindip_override[0] != '\0') {
            CopyStringBounded(g_settings.listen_ip, g_startup.bindip_override, sizeof(g_settings.listen_ip));
        }
        LoadBanList();
        ExecuteConfigFile(g_configFile);
        LoadContentFile();
        LoadCarColours();
        LoadSurfaceData();

        // A shutdown that began during start-up (a signal) stops it here: nothing more is
        // created and no thread is started.
        if (!g_running.load()) {
            world.unlock();
            startup.unlock();
            EndProcess(0);
        }

        PrintServerInfo();
        if (g_settings.max_players > g_startup.max_players) g_settings.max_players = g_startup.max_players;
        StartWorldClock();
        if (g_settings.trains) CreateTrains();
        LoadClientFileList();

        // The game loop's end is the process's end (exit code 0, through the shutdown routine).
        g_gameLoopThread.Start([] {
            GameLoopThread();
            EndProcess(0);
        });
        g_syncThread.Start([] { SyncThread(); });
        startup.unlock();

        // The game loop already runs, but it waits for the world lock, so it runs no script
        // code while "onServerStart" is delivered.
        if (g_running.load()) RaiseServerStart();
    }

    InputLoop();
    EndProcess(0);
    return 0;
}
