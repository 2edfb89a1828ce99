// qf-loadtest: many simulated players in one process against a running server (or one it
// starts itself). Each joins, then sends on-foot sync (or, in the driver mode, the driver sync
// of a content vehicle of his own) at a set rate while moving in a pattern; the tool reports the
// server's CPU use, what each client received and the relay latency.
//
// Every on-foot report carries the sender's index in its weapon byte and a sequence number in
// its keys; every driver sync carries both in the first two of the nine floats the server
// passes on as they are. A receiver can so find the moment the sender sent it (all clients
// share one clock).

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loadtest/stats.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

namespace {

using Clock = std::chrono::steady_clock;

uint64_t NowUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

struct SOptions {
    uint16_t port = 2301;
    int players = 32;
    double rate = 20.0;  // on-foot reports per second and player
    int seconds = 60;
    int warmupSeconds = 3;
    std::string pattern = "near";  // near | across
    bool driver = false;           // driver sync of vehicle <index> instead of on-foot sync
    float radius = 250.0f;         // the server's sync radius, for the "across" pattern
    pid_t pid = 0;                 // server to measure; 0 with --server: the one started here
    std::string server;            // server binary to start in a temporary folder
    int threads = 4;
    std::string filesRoot;  // the server's folder, for the checksums of its client files
};

void Usage() {
    std::fprintf(
        stderr,
        "usage: qf-loadtest [--port N] [--players N (1-127)] [--rate per-second] [--seconds N]\n"
        "                   [--warmup N] [--pattern near|across] [--radius metres] [--threads N]\n"
        "                   [--mode onfoot|driver]\n"
        "                   [--pid SERVER_PID [--files-root SERVER_FOLDER] | --server PATH_TO_quillfast-server]\n");
}

bool ParseOptions(int argc, char** argv, SOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        const char* v = nullptr;
        if (a == "--port" && (v = next("--port")))
            o.port = static_cast<uint16_t>(std::atoi(v));
        else if (a == "--players" && (v = next("--players")))
            o.players = std::atoi(v);
        else if (a == "--rate" && (v = next("--rate")))
            o.rate = std::atof(v);
        else if (a == "--seconds" && (v = next("--seconds")))
            o.seconds = std::atoi(v);
        else if (a == "--warmup" && (v = next("--warmup")))
            o.warmupSeconds = std::atoi(v);
        else if (a == "--pattern" && (v = next("--pattern")))
            o.pattern = v;
        else if (a == "--mode" && (v = next("--mode"))) {
            if (std::strcmp(v, "driver") != 0 && std::strcmp(v, "onfoot") != 0) {
                Usage();
                return false;
            }
            o.driver = std::strcmp(v, "driver") == 0;
        } else if (a == "--radius" && (v = next("--radius")))
            o.radius = static_cast<float>(std::atof(v));
        else if (a == "--threads" && (v = next("--threads")))
            o.threads = std::atoi(v);
        else if (a == "--pid" && (v = next("--pid")))
            o.pid = static_cast<pid_t>(std::atoi(v));
        else if (a == "--files-root" && (v = next("--files-root")))
            o.filesRoot = v;
        else if (a == "--server" && (v = next("--server")))
            o.server = v;
        else {
            Usage();
            return false;
        }
        if (!v) return false;
    }
    if (o.players < 1 || o.players > 127 || o.rate <= 0 || o.rate > 1000 || o.seconds < 1 || o.threads < 1 ||
        (o.pattern != "near" && o.pattern != "across")) {
        Usage();
        return false;
    }
    return true;
}

// ---- the server ------------------------------------------------------------------------------

struct SStartedServer {
    pid_t pid = 0;
    std::string dir;
};

