// CallFunc, LoadScript, UnloadScript and ReloadScripts through the real server: a script runs
// code typed on the console ("run <code>") and the test reads its prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "e2e/harness.h"
#include "e2e/scripted_fixture.h"
#include "testclient/client.h"
#include "testclient/verify.h"

namespace {

// Exercises the natives from inside running scripts, with a fresh server for each test. The
// fixture lays out all script folders on disk but loads only "calls", whose a.nut compiles and
// runs typed code and whose b.nut holds the functions to be called. Tests of plain answers send
// code through Run and search the text it returns. Tests of order note the output size first, send
// a line, wait for the last expected print and compare positions in what was added since.
constexpr int WAIT_MS = 5000;

// Typed code runs inside a.nut itself, so a function it declares can be reached there by CallFunc,
// as the "twice" case does.
const char* const CALLER = R"(
function onConsoleInput(w, a) { if (w == "run") compilestring(a)(); }
)";

// Each function probes one side of a call: echo hands a value straight back, count shows which
// arguments arrived, fail throws, vec and obj return kinds that do not travel back, and kind reads
// ID to show that the argument arrived as a usable instance.
const char* const CALLEE = R"(
function echo(x) { return x; }
function count(...) {
  local line = "count " + vargv.len() + ":";
  foreach (v in vargv) line += " " + v;
  print(line);
  return vargv.len();
}
function fail() { throw "callee broke"; }
function vec() { return Vector(1.0, 2.0, 3.0); }
function obj() { return CreateObject(1000, Vector(0, 0, 0)); }
function kind(x) { print("kind " + typeof x + " " + x.ID); return x; }
)";

// The print after UnloadScript is the point of this script: it can only appear if the running call
// outlives the request to unload its own folder.
const char* const SELFISH = R"(
function onConsoleInput(w, a) {
  if (w != "bye") return;
  print("unload answered " + UnloadScript("selfish"));
  print("call goes on");
}
function onScriptUnload() { print("selfish unloaded"); }
)";

class ScriptNativesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.WriteFile("Scripts/calls/Script.xml",
                           "<script file=\"a.nut\" client=\"false\" />\n<script file=\"b.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/calls/a.nut", CALLER);
        m_server.WriteFile("Scripts/calls/b.nut", CALLEE);
        m_server.WriteFile("Scripts/selfish/Script.xml", "<script file=\"s.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/selfish/s.nut", SELFISH);
        m_server.WriteFile("Scripts/early/Script.xml", "<script file=\"e.nut\" client=\"false\" />\n");
        // Here the unload is asked for from onScriptLoad, while the server is still busy loading
        // the folder.
        m_server.WriteFile("Scripts/early/e.nut",
                           "function onScriptLoad() { print(\"early answered \" + UnloadScript(\"early\")); }\n"
                           "function onScriptUnload() { print(\"early unloaded\"); }\n");
        m_server.WriteFile("Scripts/good/Script.xml", "<script file=\"g.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/good/g.nut",
                           "function onScriptLoad() { print(\"good loaded\"); }\n"
                           "function onScriptUnload() { print(\"good unloaded\"); }\n");
        // The tag is never closed, so the XML is malformed and LoadScript has to answer false. The
        // print in g.nut sits at the top level and would show if the script ran anyway.
        m_server.WriteFile("Scripts/broken/Script.xml", "<script file=\"g.nut\" client=\"false\"\n");
        m_server.WriteFile("Scripts/broken/g.nut", "print(\"broken ran\");\n");
        // This folder lies beside Scripts, not in it, so only a name such as "../acc" leads to it.
        // Its top-level print would give away a load.
        m_server.WriteFile("acc/Script.xml", "<script file=\"x.nut\" client=\"false\" />\n");
        m_server.WriteFile("acc/x.nut", "print(\"outside ran\");\n");
        m_server.WriteConfig("max_players 4\n");
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III")) << m_server.Output();
        // Run depends on a.nut, so no test body may start before this folder is loaded.
        ASSERT_TRUE(m_server.SendLine("load_script calls"));
        ASSERT_TRUE(m_server.WaitForOutput("calls has been loaded successfully")) << m_server.Output();
    }

    // The client, if a test made one, is destroyed while the server is still running; in the other
    // tests the reset does nothing.
    void TearDown() override {
        m_client.reset();
        StopCleanly(m_server);
    }

    // Runs code in the caller script and returns what was printed up to its "done".
    std::string Run(const std::string& code) { return RunOnConsole(m_server, code, WAIT_MS); }

    CServerProcess m_server;
    std::unique_ptr<CTestClient> m_client;
};

}  // namespace

