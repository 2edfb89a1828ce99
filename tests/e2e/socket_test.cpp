// Script sockets through the real server, against loopback TCP peers of the test: a script runs
// code typed on the console ("run <code>") and prints what its socket functions receive.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/scripted_fixture.h"

namespace {

constexpr int WAIT_MS = 5000;

const char* const SOCKETS = R"(
function onConsoleInput(w, a) { if (w == "run") compilestring(a)(); }
function Line(what, s, args) {
  local l = what + " " + s.ID;
  foreach (v in args) l += " " + v;
  print(l);
}
function onData(s, ...) { Line("data", s, vargv); }
function onConn(s, ...) { Line("conn", s, vargv); }
function onLost(s, ...) { Line("lost", s, vargv); }
function onEcho(s, i, d) { s.SendClient(d, i); }
function onDataDelete(s, ...) { print("deleting " + s.Delete()); }
function onBusy(s, ...) { local t = GetTickCount(); while (GetTickCount() - t < 30) {} }
function onTick(s) { print("tick " + (s == null ? "null" : s.ID)); }
function Make() { ::made <- NewSocket("onData"); made.SetNewConnFunc("onConn"); return made; }
)";

// A loopback TCP peer of the test.
class CPeer {
public:
    CPeer() = default;
    explicit CPeer(int fd) : m_fd(fd) {}
    CPeer(CPeer&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CPeer& operator=(CPeer&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~CPeer() { Close(); }

    static CPeer Connect(uint16_t port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return CPeer();
        }
        return CPeer(fd);
    }

    bool Ok() const { return m_fd >= 0; }
    uint16_t LocalPort() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    bool Send(const std::string& bytes) const {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until `size` bytes arrived, the peer closed or the wait ended.
    std::string Read(size_t size, int timeoutMs = WAIT_MS) const {
        std::string got;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < size) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                    .count());
            pollfd p{m_fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0) break;
            char buffer[512];
            ssize_t n = recv(m_fd, buffer, std::min(sizeof buffer, size - got.size()), 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // True when the other end closed within the wait.
    bool ClosedByOther() const {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, WAIT_MS) <= 0) return false;
        char c;
        return recv(m_fd, &c, 1, 0) == 0;
    }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A listening descriptor of the test on a free port; backlog as given.
int Listen(uint16_t* port, int backlog) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

uint16_t FreePort() {
    uint16_t port = 0;
    close(Listen(&port, 1));
    return port;
}

int AcceptWithin(int listener, int timeoutMs) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    return accept(listener, nullptr, nullptr);
}

// A loopback listener whose accept queue is full: a connect to it stays unanswered (its SYN is
// dropped) until it is given up. The fillers are closed with it.
class CFullListener {
public:
    CFullListener() {
        m_listener = Listen(&m_port, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_port);
        for (int i = 0; i < 3; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            m_fillers.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~CFullListener() {
        for (int fd : m_fillers) close(fd);
        if (m_listener >= 0) close(m_listener);
    }
    bool Ok() const { return m_listener >= 0; }
    uint16_t Port() const { return m_port; }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

class SocketE2E : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.WriteFile("Scripts/sock/Script.xml", "<script file=\"s.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/sock/s.nut", SOCKETS);
        m_server.WriteFile("Scripts/top/Script.xml", "<script file=\"t.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/top/t.nut", "::kept <- NewSocket(\"x\"); print(\"top made \" + (kept != null));\n");
        m_server.WriteConfig("max_players 4\n");
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III")) << m_server.Output();
        ASSERT_TRUE(m_server.SendLine("load_script sock"));
        ASSERT_TRUE(m_server.WaitForOutput("sock has been loaded successfully")) << m_server.Output();
    }

    void TearDown() override { StopCleanly(m_server); }

    std::string Run(const std::string& code) { return RunOnConsole(m_server, code, WAIT_MS); }

    // Waits for a line printed after `from`; the position after it, npos on a timeout.
    size_t Expect(const std::string& text, size_t from) {
        size_t at = m_server.WaitForOutputAfter(text, from, WAIT_MS);
        EXPECT_NE(at, std::string::npos) << text << "\n" << m_server.Output().substr(from);
        return at == std::string::npos ? from : at;
    }

    // "127.0.0.1 <port>" of a peer as the script prints it.
    static std::string Address(const CPeer& peer) { return "127.0.0.1 " + std::to_string(peer.LocalPort()); }

    CServerProcess m_server;
};

}  // namespace

