#include "net/family_game_handlers.h"

#include <gtest/gtest.h>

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
