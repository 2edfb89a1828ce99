/*
 * Drives the server console from raw text to changed settings. SplitConsoleLine cuts a line into
 * word, arguments and a count, the command table maps the word to a handler, and
 * ProcessConsoleLine or ExecuteConfigFile runs it. Handlers write to the globals g_settings,
 * g_startup and g_running, so the fixture resets those around each test and the checks read them
 * back. The command table is shared by all tests too, and a test that changes it has to restore
 * it. Lines run either live or as if from the config file, and some commands depend on which.
 */
#include "server/console_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "core/settings.h"
#include "server/server_state.h"

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table outlives a single test, so the commands are registered only when it is empty.
        // Leftover extra commands would therefore stay in it and upset the test that expects
        // exactly 49.
        if (ConsoleCommandCount() == 0) RegisterConsoleCommands();
        g_settings = CServerSettings{};
        g_startup = CStartupOptions{};
        // QuitOnlyLiveAndCaseSensitive ends with this flag false; without the reset, later checks
        // that the server still runs would fail.
        g_running = true;
    }
    void TearDown() override {
        g_settings = CServerSettings{};
        g_startup = CStartupOptions{};
        g_running = true;
    }
    static void Run(const std::string& line, bool live = true) {
        // ProcessConsoleLine takes a writable char*, so it gets a private copy rather than the
        // caller's string or a literal.
        std::string buffer = line;
        ProcessConsoleLine(buffer.data(), live);
    }
};

// One input line and what the splitter must give for it. For a refused line only accepted is
// compared; the other columns are fillers.
struct SplitCase {
    const char* line;
    bool accepted;
    const char* word;
    const char* args;
    // 1 when args is empty, otherwise 2 plus the number of blanks in args. "hour 12 " leaves "12 "
    // with one blank and gives 3; "say hi # not a comment" has four blanks in args and gives 6.
    int argc;
};

}  // namespace

TEST_F(ConsoleTest, SplitTable) {
    // A word of 32 characters is the longest accepted and 33 the shortest refused. The strings are
    // named because the table stores their c_str() pointers.
    const std::string word32(32, 'w');
    const std::string word33(33, 'w');
    const std::string long32 = word32 + " x";
    const std::string long33 = word33 + " x";
    const SplitCase cases[] = {
        {"", false, "", "", 0},
        {"\n", false, "", "", 0},
        {"\r\n", false, "", "", 0},
        {"   \t  # a comment", false, "", "", 0},
        {"#quit", false, "", "", 0},
        {"quit", true, "quit", "", 1},
        {"quit\n", true, "quit", "", 1},
        {"quit\r\n", true, "quit", "", 1},
        {" \t quit", true, "quit", "", 1},
        {"hour 12", true, "hour", "12", 2},
        {"hour 12 \n", true, "hour", "12 ", 3},  // a trailing blank counts
        {"time 7 45\n", true, "time", "7 45", 3},
        {"say hi # not a comment", true, "say", "hi # not a comment", 6},
        {"hour \n", true, "hour", "", 1},
        {"hour  12", true, "hour", " 12", 3},  // only one blank is eaten
        {"a\tb c", true, "a\tb", "c", 2},      // a tab does not end the word
        {"x y\rz", true, "x", "y", 2},         // args end at the first CR
        {long32.c_str(), true, word32.c_str(), "x", 2},
        {long33.c_str(), false, "", "", 0},  // a word over 32 characters is dropped
    };
    for (const SplitCase& c : cases) {
        // PrintToString escapes control characters, so a failing row shows its \r, \n or \t
        // visibly.
        SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
        // A fresh writable copy for each row, kept in scope until word and args have been
        // compared, since both may point into it.
        std::string buffer = c.line;
        char* word = nullptr;
        char* args = nullptr;
        int argc = 0;
        bool accepted = SplitConsoleLine(buffer.data(), &word, &args, &argc);
        // A mismatch here ends the test, so the string comparisons below do not run on pointers
        // that may still be null.
        ASSERT_EQ(accepted, c.accepted);
        if (!accepted) continue;
        EXPECT_STREQ(word, c.word);
        EXPECT_STREQ(args, c.args);
        EXPECT_EQ(argc, c.argc);
    }
}

