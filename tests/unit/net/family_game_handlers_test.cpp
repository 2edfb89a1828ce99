#include "net/family_game_handlers.h"

#include <gtest/gtest.h>

#include "net/codec.h"
#include "net/dispatch.h"
#include "net/family_game.h"
#include "unit/net/wire_helpers.h"
#include "world/player_pool.h"

TEST(CommandLineSplit, Cases) {
    struct Case {
        const char* line;
        const char* command;
        const char* arguments;
    } cases[] = {
        {"kick  5", "kick", " 5"},  // the second blank stays in the arguments
        {"kick 5", "kick", "5"},
        {"kick", "kick", ""},
        {"", "", ""},
        {"   ", "", ""},
        {"  kick 5", "kick", "5"},  // leading blanks before the word are skipped
        {"kick ", "kick", ""},      // a trailing blank is no second word
        {"me waves", "me", "waves"},
        {"Me waves", "Me", "waves"},
        {"say hi\nthere", "say", "hi"},  // arguments end at a line feed
        {"a b c  d", "a", "b c  d"},
        {"cmd\tx", "cmd\tx", ""},  // only blanks separate
    };
    for (const Case& c : cases) {
        CommandLineSplit split = SplitCommandLine(c.line);
        EXPECT_EQ(split.command, c.command) << '"' << c.line << '"';
        EXPECT_EQ(split.arguments, c.arguments) << '"' << c.line << '"';
    }
}

TEST(CommandLineSplit, CapsWordAndLine) {
    // A 40-character word is cut to 31; the line counts only to 127 characters.
    std::string word(40, 'w');
    CommandLineSplit split = SplitCommandLine(word + " x");
    EXPECT_EQ(split.command, std::string(31, 'w'));
    EXPECT_EQ(split.arguments, "x");

    std::string longArgs(200, 'a');
    split = SplitCommandLine("go " + longArgs);
    EXPECT_EQ(split.command, "go");
    EXPECT_EQ(split.arguments, std::string(124, 'a'));  // 127 - "go ".size()

    // A second word beyond character 127 does not exist for the split.
    split = SplitCommandLine(std::string(127, 'z') + " tail");
    EXPECT_EQ(split.command, std::string(31, 'z'));
    EXPECT_EQ(split.arguments, "");
}

TEST(ChatLine, JoinsNameAndCappedText) {
    EXPECT_EQ(BuildChatLine("Name", "hello"), "Name: hello");
    EXPECT_EQ(BuildChatLine("Name", std::string(200, 'x')), "Name: " + std::string(127, 'x'));
}

TEST(CountLineTokens, RunsCountOnce) {
    EXPECT_EQ(CountLineTokens("a,,b", ','), 2u);
    EXPECT_EQ(CountLineTokens(",a,", ','), 1u);
    EXPECT_EQ(CountLineTokens("", ','), 0u);
    EXPECT_EQ(CountLineTokens("x,y,,z", ','), 3u);
}

// ---- the rows at the dispatcher, without a network ----------------------------------------

namespace {

struct GameHandlerRowsTest : ::testing::Test {
    void SetUp() override {
        ClearFamilyHandlers();
        RegisterGameMessageHandlers();
        m_player = AllocatePlayer(4);
        ASSERT_NE(m_player, nullptr);
        m_player->m_accepted = true;
    }
    void TearDown() override {
        ClearFamilyHandlers();
        ReleaseAllPlayers();
    }
    void Dispatch(const CBitWriter& w) { DispatchFrom(*m_player, w); }
    CPlayerPool* m_player = nullptr;
};

}  // namespace

TEST_F(GameHandlerRowsTest, PingListSwitchSetsAndClearsTheFlag) {
    struct Case {
        bool accepted;
        int bit;  // -1: the message ends after the sub-ID
        bool flagBefore;
        bool flagAfter;
    } cases[] = {
        {true, 1, false, true},
        {true, 0, true, false},
        {true, -1, true, false},   // a switch without its bit clears the flag
        {false, 1, false, false},  // not handled before the connect request is accepted
    };
    for (const Case& c : cases) {
        m_player->m_accepted = c.accepted;
        m_player->SetFlag(PLAYER_PING_LIST, c.flagBefore);
        CBitWriter w;
        BeginGameMessage(GAME_PING_LIST, w);
        if (c.bit >= 0) w.WriteBit(c.bit == 1);
        Dispatch(w);
        EXPECT_EQ(m_player->HasFlag(PLAYER_PING_LIST), c.flagAfter) << c.bit << " " << c.accepted;
    }
}
