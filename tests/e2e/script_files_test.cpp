// HashTable and XML files written by scripts in the real server, and tables that go with the
// script that made them.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

// Runs two script folders against one server: keeper fills a HashTable and an XmlDocument and
// saves both, while finder looks the table up by name and reads the document back from disk.
// Keeper has to load first, because finder only reports what keeper left behind. After keeper is
// unloaded the same "find" loses the table but still gets the score, since the table lives with
// its script and the document lives in a file.
TEST(ScriptFilesE2E, TablesAndDocumentsReachTheirFilesAndGoWithTheirScript) {
    CServerProcess server;
    server.WriteFile("Scripts/keeper/Script.xml", "<script file=\"main.nut\"/>\n");
    server.WriteFile("Scripts/keeper/main.nut", R"(
function onScriptLoad() {
    local h = HashTable("scores");
    h.Add("bob", 12);
    h.Add("carol", "x\nadmin\n1");
    print("table saved " + h.Save("scores.txt"));
    local d = XmlDocument("scores.xml");
    local root = XmlElement("scores");
    d.LinkChild(root);
    local p = XmlElement("player");
    p.SetAttribute("name", "bob");
    p.SetAttribute("score", 12);
    root.LinkChild(p);
    print("document saved " + d.SaveFile());
}
)");
    server.WriteFile("Scripts/finder/Script.xml", "<script file=\"main.nut\"/>\n");
    server.WriteFile("Scripts/finder/main.nut", R"(
function onConsoleInput(word, args) {
    if (word != "find") return;
    local h = FindHashTable("scores");
    print(h == null ? "no table" : "bob has " + h.Get("bob"));
    local d = XmlDocument("scores.xml");
    print(d.LoadFile() ? "score " + d.FirstChild().FirstChild("player").GetAttribute("score") : "no document");
}
)");
    server.WriteConfig("");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III\n-\n\n")) << server.Output();

    server.SendLine("load_script keeper");
    ASSERT_TRUE(server.WaitForOutput("SCRIPT LOAD: keeper has been loaded successfully\n")) << server.Output();
    std::string out = server.Output();
    // The saved format is one line for the key and one for its value. Carol's value holds real
    // line breaks once the script is compiled, so written out it would fill the lines carol, x,
    // admin, 1, and the last two would look like a pair of their own. Save leaves that pair out
    // and answers false, yet bob's pair still reaches the file.
    EXPECT_NE(out.find("WARNING: HashTable \"scores\": the pair \"carol\" holds a line break, not saved\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("SCRIPT: table saved false\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SCRIPT: document saved true\n"), std::string::npos) << out;
    EXPECT_EQ(server.ReadFile("scores.txt"), "bob\n12\n");
    EXPECT_EQ(server.ReadFile("scores.xml"), "<scores>\n    <player name=\"bob\" score=\"12\" />\n</scores>\n");

    server.SendLine("load_script finder");
    ASSERT_TRUE(server.WaitForOutput("SCRIPT LOAD: finder has been loaded successfully\n")) << server.Output();
    server.SendLine("find");
    size_t at = server.WaitForOutputAfter("SCRIPT: bob has 12\nSCRIPT: score 12\n", 0);
    ASSERT_NE(at, std::string::npos) << server.Output();

    server.SendLine("unload_script keeper");
    at = server.WaitForOutputAfter("SCRIPT UNLOAD: keeper has been unloaded successfully\n", at);
    ASSERT_NE(at, std::string::npos) << server.Output();
    server.SendLine("find");
    // Searching from the end of the unload message keeps the first find's "score 12" from
    // satisfying this wait.
    ASSERT_NE(server.WaitForOutputAfter("SCRIPT: no table\nSCRIPT: score 12\n", at), std::string::npos)
        << server.Output();

    server.SendLine("quit");
    server.CloseInput();
    EXPECT_EQ(server.WaitForExit(), 0) << server.Output() << server.ErrorOutput();
    EXPECT_TRUE(server.WaitForFileText("Logs/ServerLog.log", "[WARNING] HashTable \"scores\": the pair \"carol\""));
}
