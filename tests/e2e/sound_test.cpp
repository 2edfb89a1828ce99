// Sounds through the real server: a script driven from the player's command ("run <code>")
// plays front-end tracks, the suspect-last-seen announcement and a folder's sound to him, and
// the test client sees exactly the bytes of each family 140 message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/scripted_fixture.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

namespace {

constexpr uint8_t FAMILY_SOUND = 140;

const char* const SCRIPT = R"(
function onPlayerCommand(p, cmd, args) {
  if (cmd == "run") compilestring(args)();
}
)";

using Bytes = std::vector<uint8_t>;

class SoundE2E : public CScriptedServerTest {
protected:
    void SetUp() override {
        m_server.WriteFile("Sounds/beep.wav", "RIFF");
        StartWithScript("stest", SCRIPT, "<sound file=\"beep.wav\" />\n", "");
        m_op = &Join("Ann");
    }

    void Expect(const std::string& code, uint8_t sub, const Bytes& bytes) {
        m_op->client->Poll();
        m_op->client->TakeMessages();
        Run("local p = FindPlayer(\"Ann\"); " + code);
        auto got = m_op->client->WaitForMessage(FAMILY_SOUND, sub, WAIT_MS);
        ASSERT_TRUE(got.has_value()) << code;
        EXPECT_EQ(got->bytes, bytes) << code;
    }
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
