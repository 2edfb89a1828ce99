// Failures an operator must see: a network that did not start, a ban list or a script folder
// that could not be read. The server says so on the console and in the log, runs on, and a
// server whose network never started ends with a non-zero exit code.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// Holds a UDP port on 127.0.0.1 for as long as it lives.
class CPortBlocker {
public:
    explicit CPortBlocker(uint16_t port) {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        m_bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    }
    ~CPortBlocker() {
        if (m_fd >= 0) close(m_fd);
    }
    bool Bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

std::string Nested(const std::string& open, const std::string& close, int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

}  // namespace

TEST(NetworkStartE2E, FailedStartIsReportedAndTheExitCodeSaysSo) {
    struct Case {
        const char* label;
        std::string config;
        std::vector<std::string> args;
        bool blockPort;
        std::string reason;
    };
    const Case cases[] = {
        {"bad listen_ip", "listen_ip abc\n", {}, false, "the bind address \"abc\" is not an IPv4 address"},
        {"bad -bindip", "", {"-bindip", "999.1.1.1"}, false, "the bind address \"999.1.1.1\" is not an IPv4 address"},
        {"port in use", "", {}, true, "the port is already in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CServerProcess server;
        CPortBlocker blocker(c.blockPort ? server.Port() : 0);
        ASSERT_TRUE(!c.blockPort || blocker.Bound());
        server.WriteConfig(c.config);
        ASSERT_TRUE(server.Start(c.args));
        const std::string line =
            "Could not start the network on port " + std::to_string(server.Port()) + ": " + c.reason + "\n";
        ASSERT_TRUE(server.WaitForOutput("WARNING: " + line)) << server.Output();
        EXPECT_TRUE(server.WaitForFileText("Logs/ServerLog.log", "[WARNING] " + line));
        // The game loop runs on: console lines are still handled.
        server.SendLine("max_players x");
        EXPECT_TRUE(server.WaitForOutput("max_players: \"x\" is not a number")) << server.Output();
        server.SendLine("quit");
        EXPECT_EQ(server.WaitForExit(), 1) << server.Output();
    }
}

TEST(NetworkStartE2E, NetworkStartedLaterEndsWithExitZero) {
    CServerProcess server;
    server.WriteConfig("listen_ip abc\n");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("is not an IPv4 address\n")) << server.Output();
    server.SendLine("listen_ip 127.0.0.1");
    server.SendLine("max_players x");  // handled after the restart
    ASSERT_TRUE(server.WaitForOutput("max_players: \"x\" is not a number")) << server.Output();
    server.SendLine("quit");
    EXPECT_EQ(server.WaitForExit(), 0) << server.Output();
    EXPECT_EQ(server.Output().find("WARNING: Could not start", server.Output().find("IPv4 address\n") + 1),
              std::string::npos);
}

// TinyXML recurses once per level; fifty thousand levels used to overflow the stack at start-up.
TEST(BanListE2E, DeeplyNestedFileIsReportedAndTheServerRuns) {
    CServerProcess server;
    const std::string deep = "<bans>" + Nested("<a>", "</a>", 50000) + "</bans>";
    server.WriteFile("banlist.xml", deep);
    server.WriteConfig();
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("(nested deeper than 1000 levels); it is left as it is")) << server.Output();
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III\n")) << server.Output();
    server.SendLine("ban_ip 10.1.2.3");
    EXPECT_TRUE(server.WaitForFileText("banlist.xml.new", "10.1.2.3")) << server.Output();
    server.SendLine("quit");
    EXPECT_EQ(server.WaitForExit(), 0) << server.Output() << server.ErrorOutput();
    EXPECT_EQ(server.ReadFile("banlist.xml"), deep);
}

// Each folder's load ends in exactly one of three lines: loaded, loaded with errors (after the
// error of each broken or missing file), or not loaded (after the reason).
TEST(ScriptLoadE2E, FailuresAreReportedInsteadOfSuccess) {
    struct Case {
        const char* folder;
        std::string manifest;  // empty: no Script.xml written
        std::string detail;    // printed before the folder's line; empty for none
        const char* result;
    };
    const std::string wrap1000 = Nested("<a>", "</a>", 999);
    const Case cases[] = {
        {"good", "<script file=\"ok.nut\"/>", "", "has been loaded successfully"},
        {"deep1000", "<script file=\"ok.nut\"/><a>" + wrap1000 + "</a>", "", "has been loaded successfully"},
        {"deep1001", "<a><a>" + wrap1000 + "</a></a>",
         "Scripts/deep1001/Script.xml could not be read (nested deeper than 1000 levels)", "could not be loaded"},
        {"deep10000", Nested("<a>", "</a>", 10000),
         "Scripts/deep10000/Script.xml could not be read (nested deeper than 1000 levels)", "could not be loaded"},
        {"empty", " ", "Scripts/empty/Script.xml could not be read (", "could not be loaded"},
        {"absent", "", "Scripts/absent/Script.xml cannot be opened", "could not be loaded"},
        {"missing", "<script file=\"gone.nut\"/><script file=\"ok.nut\"/>",
         "Scripts/missing/Script.xml: \"gone.nut\" cannot be opened, not loaded", "has been loaded with errors"},
        {"broken", "<script file=\"bad.nut\"/><script file=\"ok.nut\"/>", "bad.nut line = (1)",
         "has been loaded with errors"},
    };
    CServerProcess server;
    for (const Case& c : cases) {
        const std::string dir = std::string("Scripts/") + c.folder + "/";
        if (!c.manifest.empty()) server.WriteFile(dir + "Script.xml", c.manifest);
        server.WriteFile(dir + "ok.nut",
                         std::string("function onScriptLoad() { print(\"ok in ") + c.folder + "\"); }\n");
        server.WriteFile(dir + "bad.nut", "function onScriptLoad( {\n");
    }
    server.WriteConfig();
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III\n-\n\n")) << server.Output();
    size_t from = server.Output().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        server.SendLine(std::string("load_script ") + c.folder);
        const std::string line = std::string("SCRIPT LOAD: ") + c.folder + " " + c.result + "\n";
        const size_t end = server.WaitForOutputAfter(line, from);
        ASSERT_NE(end, std::string::npos) << server.Output().substr(from);
        const std::string piece = server.Output().substr(from, end - from);
        if (!c.detail.empty()) EXPECT_NE(piece.find(c.detail), std::string::npos) << piece;
        // The other scripts of a folder with errors still load.
        if (std::string(c.result) != "could not be loaded")
            EXPECT_NE(piece.find(std::string("SCRIPT: ok in ") + c.folder + "\n"), std::string::npos) << piece;
        if (std::string(c.result).find("successfully") == std::string::npos)
            EXPECT_EQ(piece.find("successfully"), std::string::npos) << piece;
        from = end;
    }
    server.SendLine("quit");
    EXPECT_EQ(server.WaitForExit(), 0) << server.Output() << server.ErrorOutput();
    const std::string log = server.ReadFile("Logs/ServerLog.log");
    EXPECT_NE(log.find("[SCRIPT LOAD] deep10000 could not be loaded"), std::string::npos) << log;
    EXPECT_NE(log.find("[SCRIPT LOAD] broken has been loaded with errors"), std::string::npos) << log;
}
