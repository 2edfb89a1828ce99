#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "e2e/harness.h"
#include "testclient/client.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

namespace {

constexpr int kWaitMs = 10000;

// Polls a condition on the server's folder (files are written by the game loop).
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
    // A steady clock keeps the deadline right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check after the deadline, so a condition that came true during the final 20 ms
    // sleep still counts. With a timeout of 0 this is the only check.
    return condition();
}

// Returns true only once the "Game: GTA:III" line has been seen, which the tests take as the sign
// that the server is up. The config goes first so that it is in place when the process starts.
bool StartServer(CServerProcess& server) {
    server.WriteConfig("max_players 8\n");
    return server.Start() && server.WaitForOutput("Game: GTA:III");
}

// An empty result means the attempt could not even begin. An empty optional equals no event, so
// the callers' comparisons with Accepted or Banned fail in that case too.
std::optional<EClientEvent> ConnectOnce(CTestClient& client, uint16_t port) {
    client.SetLog(nullptr);
    if (!client.Connect(port)) return std::nullopt;
    return client.WaitForConnection(kWaitMs);
}

}  // namespace

TEST(ConnectionE2E, IncomingAndClosedLines) {
    CServerProcess server;
    ASSERT_TRUE(StartServer(server)) << server.Output();
    CTestClient client("first");
    ASSERT_EQ(ConnectOnce(client, server.Port()), EClientEvent::Accepted);
    ASSERT_TRUE(server.WaitForOutput("CONNECTION: Incoming [127.0.0.1] | Index [0]\n")) << server.Output();

    // Messages of families the server does not take from clients change nothing.
    EXPECT_TRUE(client.SendBytes({130, 0xA8}));
    EXPECT_TRUE(client.SendBytes({200, 1, 2, 3}));
    EXPECT_TRUE(client.SendBytes({27, 1, 2, 3, 4, 5, 6, 7, 8, 19}));  // a stamped "new connection"
    client.Disconnect();
    // The close has to be seen before the second client connects; otherwise index 0 could still be
    // taken and the next connection would get another slot.
    ASSERT_TRUE(server.WaitForOutput("CONNECTION: Closed [127.0.0.1] | Index [0]\n")) << server.Output();
    // Two "Incoming" lines in direct succession would mean that the stamped message had registered
    // a second connection.
    EXPECT_EQ(server.Output().find("Incoming [127.0.0.1] | Index [0]\nCONNECTION: Incoming"), std::string::npos);

    // The slot is free again for the next connection.
    CTestClient second("second");
    ASSERT_EQ(ConnectOnce(second, server.Port()), EClientEvent::Accepted);
    // Both clients produce the same "Incoming" text, so the search starts at the first close and
    // cannot match the first client's line.
    const size_t firstClosed = server.Output().find("Closed [127.0.0.1] | Index [0]");
    EXPECT_NE(server.WaitForOutputAfter("Incoming [127.0.0.1] | Index [0]", firstClosed), std::string::npos);
    second.Disconnect();

    server.SendLine("quit");
    EXPECT_EQ(server.WaitForExit(), 0);
    // Read after the process has exited, when nothing more will be written to the log.
    const std::string log = server.ReadFile("Logs/ServerLog.log");
    EXPECT_NE(log.find("[CONNECTION] Incoming [127.0.0.1] | Index [0]"), std::string::npos) << log;
    EXPECT_NE(log.find("[CONNECTION] Closed [127.0.0.1] | Index [0]"), std::string::npos) << log;
}

TEST(ConnectionE2E, SilentClientIsTimedOut) {
    CServerProcess server;
    ASSERT_TRUE(StartServer(server)) << server.Output();
    CTestClient client("silent");
    ASSERT_EQ(ConnectOnce(client, server.Port()), EClientEvent::Accepted);
    // The client was accepted but sends no join request, which is what the server is waiting for
    // here.
    ASSERT_TRUE(server.WaitForOutput("TIMEOUT: Timed-out waiting for join packet | Index: 0\n")) << server.Output();
    EXPECT_TRUE(client.WaitForEvent(EClientEvent::Disconnected, kWaitMs));
    // The record goes when the network reports the close it was told to make.
    EXPECT_TRUE(server.WaitForOutput("CONNECTION: Closed [127.0.0.1] | Index [0]\n")) << server.Output();
}