TEST_F(ConsoleTest, TableHasAllCommandsInOrderWithHelp) {
    // The order matters: the loop below compares by index, so a command added or moved in the
    // registration must be added or moved here, and both counts of 49 and the fixed index 45
    // adjusted.
    const char* const names[] = {"quit",
                                 "server_name",
                                 "listen_port",
                                 "listen_ip",
                                 "max_players",
                                 "password",
                                 "owner",
                                 "website",
                                 "gamemode_name",
                                 "map_name",
                                 "output_console",
                                 "announce",
                                 "sync_radius",
                                 "stream_radius",
                                 "sync_min_interval",
                                 "sync_full_interval",
                                 "islands",
                                 "gravity",
                                 "gamespeed",
                                 "weather",
                                 "weatherlock",
                                 "weatherupdatetime",
                                 "timelock",
                                 "hour",
                                 "minute",
                                 "time",
                                 "friendlyfire",
                                 "trains",
                                 "pickup_respawn_time",
                                 "vehicle_respawn_time",
                                 "vehicle_idle_respawn_time",
                                 "server_log",
                                 "script_log",
                                 "say",
                                 "unload_script",
                                 "load_script",
                                 "reload_scripts",
                                 "reload_content",
                                 "qac",
                                 "update",
                                 "checkupdates",
                                 "server_rule",
                                 "ban_ip",
                                 "unban_ip",
                                 "ban_qfid",
                                 "unban_qfid",
                                 "masterlist_host",
                                 "update_host",
                                 "update_key"};
    ASSERT_EQ(ConsoleCommandCount(), 49);
    for (int i = 0; i < 49; ++i) {
        const ConsoleCommand* command = ConsoleCommandAt(i);
        // Must stop the test on null, because the next lines read through the pointer.
        ASSERT_NE(command, nullptr);
        EXPECT_STREQ(command->name, names[i]);
        EXPECT_NE(command->help[0], '\0') << names[i];
        // Looking up by name must lead to the handler of this same entry, which also shows that no
        // earlier command has taken the name.
        EXPECT_EQ(FindConsoleCommand(names[i]), command->handler);
    }
    EXPECT_STREQ(ConsoleCommandAt(0)->help, "Closes the server.");
    EXPECT_STREQ(ConsoleCommandAt(45)->help, "Remove a QFID from the ban list");
    // Lookup needs the exact name: neither another case nor a prefix matches.
    EXPECT_EQ(FindConsoleCommand("Quit"), nullptr);
    EXPECT_EQ(FindConsoleCommand("qui"), nullptr);
}

TEST_F(ConsoleTest, TableFillsUpAt64) {
    // Registers made-up commands until one is refused. With 49 present and room for 64, 15 fit and
    // the next call returns false, which ends the loop.
    int added = 0;
    while (RegisterConsoleCommand(("extra_" + std::to_string(added)).c_str(), [](int, char*, bool) {}, "x")) ++added;
    EXPECT_EQ(added, MAX_CONSOLE_COMMANDS - 49);
    EXPECT_EQ(ConsoleCommandCount(), MAX_CONSOLE_COMMANDS);
    // The made-up commands must go before the next test. Freeing empties the whole table, so the
    // normal set is registered again at the end.
    FreeConsoleCommands();
    EXPECT_EQ(ConsoleCommandCount(), 0);
    EXPECT_EQ(FindConsoleCommand("quit"), nullptr);
    RegisterConsoleCommands();
}

TEST_F(ConsoleTest, QuitOnlyLiveAndCaseSensitive) {
    // The first three lines must leave the server running: one is not live, one has the wrong case
    // and one is a comment. The live "quit" comes last because it clears the flag.
    Run("quit\n", false);
    EXPECT_TRUE(g_running);
    Run("Quit\n", true);
    EXPECT_TRUE(g_running);
    Run("  # quit\n", true);
    EXPECT_TRUE(g_running);
    Run("quit\n", true);
    EXPECT_FALSE(g_running);
}

