/*
 * Checks that log lines reach the right file in the right form and that console output has the
 * right text, colours and length. A LogTest case points the two log paths at a fresh temporary
 * directory, logs or prints, then compares what Read finds in the files or what CaptureConsole
 * caught from stdout. Log paths, threshold and the forced terminal mode are global to the process,
 * so the fixture puts them back after a test. A test picks its threshold and terminal mode before
 * it prints, as both change what comes out.
 */
#include "core/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/console.h"

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char dir[] = "/tmp/qf-log-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_savedServer = ServerLogPath();
        m_savedScript = ScriptLogPath();
        m_savedThreshold = LogThreshold();
        SetLogPaths(m_dir + "/server.log", m_dir + "/script.log");
    }
    // The order matters at the end: rmdir removes only an empty directory, so the log files go
    // first.
    void TearDown() override {
        SetLogPaths(m_savedServer, m_savedScript);
        SetLogThreshold(m_savedThreshold);
        std::remove((m_dir + "/server.log").c_str());
        std::remove((m_dir + "/script.log").c_str());
        rmdir(m_dir.c_str());
        qf::ConsoleForceTerminal(-1);
    }
    // Returns the whole file as it stands, with the lines of earlier calls in the same test. A
    // file that doesn't exist gives an empty string, so a result of "" means that nothing was
    // logged, whether or not the file was created.
    std::string Read(const std::string& name) {
        std::ifstream in(m_dir + "/" + name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string m_dir, m_savedServer, m_savedScript;
    int m_savedThreshold = 7;
};

// Runs the callback with stdout redirected and returns what it printed. The flush moves text still
// held by stdio into the capture before it is read. Captures can't be nested, so the callback must
// not call this function.
std::string CaptureConsole(const std::function<void()>& print) {
    testing::internal::CaptureStdout();
    print();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST_F(LogTest, ThresholdBannersAndLineFormat) {
    SetLogThreshold(7);
    LogServerMessage("%s", LOG_BANNER, "before the banner");
    EXPECT_EQ(Read("server.log"), "");
    WriteStartBanner();
    // Writing the start banner lowers the threshold from 7 to 1, which is why the event lines
    // below are kept although the line before the banner was dropped.
    EXPECT_EQ(LogThreshold(), 1);
    // The "%s" inside the argument must come out as typed: arguments are data and are not
    // formatted a second time.
    LogServerMessage("player %s joined (%d)", LOG_EVENT, "Bob%s", 3);
    LogScriptMessage("%s", LOG_EVENT, "from a script");
    WriteEndBanner();
    const std::string s = R"(<\d\d/\d\d/\d{4} - \d\d:\d\d:\d\d> )";
    const std::string d = R"(\d\d/\d\d/\d{4} at \d\d:\d\d:\d\d)";
    std::regex expected(s + "-{60}\n" + s + "-------------------- Quillfast ---------------------\n" + s +
                        "--------- Logging Started on " + d + " ----------\n" + s + "-{60}\n\n" + s +
                        "player Bob%s joined \\(3\\)\n" + s + "---------- Logging Ended on " + d +
                        " -----------\n\n\n");
    // The pattern has to match the whole file, so it also proves that the script line did not land
    // here and that the blank lines around the banners carry no time stamp.
    std::string log = Read("server.log");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
    EXPECT_TRUE(std::regex_match(Read("script.log"), std::regex(s + "from a script\n")));
}

TEST_F(LogTest, MessageLengthLimit) {
    SetLogThreshold(1);
    std::string exact(1023, 'x');
    LogServerMessage("%s", LOG_EVENT, exact.c_str());
    // 1025 characters are cut to 1023, and the line end is added after the cut, so the record
    // still ends properly.
    LogServerMessage("%s", LOG_EVENT, (exact + "yz").c_str());
    std::string log = Read("server.log");
    size_t first = log.find('\n');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.substr(24, first - 24), exact);  // "<dd/mm/yyyy - hh:mm:ss> " is 24 characters
    EXPECT_EQ(log.substr(first + 1 + 24), exact + "\n");
}

TEST_F(LogTest, UnopenableLogDropsTheLineAndSaysSoOnce) {
    // Without colour codes the warning starts at the first byte of the output, so find must return
    // 0.
    qf::ConsoleForceTerminal(0);
    SetLogThreshold(1);
    const std::string missing = m_dir + "/missing/server.log";
    SetLogPaths(missing, m_dir + "/script.log");
    const std::string warning = "WARNING: The log file \"" + missing + "\" cannot be written";
    std::string out = CaptureConsole([] {
        LogServerMessage("%s", LOG_WARNING, "lost");  // must not crash
        LogServerMessage("%s", LOG_WARNING, "lost again");
    });
    EXPECT_EQ(out.find(warning), 0u) << out;
    EXPECT_EQ(out.find(warning, 1), std::string::npos) << out;
    // Writable again, then lost again: the warning comes back.
    ASSERT_EQ(mkdir((m_dir + "/missing").c_str(), 0700), 0);
    // A successful write prints nothing and also rearms the warning for the next failure.
    EXPECT_EQ(CaptureConsole([] { LogServerMessage("%s", LOG_WARNING, "kept"); }), "");
    // Removing the file is enough to make the next line fail only because the log is opened anew
    // for it; a handle kept open would go on writing to the removed file.
    std::remove(missing.c_str());
    rmdir((m_dir + "/missing").c_str());
    out = CaptureConsole([] { LogServerMessage("%s", LOG_WARNING, "lost"); });
    EXPECT_EQ(out.find(warning), 0u) << out;

    SetLogPaths(m_dir + "/server.log", m_dir + "/script.log");
    LogServerMessage("%s", LOG_WARNING, "kept");
    EXPECT_NE(Read("server.log").find("kept"), std::string::npos);
}

// Output to a pipe or a file leaves each finished line at once, so a process that dies right
// after printing (here: _exit, which flushes nothing) has lost none of them.
TEST(ConsoleOutput, LineBufferedWhenNotATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // stdout must already be the pipe when ConsoleInitOutput runs, since the buffering depends
        // on what stdout is.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        qf::ConsoleInitOutput();
        std::fputs("library line\n", stdout);  // stdio without the console's own flush
        _exit(0);
    }
    // While the parent holds its own copy of the write end, read never reports end of file and the
    // loop below would wait for ever.
    close(fds[1]);
    std::string got;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;) got.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(got, "library line\n");
}