TEST_F(ScriptNativesE2E, CallFuncPassesAndReturnsValuesByType) {
    // The answers fall into two groups. False means no call was made: an unknown or empty script
    // name, a name in the wrong case, a missing function name or a number for the script. Null
    // means the script was found but no value came back: an absent function, one that throws, or a
    // result that is a Vector, an Object or an empty string. 5000000000 lies above 4294967295, so
    // it would not survive a cut to 32 bits.
    struct Case {
        const char* code;
        const char* printed;
    } cases[] = {
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"echo\", 5000000000))", "SCRIPT: r 5000000000\n"},
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"echo\", -5000000000))", "SCRIPT: r -5000000000\n"},
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"echo\", \"text\"))", "SCRIPT: r text\n"},
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"echo\", 2.5))", "SCRIPT: r 2.5\n"},
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"echo\", true))", "SCRIPT: r true\n"},
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"echo\", \"\"))", "SCRIPT: r (null"},
        // A Vector and a null are left out; the callee sees two arguments.
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"count\", 1, Vector(1.0, 2.0, 3.0), null, \"x\"))",
         "SCRIPT: count 2: 1 x\nSCRIPT: r 2\n"},
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"vec\"))", "SCRIPT: r (null"},
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"missing\"))", "SCRIPT: r (null"},
        // Entities travel as instances of their class; an Object result is not passed back.
        {"local v = CreateVehicle(90, Vector(0, 0, 0), 0.0); local r = CallFunc(\"Scripts/calls/b.nut\", \"kind\", v);"
         " print(\"r \" + typeof r + \" \" + (r.ID == v.ID))",
         "SCRIPT: r Vehicle true\n"},
        {"local o = CreateObject(1000, Vector(0, 0, 0)); print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"kind\", "
         "o))",
         "SCRIPT: kind Object"},
        {"local k = CreatePickup(5, Vector(0, 0, 0)); print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"kind\", k))",
         "SCRIPT: kind Pickup"},
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"obj\"))", "SCRIPT: r (null"},
        {"print(\"r \" + CallFunc(\"Scripts/Calls/b.nut\", \"echo\", 1))", "SCRIPT: r false\n"},
        {"print(\"r \" + CallFunc(\"\", \"echo\", 1))", "SCRIPT: r false\n"},
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\"))", "SCRIPT: r false\n"},
        {"print(\"r \" + CallFunc(5, \"echo\"))", "SCRIPT: r false\n"},
        // The callee's error is reported, yet the caller goes on with null.
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"fail\"))", "callee broke"},
        {"print(\"r \" + CallFunc(\"Scripts/calls/b.nut\", \"fail\"))", "SCRIPT: r (null"},
        // A script calling itself.
        {"function twice(x) { return x * 2; } print(\"r \" + CallFunc(\"Scripts/calls/a.nut\", \"twice\", 21))",
         "SCRIPT: r 42\n"},
    };
    // Only a part of the output has to match, so a case can check the callee's print or the
    // caller's. That is why "fail" is listed twice: once for the reported error and once for the
    // null.
    for (const Case& c : cases) {
        const std::string out = Run(c.code);
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.code << "\n" << out;
    }
}

TEST_F(ScriptNativesE2E, CallFuncReturnsAPlayerAsAPlayer) {
    m_client = std::make_unique<CTestClient>("Caller");
    m_client->SetLog(nullptr);
    SConnectRequest request;
    request.nickname = "Caller";
    SVerifyAnswers answers;
    answers.filesRoot = m_server.Dir();
    ASSERT_TRUE(ConnectAndJoin(*m_client, m_server.Port(), request, answers, 10000));
    // FindPlayer(0) in the code below needs the player to be there already; as the first to join
    // this fresh server he has ID 0.
    ASSERT_TRUE(m_server.WaitForOutput("CONNECTION: Joined [Caller]")) << m_server.Output();
    const std::string out =
        Run("local p = FindPlayer(0); local r = CallFunc(\"Scripts/calls/b.nut\", \"echo\", p); "
            "print(\"r \" + typeof r + \" \" + r.Name + \" \" + (r.ID == p.ID))");
    EXPECT_NE(out.find("SCRIPT: r Player Caller true\n"), std::string::npos) << out;
}