bool StartServer(const SOptions& o, SStartedServer& out) {
    char dirTemplate[] = "/tmp/qf-loadtest-XXXXXX";
    if (!mkdtemp(dirTemplate)) return false;
    out.dir = dirTemplate;
    {
        std::ofstream conf(out.dir + "/server.conf");
        conf << "listen_ip 127.0.0.1\nmax_players 128\nsync_radius " << static_cast<int>(o.radius) << "\nupdate 0\n";
    }
    if (o.driver) {
        // One content vehicle per player: vehicle <index> is player <index>'s.
        if (mkdir((out.dir + "/QF").c_str(), 0700) != 0) return false;
        std::ofstream content(out.dir + "/QF/content.xml");
        for (int i = 0; i < o.players; ++i)
            content << "<vehicle model=\"90\" x=\"" << i << ".0\" y=\"0.0\" z=\"10.0\" angle=\"0.0\"/>\n";
    }
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (chdir(out.dir.c_str()) != 0) _exit(127);
        const std::string log = out.dir + "/server.out";
        FILE* f = std::freopen(log.c_str(), "w", stdout);
        (void)f;
        if (dup2(fileno(stdout), 2) < 0) _exit(127);
        const std::string port = std::to_string(o.port);
        execl(o.server.c_str(), o.server.c_str(), "-noinput", "-maxplayers", "128", "-port", port.c_str(),
              "server.conf", static_cast<char*>(nullptr));
        _exit(127);
    }
    out.pid = pid;
    // Give it the moment it needs to bind the port.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return kill(pid, 0) == 0;
}

