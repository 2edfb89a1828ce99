// The updater end to end: the real server checks a loopback update server of the test on
// "checkupdates". Under the harness's "update 0" a check only reports; the download cases
// switch "update 1" live. Key pairs are made here with the operator's signing tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "e2e/harness.h"
#include "e2e/http_stub.h"
#include "testclient/client.h"
#include "testclient/messages.h"

namespace {

constexpr int WAIT_MS = 8000;

// Builds a 12-byte manifest: five signature bytes, a zero, the format, the kind and the four
// version parts. The signature's length is given explicitly, and the zero comes from a counted
// string because appending "\0" as a C string would add nothing. Each version part becomes a
// single byte, so it must fit in one.
std::string Manifest(uint8_t format, uint8_t kind, int a, int b, int c, int d) {
    std::string body = std::string("\xFF\xFFQFT", 5) + std::string(1, '\0');
    body += static_cast<char>(format);
    body += static_cast<char>(kind);
    for (int v : {a, b, c, d}) body += static_cast<char>(v);
    return body;
}

// Opens in binary mode so that builds and signatures come back byte for byte. A file that cannot
// be opened gives an empty string, not an error.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Runs the signing tool in dir; gives its standard output.
std::string RunTool(const std::string& dir, const std::string& args) {
    // The cd makes bare file names in args resolve inside dir. Both paths are single-quoted for
    // the shell, so neither may contain a single quote; args is left unquoted so that it splits
    // into words.
    const std::string command = "cd '" + dir + "' && '" + QF_SIGN_TOOL + "' " + args;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        // The exit status is dropped, so callers notice a failed run by the size or content of
        // what the tool printed or wrote.
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The line end is trimmed so that a printed key measures exactly 64 characters and can be put
    // into a console line.
    return out;
}

// Each test gets its own stub and server. A test calls StartServer first, then sets an answer with
// Serve, calls Check, and waits for the outcome line from the position Check returned.
class UpdaterE2E : public ::testing::Test {
protected:
    // The config must be written before Start, since it carries the stub's address. A failed
    // ASSERT here leaves only this helper; the calling test still goes on.
    void StartServer(const std::string& extraConfig = "") {
        m_server.WriteConfig("update_host " + m_http.Host() + "\n" + extraConfig);
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III"));
    }

    // "checkupdates", then the position just past its "Checking for updates..." line.
    size_t Check() {
        // Taken before the command is sent, so that the same line from an earlier check cannot
        // match.
        const size_t from = m_server.Output().size();
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(m_server.SendLine("checkupdates"));
        return m_server.WaitForOutputAfter("Updater: Checking for updates...", from, WAIT_MS);
    }

    // Both the build and its .sig lie under this path, so a request for either one counts.
    bool DownloadRequested() const {
        for (const std::string& request : m_http.Requests())
            if (request.find("/ServerFiles/") != std::string::npos) return true;
        return false;
    }

    // Declared before the server, so it is destroyed after it and the server never outlives its
    // update host.
    CHttpStub m_http;
    CServerProcess m_server;
};

}  // namespace