TEST(ConnectionE2E, AddressBanRefusesAndUnbanAdmits) {
    CServerProcess server;
    ASSERT_TRUE(StartServer(server)) << server.Output();
    server.SendLine("ban_ip 127.0.0.1");
    // The console command takes effect at some later moment, so the ban file serves as the signal
    // that it is safe to go on. Connecting sooner could get in ahead of the ban.
    ASSERT_TRUE(WaitUntil([&] { return server.ReadFile("banlist.xml").find("ip=\"127.0.0.1\"") != std::string::npos; }))
        << server.Output();
    EXPECT_NE(server.ReadFile("banlist.xml").find("<ban ip=\"127.0.0.1\" qfid=\"0\" name=\"0\" type=\"2\""),
              std::string::npos);

    CTestClient refused("refused");
    EXPECT_EQ(ConnectOnce(refused, server.Port()), EClientEvent::Banned);
    // A refused client must not be announced as a connection.
    EXPECT_EQ(server.Output().find("Incoming [127.0.0.1]"), std::string::npos);

    server.SendLine("unban_ip 127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return server.ReadFile("banlist.xml").find("127.0.0.1") == std::string::npos; }));
    CTestClient admitted("admitted");
    EXPECT_EQ(ConnectOnce(admitted, server.Port()), EClientEvent::Accepted);
    EXPECT_TRUE(server.WaitForOutput("CONNECTION: Incoming [127.0.0.1]")) << server.Output();
    admitted.Disconnect();
}

// An address ban refuses new connections only: a player already connected from the address keeps
// playing (the network library would otherwise drop every datagram from it).
TEST(ConnectionE2E, AddressBanKeepsConnectedPlayers) {
    CServerProcess server;
    ASSERT_TRUE(StartServer(server)) << server.Output();
    CTestClient player("player");
    player.SetLog(nullptr);
    SConnectRequest request;
    request.nickname = "Stays";
    // A full join is needed here, because a client that merely connects is dropped by the join
    // timeout.
    ASSERT_TRUE(ConnectAndJoin(player, server.Port(), request)) << server.Output();
    ASSERT_TRUE(server.WaitForOutput("Joined [Stays]")) << server.Output();

    server.SendLine("ban_ip 127.0.0.1");
    ASSERT_TRUE(WaitUntil([&] { return server.ReadFile("banlist.xml").find("ip=\"127.0.0.1\"") != std::string::npos; }));
    CTestClient refused("refused");
    // Shows that the ban is in force while the first player is still connected, which gives the
    // checks below their meaning.
    EXPECT_EQ(ConnectOnce(refused, server.Port()), EClientEvent::Banned);

    // Clears out what arrived earlier, so that the chat message awaited below has to be one that
    // came after the ban.
    player.TakeMessages();
    ASSERT_TRUE(player.Send(BuildChat("still here")));
    EXPECT_TRUE(player.WaitForMessage(tc::FAMILY_GAME, tc::SERVER_CHAT, kWaitMs)) << server.Output();
    EXPECT_EQ(server.Output().find("Lost [127.0.0.1]"), std::string::npos);
    player.Disconnect();
}

TEST(ConnectionE2E, BanListFromAnEarlierRunIsApplied) {
    CServerProcess server;
    // No ban command is sent in this test, so the refusal can only come from this file.
    server.WriteFile("banlist.xml", "<bans>\n    <ban ip=\"127.0.0.1\" qfid=\"0\" name=\"0\" type=\"2\" />\n</bans>\n");
    ASSERT_TRUE(StartServer(server)) << server.Output();
    CTestClient refused("refused");
    EXPECT_EQ(ConnectOnce(refused, server.Port()), EClientEvent::Banned);
}

TEST(ConnectionE2E, MalformedBanListSurvivesABan) {
    CServerProcess server;
    // The ban element is never closed and the end tag of the list is missing, so this is not
    // well-formed XML.
    const std::string broken = "<bans>\n  <ban ip=\"10.0.0.1\" qfid=\"0\" name=\"0\" type=\"2\"\n";
    server.WriteFile("banlist.xml", broken);
    ASSERT_TRUE(StartServer(server)) << server.Output();
    EXPECT_TRUE(server.WaitForOutput("could not be read")) << server.Output();
    server.SendLine("ban_ip 10.2.3.4");
    // With an unreadable list on disk, the new ban is expected in a separate file, leaving the
    // original text for its owner to repair.
    ASSERT_TRUE(WaitUntil([&] { return server.ReadFile("banlist.xml.new").find("10.2.3.4") != std::string::npos; }))
        << server.Output();
    EXPECT_EQ(server.ReadFile("banlist.xml"), broken);
    server.SendLine("quit");
    EXPECT_EQ(server.WaitForExit(), 0);
    // Compared again after shutdown, in case the server writes the list on its way out.
    EXPECT_EQ(server.ReadFile("banlist.xml"), broken);
    EXPECT_NE(server.ReadFile("Logs/ServerLog.log").find("could not be read"), std::string::npos);
}