TEST_F(LogTest, ConsolePlainOutput) {
    qf::ConsoleForceTerminal(0);
    EXPECT_EQ(CaptureConsole([] { PrintTagLine("CHAT", CONSOLE_YELLOW, "%s", "Bob: 100% %s"); }),
              "CHAT: Bob: 100% %s\n");
    std::string longText(300, 'a');
    // The tag is not part of this limit: 255 characters of text remain after "T: ". PrintTagText
    // below keeps 253, which makes 256 together with its tag.
    EXPECT_EQ(CaptureConsole([&] { PrintTagLine("T", CONSOLE_GREEN, "%s", longText.c_str()); }),
              "T: " + std::string(255, 'a') + "\n");
    EXPECT_EQ(CaptureConsole([&] { PrintTagText("T", CONSOLE_GREEN, longText.c_str()); }),
              "T: " + std::string(253, 'a') + "\n");
    EXPECT_EQ(CaptureConsole([&] { PrintColoured("%s", CONSOLE_GREY, longText.c_str()); }), std::string(255, 'a'));
    EXPECT_EQ(CaptureConsole([] { PrintTypewriter("%s", CONSOLE_GREY, 0, "abc"); }), "abc\n");
}

TEST_F(LogTest, ConsoleColoursOnATerminal) {
    qf::ConsoleForceTerminal(1);
    // Code 9 is not a colour: white, as code 0.
    EXPECT_EQ(ColourAttribute(9), 15);
    EXPECT_EQ(ColourAttribute(0), 15);
    EXPECT_EQ(ColourAttribute(CONSOLE_DARKGREEN), 2);
    EXPECT_EQ(CaptureConsole([] { PrintColoured("x", 9); }), CaptureConsole([] { PrintColoured("x", 0); }));
    std::string tagged = CaptureConsole([] { PrintTagLine("TAG", CONSOLE_RED, "text"); });
    // Bold red (1;31) covers the tag with its colon and space, then bold white (1;37) the text. No
    // reset code follows before the line end.
    EXPECT_EQ(tagged, "\x1b[1;31mTAG: \x1b[1;37mtext\n");
}

TEST(SanitizeText, ReplacesControlCharacters) {
    EXPECT_EQ(SanitizeText("a\tb\nc\x1b[31m\x7f"), "a?b?c?[31m?");
    // Bytes from 0x80 up are kept, so the two bytes of the UTF-8 letter survive. As signed chars
    // they are negative, and a plain "less than space" test would replace them.
    EXPECT_EQ(SanitizeText("caf\xc3\xa9 100%"), "caf\xc3\xa9 100%");
    EXPECT_EQ(SanitizeText(static_cast<const char*>(nullptr)), "");
}

// The same line at the console and in the log: tagged or not in the log, printed or not.
TEST_F(LogTest, PrintAndLogWritesOneLineToBoth) {
    SetLogThreshold(1);
    qf::ConsoleForceTerminal(0);
    const std::string shown = CaptureConsole([] {
        // After the log level come three switches, on when left out: print at the console, put the
        // tag in the log line, and write the log line at all. The four calls turn off none, the
        // second, the first and the third.
        PrintAndLog({"CONNECTION", CONSOLE_RED, LOG_EVENT}, "Lost [%s] | Index [%i]", "1.2.3.4", 7);
        PrintAndLog({"WARNING", CONSOLE_RED, LOG_WARNING, true, false}, "%s", "plain %s");
        PrintAndLog({"CHAT", CONSOLE_YELLOW, LOG_EVENT, false}, "%s", "Bob: hi");
        PrintAndLog({"CONNECTION", CONSOLE_RED, LOG_EVENT, true, true, false}, "%s", "console only");
    });
    EXPECT_EQ(shown, "CONNECTION: Lost [1.2.3.4] | Index [7]\nWARNING: plain %s\nCONNECTION: console only\n");
    const std::string log = Read("server.log");
    EXPECT_NE(log.find("> [CONNECTION] Lost [1.2.3.4] | Index [7]\n"), std::string::npos) << log;
    EXPECT_NE(log.find("> plain %s\n"), std::string::npos) << log;
    EXPECT_NE(log.find("> [CHAT] Bob: hi\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("console only"), std::string::npos) << log;
}