TEST_F(SocketE2E, ServerReportsClientsDataAndLossesAndReusesIndexes) {
    const uint16_t port = FreePort();
    EXPECT_NE(Run("::srv <- NewSocket(\"onData\"); srv.SetNewConnFunc(onConn); srv.SetLostConnFunc(\"onLost\");"
                  " print(\"start \" + srv.Start(" +
                  std::to_string(port) + ", 4))")
                  .find("start true"),
              std::string::npos);
    size_t at = m_server.Output().size();
    CPeer a = CPeer::Connect(port);
    ASSERT_TRUE(a.Ok());
    at = Expect("SCRIPT: conn 0 0 " + Address(a) + "\n", at);
    CPeer b = CPeer::Connect(port);
    ASSERT_TRUE(b.Ok());
    at = Expect("SCRIPT: conn 0 1 " + Address(b) + "\n", at);

    // Data is cut at a zero byte; the sender's index comes with it.
    ASSERT_TRUE(b.Send(std::string("hel\0lo", 6)));
    at = Expect("SCRIPT: data 0 1 hel\n", at);

    // 255 and Send reach both; 200 and a free index reach nobody; 1 reaches only b.
    Run("srv.SendClient(\"x\", 200); srv.SendClient(\"x\", 7); srv.SendClient(\"1\", 255); srv.Send(\"2\");"
        " srv.SendClient(\"3\", 1); print(\"close \" + srv.Close(5))");
    EXPECT_EQ(a.Read(2), "12");
    EXPECT_EQ(b.Read(3), "123");
    Run("srv.SendClient(\"4\", 0)");
    EXPECT_EQ(a.Read(1), "4");

    // A client going away gives its index back.
    const std::string aAddress = Address(a);
    a.Close();
    at = Expect("SCRIPT: lost 0 0 " + aAddress + "\n", at);
    CPeer c = CPeer::Connect(port);
    ASSERT_TRUE(c.Ok());
    at = Expect("SCRIPT: conn 0 0 " + Address(c) + "\n", at);

    // A server-side close is reported once and the index is free again.
    Run("srv.Close(0)");
    at = Expect("SCRIPT: lost 0 0 " + Address(c) + "\n", at);
    EXPECT_TRUE(c.ClosedByOther());
    CPeer d = CPeer::Connect(port);
    ASSERT_TRUE(d.Ok());
    at = Expect("SCRIPT: conn 0 0 " + Address(d) + "\n", at);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string after = m_server.Output().substr(at);
    EXPECT_EQ(after.find("lost"), std::string::npos) << after;

    // Start again and Connect on a listening socket change nothing; Stop closes the clients and
    // leaves the console (standard input) working.
    EXPECT_NE(Run("print(srv.Start(" + std::to_string(FreePort()) + ", 4) + \" \" + srv.Connect(\"127.0.0.1\", 1))")
                  .find("true true"),
              std::string::npos);
    Run("srv.SendClient(\"5\", 0)");
    EXPECT_EQ(d.Read(1), "5");
    Run("srv.Stop()");
    EXPECT_TRUE(d.ClosedByOther());
    EXPECT_NE(Run("print(\"after stop\")").find("after stop"), std::string::npos);
}

