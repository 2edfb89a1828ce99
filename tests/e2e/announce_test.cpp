// The master-list announcer end to end: a loopback TCP listener of the test stands in for the
// master list and records what the server posts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/harness.h"
#include "e2e/http_stub.h"
#include "e2e/proc_threads.h"

namespace {

constexpr int WAIT_MS = 5000;

std::string ExpectedPost(const std::string& host, uint16_t port) {
    const std::string body = "port=" + std::to_string(port);
    return "POST /report.php HTTP/1.0\r\nHost: " + host +
           "\r\nUser-Agent: QF-Server/0.1\r\nContent-type: application/x-www-form-urlencoded\r\nContent-length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(AnnounceE2E, PostsThePortOncePerRoundAndKeepsOneThread) {
    CHttpStub list;
    CServerProcess server;
    // "-port 0" after the harness's "-port" leaves the configured port free to change.
    server.WriteConfig("listen_port " + std::to_string(server.Port()) + "\nmasterlist_host " + list.Host() +
                       "\nannounce 1\n");
    ASSERT_TRUE(server.Start({"-port", "0"}));
    ASSERT_TRUE(list.WaitForRequests(1, WAIT_MS)) << server.Output();
    const std::string expected = ExpectedPost(list.Host(), server.Port());
    EXPECT_EQ(list.Requests()[0], expected);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(list.RequestCount(), 1u);  // one connection for the round

    // A new port afterwards: the request was prepared with the first one.
    ASSERT_TRUE(server.SendLine("listen_port " + std::to_string(PickFreeUdpPort())));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(server.SendLine("announce 0"));
        ASSERT_TRUE(server.SendLine("announce 1"));
    }
    ASSERT_TRUE(list.WaitForRequests(2, WAIT_MS));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A stop during a connect may leave a connection that never got its request: skipped.
    for (const std::string& request : list.Requests())
        if (!request.empty()) EXPECT_EQ(request, expected);
    EXPECT_EQ(WaitForThreadCount(server.Pid(), "qf-announce", 1), 1);

    ASSERT_TRUE(server.SendLine("announce 0"));
    EXPECT_EQ(WaitForThreadCount(server.Pid(), "qf-announce", 0), 0);
    EXPECT_EQ(server.Stop(), 0);
}

TEST(AnnounceE2E, BindAddressNotOnTheMachineSendsNothing) {
    CHttpStub list;
    CServerProcess server;
    server.WriteConfig("listen_ip 192.0.2.1\nmasterlist_host " + list.Host() + "\nannounce 1\n");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III"));
    EXPECT_EQ(WaitForThreadCount(server.Pid(), "qf-announce", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(list.RequestCount(), 0u);
    // The game port cannot be bound on that address either: with no network ever started the
    // exit code says so.
    EXPECT_NE(server.Output().find("WARNING: Could not start the network"), std::string::npos) << server.Output();
    EXPECT_EQ(server.Stop(), 1);
}

TEST(AnnounceE2E, NoHostContactsNobody) {
    CServerProcess server;
    server.WriteConfig("announce 1\n");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III"));
    EXPECT_EQ(WaitForThreadCount(server.Pid(), "qf-announce", 1), 1);
    EXPECT_EQ(server.Stop(), 0);
}
