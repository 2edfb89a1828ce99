// A query flood against the real server: one loopback address sends a thousand information
// requests within a second while two joined players keep exchanging on-foot sync and chat, and
// a second address polls once a second like a server browser.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "net/query.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int WAIT_MS = 5000;
constexpr uint8_t ON_FOOT_SYNC = 10;

constexpr int FLOOD_REQUESTS = 1000;
constexpr auto FLOOD_SPACING = std::chrono::microseconds(990);  // the last one leaves before 1 s
constexpr auto FLOOD_DRAIN = std::chrono::milliseconds(500);    // late replies still counted
constexpr int POLLS = 4;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(1000);
constexpr int POLL_WAIT_MS = 900;
constexpr auto TRAFFIC_STEP = std::chrono::milliseconds(20);
constexpr int CHAT_EVERY_STEPS = 5;

// The server runs with the budget's defaults: a bucket per address that holds one second's
// worth of information replies and refills continuously on the millisecond clock.
constexpr CQueryBudgetSettings BUDGET_DEFAULTS{};

// Most information replies one address can draw in span_ms: the full bucket, plus the refill
// of span_ms (the server reads its clock in whole milliseconds: one more for the rounding).
uint64_t InfoReplyBound(uint64_t span_ms) {
    const uint64_t rate = BUDGET_DEFAULTS.info_per_address;
    return rate + rate * (span_ms + 1) / 1000;
}

const Bytes INFO_REQUEST = {0xFF, 0xFF, 'Q', 'G', 'P', 0, 1, 1, 0x01, 0x7F};

bool IsInfoReply(const Bytes& reply) {
    static const Bytes header = {0xFF, 0xFF, 'Q', 'G', 'P', 0, 1, 0x81};
    return reply.size() > header.size() && std::equal(header.begin(), header.end(), reply.begin());
}

// A plain UDP socket on one loopback address.
class CUdpSocket {
public:
    explicit CUdpSocket(const char* localAddress) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, localAddress, &local.sin_addr);
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~CUdpSocket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    bool Bound() const { return m_bound; }
    void SendTo(uint16_t port, const Bytes& data) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One datagram, waiting up to wait_ms (0: only what is already there); empty when none.
    Bytes Receive(int wait_ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0) return {};
        Bytes buf(65536);
        const ssize_t n = ::recv(m_fd, buf.data(), buf.size(), MSG_DONTWAIT);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buf;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

struct SFloodResult {
    uint64_t replies = 0;
    uint64_t others = 0;  // anything but an information reply
    uint64_t spanMs = 0;  // from before the first request to the arrival of the last reply
};

struct SPlayer {
    std::unique_ptr<CTestClient> client;
    float x = 0.0f;
    uint8_t otherId = 255;  // the other player's ID, learnt from his first relayed report
    int chatsSent = 0;
    int syncsSentDuringFlood = 0;
    // From the other player: in all, and taken while the flood was being sent.
    int syncs = 0, syncsDuringFlood = 0;
    int chats = 0, chatsDuringFlood = 0;
};

class QueryFloodE2E : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.WriteConfig("server_name Flood Test\nmax_players 8\n");
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III"));
        m_answers.filesRoot = m_server.Dir();
        const char* const names[2] = {"Ann", "Bob"};
        for (int i = 0; i < 2; ++i) {
            SPlayer& p = m_players[i];
            const std::string name = names[i];
            p.x = 5.0f + static_cast<float>(i);  // a metre apart: each gets all of the other's reports
            p.client = std::make_unique<CTestClient>(name);
            p.client->SetLog(nullptr);
            SConnectRequest request;
            request.nickname = name;
            ASSERT_TRUE(ConnectAndJoin(*p.client, m_server.Port(), request, m_answers, 10000))
                << name << "\n"
                << m_server.Output() << m_server.ErrorOutput();
        }
        // Each learns the other's ID from a relayed report.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(m_players[i].client->Send(BuildOnFootReport(m_players[i].x, 0.0f, 10.0f, 0)));
        for (int i = 0; i < 2; ++i) {
            auto seen = m_players[i].client->WaitForMessage(tc::FAMILY_PLAYER, ON_FOOT_SYNC, WAIT_MS);
            ASSERT_TRUE(seen) << m_players[i].client->Name();
            m_players[i].otherId = seen->Payload().ReadC8();
        }
        ASSERT_NE(m_players[0].otherId, m_players[1].otherId);
    }

    // Answers the server's checks and counts what came from the other player.
    void Collect(SPlayer& p, bool flooding) {
        AnswerPendingChecks(*p.client, m_answers);
        p.client->Poll();
        for (const SReceivedMessage& m : p.client->TakeMessages()) {
            CWireReader r = m.Payload();
            if (m.family == tc::FAMILY_PLAYER && m.subId == ON_FOOT_SYNC && r.ReadC8() == p.otherId) {
                ++p.syncs;
                p.syncsDuringFlood += flooding;
            } else if (m.family == tc::FAMILY_GAME && m.subId == tc::SERVER_CHAT && r.ReadC8() == p.otherId &&
                       r.ReadString(128).rfind("during the flood ", 0) == 0) {
                ++p.chats;
                p.chatsDuringFlood += flooding;
            }
        }
    }

    CServerProcess m_server;
    SVerifyAnswers m_answers;
    SPlayer m_players[2];
};

}  // namespace