// Clients arriving faster than the pump files them: the loss of one still waiting to be filed
// is reported, and its index is free again.
TEST_F(SocketE2E, AClientLostBeforeItWasFiledIsReportedAndGivesItsIndexBack) {
    const uint16_t port = FreePort();
    EXPECT_NE(Run("::srv <- NewSocket(\"onData\"); srv.SetNewConnFunc(onConn); srv.SetLostConnFunc(\"onLost\");"
                  " print(\"start \" + srv.Start(" +
                  std::to_string(port) + ", 16))")
                  .find("start true"),
              std::string::npos);
    size_t at = m_server.Output().size();
    std::vector<CPeer> peers;
    for (int i = 0; i < 10; ++i) peers.push_back(CPeer::Connect(port));
    for (const CPeer& peer : peers) ASSERT_TRUE(peer.Ok());
    const std::string lastAddress = Address(peers.back());
    peers.back().Close();
    at = Expect("SCRIPT: conn 0 9 " + lastAddress + "\n", at);
    at = Expect("SCRIPT: lost 0 9 " + lastAddress + "\n", at);
    CPeer next = CPeer::Connect(port);
    ASSERT_TRUE(next.Ok());
    Expect("SCRIPT: conn 0 9 " + Address(next) + "\n", at);
}

// Without a data function a socket reports nothing at all; without a new-connection function
// arrivals go unreported but losses are; empty data arrives as null.
TEST_F(SocketE2E, WhatASocketReportsFollowsItsFunctions) {
    const uint16_t mutePort = FreePort();
    const uint16_t halfPort = FreePort();
    Run("::mute <- NewSocket(5); mute.SetNewConnFunc(\"onConn\"); mute.SetLostConnFunc(\"onLost\"); mute.Start(" +
        std::to_string(mutePort) + ", 4)");
    Run("::half <- NewSocket(\"onData\"); half.SetLostConnFunc(\"onLost\"); half.Start(" + std::to_string(halfPort) +
        ", 4)");
    size_t at = m_server.Output().size();
    CPeer quiet = CPeer::Connect(mutePort);
    ASSERT_TRUE(quiet.Ok());
    ASSERT_TRUE(quiet.Send("x"));
    quiet.Close();
    CPeer peer = CPeer::Connect(halfPort);
    ASSERT_TRUE(peer.Ok());
    const std::string address = Address(peer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(peer.Send(std::string("\0ab", 3)));
    at = Expect("SCRIPT: data 1 0 (null", at);
    peer.Close();
    Expect("SCRIPT: lost 1 0 " + address + "\n", at);
    const std::string out = m_server.Output();
    EXPECT_EQ(out.find("conn"), std::string::npos) << out;
    EXPECT_EQ(out.find(" 0 0 127.0.0.1"), std::string::npos) << out;
    EXPECT_EQ(out.find("data 0"), std::string::npos) << out;
}

// Delete by a script that does not own the socket answers true and the socket works on.
TEST_F(SocketE2E, DeleteByAnotherScriptLeavesTheSocket) {
    m_server.WriteFile("Scripts/other/Script.xml", "<script file=\"o.nut\" client=\"false\" />\n");
    m_server.WriteFile("Scripts/other/o.nut",
                       "function onConsoleInput(w, a) { if (w == \"run2\") compilestring(a)(); }\n");
    ASSERT_TRUE(m_server.SendLine("load_script other"));
    ASSERT_TRUE(m_server.WaitForOutput("other has been loaded successfully")) << m_server.Output();
    const uint16_t port = FreePort();
    const size_t at = m_server.Output().size();
    ASSERT_TRUE(
        m_server.SendLine("run2 local s = CallFunc(\"Scripts/sock/s.nut\", \"Make\"); print(\"del \" + s.Delete()"
                          " + \" \" + s.Start(" +
                          std::to_string(port) + ", 4))"));
    Expect("SCRIPT: del true true\n", at);
    CPeer peer = CPeer::Connect(port);
    ASSERT_TRUE(peer.Ok());
    Expect("SCRIPT: conn 0 0 " + Address(peer) + "\n", at);
    EXPECT_NE(Run("print(\"r \" + made.Delete() + \" \" + NewSocket(\"x\").ID)").find("SCRIPT: r true 0\n"),
              std::string::npos);
}

TEST_F(SocketE2E, StartOnATakenPortFailsAndReportsNobody) {
    uint16_t taken = 0;
    const int holder = Listen(&taken, 4);
    ASSERT_GE(holder, 0);
    EXPECT_NE(Run("::srv <- NewSocket(\"onData\"); srv.SetNewConnFunc(\"onConn\"); print(\"start \" + srv.Start(" +
                  std::to_string(taken) + ", 4))")
                  .find("start false"),
              std::string::npos);
    const size_t at = m_server.Output().size();
    CPeer p = CPeer::Connect(taken);  // reaches the test's own listener
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_server.Output().substr(at).find("conn"), std::string::npos);
    close(holder);
    const uint16_t port = FreePort();
    EXPECT_NE(Run("print(\"start \" + srv.Start(" + std::to_string(port) + ", 4))").find("start true"),
              std::string::npos);
    CPeer q = CPeer::Connect(port);
    Expect("SCRIPT: conn 0 0 " + Address(q) + "\n", at);
}