struct EffectCase {
    const char* lines;  // one or more lines, each ends with \n
    // Called after the lines have run; it reads the globals at that moment, so it captures
    // nothing.
    std::function<bool()> check;
};

TEST_F(ConsoleTest, SettingEffects) {
    const std::string name127(127, 'a');
    const std::string ownerLine = "owner " + std::string(80, 'o') + "\n";
    // Many rows show that a bad value leaves the default: "max_players 300" is refused and keeps
    // 2, while 200 is accepted but lowered to the startup maximum of 128. Others show a
    // conversion: "gamespeed 3" is limited to 2 and makes a minute 1000 / 2 = 500 ms long, and
    // "weatherupdatetime 60" is stored as 60000 ms. 3000000 seconds would be 3000000000 ms, more
    // than a 32-bit int holds, and that row expects 60000.
    const EffectCase cases[] = {
        {"max_players 5\n", [] { return g_settings.max_players == 5; }},
        {"max_players 200\n", [] { return g_settings.max_players == 128; }},
        {"max_players 12a\n", [] { return g_settings.max_players == 2; }},
        {"max_players -5\n", [] { return g_settings.max_players == 2; }},
        {"max_players 300\n", [] { return g_settings.max_players == 2; }},
        {"max_players\n", [] { return g_settings.max_players == 2; }},
        {"listen_port 2302\n", [] { return g_settings.listen_port == 2302; }},
        {"listen_port 65536\n", [] { return g_settings.listen_port == 2301; }},
        {"listen_port -1\n", [] { return g_settings.listen_port == 2301; }},
        {"listen_ip 127.0.0.1\n", [] { return std::strcmp(g_settings.listen_ip, "127.0.0.1") == 0; }},
        {"listen_ip 1234567890123456789\n", [] { return std::strcmp(g_settings.listen_ip, "123456789012345") == 0; }},
        {"password secret\n", [] { return g_settings.password_flag && !std::strcmp(g_settings.password, "secret"); }},
        {"password secret\npassword none\n", [] { return !g_settings.password_flag && !g_settings.password[0]; }},
        {"password secret\npassword\n", [] { return !g_settings.password_flag && !g_settings.password[0]; }},
        {"owner none\n", [] { return g_settings.owner[0] == '\0'; }},
        {ownerLine.c_str(), [] { return std::strlen(g_settings.owner) == 49; }},
        {"website none\n", [] { return g_settings.website[0] == '\0'; }},
        {"gamemode_name none\n", [] { return std::strcmp(g_settings.gamemode_name, "none") == 0; }},
        {"map_name Portland\n", [] { return std::strcmp(g_settings.map_name, "Portland") == 0; }},
        {"output_console off\n", [] { return !g_settings.output_console; }},
        {"announce Yes\n", [] { return g_settings.announce; }},
        {"sync_radius 100\n", [] { return g_settings.sync_radius == 100; }},
        {"stream_radius 70000\n", [] { return g_settings.stream_radius == 250; }},
        {"sync_min_interval 10\n", [] { return g_settings.sync_min_interval == 10; }},
        {"sync_full_interval 1.5\n", [] { return g_settings.sync_full_interval == 30; }},
        {"islands 9\n", [] { return g_settings.islands == 3; }},
        {"islands 2\n", [] { return g_settings.islands == 2; }},
        {"islands -1\n", [] { return g_settings.islands == 0; }},
        {"gravity 0.5\n", [] { return g_settings.gravity == 0.5f; }},
        {"gamespeed 3\n", [] { return g_settings.gamespeed == 2.0f && g_settings.minute_length_ms == 500.0f; }},
        {"gamespeed 0.5\n", [] { return g_settings.gamespeed == 0.5f && g_settings.minute_length_ms == 2000.0f; }},
        {"weatherlock on\n", [] { return g_settings.weatherlock; }},
        {"weatherupdatetime 60\n", [] { return g_settings.weatherupdatetime == 60000u; }},
        {"weatherupdatetime -60\n", [] { return g_settings.weatherupdatetime == 300000u; }},
        {"timelock TRUE\n", [] { return g_settings.timelock; }},
        {"hour 12\n", [] { return g_settings.hour == 12; }},
        {"hour 12 \n", [] { return g_settings.hour == 0; }},  // argument count 3
        {"hour 1 2\n", [] { return g_settings.hour == 0; }},
        {"hour -3\n", [] { return g_settings.hour == 0; }},
        {"hour 30\n", [] { return g_settings.hour == 30; }},  // no range check on the clock
        {"minute 45\n", [] { return g_settings.minute == 45; }},
        {"time 7 45\n", [] { return g_settings.hour == 7 && g_settings.minute == 45; }},
        {"time 7 x\n", [] { return g_settings.hour == 7 && g_settings.minute == 0; }},
        {"time 7\n", [] { return g_settings.hour == 0; }},
        {"time 7 45 9\n", [] { return g_settings.hour == 0 && g_settings.minute == 0; }},
        {"time 123456 12\n", [] { return g_settings.hour == 0 && g_settings.minute == 12; }},  // cut to "1234"
        {"friendlyfire 1\n", [] { return g_settings.friendlyfire; }},
        {"trains off\n", [] { return !g_settings.trains; }},
        {"pickup_respawn_time 5\n", [] { return g_settings.pickup_respawn_time == 5000; }},
        {"vehicle_respawn_time 10\n", [] { return g_settings.vehicle_respawn_time == 10000; }},
        {"vehicle_respawn_time 10 \n", [] { return g_settings.vehicle_respawn_time == 30000; }},
        {"vehicle_idle_respawn_time 3000000\n", [] { return g_settings.vehicle_idle_respawn_time == 60000; }},
        {"server_log server.log\n", [] { return std::strcmp(g_settings.server_log, "server.log") == 0; }},
        {"server_log a\nserver_log none\n", [] { return g_settings.server_log[0] == '\0'; }},
        {"script_log s.log\n", [] { return std::strcmp(g_settings.script_log, "s.log") == 0; }},
        {"qac off\n", [] { return !g_settings.qac; }},
        {"update 0\n", [] { return !g_settings.update; }},
        {"update 1\n", [] { return g_settings.update; }},
        {"server_name Test # Server\n", [] { return std::strcmp(g_settings.server_name, "Test # Server") == 0; }},
        {"SERVER_NAME x\n", [] { return std::strcmp(g_settings.server_name, "Unknown Server") == 0; }},
    };
    // From the file: live lines would also restart or reconfigure the network peer.
    for (const EffectCase& c : cases) {
        // The fixture runs SetUp once per test, not per row. Without this call a row expecting a
        // default could see the value set by an earlier one.
        SetUp();
        SCOPED_TRACE(testing::PrintToString(std::string(c.lines)));
        std::string all = c.lines;
        // Runs the lines one at a time, line feed included. For "password secret\npassword none\n"
        // the first feed is at 15, so 16 characters run and start becomes 16. Each row must end
        // with a feed: without one, find gives npos, end + 1 wraps to 0 and the loop starts over
        // forever.
        for (size_t start = 0; start < all.size();) {
            size_t end = all.find('\n', start);
            Run(all.substr(start, end - start + 1), false);
            start = end + 1;
        }
        EXPECT_TRUE(c.check());
    }
}