TEST_F(QueryFloodE2E, FloodGetsItsBudgetWhilePlayersAndOtherBrowsersAreServed) {
    CUdpSocket floodSocket("127.0.0.1");
    CUdpSocket pollSocket("127.0.0.2");
    ASSERT_TRUE(floodSocket.Bound() && pollSocket.Bound());
    const uint16_t port = m_server.Port();

    std::atomic<bool> flooding{false};
    std::atomic<bool> floodDone{false};
    std::atomic<bool> pollDone{false};
    SFloodResult flood;
    int pollsAnswered = 0;

    std::thread floodThread([&] {
        const Clock::time_point start = Clock::now();
        Clock::time_point lastReply = start;
        auto count = [&](const Bytes& reply) {
            ++(IsInfoReply(reply) ? flood.replies : flood.others);
            lastReply = Clock::now();
        };
        flooding = true;
        for (int i = 0; i < FLOOD_REQUESTS; ++i) {
            std::this_thread::sleep_until(start + i * FLOOD_SPACING);
            floodSocket.SendTo(port, INFO_REQUEST);
            for (Bytes reply = floodSocket.Receive(0); !reply.empty(); reply = floodSocket.Receive(0)) count(reply);
        }
        flooding = false;
        const Clock::time_point drainEnd = Clock::now() + FLOOD_DRAIN;
        for (auto now = Clock::now(); now < drainEnd; now = Clock::now()) {
            const int waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(drainEnd - now).count());
            const Bytes reply = floodSocket.Receive(waitMs);
            if (!reply.empty()) count(reply);
        }
        // Every counted reply was granted between the first request and its own arrival here.
        flood.spanMs = static_cast<uint64_t>(std::chrono::ceil<std::chrono::milliseconds>(lastReply - start).count());
        floodDone = true;
    });

    // A browser on another address: the first poll lands in the middle of the flood.
    std::thread pollThread([&] {
        const Clock::time_point start = Clock::now() + std::chrono::milliseconds(300);
        for (int i = 0; i < POLLS; ++i) {
            std::this_thread::sleep_until(start + i * POLL_INTERVAL);
            pollSocket.SendTo(port, INFO_REQUEST);
            if (IsInfoReply(pollSocket.Receive(POLL_WAIT_MS))) ++pollsAnswered;
        }
        pollDone = true;
    });

    // The players keep moving and chatting until both the flood and the browser are done.
    for (int step = 0; !floodDone || !pollDone; ++step) {
        const bool duringFlood = flooding;
        for (SPlayer& p : m_players) {
            const bool sent = p.client->Send(BuildOnFootReport(p.x, 0.0f, 10.0f, static_cast<uint16_t>(step)),
                                             LOW_PRIORITY, RELIABLE, 0);
            p.syncsSentDuringFlood += sent && duringFlood;
            Collect(p, duringFlood);
        }
        if (step % CHAT_EVERY_STEPS == 0) {
            SPlayer& talker = m_players[(step / CHAT_EVERY_STEPS) % 2];
            // No ASSERT while the other threads run.
            const bool sent = talker.client->Send(BuildChat("during the flood " + std::to_string(step)));
            EXPECT_TRUE(sent);
            talker.chatsSent += sent;
        }
        std::this_thread::sleep_for(TRAFFIC_STEP);
    }
    floodThread.join();
    pollThread.join();

    // Chat is reliable: every line arrives, however late.
    const Clock::time_point settleEnd = Clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (Clock::now() < settleEnd &&
           (m_players[0].chats < m_players[1].chatsSent || m_players[1].chats < m_players[0].chatsSent)) {
        for (SPlayer& p : m_players) Collect(p, false);
        std::this_thread::sleep_for(TRAFFIC_STEP);
    }

    // The flooding address: at least the full bucket, never more than the budget allows.
    EXPECT_GE(flood.replies, BUDGET_DEFAULTS.info_per_address);
    EXPECT_LE(flood.replies, InfoReplyBound(flood.spanMs)) << "over " << flood.spanMs << " ms";
    EXPECT_EQ(flood.others, 0u);
    EXPECT_EQ(pollsAnswered, POLLS);
    for (int i = 0; i < 2; ++i) {
        const SPlayer& p = m_players[i];
        const SPlayer& other = m_players[1 - i];
        // Relays travel unreliable, and the last ones sent are still on their way when the flood
        // ends: half of them is plenty to show the players were not starved.
        EXPECT_GE(p.syncsDuringFlood, 1) << p.client->Name();
        EXPECT_GE(p.syncsDuringFlood, other.syncsSentDuringFlood / 2)
            << p.client->Name() << " got " << p.syncs << " reports in all";
        EXPECT_GE(p.chatsDuringFlood, 1) << p.client->Name();
        EXPECT_EQ(p.chats, other.chatsSent) << p.client->Name();
    }
    EXPECT_EQ(m_server.Stop(), 0);
}
