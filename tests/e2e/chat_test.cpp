// Chat, commands and the message natives end to end: two test clients joined to the real
// server, a script loaded with load_script that watches and vetoes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "e2e/harness.h"
#include "e2e/scripted_fixture.h"
#include "testclient/client.h"
#include "testclient/messages.h"

namespace {

constexpr int WAIT_MS = 5000;

// Family 127 sub-IDs of the screen texts (the test client names only the chat ones).
constexpr uint8_t SERVER_PAGER_MESSAGE = 34;
constexpr uint8_t SERVER_SMALL_MESSAGE = 35;
constexpr uint8_t SERVER_BIG_MESSAGE = 36;
constexpr uint8_t SERVER_CLEAR_MESSAGES = 37;

const char* const kScript = R"(
function onPlayerChat(player, text) {
    print("CHAT EVENT [" + text + "]");
    if (text == "secret") return 0;
    return 1;
}
function onPlayerCommand(player, command, arguments) {
    // An empty text arrives as null.
    print("COMMAND EVENT [" + command + "][" + (arguments == null ? "null" : arguments) + "]");
    if (command == "messages") {
        Message("to all");
        MessagePlayer("to you", player);
        Message("cut red", 300, 0, 0);
        Message("colour", Colour(1, 2, 3));
        MessageAllExcept("not you", player);
    }
    if (command == "screen") {
        local results = [BigMessage("big", 1000, 2), SmallMessage(player, "small", 500, 1),
                         PagerMessage("pager", 7, 8, 9), ClearMessages(player),
                         SendPlayerMessage(player, player, "psst")];
        local text = "";
        foreach (i, result in results) text += (i ? " " : "") + result;
        print("SCREEN RESULTS [" + text + "]");
    }
}
function onPlayerAction(player, text) {
    print("ACTION EVENT [" + text + "]");
}
)";

struct SChat {
    uint8_t sender = 255;
    std::string text;
};

struct STextMessage {
    std::string text;
    uint8_t r = 0, g = 0, b = 0;
};

std::optional<SChat> WaitChat(CTestClient& client, int timeoutMs = WAIT_MS) {
    auto message = client.WaitForMessage(tc::FAMILY_GAME, tc::SERVER_CHAT, timeoutMs);
    if (!message) return std::nullopt;
    CWireReader r = message->Payload();
    SChat chat;
    chat.sender = r.ReadC8();
    chat.text = r.ReadString(128);
    return chat;
}

std::optional<STextMessage> WaitText(CTestClient& client, int timeoutMs = WAIT_MS) {
    auto message = client.WaitForMessage(tc::FAMILY_GAME, tc::SERVER_MESSAGE, timeoutMs);
    if (!message) return std::nullopt;
    CWireReader r = message->Payload();
    STextMessage text;
    text.text = r.ReadString(128);
    text.r = r.ReadUInt8();
    text.g = r.ReadUInt8();
    text.b = r.ReadUInt8();
    return text;
}

class ChatE2E : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.WriteConfig("server_name Chat Test\nmax_players 8\n");
        m_server.WriteFile("Scripts/chat/Script.xml", "<script file=\"main.nut\" />\n");
        m_server.WriteFile("Scripts/chat/main.nut", kScript);
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.SendLine("load_script chat"));
        ASSERT_TRUE(m_server.WaitForOutput("chat has been loaded successfully")) << m_server.Output();
        m_alice = Join("Alice");
        m_bob = Join("Bob");
        ASSERT_TRUE(m_alice && m_bob);
        // Alice sees Bob join; after that both are in the list.
        ASSERT_TRUE(m_alice->WaitForMessage(tc::FAMILY_GAME, tc::SERVER_PLAYER_JOIN, WAIT_MS));
    }

    std::unique_ptr<CTestClient> Join(const std::string& name) {
        return JoinDirectly(m_server, name, &m_ids[name], WAIT_MS);
    }

    CServerProcess m_server;
    std::map<std::string, uint8_t> m_ids;
    std::unique_ptr<CTestClient> m_alice;
    std::unique_ptr<CTestClient> m_bob;
};

}  // namespace

TEST_F(ChatE2E, ChatIsLoggedSentToAllAndVetoedByScript) {
    ASSERT_TRUE(m_alice->Send(BuildChat("hello"), HIGH_PRIORITY, RELIABLE_ORDERED, 0));
    for (CTestClient* client : {m_alice.get(), m_bob.get()}) {
        auto chat = WaitChat(*client);
        ASSERT_TRUE(chat) << client->Name();
        EXPECT_EQ(chat->sender, m_ids["Alice"]);
        EXPECT_EQ(chat->text, "hello");
    }
    EXPECT_TRUE(m_server.WaitForOutput("CHAT: Alice: hello"));
    EXPECT_TRUE(m_server.WaitForOutput("CHAT EVENT [hello]"));
    EXPECT_NE(m_server.ReadFile("Logs/ServerLog.log").find("[CHAT] Alice: hello"), std::string::npos);

    // The handler returns 0 for "secret": nobody gets it, the next line arrives as usual.
    ASSERT_TRUE(m_alice->Send(BuildChat("secret")));
    ASSERT_TRUE(m_server.WaitForOutput("CHAT EVENT [secret]"));
    ASSERT_TRUE(m_alice->Send(BuildChat("after")));
    for (CTestClient* client : {m_alice.get(), m_bob.get()}) {
        auto chat = WaitChat(*client);
        ASSERT_TRUE(chat) << client->Name();
        EXPECT_EQ(chat->text, "after") << client->Name();
    }

    // Control characters reach the players unchanged but not the console or the log.
    ASSERT_TRUE(m_bob->Send(BuildChat("a\x1b[2Jb")));
    auto chat = WaitChat(*m_alice);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->text, "a\x1b[2Jb");
    ASSERT_TRUE(m_server.WaitForOutput("CHAT: Bob: a?[2Jb"));
    EXPECT_EQ(m_server.Output().find("\x1b[2J"), std::string::npos);
    const std::string log = m_server.ReadFile("Logs/ServerLog.log");
    EXPECT_NE(log.find("[CHAT] Bob: a?[2Jb"), std::string::npos);
    EXPECT_EQ(log.find("\x1b"), std::string::npos);
}

