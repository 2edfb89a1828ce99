/*
 * Launches a server binary as a child process in a temporary folder and lets a test drive it
 * through pipes. The constructor makes the folder and picks a port, the test then writes its
 * files, and Start forks and hands the output pipes to a reader thread. That thread appends to two
 * buffers, which it shares with the waiting methods under m_mutex, and m_changed wakes a waiter on
 * new text. The process ID, the exit state and the input pipe have no lock and belong to the
 * calling thread.
 */
#include "e2e/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef QF_SERVER_BINARY
#error "QF_SERVER_BINARY must name the built server"
#endif

namespace {

using Clock = std::chrono::steady_clock;

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// Ports come from below the kernel's ephemeral range (32768 and up), where the test clients' and
// the tests' own listeners get their ports: a port picked from the ephemeral range could be taken
// by one of them before the server binds it. Each test process starts at its own offset and
// walks on, so parallel tests rarely meet; a port is used only when it can be bound now.
uint16_t PickFreeUdpPort() {
    constexpr int FIRST = 20000, COUNT = 12000;
    // Multiplying spreads neighbouring process IDs over the range: for process 1000, 7919000 %
    // 12000 is 11000, so the first port tried is 31000. The walk wraps from 31999 to 20000.
    static std::atomic<int> next{static_cast<int>((static_cast<unsigned>(getpid()) * 7919u) % COUNT)};
    for (int attempt = 0; attempt < COUNT; ++attempt) {
        const uint16_t port = static_cast<uint16_t>(FIRST + next.fetch_add(1) % COUNT);
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 0;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        // The probe must let go of the port before it is handed out, or the server's own bind
        // would fail.
        close(fd);
        if (free) return port;
    }
    return 0;
}

CServerProcess::CServerProcess() {
    // Writing to a server that has already ended must fail, not kill the test.
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/qf-e2e-XXXXXX";
    // mkdtemp replaces the X characters in place, hence the writable array. On failure m_dir stays
    // empty and Start refuses to run.
    if (mkdtemp(pattern) != nullptr) m_dir = pattern;
    m_port = PickFreeUdpPort();
}

CServerProcess::~CServerProcess() {
    // Order matters: the reader thread ends when both output pipes reach end of file, which needs
    // the server gone, so a join before Stop could block for ever.
    Stop();
    if (m_reader.joinable()) m_reader.join();
    if (m_stdin >= 0) close(m_stdin);
    if (!m_dir.empty() && std::getenv("QF_KEEP_E2E") == nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

void CServerProcess::WriteFile(const std::string& relative, const std::string& content) {
    std::filesystem::path path = Path(relative);
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void CServerProcess::WriteConfig(const std::string& body) {
    std::string text = "listen_ip 127.0.0.1\n" + body;
    // Without this a body such as "max_players 8" would run together with the next line into
    // "max_players 8update 0".
    if (!text.empty() && text.back() != '\n') text += '\n';
    // Last, so nothing in the body can turn the update check back on.
    text += "update 0\n";
    WriteFile("server.conf", text);
}

std::string CServerProcess::ReadFile(const std::string& relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool CServerProcess::WaitForFileText(const std::string& relative, const std::string& text, int timeoutMs) const {
    for (int waited = 0;; waited += 20) {
        // The file is read before the limit is checked, so a time-out of 0 still looks once.
        if (ReadFile(relative).find(text) != std::string::npos) return true;
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool CServerProcess::Start(const std::vector<std::string>& extraArgs, const std::string& config) {
    if (m_pid > 0 || m_dir.empty() || m_port == 0) return false;
    std::vector<std::string> args = {QF_SERVER_BINARY, "-port", std::to_string(m_port)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    if (!config.empty()) args.push_back(config);
    std::vector<char*> argv;
    // These pointers refer into args, which must stay unchanged until the exec. The array is built
    // before the fork because the child may not allocate memory.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2], err[2];
    // Close-on-exec keeps the raw pipe ends out of the server. The copies dup2 makes on
    // descriptors 0 to 2 do not carry the flag, so only those survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) return false;

    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        // The server dies with the test process, also when the test aborts or is killed. The
        // kernel sends the signal when the thread that forked ends: tests start their servers
        // from the main thread. A parent gone before the call is caught by the second test.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        if (chdir(m_dir.c_str()) != 0) _exit(127);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        // The signal mask and ignored signals are inherited through exec, so both are reset;
        // otherwise the server would run with SIGPIPE ignored, as the constructor set it for the
        // test.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent drops the child's ends. If it kept out[1] or err[1] open, the reader would never
    // see end of file when the server ends.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_pid = pid;
    m_stdin = in[1];
    m_reader = std::thread([this, o = out[0], e = err[0]] { ReaderLoop(o, e); });
    return true;
}

void CServerProcess::ReaderLoop(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, 200) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& p : fds) {
            if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            ssize_t got = read(p.fd, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                close(p.fd);
                // poll skips negative descriptors, so a finished pipe stays in the array without
                // waking the loop again.
                p.fd = -1;
                --open;
                continue;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            (p.fd == outFd ? m_out : m_err).append(buffer, static_cast<size_t>(got));
            m_changed.notify_all();
        }
    }
    for (pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    // Set after the last append, so a waiter that sees the flag under the lock already has the
    // full output.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputClosed = true;
    m_changed.notify_all();
}

size_t CServerProcess::WaitForOutputAfter(const std::string& text, size_t from, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Positions are byte offsets into m_out, which only grows, so a returned value stays valid
        // as the next from. Text "done" found at 10 gives 14. A from beyond the end counts as not
        // found yet.
        size_t at = from <= m_out.size() ? m_out.find(text, from) : std::string::npos;
        if (at != std::string::npos) return at + text.size();
        if (m_outputClosed) return std::string::npos;
        // One more search follows the time-out, because text may have arrived while the lock was
        // being taken back.
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            at = from <= m_out.size() ? m_out.find(text, from) : std::string::npos;
            return at == std::string::npos ? std::string::npos : at + text.size();
        }
    }
}

bool CServerProcess::WaitForOutput(const std::string& text, int timeoutMs) {
    return WaitForOutputAfter(text, 0, timeoutMs) != std::string::npos;
}

std::string CServerProcess::Output() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_out;
}

std::string CServerProcess::ErrorOutput() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_err;
}

bool CServerProcess::SendRaw(const std::string& bytes) {
    if (m_stdin < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may accept only part of the bytes, so the loop goes on from where the last write
        // stopped.
        ssize_t wrote = write(m_stdin, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool CServerProcess::SendLine(const std::string& line) {
    return SendRaw(line + "\n");
}

void CServerProcess::CloseInput() {
    if (m_stdin >= 0) close(m_stdin);
    m_stdin = -1;
}

void CServerProcess::Signal(int signal) {
    if (Running()) kill(m_pid, signal);
}

bool CServerProcess::PollExit() {
    if (m_pid <= 0) return false;
    if (m_exited) return true;
    int status = 0;
    // Reaps the child without blocking. This may succeed only once, so the result is kept in
    // m_exited and m_exitCode, and later calls answer from there. A server killed by signal 9 is
    // recorded as 137.
    pid_t got = waitpid(m_pid, &status, WNOHANG);
    if (got == m_pid) {
        m_exited = true;
        if (WIFEXITED(status))
            m_exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            m_exitCode = 128 + WTERMSIG(status);
        return true;
    }
    // The child was already reaped elsewhere. It counts as ended, but its code is unknown and
    // m_exitCode stays NOT_EXITED.
    if (got < 0 && errno == ECHILD) {
        m_exited = true;
        return true;
    }
    return false;
}

int CServerProcess::WaitForExit(int timeoutMs) {
    if (m_pid <= 0) return NOT_EXITED;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!PollExit()) {
        if (Clock::now() >= deadline) return NOT_EXITED;
        SleepMs(10);
    }
    return m_exitCode;
}

int CServerProcess::Stop() {
    if (m_pid <= 0) return NOT_EXITED;
    if (!PollExit()) {
        SendLine("quit");
        // NOT_EXITED alone is ambiguous, since an ended server with an unknown code gives it too;
        // m_exited tells whether a signal is still needed.
        if (WaitForExit(5000) == NOT_EXITED && !m_exited) {
            kill(m_pid, SIGTERM);
            if (WaitForExit(5000) == NOT_EXITED && !m_exited) {
                kill(m_pid, SIGKILL);
                WaitForExit(5000);
            }
        }
    }
    CloseInput();
    return m_exitCode;
}
