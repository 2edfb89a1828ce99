/*
 * Checks how ParseCommandLine turns an argument array into a CStartupOptions and a list of warning
 * texts. A table pairs argument lists with expected results and covers defaults, number parsing,
 * cuts to length and refused values. Each row starts from fresh options, so rows cannot influence
 * each other. A second test pins the exact wording of a refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "server/startup.h"

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<const char*> args;  // without the program name
    bool noInput;
    int maxPlayers;
    // 0 stands for no override, so "-port 0" and no option at all expect the same result.
    int port;
    const char* bindIp;
    const char* suffix;
    const char* config;
    // Each refused number adds one text, so "-port 70000 -maxplayers 256" expects 2. Cut strings
    // and missing values add none.
    size_t warnings;
};

// The rows keep only c_str() pointers, so these strings must outlive the table. k19, k40 and k300
// are longer than their fields; k31 and k259 are what remains of k40 and k300.
const std::string k19 = "1234567890123456789";
const std::string k40(40, 'n');
const std::string k300(300, 'c');
const std::string k31(31, 'n');
const std::string k259(259, 'c');

}  // namespace

TEST(CommandLine, TableOfCases) {
    const CommandLineCase cases[] = {
        {"nothing", {}, false, 128, 0, "", "", "", 0},
        {"noinput", {"-noinput"}, true, 128, 0, "", "", "", 0},
        {"maxplayers", {"-maxplayers", "64"}, false, 64, 0, "", "", "", 0},
        {"port", {"-port", "5192"}, false, 128, 5192, "", "", "", 0},
        {"port zero is no override", {"-port", "0"}, false, 128, 0, "", "", "", 0},
        {"atoi: digits then junk", {"-port", " 12ab"}, false, 128, 12, "", "", "", 0},
        {"atoi: no digits", {"-maxplayers", "x"}, false, 0, 0, "", "", "", 0},
        {"negative refused", {"-maxplayers", "-5"}, false, 128, 0, "", "", "", 1},
        {"too large refused", {"-port", "70000", "-maxplayers", "256"}, false, 128, 0, "", "", "", 2},
        {"bindip", {"-bindip", "127.0.0.1"}, false, 128, 0, "127.0.0.1", "", "", 0},
        {"bindip cut to 15", {"-bindip", k19.c_str()}, false, 128, 0, "123456789012345", "", "", 0},
        {"bindip without value", {"-bindip"}, false, 128, 0, "", "", "", 0},
        {"appendname", {"-appendname", "EU"}, false, 128, 0, "", "EU", "", 0},
        {"appendname cut to 31", {"-appendname", k40.c_str()}, false, 128, 0, "", k31.c_str(), "", 0},
        {"appendname without value", {"-appendname"}, false, 128, 0, "", "", "", 0},
        {"unknown option is the config", {"-foo"}, false, 128, 0, "", "", "-foo", 0},
        {"later config wins", {"a.conf", "b.conf"}, false, 128, 0, "", "", "b.conf", 0},
        {"consumed value may begin with -", {"-bindip", "-noinput"}, false, 128, 0, "-noinput", "", "", 0},
        {"options are case-sensitive", {"-NoInput"}, false, 128, 0, "", "", "-NoInput", 0},
        {"value-less numbers at the end", {"-port"}, false, 128, 0, "", "", "", 0},
        {"value-less maxplayers at the end", {"x.conf", "-maxplayers"}, false, 128, 0, "", "", "x.conf", 0},
        {"config cut to 259", {k300.c_str()}, false, 128, 0, "", "", k259.c_str(), 0},
        {"everything",
         {"-noinput", "-maxplayers", "10", "-port", "2302", "my.conf", "-appendname", "X"},
         true,
         10,
         2302,
         "",
         "X",
         "my.conf",
         0},
    };
    for (const CommandLineCase& c : cases) {
        // argv[0] is the program name, which the parser must skip. Read as an argument, it would
        // become the config path in rows that expect an empty one.
        std::vector<const char*> argv = {"quillfast-server"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CStartupOptions options;
        std::vector<std::string> warnings;
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, warnings);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(options.no_input, c.noInput);
        EXPECT_EQ(options.max_players, c.maxPlayers);
        EXPECT_EQ(options.port_override, c.port);
        EXPECT_STREQ(options.bindip_override, c.bindIp);
        EXPECT_STREQ(options.name_suffix, c.suffix);
        EXPECT_STREQ(options.config_path, c.config);
        EXPECT_EQ(warnings.size(), c.warnings);
    }
}

TEST(CommandLine, RefusalNamesOptionAndValue) {
    const char* argv[] = {"quillfast-server", "-maxplayers", "-5"};
    CStartupOptions options;
    std::vector<std::string> warnings;
    // The count of 3 includes the program name. "-5" is consumed as the option's value although it
    // begins with a dash, so it does not end up as the config path.
    ParseCommandLine(3, argv, options, warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "-maxplayers -5 is out of range (0 to 255), ignored");
}