TEST_F(ChatE2E, CommandsActionsAndMessageNatives) {
    ASSERT_TRUE(m_alice->Send(BuildCommand("kick  5")));
    EXPECT_TRUE(m_server.WaitForOutput("COMMAND: Alice: kick  5"));
    EXPECT_TRUE(m_server.WaitForOutput("COMMAND EVENT [kick][ 5]")) << m_server.Output();

    // One word: empty arguments arrive as null. "Me" is an ordinary command.
    ASSERT_TRUE(m_alice->Send(BuildCommand("Me")));
    EXPECT_TRUE(m_server.WaitForOutput("COMMAND EVENT [Me][null]")) << m_server.Output();

    // "me" with text: the action event, then the line to everybody in violet.
    ASSERT_TRUE(m_bob->Send(BuildCommand("me waves")));
    EXPECT_TRUE(m_server.WaitForOutput("ACTION EVENT [waves]"));
    for (CTestClient* client : {m_alice.get(), m_bob.get()}) {
        auto text = WaitText(*client);
        ASSERT_TRUE(text) << client->Name();
        EXPECT_EQ(text->text, "* Bob waves");
        EXPECT_EQ(std::make_tuple(text->r, text->g, text->b), std::make_tuple(238, 130, 238));
    }

    // The script's message natives with their colours. Text messages travel reliable but
    // unordered, so each player's lines are compared as a set.
    ASSERT_TRUE(m_alice->Send(BuildCommand("messages")));
    using Line = std::tuple<std::string, int, int, int>;
    auto collect = [](CTestClient& client, size_t count) {
        std::set<Line> lines;
        for (size_t i = 0; i < count; ++i) {
            auto text = WaitText(client);
            if (!text) break;
            lines.insert(Line(text->text, text->r, text->g, text->b));
        }
        return lines;
    };
    const std::set<Line> forAlice = {Line("to all", 50, 205, 50), Line("to you", 173, 216, 230),
                                     Line("cut red", 44, 0, 0), Line("colour", 1, 2, 3)};
    const std::set<Line> forBob = {Line("to all", 50, 205, 50), Line("cut red", 44, 0, 0), Line("colour", 1, 2, 3),
                                   Line("not you", 173, 216, 230)};
    EXPECT_EQ(collect(*m_alice, 4), forAlice);
    EXPECT_EQ(collect(*m_bob, 4), forBob);
    EXPECT_FALSE(WaitText(*m_alice, 300));  // no "not you" for Alice

    // The screen texts, the chat in a player's name and the clearing of the chat.
    ASSERT_TRUE(m_alice->Send(BuildCommand("screen")));
    auto big = m_bob->WaitForMessage(tc::FAMILY_GAME, SERVER_BIG_MESSAGE, WAIT_MS);
    ASSERT_TRUE(big);
    CWireReader r = big->Payload();
    EXPECT_EQ(r.ReadString(128), "big");
    EXPECT_EQ(r.ReadCompactUInt(), 1000u);
    EXPECT_EQ(r.ReadCompactId(), 2u);
    auto pager = m_bob->WaitForMessage(tc::FAMILY_GAME, SERVER_PAGER_MESSAGE, WAIT_MS);
    ASSERT_TRUE(pager);
    r = pager->Payload();
    EXPECT_EQ(r.ReadString(128), "pager");
    EXPECT_EQ(r.ReadCompactId(), 7u);
    EXPECT_EQ(r.ReadCompactId(), 8u);
    EXPECT_EQ(r.ReadCompactId(), 9u);
    auto small = m_alice->WaitForMessage(tc::FAMILY_GAME, SERVER_SMALL_MESSAGE, WAIT_MS);
    ASSERT_TRUE(small);
    r = small->Payload();
    EXPECT_EQ(r.ReadString(128), "small");
    EXPECT_EQ(r.ReadCompactUInt(), 500u);
    EXPECT_EQ(r.ReadCompactId(), 1u);
    EXPECT_TRUE(m_alice->WaitForMessage(tc::FAMILY_GAME, SERVER_CLEAR_MESSAGES, WAIT_MS));
    auto whisper = WaitChat(*m_alice);
    ASSERT_TRUE(whisper);
    EXPECT_EQ(whisper->sender, m_ids["Alice"]);
    EXPECT_EQ(whisper->text, "psst");
    EXPECT_TRUE(m_server.WaitForOutput("SCREEN RESULTS [true true true true true]")) << m_server.Output();
    // Bob got neither the small text, nor the clearing, nor the chat line meant for Alice.
    EXPECT_FALSE(m_bob->WaitForMessage(tc::FAMILY_GAME, SERVER_SMALL_MESSAGE, 300));
    EXPECT_FALSE(m_bob->WaitForMessage(tc::FAMILY_GAME, SERVER_CLEAR_MESSAGES, 1));
    EXPECT_FALSE(WaitChat(*m_bob, 1));
}
