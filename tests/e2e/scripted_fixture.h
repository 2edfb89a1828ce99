#pragma once
// A fixture for end-to-end tests driven by one script folder: the real server with the folder
// loaded, players joined through the test client, and script code run from a player's command
// line ("run <code>": the folder's onPlayerCommand compiles the text and calls it).
//
// Usage: derive, write any extra files into m_server, then call StartWithScript from SetUp.
// Tests that drive everything from one operator set m_op (usually the first player joined)
// and use the Run forms without a player.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "testclient/client.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

// Stops the server and checks that it ended cleanly: no sanitizer report, no undefined behaviour.
inline void StopCleanly(CServerProcess& server) {
    EXPECT_EQ(server.Stop(), 0) << server.ErrorOutput();
    EXPECT_EQ(server.ErrorOutput().find("Sanitizer"), std::string::npos) << server.ErrorOutput();
    EXPECT_EQ(server.ErrorOutput().find("runtime error"), std::string::npos) << server.ErrorOutput();
}

// Sends "run <code>" on the console (to a script whose onConsoleInput compiles the text and
// calls it) and gives what the server printed up to the "done" after it.
inline std::string RunOnConsole(CServerProcess& server, const std::string& code, int waitMs = 5000) {
    const size_t from = server.Output().size();
    const std::string line = "run " + code + "; print(\"done\")";
    EXPECT_LE(line.size(), 250u) << line;
    EXPECT_TRUE(server.SendLine(line));
    const size_t end = server.WaitForOutputAfter("SCRIPT: done\n", from, waitMs);
    EXPECT_NE(end, std::string::npos) << code << "\n" << server.Output().substr(from);
    return server.Output().substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Joins a player by the bare steps: connect, the connect request, and the join request as soon
// as it is accepted. The client once the server printed his join, null when a step failed; id,
// when given, receives the index the acceptance carried.
inline std::unique_ptr<CTestClient> JoinDirectly(CServerProcess& server, const std::string& name, uint8_t* id = nullptr,
                                                 int waitMs = 5000) {
    auto client = std::make_unique<CTestClient>(name);
    client->SetLog(nullptr);
    if (!client->Connect(server.Port())) return nullptr;
    if (client->WaitForConnection(waitMs) != EClientEvent::Accepted) return nullptr;
    SConnectRequest request;
    request.nickname = name;
    client->Send(BuildConnectRequest(request));
    auto accepted = client->WaitForMessage(tc::FAMILY_GAME, tc::SERVER_CONNECT_ACCEPTED, waitMs);
    if (!accepted) return nullptr;
    if (id) *id = accepted->Payload().ReadC8();
    client->Send(BuildGameRequest(tc::CLIENT_JOIN));
    if (!server.WaitForOutput("Joined [" + name + "]")) return nullptr;
    return client;
}

struct TestPlayer {
    std::unique_ptr<CTestClient> client;
    int id = -1;  // the index the server printed when he joined
};

class CScriptedServerTest : public ::testing::Test {
protected:
    static constexpr int WAIT_MS = 5000;

    // Writes Scripts/<folder>/Script.xml (main.nut, then the extra manifest lines) and
    // main.nut, starts the server for eight players (and the extra configuration lines) and
    // loads the folder.
    void StartWithScript(const std::string& folder, const std::string& script, const std::string& manifestExtra = "",
                         const std::string& configExtra = "") {
        m_server.WriteFile("Scripts/" + folder + "/Script.xml",
                           "<script file=\"main.nut\" client=\"false\" />\n" + manifestExtra);
        m_server.WriteFile("Scripts/" + folder + "/main.nut", script);
        m_server.WriteConfig("max_players 8\n" + configExtra);
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III")) << m_server.Output();
        ASSERT_TRUE(m_server.SendLine("load_script " + folder));
        ASSERT_TRUE(m_server.WaitForOutput(folder + " has been loaded successfully")) << m_server.Output();
        m_answers.filesRoot = m_server.Dir();
        m_players.reserve(8);  // Join hands out references
    }

    // The server ends cleanly: no sanitizer report, no undefined behaviour.
    void TearDown() override {
        for (TestPlayer& p : m_players) p.client.reset();
        StopCleanly(m_server);
    }

    TestPlayer& Join(const std::string& name, const std::string& qfid = std::string(40, 'A')) {
        m_players.emplace_back();
        TestPlayer& p = m_players.back();
        p.client = std::make_unique<CTestClient>(name);
        p.client->SetLog(nullptr);
        SConnectRequest request;
        request.nickname = name;
        request.identifier = qfid;
        const size_t from = m_server.Output().size();
        EXPECT_TRUE(ConnectAndJoin(*p.client, m_server.Port(), request, m_answers, 10000)) << name;
        const std::string joined = "CONNECTION: Joined [" + name + "] | Index [";
        const size_t end = m_server.WaitForOutputAfter(joined, from, WAIT_MS);
        EXPECT_NE(end, std::string::npos) << m_server.Output();
        if (end != std::string::npos) p.id = std::atoi(m_server.Output().c_str() + end);
        return p;
    }

    // Sends "run <code>" from the player's command line; a command holds at most 127 characters.
    static void SendCode(TestPlayer& op, const std::string& code) {
        const std::string line = "run " + code;
        ASSERT_LE(line.size(), 127u) << line;
        ASSERT_TRUE(op.client->Send(BuildCommand(line)));
    }
    void SendCode(const std::string& code) { SendCode(*m_op, code); }

    // Runs script code from the player's command line and waits for it to finish.
    void Run(TestPlayer& op, const std::string& code) {
        const size_t from = m_server.Output().size();
        SendCode(op, code + "; print(\"done\")");
        ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: done\n", from, WAIT_MS), std::string::npos)
            << code << "\n"
            << m_server.Output().substr(from);
    }
    void Run(const std::string& code) { Run(*m_op, code); }

    // Runs the operator's script code and waits for the line it must print.
    void RunExpect(const std::string& code, const std::string& line) {
        const size_t from = m_server.Output().size();
        SendCode(code);
        ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: " + line + "\n", from, WAIT_MS), std::string::npos)
            << code << "\n"
            << m_server.Output().substr(from);
    }

    // Everything the player received, after letting the server's messages settle.
    static std::vector<SReceivedMessage> Drain(TestPlayer& p, int settleMs = 0) {
        if (settleMs) std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        p.client->Poll();
        return p.client->TakeMessages();
    }

    CServerProcess m_server;
    SVerifyAnswers m_answers;
    std::vector<TestPlayer> m_players;
    TestPlayer* m_op = nullptr;  // sends the script code of the Run forms without a player
};
