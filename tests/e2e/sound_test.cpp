// Sounds through the real server: a script driven from the player's command ("run <code>")
// plays front-end tracks, the suspect-last-seen announcement and a folder's sound to him, and
// the test client sees exactly the bytes of each family 140 message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

namespace {

constexpr int WAIT_MS = 5000;
constexpr uint8_t FAMILY_SOUND = 140;

const char* const SCRIPT = R"(
function onPlayerCommand(p, cmd, args) {
  if (cmd == "run") compilestring(args)();
}
)";

using Bytes = std::vector<uint8_t>;

class SoundE2E : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.WriteFile("Sounds/beep.wav", "RIFF");
        m_server.WriteFile("Scripts/stest/Script.xml", "<script file=\"main.nut\" /><sound file=\"beep.wav\" />\n");
        m_server.WriteFile("Scripts/stest/main.nut", SCRIPT);
        m_server.WriteConfig("max_players 4\n");
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III")) << m_server.Output();
        ASSERT_TRUE(m_server.SendLine("load_script stest"));
        ASSERT_TRUE(m_server.WaitForOutput("stest has been loaded successfully")) << m_server.Output();
        m_answers.filesRoot = m_server.Dir();
        m_client = std::make_unique<CTestClient>("Ann");
        m_client->SetLog(nullptr);
        SConnectRequest request;
        request.nickname = "Ann";
        request.identifier = std::string(40, 'A');
        ASSERT_TRUE(ConnectAndJoin(*m_client, m_server.Port(), request, m_answers, 10000));
        ASSERT_TRUE(m_server.WaitForOutput("CONNECTION: Joined [Ann]")) << m_server.Output();
    }

    void TearDown() override {
        m_client.reset();
        EXPECT_EQ(m_server.Stop(), 0) << m_server.ErrorOutput();
        EXPECT_EQ(m_server.ErrorOutput().find("Sanitizer"), std::string::npos) << m_server.ErrorOutput();
        EXPECT_EQ(m_server.ErrorOutput().find("runtime error"), std::string::npos) << m_server.ErrorOutput();
    }

    void Expect(const std::string& code, uint8_t sub, const Bytes& bytes) {
        m_client->Poll();
        m_client->TakeMessages();
        const std::string line = "run local p = FindPlayer(\"Ann\"); " + code + "; print(\"done\")";
        const size_t from = m_server.Output().size();
        ASSERT_TRUE(m_client->Send(BuildCommand(line)));
        ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: done\n", from, WAIT_MS), std::string::npos)
            << m_server.Output().substr(from);
        auto got = m_client->WaitForMessage(FAMILY_SOUND, sub, WAIT_MS);
        ASSERT_TRUE(got.has_value()) << code;
        EXPECT_EQ(got->bytes, bytes) << code;
    }

    CServerProcess m_server;
    SVerifyAnswers m_answers;
    std::unique_ptr<CTestClient> m_client;
};

TEST_F(SoundE2E, TheClientHearsWhatScriptsPlay) {
    // Hand-packed: 140 = 1000 1100; sub-ID 3 as c8 (1 0000 0011); the vector's magnitude
    // sqrt(14) as a float, then x, y, z over it as compressed floats.
    Expect("PlaySuspectLastSeen(p, 1, 2, 3)", 3,
           {0x8C, 0x9A, 0x8B, 0xBB, 0x7A, 0x01, 0xA5, 0x13, 0x56, 0x24, 0xFF, 0x30});
    // Track 65535 ("no track") and -1 travel alike: sub-ID 1, then cid 0xFFFF.
    Expect("StopFrontEndTrack(p)", 1, {0x8C, 0x8B, 0xFF, 0xFC});
    Expect("PlayFrontEndTrack(p, -1)", 1, {0x8C, 0x8B, 0xFF, 0xFC});
    // Sound 0 played: sub-ID 6, then the sound ID 0 as a cid.
    Expect("FindSound(\"beep.wav\").Play(p)", 6, {0x8C, 0xB4, 0x00});
}

}  // namespace