void StopServer(SStartedServer& s) {
    if (s.pid <= 0) return;
    kill(s.pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(s.pid, nullptr, WNOHANG) == s.pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
}

// ---- the players -----------------------------------------------------------------------------

constexpr int SEQ_SLOTS = 4096;

struct SPlayer {
    int index = 0;
    std::unique_ptr<CTestClient> client;
    uint16_t sequence = 0;
    uint64_t nextSendUs = 0;
    uint64_t messages = 0;
    uint64_t bytes = 0;
    uint64_t fullSyncs = 0;     // the near form: 128/10 on foot, 129/0 driving
    uint64_t reducedSyncs = 0;  // the far form: 128/11 on foot, 129/1 driving
};

// Send times by sender and sequence slot; written by the sender's thread, read by receivers.
std::atomic<uint64_t> g_sentUs[128][SEQ_SLOTS];
std::atomic<bool> g_measuring{false};
std::atomic<bool> g_stop{false};
// What the players answer to the server's file and memory checks.
SVerifyAnswers g_answers;

void Position(const SOptions& o, int index, int players, double t, float out[3]) {
    if (o.pattern == "near") {
        // Everybody within 60 m of the centre, each on a small circle of his own.
        const double base = 2.0 * M_PI * index / players;
        out[0] = static_cast<float>(40.0 * std::cos(base) + 10.0 * std::cos(t + base));
        out[1] = static_cast<float>(40.0 * std::sin(base) + 10.0 * std::sin(t + base));
    } else {
        // Spread along a line three radii long, swinging by half a radius, so pairs keep
        // crossing the sync radius.
        const double spacing = 3.0 * o.radius / std::max(1, players - 1);
        out[0] = static_cast<float>(index * spacing + 0.5 * o.radius * std::sin(0.5 * t + index));
        out[1] = 0.0f;
    }
    out[2] = 10.0f;
}

void SendOnFoot(const SOptions& o, SPlayer& p, int players, uint64_t nowUs) {
    float pos[3];
    Position(o, p.index, players, nowUs / 1e6, pos);
    CWireWriter w;
    w.WriteHeader(128, 10);
    w.WriteUInt16(p.sequence);
    w.WriteFloat(pos[0]);
    w.WriteFloat(pos[1]);
    w.WriteFloat(pos[2]);
    w.WriteVector(1.0f, 0.5f, 0.0f);
    w.WriteFloat(90.0f);
    w.WriteC8(1);
    w.WriteC8(static_cast<uint8_t>(p.index));  // weapon byte: the sender's index
    w.WriteC8(100);
    w.WriteBit(false);
    g_sentUs[p.index][p.sequence % SEQ_SLOTS].store(nowUs, std::memory_order_relaxed);
    p.client->Send(w, LOW_PRIORITY, UNRELIABLE, 0);
    ++p.sequence;
}

// 129/0 for vehicle <index>: the first two passed-on floats are the sender's index and the
// sequence number.
void SendDriver(const SOptions& o, SPlayer& p, int players, uint64_t nowUs) {
    float pos[3];
    Position(o, p.index, players, nowUs / 1e6, pos);
    CWireWriter w;
    w.WriteHeader(129, 0);
    w.WriteCompactId(static_cast<uint16_t>(p.index));
    w.WriteVector(pos[0], pos[1], pos[2]);
    w.WriteBit(true);
    w.WriteFloat(1.0f);
    w.WriteFloat(0.5f);
    w.WriteFloat(0.0f);
    w.WriteBit(false);
    w.WriteFloat(static_cast<float>(p.index));
    w.WriteFloat(static_cast<float>(p.sequence));
    for (int i = 2; i < 9; ++i) w.WriteFloat(0.0f);
    w.WriteFloat(90.0f);
    w.WriteBit(false);
    g_sentUs[p.index][p.sequence % SEQ_SLOTS].store(nowUs, std::memory_order_relaxed);
    p.client->Send(w, LOW_PRIORITY, UNRELIABLE, 0);
    ++p.sequence;
}

// The sender and sequence number of a relayed report; false when the message is not one.
bool OnFootSender(const SReceivedMessage& m, unsigned& sender, uint16_t& seq) {
    CWireReader r = m.Payload();
    r.ReadC8();  // player ID
    seq = r.ReadUInt16();
    for (int i = 0; i < 3; ++i) r.ReadFloat();
    float x, y, z;
    r.ReadVector(x, y, z);
    r.ReadFloat();
    r.ReadC8();
    sender = r.ReadC8();
    return !r.IsShort();
}

bool DriverSender(const SReceivedMessage& m, unsigned& sender, uint16_t& seq) {
    CWireReader r = m.Payload();
    r.ReadCompactId();  // vehicle
    r.ReadC8();         // driver
    float x, y, z;
    r.ReadVector(x, y, z);
    for (int vector = 0; vector < 2; ++vector)
        if (r.ReadBit())
            for (int i = 0; i < 3; ++i) r.ReadFloat();
    const float index = r.ReadFloat();
    const float sequence = r.ReadFloat();
    if (r.IsShort() || !(index >= 0.0f && index < 128.0f) || !(sequence >= 0.0f && sequence < 65536.0f)) return false;
    sender = static_cast<unsigned>(index);
    seq = static_cast<uint16_t>(sequence);
    return true;
}

void TakeReceived(const SOptions& o, SPlayer& p, CLatencyHistogram& latency) {
    p.client->Poll();
    // The server re-checks every 30 s and drops a player who does not answer.
    AnswerPendingChecks(*p.client, g_answers);
    const uint64_t nowUs = NowUs();
    for (SReceivedMessage& m : p.client->TakeMessages()) {
        if (!g_measuring.load(std::memory_order_relaxed)) continue;
        ++p.messages;
        p.bytes += m.bytes.size();
        const uint8_t family = o.driver ? 129 : 128;
        const uint8_t fullSub = o.driver ? 0 : 10;
        const uint8_t reducedSub = o.driver ? 1 : 11;
        if (m.family != family) continue;
        if (m.subId == reducedSub) {
            ++p.reducedSyncs;
            continue;
        }
        if (m.subId != fullSub) continue;
        ++p.fullSyncs;
        unsigned sender = 0;
        uint16_t seq = 0;
        if (!(o.driver ? DriverSender(m, sender, seq) : OnFootSender(m, sender, seq)) || sender >= 128) continue;
        const uint64_t sent = g_sentUs[sender][seq % SEQ_SLOTS].load(std::memory_order_relaxed);
        if (sent && nowUs >= sent) latency.Add(nowUs - sent);
    }
}

void Worker(const SOptions& o, std::vector<SPlayer*> mine, int players, CLatencyHistogram* latency) {
    const uint64_t periodUs = static_cast<uint64_t>(1e6 / o.rate);
    while (!g_stop.load()) {
        const uint64_t now = NowUs();
        for (SPlayer* p : mine) {
            if (now >= p->nextSendUs) {
                if (o.driver)
                    SendDriver(o, *p, players, now);
                else
                    SendOnFoot(o, *p, players, now);
                p->nextSendUs = std::max(p->nextSendUs + periodUs, now - periodUs);
            }
            TakeReceived(o, *p, *latency);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// utime + stime of a process, in clock ticks; -1 when it cannot be read.
long long ProcessCpuTicks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line)) return -1;
    // The command name may hold blanks: the fields after it start behind the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
    SOptions o;
    if (!ParseOptions(argc, argv, o)) return 2;

    g_answers.filesRoot = o.filesRoot;
    SStartedServer started;
    if (!o.server.empty()) {
        if (!StartServer(o, started)) {
            std::fprintf(stderr, "could not start %s\n", o.server.c_str());
            StopServer(started);
            return 1;
        }
        if (!o.pid) o.pid = started.pid;
        g_answers.filesRoot = started.dir;
    }

    std::vector<SPlayer> players(static_cast<size_t>(o.players));
    int joined = 0;
    for (int i = 0; i < o.players; ++i) {
        SPlayer& p = players[static_cast<size_t>(i)];
        p.index = i;
        p.client = std::make_unique<CTestClient>("load" + std::to_string(i));
        p.client->SetLog(nullptr);
        SConnectRequest request;
        request.nickname = "Load" + std::to_string(i);
        if (ConnectAndJoin(*p.client, o.port, request, g_answers, 10000))
            ++joined;
        else
            std::fprintf(stderr, "player %d did not join\n", i);
    }
    std::printf("joined %d of %d players\n", joined, o.players);
    if (joined == 0) {
        StopServer(started);
        return 1;
    }

    const int threads = std::min(o.threads, o.players);
    std::vector<CLatencyHistogram> latencies(static_cast<size_t>(threads));
    std::vector<std::vector<SPlayer*>> shares(static_cast<size_t>(threads));
    for (int i = 0; i < o.players; ++i)
        shares[static_cast<size_t>(i % threads)].push_back(&players[static_cast<size_t>(i)]);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(Worker, std::cref(o), shares[static_cast<size_t>(t)], o.players,
                             &latencies[static_cast<size_t>(t)]);

    std::this_thread::sleep_for(std::chrono::seconds(o.warmupSeconds));
    const long long cpuStart = o.pid ? ProcessCpuTicks(o.pid) : -1;
    const auto wallStart = Clock::now();
    g_measuring = true;
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    g_measuring = false;
    const long long cpuEnd = o.pid ? ProcessCpuTicks(o.pid) : -1;
    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    g_stop = true;
    for (std::thread& w : workers) w.join();

    CLatencyHistogram all;
    for (const CLatencyHistogram& h : latencies) all.Merge(h);

    std::printf("players %d, rate %.1f/s, pattern %s, mode %s, %d s measured\n", o.players, o.rate, o.pattern.c_str(),
                o.driver ? "driver" : "onfoot", o.seconds);
    if (cpuStart >= 0 && cpuEnd >= 0) {
        const double cpuSeconds = static_cast<double>(cpuEnd - cpuStart) / static_cast<double>(sysconf(_SC_CLK_TCK));
        const double percent = 100.0 * cpuSeconds / wall;
        std::printf("server cpu: %.1f%% of one core, %.3f%% per player\n", percent, percent / o.players);
    } else {
        std::printf("server cpu: not measured (no --pid)\n");
    }
    uint64_t minMsg = UINT64_MAX, maxMsg = 0, sumMsg = 0, sumBytes = 0, sumFull = 0, sumReduced = 0;
    for (const SPlayer& p : players) {
        minMsg = std::min(minMsg, p.messages);
        maxMsg = std::max(maxMsg, p.messages);
        sumMsg += p.messages;
        sumBytes += p.bytes;
        sumFull += p.fullSyncs;
        sumReduced += p.reducedSyncs;
    }
    const double n = o.players;
    std::printf(
        "received per client: %.0f messages/s (min %.0f, max %.0f), %.0f bytes/s; %s full %.0f/s, "
        "reduced %.0f/s\n",
        sumMsg / n / wall, minMsg / wall, maxMsg / wall, sumBytes / n / wall, o.driver ? "driver" : "on-foot",
        sumFull / n / wall, sumReduced / n / wall);
    const double expectedNear = (o.players - 1) * o.rate;
    std::printf("expected %s per client if all near: %.0f/s\n", o.driver ? "driver" : "on-foot", expectedNear);
    std::printf("relay latency: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%llu samples)\n", all.Percentile(0.50) / 1000.0,
                all.Percentile(0.99) / 1000.0, all.Max() / 1000.0, static_cast<unsigned long long>(all.Count()));

    for (SPlayer& p : players) p.client->Disconnect();
    StopServer(started);
    return 0;
}
