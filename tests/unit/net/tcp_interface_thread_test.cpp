// The TCP layer the script sockets run on, as this build patches it: a listen that fails is a
// failed Start, a full table closes the newcomer, the queues hand back copies, and a client's
// descriptor is closed only where no other thread can still be using its number.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "RakNetTypes.h"
#include "TCPInterface.h"

namespace {

// A listening descriptor on a free loopback-reachable port of every interface.
int ListenAnyPort(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = 0;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

uint16_t FreePort() {
    uint16_t port = 0;
    int fd = ListenAnyPort(&port);
    close(fd);
    return port;
}

int ConnectLoopback(uint16_t port, uint16_t* localPort) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *localPort = ntohs(a.sin_port);
    return fd;
}

// Polls `get` until it gives an assigned address or two seconds have passed.
RakNet::SystemAddress WaitFor(const std::function<RakNet::SystemAddress()>& get) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        RakNet::SystemAddress a = get();
        if (a != RakNet::UNASSIGNED_SYSTEM_ADDRESS) return a;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return RakNet::UNASSIGNED_SYSTEM_ADDRESS;
}

// True when the peer closed `fd` within two seconds.
bool ClosedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return false;
    char c;
    return recv(fd, &c, 1, 0) == 0;
}

// True when the peer ended the connection on `fd` within two seconds: closed, or reset because
// it closed with our data still unread.
bool EndedByPeer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return false;
    char c;
    return recv(fd, &c, 1, 0) <= 0;
}

TEST(TCPInterfaceThread, StartOnABoundPortFailsAndNothingIsReported) {
    uint16_t port = 0;
    int taken = ListenAnyPort(&port);
    ASSERT_GE(taken, 0);
    RakNet::TCPInterface tcp;
    EXPECT_FALSE(tcp.Start(port, 4));
    EXPECT_EQ(tcp.HasNewIncomingConnection(), RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    close(taken);

    // The same object starts on a free port afterwards.
    uint16_t free = FreePort();
    ASSERT_TRUE(tcp.Start(free, 4));
    uint16_t local = 0;
    int client = ConnectLoopback(free, &local);
    ASSERT_GE(client, 0);
    RakNet::SystemAddress in = WaitFor([&] { return tcp.HasNewIncomingConnection(); });
    EXPECT_EQ(in.GetPort(), local);
    EXPECT_EQ(tcp.HasNewIncomingConnection(), RakNet::UNASSIGNED_SYSTEM_ADDRESS);

    close(client);
    RakNet::SystemAddress lost = WaitFor([&] { return tcp.HasLostConnection(); });
    EXPECT_EQ(lost.GetPort(), local);
    tcp.Stop();
}

TEST(TCPInterfaceThread, AClientBeyondTheTableIsClosedAtOnce) {
    const bool stdinOpen = fcntl(0, F_GETFD) != -1;
    uint16_t port = FreePort();
    RakNet::TCPInterface tcp;
    ASSERT_TRUE(tcp.Start(port, 1, 1));
    uint16_t local1 = 0, local2 = 0;
    int first = ConnectLoopback(port, &local1);
    ASSERT_GE(first, 0);
    EXPECT_EQ(WaitFor([&] { return tcp.HasNewIncomingConnection(); }).GetPort(), local1);
    int second = ConnectLoopback(port, &local2);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(ClosedByPeer(second));
    EXPECT_EQ(tcp.HasNewIncomingConnection(), RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    close(second);
    close(first);
    tcp.Stop();
    // Stop closes only descriptors it owns: standard input is still open.
    if (stdinOpen) EXPECT_NE(fcntl(0, F_GETFD), -1);
}

// Clients closed by the caller while they send, and blocking connects on another thread taking
// fresh descriptors all the while: each closed client sees its end closed, and the update threads
// never read from a number that was closed and handed out again (ThreadSanitizer watches).
TEST(TCPInterfaceThread, ClientsClosedWhileTheyTalkAndOthersConnect) {
    const uint16_t port = FreePort();
    RakNet::TCPInterface server;
    ASSERT_TRUE(server.Start(port, 16));
    RakNet::TCPInterface dialer;
    ASSERT_TRUE(dialer.Start(0, 0, 1));
    std::atomic<bool> stop{false};
    std::thread connector([&] {
        while (!stop) {
            RakNet::SystemAddress a = dialer.Connect("127.0.0.1", port, true);
            if (a != RakNet::UNASSIGNED_SYSTEM_ADDRESS) dialer.CloseConnection(a);
            dialer.HasCompletedConnectionAttempt();
            dialer.HasFailedConnectionAttempt();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    auto drain = [&server] {
        while (RakNet::Packet* p = server.Receive()) server.DeallocatePacket(p);
        while (server.HasLostConnection() != RakNet::UNASSIGNED_SYSTEM_ADDRESS) {
        }
    };
    for (int round = 0; round < 60; ++round) {
        uint16_t local = 0;
        int client = ConnectLoopback(port, &local);
        ASSERT_GE(client, 0);
        RakNet::SystemAddress mine = WaitFor([&] {
            RakNet::SystemAddress a = server.HasNewIncomingConnection();
            return a.GetPort() == local ? a : RakNet::UNASSIGNED_SYSTEM_ADDRESS;
        });
        ASSERT_EQ(mine.GetPort(), local) << round;
        for (int i = 0; i < 20; ++i) send(client, "data", 4, MSG_NOSIGNAL);
        server.CloseConnection(mine);
        EXPECT_TRUE(EndedByPeer(client)) << round;
        close(client);
        drain();
    }
    stop = true;
    connector.join();
    dialer.Stop();
    server.Stop();
}

}  // namespace
