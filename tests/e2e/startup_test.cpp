/*
 * Runs the server as a separate process and checks how it starts and stops, through its console
 * output, its log file and its exit code. Most tests write a configuration, wait for the "Game:"
 * line that shows start-up got through its summary, and only then send console lines or signals.
 * The log's banners are matched by patterns, since their times differ on every run, and the end
 * banner is looked for only after the process has exited.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "e2e/harness.h"

namespace {

// The path starts from a directory fixed at build time, so the working directory doesn't matter. A
// file that can't be opened gives an empty string and no error, which the caller has to check.
std::string ReadSourceFile(const std::string& relative) {
    std::ifstream in(std::string(QF_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The search resumes after the inserted text, so a replacement that contains the pattern, such as
// "a" by "aa", is not replaced again. The pattern must not be empty, or the loop would never end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Matches the shape of a log line's time stamp, including the space after it, but not whether the
// time makes sense.
const char* const kStamp = R"(<\d\d/\d\d/\d{4} - \d\d:\d\d:\d\d> )";
const char* const kDate = R"(\d\d/\d\d/\d{4} at \d\d:\d\d:\d\d)";

// The start banner: four lines, the last followed by an empty line.
std::regex StartBanner() {
    // The copy into a std::string lets + join the pieces, as two char pointers can't be added. In
    // the pattern "-{60}" means sixty dashes.
    std::string s = kStamp;
    return std::regex(s + "-{60}\n" + s + "-{20} Quillfast -{21}\n" + s + "-{9} Logging Started on " + kDate +
                      " -{10}\n" + s + "-{60}\n\n");
}

// The end banner: one line followed by two empty lines, at the end of the file.
std::regex EndBanner() {
    return std::regex(std::string(kStamp) + "-{10} Logging Ended on " + kDate + " -{11}\n\n\n$");
}

}  // namespace

TEST(StartupE2E, QuitPrintsSummaryWritesBannersAndExitsZero) {
    CServerProcess server;
    server.WriteConfig(
        "server_name Golden Server\n"
        "owner none\n"
        "website https://example.invalid\n"
        "password secret\n"
        "server_log server.log\n");
    // -maxplayers 1: the summary still shows the configured limit (the default 2).
    ASSERT_TRUE(server.Start({"-maxplayers", "1"}));
    // Waiting for the summary's closing lines, not just the game's name, makes sure all of it is
    // there to compare.
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III\n-\n\n")) << server.Output();
    server.SendLine("quit");
    // Closing the input doesn't stop the server by itself, as a later test checks, so the exit
    // comes from "quit".
    server.CloseInput();
    ASSERT_EQ(server.WaitForExit(), 0) << server.Output() << server.ErrorOutput();

    std::string golden =
        ReplaceAll(ReadSourceFile("tests/e2e/golden/startup_summary.txt"), "{PORT}", std::to_string(server.Port()));
    // An empty text would equal the empty start of any output, and the comparison below would pass
    // without checking anything.
    ASSERT_FALSE(golden.empty());
    std::string out = server.Output();
    // Comparing from position 0 also fails if anything is printed ahead of the summary.
    EXPECT_EQ(out.substr(0, golden.size()), golden);
    EXPECT_NE(out.find("*** Server shutting down... ***\n", golden.size()), std::string::npos);
    EXPECT_EQ(out.find("secret"), std::string::npos) << "the password is never printed";

    std::string log = server.ReadFile("Logs/ServerLog.log");
    EXPECT_TRUE(std::regex_search(log, StartBanner())) << log;
    EXPECT_TRUE(std::regex_search(log, EndBanner())) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

TEST(StartupE2E, SigtermWithNoInputEndsWithExitZeroAndEndBanner) {
    CServerProcess server;
    server.WriteConfig();
    ASSERT_TRUE(server.Start({"-noinput"}));
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III\n"));
    // -noinput never reads: a quit line changes nothing.
    server.SendLine("quit");
    // Still running after 300 ms is the expected result here, and it shows that the later exit is
    // due to the signal.
    EXPECT_EQ(server.WaitForExit(300), CServerProcess::NOT_EXITED);
    server.Signal(SIGTERM);
    ASSERT_EQ(server.WaitForExit(), 0) << server.ErrorOutput();
    EXPECT_NE(server.Output().find("*** Server shutting down... ***\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(server.ReadFile("Logs/ServerLog.log"), EndBanner()));
}

TEST(StartupE2E, SighupAndSigintAlsoEndWithExitZero) {
    // Each signal ends its process, so each gets a fresh server.
    for (int sig : {SIGHUP, SIGINT}) {
        CServerProcess server;
        server.WriteConfig();
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(server.WaitForOutput("Game: GTA:III\n"));
        server.Signal(sig);
        EXPECT_EQ(server.WaitForExit(), 0) << "signal " << sig;
        EXPECT_TRUE(std::regex_search(server.ReadFile("Logs/ServerLog.log"), EndBanner())) << "signal " << sig;
    }
}

TEST(StartupE2E, EndOfInputKeepsServerRunningUntilSignalled) {
    CServerProcess server;
    server.WriteConfig();
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III\n"));
    server.CloseInput();
    EXPECT_EQ(server.WaitForExit(300), CServerProcess::NOT_EXITED);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitForExit(), 0);
}

TEST(StartupE2E, MissingConfigIsReported) {
    struct Case {
        std::vector<std::string> args;
        std::string config;
        std::string shownPath;
    };
    const Case cases[] = {
        {{}, "", "./server.conf"},  // no configuration argument: the default path
        {{"-foo"}, "", "-foo"},     // an unknown option is the configuration path
        {{}, "missing.conf", "missing.conf"},
    };
    for (const Case& c : cases) {
        CServerProcess server;  // no server.conf written
        ASSERT_TRUE(server.Start(c.args, c.config));
        // The console puts "WARNING: " before this text, while in the log it follows the time
        // stamp directly, hence the "> " searched for there.
        std::string text = "Config file not found (" + c.shownPath + "), Starting with default options...";
        EXPECT_TRUE(server.WaitForOutput("WARNING: " + text + "\n")) << server.Output();
        EXPECT_TRUE(server.WaitForFileText("Logs/ServerLog.log", "> " + text + "\n"));
        // Without a configuration the update check would be on: end the server before it gets
        // past the warning's pause.
        server.Signal(SIGKILL);
        // The exit code is not checked, because a killed process has no orderly exit to report.
        server.WaitForExit();
    }
}

TEST(StartupE2E, ConsoleLinesRunInOrderAndRefuseBadNumbers) {
    CServerProcess server;
    server.WriteConfig("max_players -5\n");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III\n"));
    // The configuration's refusal comes before the summary, which keeps the default.
    std::string out = server.Output();
    // If the refusal is missing, find returns npos, the largest size_t, and the comparison fails
    // as it should.
    size_t refusal = out.find("WARNING: max_players: -5 is out of range (0 to 255), ignored\n");
    EXPECT_LT(refusal, out.find("Max Players: 2\n"));

    // "Quit" is not a command; blanks and comments are ignored; "checkupdates" answers live.
    server.SendLine("Quit");
    server.SendLine("   # just a comment");
    server.SendLine("");
    server.SendLine("listen_port 70000");
    server.SendLine("checkupdates");
    // The search for the updater's answer starts from this position, which proves the two lines
    // were handled in the order sent.
    size_t at = server.WaitForOutputAfter("WARNING: listen_port: 70000 is out of range (0 to 65535), ignored\n", 0);
    ASSERT_NE(at, std::string::npos) << server.Output();
    EXPECT_NE(server.WaitForOutputAfter("Updater: Checking for updates...\n", at), std::string::npos);
    // "Quit" was sent before the lines already answered, so a server still running here has passed
    // over it.
    EXPECT_TRUE(server.Running());
    server.SendLine("quit");
    EXPECT_EQ(server.WaitForExit(), 0);
}