TEST_F(UpdaterE2E, ChecksReportWhatTheManifestSays) {
    StartServer();
    const std::string m = "/serverupdate2.qft";
    // 17 bytes of status line, 7 of field name, 1475 of padding and 4 of line ends: 1503 bytes of
    // header before the body "rest".
    const std::string header1500 = "HTTP/1.0 200 OK\r\nX-Pad: " + std::string(1500 - 25, 'p') + "\r\n\r\n";
    struct Case {
        const char* name;
        std::string answer;  // for the manifest path
        const char* line;    // the outcome line; null: nothing is printed
    };
    const Case cases[] = {
        {"abc", CHttpStub::Ok("abc"), "UPDATER: Parse error: 1 0 0"},
        {"current", CHttpStub::Ok(Manifest(1, 0, 0, 1, 0, 17)), "Updater: No updates found."},
        {"0.1.0.18", CHttpStub::Ok(Manifest(1, 0, 0, 1, 0, 18)),
         "Updater: Update found (0.1.0.18) but not applied: automatic updates are off"},
        {"0.2.0.0", CHttpStub::Ok(Manifest(1, 1, 0, 2, 0, 0)),
         "Updater: Update found (0.2.0.0) but not applied: automatic updates are off"},
        {"1.0.0.0", CHttpStub::Ok(Manifest(1, 0, 1, 0, 0, 0)),
         "Updater: Update found (1.0.0.0) but not applied: automatic updates are off"},
        {"0.0.1.0", CHttpStub::Ok(Manifest(1, 0, 0, 0, 1, 0)),
         "Updater: Update found (0.0.1.0) but not applied: automatic updates are off"},
        {"format 2", CHttpStub::Ok(Manifest(2, 0, 0, 1, 0, 18)), "UPDATER: Parse error: 4 2 0"},
        {"html", CHttpStub::Ok("<html>newer</html>"), nullptr},
        {"1500-byte header", header1500 + "rest", "UPDATER: Parse error: 3 2 0"},
        {"bad length", "HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nabc",
         "UPDATER: Unable to contact the update server"},
        {"over the cap", "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x'),
         "UPDATER: Unable to contact the update server"},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", "UPDATER: Unable to contact the update server"},
    };
    for (const Case& c : cases) {
        m_http.Serve(m, c.answer);
        // Counted before the check, so that the wait below is for this check's own request.
        const size_t before = m_http.RequestCount();
        const size_t at = Check();
        ASSERT_NE(at, std::string::npos) << c.name;
        if (c.line) {
            EXPECT_NE(m_server.WaitForOutputAfter(c.line, at, WAIT_MS), std::string::npos) << c.name << "\n"
                                                                                           << m_server.Output();
        } else {
            ASSERT_TRUE(m_http.WaitForRequests(before + 1, WAIT_MS)) << c.name;
            // Silence gives no line to wait for. Once the request has arrived, the server gets 300
            // ms to print something; the text searched starts past the "Checking" line, which
            // would itself match "Updater:".
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::string after = m_server.Output().substr(at);
            EXPECT_EQ(after.find("UPDATER:"), std::string::npos) << c.name << after;
            EXPECT_EQ(after.find("Updater:"), std::string::npos) << c.name << after;
        }
    }
    EXPECT_FALSE(DownloadRequested());

    // Redirects: three are followed, a fourth fails.
    m_http.Serve(m, CHttpStub::Redirect(m_http.Host() + "/r1"));
    m_http.Serve("/r1", CHttpStub::Redirect(m_http.Host() + "/r2"));
    m_http.Serve("/r2", CHttpStub::Redirect("http://" + m_http.Host() + "/r3"));
    m_http.Serve("/r3", CHttpStub::Ok(Manifest(1, 0, 0, 1, 0, 17)));
    size_t at = Check();
    EXPECT_NE(m_server.WaitForOutputAfter("Updater: No updates found.", at, WAIT_MS), std::string::npos);
    // The chain now needs a fourth redirect to reach /r4. A valid manifest waits there, so only
    // the redirect limit can make this check fail.
    m_http.Serve("/r3", CHttpStub::Redirect(m_http.Host() + "/r4"));
    m_http.Serve("/r4", CHttpStub::Ok(Manifest(1, 0, 0, 1, 0, 17)));
    at = Check();
    EXPECT_NE(m_server.WaitForOutputAfter("UPDATER: Unable to contact the update server", at, WAIT_MS),
              std::string::npos);

    // The update server is down.
    uint16_t closedPort;
    {
        // The stub lives just long enough to give a port number; after this scope nothing of the
        // test listens there.
        CHttpStub gone;
        closedPort = gone.Port();
    }
    ASSERT_TRUE(m_server.SendLine("update_host 127.0.0.1:" + std::to_string(closedPort)));
    at = Check();
    EXPECT_NE(m_server.WaitForOutputAfter("UPDATER: Unable to contact the update server", at, WAIT_MS),
              std::string::npos);

    // A key that is not 64 hex digits is refused with a line.
    ASSERT_TRUE(m_server.SendLine("update_key 1234"));
    EXPECT_TRUE(m_server.WaitForOutput("update_key: expected 64 hex digits, ignored"));
    EXPECT_EQ(m_server.Stop(), 0);
}

