// The content file through the real binary: the start-up summary, the server log, the content
// scripts, and the reload commands.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "testclient/client.h"
#include "testclient/messages.h"

namespace {

const char* const kNoScreen = "WARNING: No Spawnscreens have been detected. Adding a default spawnscreen\n";
const char* const kNoClass = "WARNING: No classes have been detected. Adding a default spawn\n";
// Matched literally against the log, double slash included, although the tests write the file as
// QF/content.xml.
const char* const kMissingLog = "Could not find content file (QF//content.xml)";

// The load line carries VERSION_TAG, so a test can tell which script ran. The start line prints
// the second colour of vehicle 0, or -1 if there is no such vehicle.
const char* const kScript = R"(
function onScriptLoad() { print("CONTENT SCRIPT LOADED " + VERSION_TAG); }
function onServerStart() {
    local v = FindVehicle(0);
    print("VEHICLE 0 COLOUR2 " + (v ? v.Colour2 : -1));
}
)";

// Puts the definition of the global ahead of the functions that read it. With the tag "one",
// loading prints "CONTENT SCRIPT LOADED one".
std::string ScriptText(const std::string& tag) {
    return "VERSION_TAG <- \"" + tag + "\";\n" + kScript;
}

std::string Repeat(const std::string& element, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += element;
    return out;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(ContentE2E, SummaryFromTheContentFile) {
    // One content file and what the server should make of it: text that must appear in the output,
    // text that must not, and whether the log reports the file as missing.
    struct Case {
        const char* name;
        std::string content;  // "<none>": no file at all
        std::vector<std::string> lines;
        std::vector<std::string> absent;
        bool missingLogged;
    };
    // The result when no content is usable. Classes and spawnscreens are 1 rather than 0 because
    // the server adds a default of each, after a warning.
    const std::string defaults[] = {"Custom Colours: 0\n", kNoScreen,           kNoClass,
                                    "Classes: 1\n",        "Spawnscreens: 1\n", "Vehicles: 0\n",
                                    "Objects: 0\n",        "Pickups: 0\n",      "Scripts: 0\n"};
    const std::vector<std::string> defaultLines(std::begin(defaults), std::end(defaults));
    // Elements inside a root element are not counted, and a syntax error discards even the valid
    // element before it. In "one of each", two vehicles are listed but one is counted; colour 3
    // for vehicle 0 shows that the model 90 entry was kept. Of its three script folders only the
    // existing one counts, and the 64-letter name must turn up in the output. The last case lists
    // 2600 vehicles and expects the count to stop at 2500.
    const Case cases[] = {
        {"missing", "<none>", defaultLines, {}, true},
        {"wrapped", "<content><spawnscreen/><class/><vehicle model='90'/></content>", defaultLines, {}, false},
        {"unparsable", "<spawnscreen/><class", defaultLines, {}, false},
        {"one of each",
         "<colour r='1'/><colour g='2'/><spawnscreen/><class/><pickup/>"
         "<vehicle model='124'/><vehicle model='90' col1='255' col2='3'/>"
         "<script folder='nothere'/><script folder='" +
             std::string(64, 'a') + "'/><script folder='good'/>",
         {"Custom Colours: 2\n", "Classes: 1\n", "Spawnscreens: 1\n", "Vehicles: 1\n", "Pickups: 1\n", "Scripts: 1\n",
          "CONTENT SCRIPT LOADED one", "VEHICLE 0 COLOUR2 3", std::string(64, 'a')},
         {kNoScreen, kNoClass},
         false},
        {"2600 vehicles", Repeat("<vehicle model='91'/>", 2600), {"Vehicles: 2500\n"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CServerProcess server;
        server.WriteConfig("");
        if (c.content != "<none>") server.WriteFile("QF/content.xml", c.content);
        // The script folder exists in every case, so "Scripts: 0" also shows that a folder is not
        // loaded unless the content file names it.
        server.WriteFile("Scripts/good/Script.xml", "<script file=\"main.nut\" />\n");
        server.WriteFile("Scripts/good/main.nut", ScriptText("one"));
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(server.WaitForOutput("Game: GTA:III")) << server.Output();
        // Only a case that lists this folder prints the line. Waiting for it keeps the quit
        // command from arriving before the script has run.
        if (Has(c.content, "good")) ASSERT_TRUE(server.WaitForOutput("VEHICLE 0 COLOUR2")) << server.Output();
        server.SendLine("quit");
        EXPECT_EQ(server.WaitForExit(), 0);
        // Taken after the exit, so the absent lines are checked against the complete output.
        const std::string out = server.Output();
        for (const std::string& line : c.lines) EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
        for (const std::string& line : c.absent) EXPECT_FALSE(Has(out, line)) << line;
        // Checked in both directions: a file that exists but cannot be used must not be logged as
        // missing.
        EXPECT_EQ(Has(server.ReadFile("Logs/ServerLog.log"), kMissingLog), c.missingLogged);
    }
}

TEST(ContentE2E, ReloadScriptsAndReloadContent) {
    CServerProcess server;
    server.WriteConfig("");
    server.WriteFile("QF/content.xml", "<script folder='good'/><vehicle model='90'/>");
    server.WriteFile("Scripts/good/Script.xml", "<script file=\"main.nut\" />\n");
    server.WriteFile("Scripts/good/main.nut", ScriptText("one"));
    // Present from the start but not listed yet, so it should load only after the content file has
    // been changed.
    server.WriteFile("Scripts/other/Script.xml", "<script file=\"main.nut\" />\n");
    server.WriteFile("Scripts/other/main.nut", ScriptText("two"));
    ASSERT_TRUE(server.Start());
    // Each wait below starts from the position the previous one returned, so an earlier load
    // message cannot pass for a later one.
    size_t at = server.WaitForOutputAfter("CONTENT SCRIPT LOADED one", 0);
    ASSERT_NE(at, std::string::npos) << server.Output();

    // reload_scripts runs the content script's onScriptLoad again.
    server.SendLine("reload_scripts");
    at = server.WaitForOutputAfter("CONTENT SCRIPT LOADED one", at);
    ASSERT_NE(at, std::string::npos) << server.Output();

    // reload_content leaves nothing loaded; reload_scripts then loads the edited file's folders.
    server.WriteFile("QF/content.xml", "<script folder='other'/>");
    // The edited file must be on disk before this command, and the scripts are reloaded only
    // afterwards, so that they come from the new list.
    server.SendLine("reload_content");
    server.SendLine("reload_scripts");
    at = server.WaitForOutputAfter("CONTENT SCRIPT LOADED two", at);
    ASSERT_NE(at, std::string::npos) << server.Output();
    server.SendLine("quit");
    EXPECT_EQ(server.WaitForExit(), 0);
    const std::string out = server.Output();
    // Once "two" has loaded, the old script must not load again for the rest of the run.
    EXPECT_EQ(out.find("CONTENT SCRIPT LOADED one", at), std::string::npos);
}

// Five quick requests of the object list give four replies; another list is still answered, and
// the object list again after the window.
TEST(ContentE2E, ListRepliesAreBudgeted) {
    constexpr int WAIT_MS = 5000;
    CServerProcess server;
    server.WriteConfig("");
    server.WriteFile("QF/content.xml", "<object model='5'/><object model='6'/><class/>");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III")) << server.Output();

    CTestClient client("Lister");
    client.SetLog(nullptr);
    ASSERT_TRUE(client.Connect(server.Port()));
    ASSERT_EQ(client.WaitForConnection(WAIT_MS), EClientEvent::Accepted);
    SConnectRequest request;
    request.nickname = "Lister";
    client.Send(BuildConnectRequest(request));
    // The list requests wait until the server has accepted the join.
    ASSERT_TRUE(client.WaitForMessage(tc::FAMILY_GAME, tc::SERVER_CONNECT_ACCEPTED, WAIT_MS));

    // Sent back to back without waiting for replies, so that all five fall within one window.
    for (int i = 0; i < 5; ++i) client.Send(BuildGameRequest(23));
    // The loop ends at the first wait that brings nothing. The first four replies may take 5 s
    // each; after the fourth, one more second is allowed for a fifth that should not come. If it
    // did come, the count would be 5 and the check would fail.
    int replies = 0;
    while (client.WaitForMessage(tc::FAMILY_GAME, 23, replies < 4 ? WAIT_MS : 1000)) ++replies;
    EXPECT_EQ(replies, 4);
    client.Send(BuildGameRequest(19));
    // The object list has used up its replies by now, so an answer here shows that the limit is
    // not shared between the two lists.
    EXPECT_TRUE(client.WaitForMessage(tc::FAMILY_GAME, 19, WAIT_MS));

    // Once the 10 s since the first reply have passed, the object list is answered again.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // The sleep began after the first reply had arrived, so at least the full 10 s have passed
    // since then.
    client.Send(BuildGameRequest(23));
    EXPECT_TRUE(client.WaitForMessage(tc::FAMILY_GAME, 23, WAIT_MS));
}
