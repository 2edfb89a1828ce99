#pragma once
// A fixture for end-to-end tests driven by one script folder: the real server with the folder
// loaded, players joined through the test client, and script code run from a player's command
// line ("run <code>": the folder's onPlayerCommand compiles the text and calls it).
//
// Usage: derive, write any extra files into m_server, then call StartWithScript from SetUp.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "testclient/client.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

struct TestPlayer {
    std::unique_ptr<CTestClient> client;
};

class CScriptedServerTest : public ::testing::Test {
protected:
    static constexpr int WAIT_MS = 5000;

    // Writes Scripts/<folder>/Script.xml (main.nut, then the extra manifest lines) and
    // main.nut, starts the server for eight players and loads the folder.
    void StartWithScript(const std::string& folder, const std::string& script, const std::string& manifestExtra = "") {
        m_server.WriteFile("Scripts/" + folder + "/Script.xml",
                           "<script file=\"main.nut\" client=\"false\" />\n" + manifestExtra);
        m_server.WriteFile("Scripts/" + folder + "/main.nut", script);
        m_server.WriteConfig("max_players 8\n");
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III")) << m_server.Output();
        ASSERT_TRUE(m_server.SendLine("load_script " + folder));
        ASSERT_TRUE(m_server.WaitForOutput(folder + " has been loaded successfully")) << m_server.Output();
        m_answers.filesRoot = m_server.Dir();
        m_players.reserve(8);  // Join hands out references
    }

    void TearDown() override {
        for (TestPlayer& p : m_players) p.client.reset();
        EXPECT_EQ(m_server.Stop(), 0) << m_server.ErrorOutput();
        EXPECT_EQ(m_server.ErrorOutput().find("Sanitizer"), std::string::npos) << m_server.ErrorOutput();
        EXPECT_EQ(m_server.ErrorOutput().find("runtime error"), std::string::npos) << m_server.ErrorOutput();
    }

    TestPlayer& Join(const std::string& name) {
        m_players.emplace_back();
        TestPlayer& p = m_players.back();
        p.client = std::make_unique<CTestClient>(name);
        p.client->SetLog(nullptr);
        SConnectRequest request;
        request.nickname = name;
        request.identifier = std::string(40, 'A');
        const size_t from = m_server.Output().size();
        EXPECT_TRUE(ConnectAndJoin(*p.client, m_server.Port(), request, m_answers, 10000)) << name;
        EXPECT_NE(m_server.WaitForOutputAfter("CONNECTION: Joined [" + name + "]", from, WAIT_MS), std::string::npos)
            << m_server.Output();
        return p;
    }

    // Runs script code from the player's command line and waits for it to finish.
    void Run(TestPlayer& op, const std::string& code) {
        const std::string line = "run " + code + "; print(\"done\")";
        ASSERT_LE(line.size(), 127u) << line;
        const size_t from = m_server.Output().size();
        ASSERT_TRUE(op.client->Send(BuildCommand(line)));
        ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: done\n", from, WAIT_MS), std::string::npos)
            << code << "\n"
            << m_server.Output().substr(from);
    }

    // Everything the player received, after letting the server's messages settle.
    static std::vector<SReceivedMessage> Drain(TestPlayer& p, int settleMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        p.client->Poll();
        return p.client->TakeMessages();
    }

    CServerProcess m_server;
    SVerifyAnswers m_answers;
    std::vector<TestPlayer> m_players;
};