// A numeric setting given something else keeps its value and names itself in a warning; a
// missing value is just ignored.
TEST_F(ConsoleTest, NonNumericValuesAreReported) {
    struct Case {
        const char* line;
        const char* warning;  // null: no output
    };
    // The escape byte in the weatherupdatetime row must come out as '?', so that a value cannot
    // send control sequences to the terminal. The settings are not reset between these rows.
    const Case cases[] = {
        {"max_players 12a", "WARNING: max_players: \"12a\" is not a number, ignored\n"},
        {"listen_port port", "WARNING: listen_port: \"port\" is not a number, ignored\n"},
        {"sync_radius 1.5", "WARNING: sync_radius: \"1.5\" is not a number, ignored\n"},
        {"islands two", "WARNING: islands: \"two\" is not a number, ignored\n"},
        {"weatherupdatetime \x1b[2J", "WARNING: weatherupdatetime: \"?[2J\" is not a number, ignored\n"},
        {"max_players", nullptr},
        {"max_players 7", nullptr},
    };
    for (const Case& c : cases) {
        // Each capture has to be ended before the next begins, as googletest allows one capture of
        // stdout at a time.
        testing::internal::CaptureStdout();
        Run(std::string(c.line) + "\n");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.warning ? c.warning : "") << c.line;
    }
    // 7 comes from the last row, the only one with a valid number; the other two still hold their
    // defaults.
    EXPECT_EQ(g_settings.max_players, 7);
    EXPECT_EQ(g_settings.listen_port, 2301);
    EXPECT_EQ(g_settings.sync_radius, 250);
}