TEST_F(UpdaterE2E, SignedDownloadHandsOverAndEverythingElseIsRefused) {
    StartServer();
    const std::string dir = m_server.Dir();
    const std::string publicKey = RunTool(dir, "keygen operator.key");
    ASSERT_EQ(publicKey.size(), 64u);
    // This public key is never given to the server, so signatures made with other.key must fail.
    RunTool(dir, "keygen other.key");

    std::string build;
    // As 7 is odd, the bytes run through all 256 values, with a zero at every 256th position. Code
    // that treated the build as a C string would cut it short at once.
    for (int i = 0; i < 3000; ++i) build += static_cast<char>((i * 7) & 0xFF);  // zero bytes included
    m_server.WriteFile("build.bin", build);
    RunTool(dir, "sign operator.key 0.1.0.18 build.bin good.sig");
    RunTool(dir, "sign operator.key 0.1.0.19 build.bin other-version.sig");
    RunTool(dir, "sign other.key 0.1.0.18 build.bin other-key.sig");
    RunTool(dir, "manifest 0.1.0.18 manifest.qft");
    ASSERT_EQ(ReadWhole(m_server.Path("good.sig")).size(), 64u);
    // Ties the hand-made Manifest helper to what the signing tool writes.
    ASSERT_EQ(ReadWhole(m_server.Path("manifest.qft")), Manifest(1, 0, 0, 1, 0, 18));

    // A stand-in updater that records its arguments.
    m_server.WriteFile("Updater.exe", "#!/bin/sh\nprintf '%s|' \"$@\" > updater-args.txt\n");
    chmod(m_server.Path("Updater.exe").c_str(), 0755);

    m_http.Serve("/serverupdate2.qft", CHttpStub::Ok(Manifest(1, 0, 0, 1, 0, 18)));
    m_http.Serve("/ServerFiles/Server.exe", CHttpStub::Ok(build));
    ASSERT_TRUE(m_server.SendLine("update 1"));

    const std::string prefix = "Updater: Update found (0.1.0.18) but not applied: ";
    size_t at = Check();
    EXPECT_NE(m_server.WaitForOutputAfter(prefix + "no update key is set", at, WAIT_MS), std::string::npos);
    // A refusal for a missing key or updater must come before any download. Both of these checks
    // have to precede the 404 case, which is the first to request a file.
    EXPECT_FALSE(DownloadRequested());

    ASSERT_TRUE(m_server.SendLine("update_key " + publicKey));
    std::remove(m_server.Path("Updater.exe").c_str());
    at = Check();
    EXPECT_NE(m_server.WaitForOutputAfter(prefix + "the updater program is missing", at, WAIT_MS), std::string::npos);
    EXPECT_FALSE(DownloadRequested());
    m_server.WriteFile("Updater.exe", "#!/bin/sh\nprintf '%s|' \"$@\" > updater-args.txt\n");
    chmod(m_server.Path("Updater.exe").c_str(), 0755);

    m_http.Serve("/ServerFiles/Server.exe", "HTTP/1.0 404 Not Found\r\n\r\n");
    at = Check();
    EXPECT_NE(m_server.WaitForOutputAfter("Updater: Cannot find Server update file", at, WAIT_MS), std::string::npos);
    m_http.Serve("/ServerFiles/Server.exe", CHttpStub::Ok(build));

    // The served build is good in all three rounds, so only the signature can cause the refusal.
    // The last entry is the 3000-byte build itself, a signature of the wrong length.
    for (const char* bad : {"other-version.sig", "other-key.sig", "build.bin"}) {
        m_http.Serve("/ServerFiles/Server.exe.sig", CHttpStub::Ok(ReadWhole(m_server.Path(bad))));
        at = Check();
        EXPECT_NE(m_server.WaitForOutputAfter(prefix + "the download failed verification", at, WAIT_MS),
                  std::string::npos)
            << bad;
        // A refused build must not stay on disk under the name used for the handover.
        EXPECT_FALSE(FileExists(m_server.Path("Server.tmp"))) << bad;
    }
    EXPECT_TRUE(m_server.Running());

    // A joined client sees the notice before the network goes.
    CTestClient client("Watcher");
    client.SetLog(nullptr);
    ASSERT_TRUE(client.Connect(m_server.Port()));
    ASSERT_EQ(client.WaitForConnection(WAIT_MS), EClientEvent::Accepted);
    SConnectRequest request;
    request.nickname = "Watcher";
    client.Send(BuildConnectRequest(request));
    ASSERT_TRUE(client.WaitForMessage(tc::FAMILY_GAME, tc::SERVER_CONNECT_ACCEPTED, WAIT_MS));
    client.Send(BuildGameRequest(tc::CLIENT_JOIN));
    ASSERT_TRUE(m_server.WaitForOutput("Joined [Watcher]"));

    // The good build is still being served, so replacing the signature is all it takes for the
    // update to go through.
    m_http.Serve("/ServerFiles/Server.exe.sig", CHttpStub::Ok(ReadWhole(m_server.Path("good.sig"))));
    at = Check();
    EXPECT_NE(m_server.WaitForOutputAfter("Updater: Update found (0.1.0.18). Downloading now", at, WAIT_MS),
              std::string::npos);
    auto notice = client.WaitForMessage(tc::FAMILY_GAME, tc::SERVER_MESSAGE, WAIT_MS);
    ASSERT_TRUE(notice);
    CWireReader r = notice->Payload();
    EXPECT_EQ(r.ReadString(128), "The server is shutting down to apply updates. Please update your client.");
    // Separate declarators are read in order. Calls placed directly in make_tuple could run in any
    // order and mix up the colours.
    const int red = r.ReadUInt8(), green = r.ReadUInt8(), blue = r.ReadUInt8();
    EXPECT_EQ(std::make_tuple(red, green, blue), std::make_tuple(227, 207, 87));

    // The server has to exit by itself, with no Stop from the test.
    EXPECT_EQ(m_server.WaitForExit(WAIT_MS), 0);
    EXPECT_EQ(ReadWhole(m_server.Path("Server.tmp")), build);
    // The updater is a separate process and may write its file after the server is gone, hence the
    // wait. Each argument is followed by a bar, so for process 4321 the text is
    // "-restart|-pid|4321|-args||", where the last bar ends an empty argument.
    EXPECT_TRUE(
        m_server.WaitForFileText("updater-args.txt", "-restart|-pid|" + std::to_string(m_server.Pid()) + "|-args||"))
        << ReadWhole(m_server.Path("updater-args.txt"));
    EXPECT_NE(m_server.ReadFile("Logs/ServerLog.log").find("Logging Ended"), std::string::npos);
}