TEST_F(SocketE2E, AcceptingMoreThan128ClientsClosesTheNewcomer) {
    const uint16_t port = FreePort();
    Run("::srv <- NewSocket(\"onData\"); srv.SetNewConnFunc(\"onConn\"); srv.Start(" + std::to_string(port) +
        ", 1000)");
    std::vector<CPeer> peers;
    size_t at = m_server.Output().size();
    for (int i = 0; i < 128; ++i) {
        peers.push_back(CPeer::Connect(port));
        ASSERT_TRUE(peers.back().Ok());
        at = Expect("SCRIPT: conn 0 " + std::to_string(i) + " ", at);
    }
    CPeer extra = CPeer::Connect(port);
    ASSERT_TRUE(extra.Ok());
    EXPECT_TRUE(extra.ClosedByOther());
    EXPECT_EQ(m_server.Output().substr(at).find("conn 0 255"), std::string::npos);
}

TEST_F(SocketE2E, ClientSocketConnectsExchangesAndReportsAFailedAttempt) {
    uint16_t port = 0;
    const int listener = Listen(&port, 4);
    ASSERT_GE(listener, 0);
    size_t at = m_server.Output().size();
    EXPECT_NE(Run("::cli <- NewSocket(\"onData\"); cli.SetNewConnFunc(\"onConn\"); cli.SetLostConnFunc(\"onLost\");"
                  " print(\"connect \" + cli.Connect(\"localhost\", " +
                  std::to_string(port) + "))")
                  .find("connect true"),
              std::string::npos);
    CPeer server(AcceptWithin(listener, WAIT_MS));
    ASSERT_TRUE(server.Ok());
    at = Expect("SCRIPT: conn 0\n", at);
    ASSERT_TRUE(server.Send("pong"));
    at = Expect("SCRIPT: data 0 pong\n", at);
    Run("cli.SendClient(\"a\", 7); cli.Send(\"b\"); print(cli.Connect(\"127.0.0.1\", 1))");
    EXPECT_EQ(server.Read(2), "ab");

    // A server going away is not told; a refused attempt is.
    server.Close();
    close(listener);
    Run("cli.Stop(); cli.Connect(\"127.0.0.1\", " + std::to_string(FreePort()) + ")");
    at = Expect("SCRIPT: lost 0\n", at);
    Run("cli.Connect(\"no-such-host.invalid\", 80)");
    Expect("SCRIPT: lost 0\n", at);
}

