// The settings natives and the live settings commands end to end: what joined clients are told,
// what a connecting client must present, and which port the peer keeps.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/proc_threads.h"
#include "e2e/scripted_fixture.h"
#include "testclient/client.h"
#include "testclient/messages.h"

namespace {

constexpr int WAIT_MS = 5000;
// Message types within tc::FAMILY_GAME, as the joined client receives them after a setting
// changed.
constexpr uint8_t SERVER_NAME = 40;
constexpr uint8_t SERVER_MAX_PLAYERS = 41;
constexpr uint8_t SERVER_SYNC_RADIUS = 42;

// Each branch calls the setter before the getter inside one print, so a single line shows both the
// setter's answer and the value in force afterwards. The leading tag is what Ask searches for. The
// rules branch folds 128 answers into one flag and then tries one rule more.
const char* const kScript = R"(
function onConsoleInput(word, text) {
    if (word == "setpass") print("SETPASS " + SetPassword(text) + " [" + GetPassword() + "]");
    else if (word == "setname") print("SETNAME " + SetServerName(text) + " [" + GetServerName() + "]");
    else if (word == "setport") print("SETPORT " + SetPort(text.tointeger()) + " " + GetPort());
    else if (word == "setmax") print("SETMAX " + SetMaxPlayers(text.tointeger()) + " " + GetMaxPlayers());
    else if (word == "rules") {
        local all = true;
        for (local i = 0; i < 128; ++i) all = all && SetServerRule("k" + i, "v");
        print("RULES " + all + " " + SetServerRule("one-more", "x"));
    }
}
)";

class SettingsE2E : public ::testing::Test {
protected:
    // A later "-port 0" cancels the harness's "-port", so the configured listen_port is used
    // and console and script changes of the port apply; portOverride keeps the harness's.
    void StartServer(std::vector<std::string> args = {}, bool portOverride = false) {
        // The configured port is the harness's own, so m_server.Port() names the listening port
        // with or without the override.
        m_server.WriteConfig("max_players 8\nlisten_port " + std::to_string(m_server.Port()) + "\n");
        if (!portOverride) args.insert(args.begin(), {"-port", "0"});
        m_server.WriteFile("Scripts/settings/Script.xml", "<script file=\"main.nut\" />\n");
        m_server.WriteFile("Scripts/settings/main.nut", kScript);
        ASSERT_TRUE(m_server.Start(args));
        ASSERT_TRUE(m_server.SendLine("load_script settings"));
        ASSERT_TRUE(m_server.WaitForOutput("settings has been loaded successfully")) << m_server.Output();
    }

    // The printed line that begins with tag, after the console line that asked for it.
    std::string Ask(const std::string& line, const std::string& tag) {
        // Taken before the line is sent, so that an earlier answer with the same tag cannot match.
        const size_t from = m_server.Output().size();
        EXPECT_TRUE(m_server.SendLine(line));
        const size_t at = m_server.WaitForOutputAfter(tag, from);
        if (at == std::string::npos) return "";
        const std::string out = m_server.Output();
        // The wait gives the position just after the tag, so the line starts tag.size() earlier.
        // If "SETMAX" starts at 100, at is 106; with the newline at 114 the length is 114 - 100 =
        // 14, which is "SETMAX false 5".
        return out.substr(at - tag.size(), out.find('\n', at) - (at - tag.size()));
    }

    // Gives the event that ended the wait, or nullopt when the attempt could not even start;
    // nullopt equals no event, so a comparison with an expected one fails. The client is local and
    // does not outlive the call.
    std::optional<EClientEvent> TryConnect(const std::string& password) {
        CTestClient client("Probe");
        client.SetLog(nullptr);
        if (!client.Connect(m_server.Port(), password)) return std::nullopt;
        return client.WaitForConnection(WAIT_MS);
    }

    std::unique_ptr<CTestClient> Join(const std::string& name) {
        return JoinDirectly(m_server, name, nullptr, WAIT_MS);
    }

    CServerProcess m_server;
};

