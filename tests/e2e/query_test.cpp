// The query protocol of the real server, asked with a plain UDP socket on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Request(std::initializer_list<uint8_t> tail) {
    Bytes b = {0xFF, 0xFF, 'Q', 'G', 'P', 0};
    for (uint8_t x : tail) b.push_back(x);
    return b;
}

void AppendText(Bytes& b, const std::string& text) {
    b.push_back(static_cast<uint8_t>(text.size() + 1));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}

class CQuerySocket {
public:
    CQuerySocket() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~CQuerySocket() { ::close(m_fd); }
    // One request and its reply; empty when none came within wait_ms.
    Bytes Ask(uint16_t port, const Bytes& request, int wait_ms = 1000) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::sendto(m_fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        timeval tv{wait_ms / 1000, (wait_ms % 1000) * 1000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        Bytes buf(65536);
        const ssize_t n = ::recv(m_fd, buf.data(), buf.size(), 0);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buf;
    }
    // The network starts on the game-loop thread after the summary: ping until it answers.
    Bytes PingUntilAnswered(uint16_t port) {
        for (int i = 0; i < 20; ++i) {
            Bytes reply = Ask(port, Request({1, 0}), 500);
            if (!reply.empty()) return reply;
        }
        return {};
    }

private:
    int m_fd = -1;
};

Bytes Body(const Bytes& reply) {
    return reply.size() > 8 ? Bytes(reply.begin() + 8, reply.end()) : Bytes{};
}

}  // namespace

TEST(QueryE2E, PingAndInformationFromTheConfiguration) {
    CServerProcess server;
    server.WriteConfig(
        "server_name Query Test\n"
        "gamemode_name Race\n"
        "password secret\n"
        "owner none\n"
        "server_rule mode tdm\n"
        "server_rule mode ctf\n");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III")) << server.Output();

    CQuerySocket socket;
    EXPECT_EQ(socket.PingUntilAnswered(server.Port()), (Bytes{0xFF, 0xFF, 0x51, 0x47, 0x50, 0x00, 0x01, 0x80}));

    // Info fields: flags, server name, game mode, player count, player limit.
    Bytes info = {0x01, 0x01, 0x6E, 0x05};
    AppendText(info, "Query Test");
    AppendText(info, "Race");
    info.push_back(0x00);
    info.push_back(0x02);
    EXPECT_EQ(Body(socket.Ask(server.Port(), Request({1, 1, 0x01, 0x6E}))), info);

    // Rules: the fixed version, no owner (set to none), the custom rule replaced in place.
    Bytes rules = {0x01, 0x08, 0x02};
    AppendText(rules, "Version");
    AppendText(rules, "0.1.0.17");
    AppendText(rules, "mode");
    AppendText(rules, "ctf");
    EXPECT_EQ(Body(socket.Ask(server.Port(), Request({1, 1, 0x08}))), rules);

    EXPECT_EQ(server.Stop(), 0);
}

// Needs the game loop to rebuild the snapshot every second (BuildQueryCache on each tick).
TEST(QueryE2E, ServerRuleAtTheConsoleReachesTheNextSnapshot) {
    CServerProcess server;
    server.WriteConfig("owner none\nserver_rule mode tdm\n");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III")) << server.Output();
    CQuerySocket socket;
    ASSERT_FALSE(socket.PingUntilAnswered(server.Port()).empty());

    server.SendLine("server_rule mode ctf");
    server.SendLine("server_rule map lc");
    Bytes rules = {0x01, 0x08, 0x03};
    AppendText(rules, "Version");
    AppendText(rules, "0.1.0.17");
    AppendText(rules, "mode");
    AppendText(rules, "ctf");
    AppendText(rules, "map");
    AppendText(rules, "lc");
    Bytes got;
    for (int i = 0; i < 30 && got != rules; ++i) {
        got = Body(socket.Ask(server.Port(), Request({1, 1, 0x08}), 200));
        if (got != rules) usleep(100 * 1000);
    }
    EXPECT_EQ(got, rules);
    EXPECT_EQ(server.Stop(), 0);
}