TEST_F(ScriptNativesE2E, LoadAndUnloadScriptAnswerForTheFolder) {
    // The cases run in order on one server and build on each other. The first load of "good"
    // answers true and the second false because it is already loaded; "Good" in the wrong case
    // leaves it loaded, so the next unload still answers true, and after that the folder can be
    // loaded again.
    struct Case {
        const char* code;
        const char* printed;
    } cases[] = {
        {"print(\"r \" + LoadScript(\"broken\"))", "SCRIPT: r false\n"},
        {"print(\"r \" + UnloadScript(\"broken\"))", "SCRIPT: r false\n"},
        {"print(\"r \" + LoadScript(\"nothere\"))", "SCRIPT: r false\n"},
        {"print(\"r \" + LoadScript(\"../acc\"))", "SCRIPT: r false\n"},
        {"print(\"r \" + UnloadScript(\"../acc\"))", "SCRIPT: r false\n"},
        {"print(\"r \" + LoadScript(\"\"))", "SCRIPT: r false\n"},
        {"print(\"r \" + LoadScript(\"good\"))", "SCRIPT: good loaded\nSCRIPT: r true\n"},
        {"print(\"r \" + LoadScript(\"good\"))", "SCRIPT: r false\n"},
        {"print(\"r \" + UnloadScript(\"Good\"))", "SCRIPT: r false\n"},
        {"print(\"r \" + UnloadScript(\"good\"))", "SCRIPT: good unloaded\nSCRIPT: r true\n"},
        {"print(\"r \" + UnloadScript(\"good\"))", "SCRIPT: r false\n"},
        {"print(\"r \" + LoadScript(\"good\"))", "SCRIPT: good loaded\nSCRIPT: r true\n"},
    };
    for (const Case& c : cases) {
        const std::string out = Run(c.code);
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.code << "\n" << out;
    }
    // The output is searched from the server's start, so these checks cover every case above. The
    // third would catch a single LoadScript running the folder's script twice.
    EXPECT_EQ(m_server.Output().find("broken ran"), std::string::npos);
    EXPECT_EQ(m_server.Output().find("outside ran"), std::string::npos);
    EXPECT_EQ(m_server.Output().find("good loaded\nSCRIPT: good loaded"), std::string::npos);
}

TEST_F(ScriptNativesE2E, ScriptUnloadingItsOwnFolderIsUnloadedAfterItsCall) {
    ASSERT_TRUE(m_server.SendLine("load_script selfish"));
    ASSERT_TRUE(m_server.WaitForOutput("selfish has been loaded successfully")) << m_server.Output();
    const size_t from = m_server.Output().size();
    ASSERT_TRUE(m_server.SendLine("bye"));
    // This is the last of the three lines, so once it is there the text cut out below holds the
    // other two as well.
    const size_t end = m_server.WaitForOutputAfter("SCRIPT: selfish unloaded\n", from, WAIT_MS);
    ASSERT_NE(end, std::string::npos) << m_server.Output().substr(from);
    const std::string out = m_server.Output().substr(from);
    const size_t answered = out.find("SCRIPT: unload answered true\n");
    const size_t goesOn = out.find("SCRIPT: call goes on\n");
    const size_t unloaded = out.find("SCRIPT: selfish unloaded\n");
    ASSERT_NE(answered, std::string::npos) << out;
    ASSERT_NE(goesOn, std::string::npos) << out;
    EXPECT_LT(answered, goesOn);
    EXPECT_LT(goesOn, unloaded);
    // It is gone: the folder loads again.
    EXPECT_NE(Run("print(\"r \" + LoadScript(\"selfish\"))").find("SCRIPT: r true\n"), std::string::npos);

    // Unloading itself while its folder is still being loaded waits for the load as well.
    const size_t early = m_server.Output().size();
    ASSERT_TRUE(m_server.SendLine("load_script early"));
    ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: early unloaded\n", early, WAIT_MS), std::string::npos)
        << m_server.Output().substr(early);
    const std::string loaded = m_server.Output().substr(early);
    // A missing "answered" line fails here too: find then gives npos, the largest size_t, which is
    // not less than any position.
    EXPECT_LT(loaded.find("SCRIPT: early answered true\n"), loaded.find("SCRIPT: early unloaded\n")) << loaded;
}

TEST_F(ScriptNativesE2E, ReloadScriptsAnswersTrueAndUnloadsOnTheNextTick) {
    Run("print(\"r \" + LoadScript(\"good\"))");
    const size_t from = m_server.Output().size();
    // Sent directly instead of through Run, because the line waited for is printed by another
    // script, after this code has ended.
    ASSERT_TRUE(m_server.SendLine("run print(\"r \" + ReloadScripts()); print(\"after\")"));
    const size_t end = m_server.WaitForOutputAfter("SCRIPT: good unloaded\n", from, WAIT_MS);
    ASSERT_NE(end, std::string::npos) << m_server.Output().substr(from);
    const std::string out = m_server.Output().substr(from);
    // The two prints must stand together ahead of the unload, which shows that the calling code
    // ran to its end first.
    EXPECT_LT(out.find("SCRIPT: r true\nSCRIPT: after\n"), out.find("SCRIPT: good unloaded"));
}
