// Script folders in the real server: printed lines on the console and in the script log,
// console input through three scripts, and the load and unload commands.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

namespace {

// Takes script folders through load, console input and unload in a single server run, then reads
// the script log it left. The fixture must be written before the server starts using it: printer
// prints on load and unload, chain passes each typed word along three scripts, and evil names a
// file outside its folder. The test moves on only when an awaited line has appeared, so later
// checks can rely on earlier commands having been carried out.
void WriteFixture(CServerProcess& server) {
    server.WriteFile("Scripts/printer/Script.xml", "<script file=\"main.nut\"/>\n");
    server.WriteFile("Scripts/printer/main.nut",
                     "function onScriptLoad() { print(\"hello from printer\"); print(\"100%s\"); }\n"
                     "function onScriptUnload() { print(\"printer says bye\"); }\n");

    server.WriteFile("Scripts/chain/Script.xml",
                     "<script file=\"a.nut\"/>\n<script file=\"b.nut\"/>\n<script file=\"c.nut\"/>\n");
    server.WriteFile("Scripts/chain/a.nut", "function onConsoleInput(w, a) { print(\"first saw \" + w); }\n");
    // Squirrel treats both 0 and false as untrue, so the server has to tell them apart: the
    // integer 0 ends the chain, while false, or no return value as in a.nut, passes the word on.
    server.WriteFile("Scripts/chain/b.nut",
                     "function onConsoleInput(w, a) { print(\"second saw \" + w); if (w == \"stop\") return 0;"
                     " return false; }\n");
    server.WriteFile("Scripts/chain/c.nut", "function onConsoleInput(w, a) { print(\"third saw \" + w); }\n");

    // From Scripts/evil the path "../../secret.nut" leads exactly here, so a load that followed it
    // would print "secret loaded".
    server.WriteFile("secret.nut", "function onScriptLoad() { print(\"secret loaded\"); }\n");
    server.WriteFile("Scripts/evil/Script.xml", "<script file=\"../../secret.nut\"/>\n");
}

}  // namespace

TEST(ScriptE2E, FoldersPrintRouteConsoleInputAndUnload) {
    CServerProcess server;
    WriteFixture(server);
    server.WriteConfig("");
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.WaitForOutput("Game: GTA:III\n-\n\n")) << server.Output();

    server.SendLine("load_script printer");
    ASSERT_TRUE(server.WaitForOutput("SCRIPT LOAD: printer has been loaded successfully\n")) << server.Output();
    std::string out = server.Output();
    EXPECT_NE(out.find("SCRIPT: hello from printer\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SCRIPT: 100%s\n"), std::string::npos) << out;

    // The second script's 0 stops "stop" before the third; false lets "ping" through.
    server.SendLine("load_script chain");
    ASSERT_TRUE(server.WaitForOutput("SCRIPT LOAD: chain has been loaded successfully\n")) << server.Output();
    server.SendLine("stop now");
    size_t at = server.WaitForOutputAfter("SCRIPT: second saw stop\n", 0);
    ASSERT_NE(at, std::string::npos) << server.Output();
    server.SendLine("ping");
    // Waiting for the later word first gives the check that "third saw stop" is absent its
    // meaning: by now the third script has answered "ping", so a print for "stop" would already be
    // there.
    size_t ping = server.WaitForOutputAfter("SCRIPT: third saw ping\n", at);
    ASSERT_NE(ping, std::string::npos) << server.Output();
    out = server.Output();
    EXPECT_NE(out.find("SCRIPT: first saw stop\n"), std::string::npos);
    EXPECT_EQ(out.find("SCRIPT: third saw stop\n"), std::string::npos) << out;
    // One unbroken match also proves the order, which is that of the file tags in Script.xml.
    EXPECT_NE(out.find("SCRIPT: first saw ping\nSCRIPT: second saw ping\nSCRIPT: third saw ping\n"), std::string::npos)
        << out;

    // Names that leave their folder are refused with a line and load nothing.
    server.SendLine("load_script evil");
    ASSERT_TRUE(server.WaitForOutput("\"../../secret.nut\" names a file outside its folder")) << server.Output();
    server.SendLine("load_script ../Scripts/printer");
    ASSERT_TRUE(server.WaitForOutput("\"../Scripts/printer\" is not a folder inside Scripts/")) << server.Output();

    server.SendLine("unload_script printer");
    ASSERT_TRUE(server.WaitForOutput("SCRIPT UNLOAD: printer has been unloaded successfully\n")) << server.Output();
    out = server.Output();
    EXPECT_NE(out.find("SCRIPT: printer says bye\n"), std::string::npos);
    EXPECT_EQ(out.find("secret loaded"), std::string::npos);

    server.SendLine("quit");
    server.CloseInput();
    EXPECT_EQ(server.WaitForExit(), 0) << server.Output() << server.ErrorOutput();

    // Read only after the process has ended, so the line printed during unload is included. The
    // log marks script lines with "> " where the console has "SCRIPT: ".
    std::string log = server.ReadFile("Logs/ScriptLog.log");
    EXPECT_NE(log.find("> hello from printer\n"), std::string::npos) << log;
    EXPECT_NE(log.find("> 100%s\n"), std::string::npos) << log;
    EXPECT_NE(log.find("> second saw stop\n"), std::string::npos) << log;
    EXPECT_NE(log.find("> printer says bye\n"), std::string::npos) << log;
}