TEST_F(ConsoleTest, StartupOverridesWin) {
    // A port other than 0 and a bind address with a first character count as set. Both commands
    // must then leave the settings alone, so listen_ip stays empty.
    g_startup.port_override = 5000;
    g_settings.listen_port = 5000;
    g_startup.bindip_override[0] = '1';
    Run("listen_port 2302\n", false);
    Run("listen_ip 10.0.0.1\n", false);
    EXPECT_EQ(g_settings.listen_port, 5000);
    EXPECT_STREQ(g_settings.listen_ip, "");
}

TEST_F(ConsoleTest, MaxPlayersKeepsStartupMaximum) {
    // 64 differs from the default of 128, which shows that the limit is read from g_startup and is
    // not a constant.
    g_startup.max_players = 64;
    Run("max_players 100\n", false);
    EXPECT_EQ(g_settings.max_players, 64);
}

TEST_F(ConsoleTest, ServerNameWithSuffix) {
    std::strcpy(g_startup.name_suffix, "EU");
    std::string name(127, 'a');
    Run("server_name " + name + "\n");
    // The name gives way to the suffix: of 127 characters 123 remain, then a blank and "EU"
    // follow, 126 in all.
    EXPECT_EQ(std::string(g_settings.server_name), std::string(123, 'a') + " EU");
}

namespace {
std::string WriteTempFile(const std::string& content) {
    // A writable array, because mkstemp replaces the X characters in place with the name it
    // creates.
    char path[] = "/tmp/qf-console-XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    fwrite(content.data(), 1, content.size(), f);
    // Closes the descriptor as well, since fdopen took it over, and flushes the content so that
    // the caller can read it. The caller removes the file.
    fclose(f);
    return path;
}
}  // namespace

TEST_F(ConsoleTest, ConfigFileRunsEveryLineAndSplitsLongOnes) {
    // The first 254 characters of a 300-character line run as a line, the rest as another.
    std::string longLine = "owner " + std::string(248, 'x') + "map_name Split";
    // "owner " and 248 letters make 254 characters, so the cut falls exactly before "map_name",
    // and 14 more give 268. The padding below relies on this being under 300, as the subtraction
    // is unsigned.
    ASSERT_EQ(longLine.size(), 268u);
    std::string longer = longLine + std::string(300 - longLine.size(), 'y');
    std::string path = WriteTempFile(
        "# comment\n"
        "\n"
        "   \t\n"
        "quit\n"
        "gamemode_name Deathmatch\r\n"
        "max_players 12a\n"
        "hour 5\n" +
        longer + "\n" + "minute 9");  // no line feed at the end
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    ExecuteConfigFile(file);
    // The test opened the file and closes it; ExecuteConfigFile must leave it open.
    std::fclose(file);
    std::remove(path.c_str());
    // The "quit" in the file has no effect, because config lines are not live.
    EXPECT_TRUE(g_running);
    EXPECT_STREQ(g_settings.gamemode_name, "Deathmatch");
    EXPECT_EQ(g_settings.max_players, 2);
    EXPECT_EQ(g_settings.hour, 5);
    EXPECT_EQ(std::string(g_settings.owner), std::string(49, 'x'));
    // The second piece carries 32 padding letters after "Split", 37 characters in all, and
    // map_name keeps 31 of them: 5 + 26.
    EXPECT_EQ(std::string(g_settings.map_name), "Split" + std::string(26, 'y'));
    EXPECT_EQ(g_settings.minute, 9);
}