// Deleting a socket whose attempt hangs aborts the attempt: the next one runs at once, and the
// deleted socket reports nothing. Deleted before the worker takes the attempt, while it starts,
// and while it waits inside connect.
TEST_F(SocketE2E, DeletingASocketWhileItConnectsToAFullListenerLetsTheNextAttemptRun) {
    CFullListener full;
    ASSERT_TRUE(full.Ok());
    uint16_t port = 0;
    const int listener = Listen(&port, 4);
    ASSERT_GE(listener, 0);
    for (int delayMs : {0, 5, 300}) {
        Run("::slow <- NewSocket(\"onData\"); slow.SetNewConnFunc(\"onConn\"); slow.SetLostConnFunc(\"onLost\");"
            " slow.Connect(\"127.0.0.1\", " +
            std::to_string(full.Port()) + ")");
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const size_t at = m_server.Output().size();
        Run("slow.Delete(); ::next <- NewSocket(\"onData\"); next.SetNewConnFunc(\"onConn\");"
            " next.SetLostConnFunc(\"onLost\"); next.Connect(\"127.0.0.1\", " +
            std::to_string(port) + ")");
        CPeer server(AcceptWithin(listener, WAIT_MS));
        EXPECT_TRUE(server.Ok()) << delayMs;
        Expect("SCRIPT: conn 0\n", at);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(m_server.Output().substr(at).find("lost"), std::string::npos)
            << delayMs << m_server.Output().substr(at);
        Run("next.Delete()");
    }
    close(listener);
}

