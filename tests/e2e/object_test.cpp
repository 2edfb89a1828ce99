// Objects through the real server: what joined test clients receive when a script creates,
// changes, moves and removes objects, driven by console lines the script runs as code.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/scripted_fixture.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "testclient/messages.h"
#include "testclient/verify.h"

namespace {

constexpr uint8_t FAMILY_OBJECT = 130;

using Bytes = std::vector<uint8_t>;

// "run <code>" on the console runs script code.
const char* const SCRIPT = R"(
function onConsoleInput(word, args) {
  if (word == "run") compilestring(args)();
}
)";

class ObjectE2E : public CScriptedServerTest {
protected:
    void SetUp() override {
        StartWithScript("otest", SCRIPT);
        Join("Ann");
        Join("Bob");
    }
    void LoadScript() {
        const size_t from = m_server.Output().size();
        ASSERT_TRUE(m_server.SendLine("load_script otest"));
        ASSERT_NE(m_server.WaitForOutputAfter("otest has been loaded successfully", from), std::string::npos)
            << m_server.Output();
    }
    // Runs the code and gives what it printed after "out " (the code prints once, or not at all).
    std::string Run(const std::string& code) {
        const std::string out = RunOnConsole(m_server, code, WAIT_MS);
        const size_t at = out.find("SCRIPT: out ");
        if (at == std::string::npos) return "";
        const size_t stop = out.find('\n', at);
        return out.substr(at + 12, stop - at - 12);
    }
    // The object messages each client received within the settle time, in order.
    std::vector<Bytes> Drain(TestPlayer& p, int settleMs = 300) {
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        p.client->Poll();
        std::vector<Bytes> got;
        for (const SReceivedMessage& m : p.client->TakeMessages())
            if (m.family == FAMILY_OBJECT) got.push_back(m.bytes);
        return got;
    }
    void ExpectBoth(const std::vector<Bytes>& expected, const char* what) {
        for (TestPlayer& p : m_players) EXPECT_EQ(Drain(p), expected) << what;
    }
    static std::vector<int> SubIds(const std::vector<Bytes>& all) {
        std::vector<int> ids;
        for (const Bytes& b : all) {
            CWireReader r(b.data(), b.size());
            r.ReadUInt8();  // the family
            ids.push_back(r.ReadC8());
        }
        return ids;
    }
};

}  // namespace

TEST_F(ObjectE2E, ScriptObjectsReachEveryClient) {
    for (TestPlayer& p : m_players) Drain(p, 100);

    Run("O <- CreateObject(1000, Vector(0, 0, 0))");
    ExpectBoth({{0x82, 0x84, 0x01, 0xF4, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, "create");

    Run("for (local i = 1; i <= 5; i++) CreateObject(1, 0, 0, 0)");
    for (TestPlayer& p : m_players) EXPECT_EQ(SubIds(Drain(p)), std::vector<int>(5, 0));

    // The world goes out once; the same value again sends nothing.
    Run("FindObject(5).VirtualWorld = 3");
    ExpectBoth({{0x82, 0xCC, 0x16, 0x60}}, "world 3");
    EXPECT_EQ(Run("FindObject(5).VirtualWorld = 3; print(\"out \" + FindObject(5).VirtualWorld)"), "3");
    ExpectBoth({}, "world 3 again");

    EXPECT_EQ(Run("print(\"out \" + FindObject(5).Remove() + \" \" + GetObjectCount())"), "true 5");
    ExpectBoth({{0x82, 0x8C, 0x14}}, "remove 5");

    // Refused speeds send nothing.
    EXPECT_EQ(Run("print(\"out \" + O.MoveTo(Vector(9, 0, 0), -1.0) + O.MoveTo(Vector(9, 0, 0), 0.0) +"
                  " O.MoveTo(Vector(9, 0, 0), 0.0 / 0.0) + O.RotateTo(Vector(9, 0, 0), 0.0))"),
              "falsefalsefalsefalse");
    ExpectBoth({}, "refused motions");

    // A move during a move stops the first where it is, then starts the second.
    EXPECT_EQ(Run("print(\"out \" + O.MoveTo(Vector(100, 0, 0), 1.0) + O.MoveTo(Vector(0, 100, 0), 1.0))"), "truetrue");
    for (TestPlayer& p : m_players) {
        const std::vector<Bytes> got = Drain(p);
        ASSERT_EQ(SubIds(got), (std::vector<int>{2, 4, 2}));
        // The stop carries the point reached: a little way along x, nothing on y.
        CWireReader r(got[1].data(), got[1].size());
        r.ReadUInt8();
        r.ReadC8();
        EXPECT_EQ(r.ReadCompactId(), 0);
        float x = 0, y = 0, z = 0;
        r.ReadVector(x, y, z);
        EXPECT_GE(x, 0.0f);
        EXPECT_LT(x, 5.0f);
        EXPECT_NEAR(y, 0.0f, 0.01f);
    }

    // 10 units at 5 per second, stopped 1000 ms in: near the midpoint (the tick makes it inexact).
    EXPECT_EQ(Run("P <- FindObject(1); print(\"out \" + P.MoveTo(Vector(10, 0, 0), 5.0) + \" \" + P.Pos.x)"),
              "true 10");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const std::string half = Run("P.Stop(true, false); print(\"out \" + P.Pos.x)");
    EXPECT_NEAR(std::atof(half.c_str()), 5.0, 1.0) << half;
    for (TestPlayer& p : m_players) EXPECT_EQ(SubIds(Drain(p)), (std::vector<int>{2, 4}));

    // RotateTo wraps the script's vector and sends the wrapped target.
    EXPECT_EQ(Run("local v = Vector(370, -10, 0); P.RotateTo(v, 10.0); print(\"out \" + v.x + \" \" + v.y)"), "10 350");
    for (TestPlayer& p : m_players) EXPECT_EQ(SubIds(Drain(p)), (std::vector<int>{3}));

    // Unloading removes every object the script made, each once.
    const size_t from = m_server.Output().size();
    ASSERT_TRUE(m_server.SendLine("unload_script otest"));
    ASSERT_NE(m_server.WaitForOutputAfter("otest has been unloaded successfully", from), std::string::npos);
    for (TestPlayer& p : m_players) EXPECT_EQ(SubIds(Drain(p)), std::vector<int>(5, 1));
    LoadScript();
    EXPECT_EQ(Run("print(\"out \" + GetObjectCount() + \" \" + (FindObject(0) == null))"), "0 true");
    // Left for the shutdown, which frees it after the scripts.
    Run("CreateObject(3, 0, 0, 0)");
}