// A ping of the query protocol; true when the port answers.
bool QueryAnswers(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const uint8_t ping[] = {0xFF, 0xFF, 'Q', 'G', 'P', 0, 1, 0};
    bool answered = false;
    // UDP gives no delivery guarantee and the peer may be restarting, so the ping is sent again
    // each round. With 300 ms per wait, a silent port costs about three seconds before the result
    // is false.
    for (int i = 0; i < 10 && !answered; ++i) {
        sendto(fd, ping, sizeof ping, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        timeval tv{0, 300000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        uint8_t reply[64];
        // A reply of one byte or more counts, whatever it holds; a timeout makes recv return -1.
        answered = recv(fd, reply, sizeof reply, 0) > 0;
    }
    close(fd);
    return answered;
}

}  // namespace

TEST_F(SettingsE2E, PasswordIsTheStoredFortyNineCharacters) {
    StartServer();
    // 49 + 11 = 60 characters, of which only the first 49 are expected to be stored.
    const std::string full = std::string(49, 'p') + "0123456789a";
    const std::string kept = full.substr(0, 49);
    EXPECT_EQ(Ask("setpass " + full, "SETPASS"), "SETPASS true [" + kept + "]");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(TryConnect(kept), EClientEvent::Accepted) << round << m_server.ErrorOutput();
        // The text given to SetPassword is itself refused, because a client must present the
        // stored, shortened form.
        EXPECT_EQ(TryConnect(full), EClientEvent::InvalidPassword) << round;
        // A restart of the network keeps the password in force.
        if (round == 0) {
            ASSERT_TRUE(m_server.SendLine("listen_port " + std::to_string(m_server.Port())));
            // The repeated pings wait out the restart, so the second round probes a peer that is
            // answering again.
            ASSERT_TRUE(QueryAnswers(m_server.Port()));
        }
    }
    // The word "none" clears the password instead of becoming it.
    EXPECT_EQ(Ask("setpass none", "SETPASS"), "SETPASS true []");
    EXPECT_EQ(TryConnect(""), EClientEvent::Accepted);
}

TEST_F(SettingsE2E, JoinedClientsAreToldTheLiveSettings) {
    StartServer({"-appendname", "ab"});
    auto client = Join("Alice");
    ASSERT_TRUE(client);

    const std::string name(127, 'n');
    // The suffix takes three characters with its space, so 127 characters of name are cut to 123
    // and the result is 126 long.
    const std::string stored = std::string(123, 'n') + " ab";
    EXPECT_EQ(Ask("setname " + name, "SETNAME"), "SETNAME true [" + stored + "]");
    auto message = client->WaitForMessage(tc::FAMILY_GAME, SERVER_NAME, WAIT_MS);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->Payload().ReadString(128), stored);

    ASSERT_TRUE(m_server.SendLine("max_players 5"));
    message = client->WaitForMessage(tc::FAMILY_GAME, SERVER_MAX_PLAYERS, WAIT_MS);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->Payload().ReadUInt8(), 5);

    ASSERT_TRUE(m_server.SendLine("sync_radius 100"));
    message = client->WaitForMessage(tc::FAMILY_GAME, SERVER_SYNC_RADIUS, WAIT_MS);
    ASSERT_TRUE(message);
    // The radius travels as a compact id, unlike the player limit, which is read as one plain
    // byte.
    EXPECT_EQ(message->Payload().ReadCompactId(), 100);

    // A refused value leaves the limit alone: 5 comes from the console command above, not from the
    // configured 8.
    EXPECT_EQ(Ask("setmax -1", "SETMAX"), "SETMAX false 5");
    // The keys k0 to k127 fill the table, so the 129th rule is refused.
    EXPECT_EQ(Ask("rules", "RULES"), "RULES true false");
}

// With "-port" on the command line SetPort keeps that port, and still starts the announcer.
TEST_F(SettingsE2E, PortFromTheCommandLineStaysAndTheAnnouncerStarts) {
    StartServer({}, true);
    ASSERT_TRUE(QueryAnswers(m_server.Port()));
    // The zero count beforehand shows that the later thread comes from SetPort and not from the
    // server's start.
    EXPECT_EQ(CountThreads(m_server.Pid(), "qf-announce"), 0);
    // SetPort answers true although 7000 is not taken over; GetPort still gives the command line's
    // port.
    EXPECT_EQ(Ask("setport 7000", "SETPORT"), "SETPORT true " + std::to_string(m_server.Port()));
    EXPECT_EQ(WaitForThreadCount(m_server.Pid(), "qf-announce", 1), 1);
    // 70000 is above 65535, the highest port, so here the answer itself is false.
    EXPECT_EQ(Ask("setport 70000", "SETPORT"), "SETPORT false " + std::to_string(m_server.Port()));
}

// A live SetPort changes the stored port only: the peer answers where it was started.
TEST_F(SettingsE2E, LiveSetPortLeavesThePeerWhereItIs) {
    StartServer();
    ASSERT_TRUE(QueryAnswers(m_server.Port()));
    // A port that was free when picked, so silence on it later means that the peer did not move
    // there.
    const uint16_t next = PickFreeUdpPort();
    // Without the override GetPort follows the new value, even though the peer does not.
    EXPECT_EQ(Ask("setport " + std::to_string(next), "SETPORT"), "SETPORT true " + std::to_string(next));
    EXPECT_TRUE(QueryAnswers(m_server.Port()));
    EXPECT_FALSE(QueryAnswers(next));
    EXPECT_EQ(WaitForThreadCount(m_server.Pid(), "qf-announce", 1), 1);
}