// An attempt nobody answers is given up after ten seconds and reported as failed; the worker
// then takes the next one. A socket pumped first keeps every tick busy, so the aborted connect
// has returned before the waiting socket's pump looks at it: the socket keeps a working TCP
// layer all the same.
TEST_F(SocketE2E, AnAttemptNobodyAnswersFailsAfterTenSeconds) {
    CFullListener full;
    ASSERT_TRUE(full.Ok());
    const uint16_t busyPort = FreePort();
    EXPECT_NE(Run("::busy <- NewSocket(\"onBusy\"); print(\"busy \" + busy.Start(" + std::to_string(busyPort) + ", 1))")
                  .find("busy true"),
              std::string::npos);
    CPeer feeder = CPeer::Connect(busyPort);
    ASSERT_TRUE(feeder.Ok());
    std::atomic<bool> feeding{true};
    std::thread feed([&] {
        while (feeding.load()) {
            feeder.Send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    struct SStopFeeding {
        std::atomic<bool>& feeding;
        std::thread& feed;
        ~SStopFeeding() {
            feeding = false;
            feed.join();
        }
    } stopFeeding{feeding, feed};
    const size_t at = m_server.Output().size();
    Run("::slow <- NewSocket(\"onData\"); slow.SetNewConnFunc(\"onConn\"); slow.SetLostConnFunc(\"onLost\");"
        " slow.Connect(\"127.0.0.1\", " +
        std::to_string(full.Port()) + ")");
    const size_t lost = m_server.WaitForOutputAfter("SCRIPT: lost 1\n", at, 3 * WAIT_MS);
    ASSERT_NE(lost, std::string::npos) << m_server.Output().substr(at);
    uint16_t port = 0;
    const int listener = Listen(&port, 4);
    ASSERT_GE(listener, 0);
    Run("slow.Connect(\"127.0.0.1\", " + std::to_string(port) + ")");
    CPeer server(AcceptWithin(listener, WAIT_MS));
    EXPECT_TRUE(server.Ok());
    Expect("SCRIPT: conn 1\n", lost);
    close(listener);
}

TEST_F(SocketE2E, NewSocketTableAndInstanceRules) {
    struct Case {
        const char* code;
        const char* printed;
    } cases[] = {
        {"print(\"r \" + NewSocket())", "SCRIPT: r (null"},
        // Not a function or name: the error is recorded and the socket reports nothing.
        {"::five <- NewSocket(5); print(\"r \" + typeof five + \" \" + five.ID)", "SCRIPT: r Socket 0\n"},
        {"print(five.id)", "'id' is not a member of Socket"},
        {"local a = NewSocket(\"x\"); local b = NewSocket(\"x\"); print(\"r \" + (a < b) + \" \" + (a == a));"
         " a.Delete(); b.Delete()",
         "SCRIPT: r true true\n"},
        {"::gone <- NewSocket(\"x\"); print(\"r \" + gone.Delete() + \" \" + gone.ID)", "SCRIPT: r true 1\n"},
        {"gone.Stop()", "'self' is not an instance of Socket"},
        {"::more <- []; for (local i = 0; i < 60; i++) more.push(NewSocket(\"x\"));"
         " print(\"r \" + (more[48] != null) + \" \" + (more[49] == null))",
         "SCRIPT: r true true\n"},
        {"print(\"r \" + more[48].ID)", "SCRIPT: r 49\n"},
        {"foreach (s in more) if (s) s.Delete(); print(\"r \" + NewSocket(\"x\").ID)", "SCRIPT: r 1\n"},
        // A timer passes the socket it holds, and null once it is deleted.
        {"::ts <- NewSocket(\"x\"); ::tt <- NewTimer(\"onTick\", 10, 2, ts)", "SCRIPT: tick 2\n"},
        {"::tu <- NewSocket(\"x\"); ::tv <- NewTimer(\"onTick\", 50, 1, tu); tu.Delete()", "SCRIPT: tick null\n"},
    };
    for (const Case& c : cases) {
        const size_t from = m_server.Output().size();
        // A line that fails never prints its "done".
        if (std::string(c.printed).find("'") != std::string::npos) {
            EXPECT_TRUE(m_server.SendLine(std::string("run ") + c.code));
        } else {
            Run(c.code);
        }
        EXPECT_NE(m_server.WaitForOutputAfter(c.printed, from, WAIT_MS), std::string::npos)
            << c.code << "\n"
            << m_server.Output().substr(from);
    }
}

TEST_F(SocketE2E, ADataFunctionDeletingItsOwnSocket) {
    size_t at = m_server.Output().size();
    // A data function that deletes its own socket.
    const uint16_t srvPort = FreePort();
    Run("::self <- NewSocket(\"onDataDelete\"); self.Start(" + std::to_string(srvPort) + ", 4)");
    CPeer peer = CPeer::Connect(srvPort);
    ASSERT_TRUE(peer.Ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(peer.Send("bye"));
    at = Expect("SCRIPT: deleting true\n", at);
    EXPECT_TRUE(peer.ClosedByOther());
    EXPECT_NE(Run("print(\"r \" + NewSocket(\"x\").ID)").find("SCRIPT: r 0"), std::string::npos);
}

TEST_F(SocketE2E, TopLevelSocketsGoWithTheirScript) {
    for (int round = 0; round < 60; ++round) {
        const size_t from = m_server.Output().size();
        ASSERT_TRUE(m_server.SendLine("load_script top"));
        ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: top made true", from, WAIT_MS), std::string::npos)
            << round << m_server.Output().substr(from);
        ASSERT_TRUE(m_server.SendLine("unload_script top"));
        ASSERT_NE(m_server.WaitForOutputAfter("top has been unloaded successfully", from, WAIT_MS), std::string::npos);
    }
    EXPECT_NE(Run("print(\"r \" + NewSocket(\"x\"))").find("SCRIPT: r (instance"), std::string::npos);
}

// Four clients echo through a socket server for five seconds while another socket connects
// and is deleted, over and over: the threads of the TCP layer and the connect worker meet the
// game loop only through the pump.
TEST_F(SocketE2E, FourClientsExchangeWhileAnotherSocketConnectsAndIsDeleted) {
    const uint16_t port = FreePort();
    uint16_t otherPort = 0;
    const int other = Listen(&otherPort, 64);
    ASSERT_GE(other, 0);
    Run("::echo <- NewSocket(\"onEcho\"); echo.Start(" + std::to_string(port) + ", 8)");
    std::vector<CPeer> peers;
    for (int i = 0; i < 4; ++i) {
        peers.push_back(CPeer::Connect(port));
        ASSERT_TRUE(peers.back().Ok());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int round = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (round % 10 == 0) {
            Run("local s = NewSocket(\"onData\"); s.Connect(\"127.0.0.1\", " + std::to_string(otherPort) +
                "); s.Delete()");
            int fd = AcceptWithin(other, 0);
            if (fd >= 0) close(fd);
        }
        for (size_t i = 0; i < peers.size(); ++i) {
            const std::string text = "m" + std::to_string(i);
            ASSERT_TRUE(peers[i].Send(text));
            ASSERT_EQ(peers[i].Read(text.size()), text) << round;
        }
        ++round;
    }
    close(other);
}
