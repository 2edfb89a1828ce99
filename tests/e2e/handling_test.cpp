// Handling data through the real server: the summary line and the log with and without a
// handling.cfg, what scripts read from the file's lines, the door rule in the creation message,
// and the handling messages a client receives when scripts tune a vehicle or a model.
#include <gtest/gtest.h>

#include <chrono>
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

constexpr int WAIT_MS = 5000;

const char* const SCRIPT = R"(
function onPlayerCommand(p, cmd, args) { if (cmd == "run") compilestring(args)(); }
)";

// Columns as the game's file has them; see the reader for their order.
const std::string kHandlingCfg =
    std::string(
        "; the game's handling file, cut down\n"
        "LANDSTAL 1800.0 2.0 5.0 2.0 0.0 0.0 0.25 85 0.85 0.85 0.51 5 160.0 20.0 4 D 6.2 "
        "0.6 0 35.0 2.0 0.1 0.27 0.35 25000 0.25 -0.1 0.5 C00B 0 1\n"
        "TOYZ 100.0 0.5 1.0 0.5 0.0 0.0 0.0 70 1.0 0.8 0.5 1 75.0 25.0 R E 5.5 0.5 0 25.0 "
        "1.5 0.1 0.2 0.5 1000 0.1 -0.1 0.5 2 0 0\n"
        "GHOST 5000.0 3.0 9.0 3.0 0.0 0.0 -0.2 90 0.7 0.7 0.45 4 140.0 14.0 F D 5.0 0.45 1 "
        "32.0 1.2 0.09 0.3 0.2 40000 0.3 -0.2 0.4 200 1 1\n"
        "IDAHO 1500.0 2.2 5.4 1.4 0.0 0.0 0.0 75 0.75 0.8 0.5 4 150.0 18.0 R P 7.0 0.55 1 "
        "30.0 1.5 0.12 0.3 0.4 19000 0.3 -0.15 0.45 10 1 2\n"
        "NOSUCHCAR 1.0 2.0\n"
        "RUMPO 2100.0 2.5 5.5 2.0\r\n"
        "BLISTA 1100.0") +
    std::string(250, ' ') + "LANDSTAL 1.0\n" + std::string(300, 'y') + " 1.0\n";

class HandlingE2E : public ::testing::Test {
protected:
    void Start(bool withFile) {
        m_server.WriteFile("Scripts/hmain/Script.xml", "<script file=\"main.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/hmain/main.nut", SCRIPT);
        if (withFile) m_server.WriteFile("QF/data/handling.cfg", kHandlingCfg);
        m_server.WriteConfig("max_players 4\n");
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.WaitForOutput("Game: GTA:III")) << m_server.Output();
        ASSERT_TRUE(m_server.SendLine("load_script hmain"));
        ASSERT_TRUE(m_server.WaitForOutput("hmain has been loaded successfully")) << m_server.Output();
        m_answers.filesRoot = m_server.Dir();
        // The game's own data files are checked against built-in checksums, not the server's copy.
        m_answers.checksums["data//handling.cfg"] = 0;
        m_client = std::make_unique<CTestClient>("Op");
        m_client->SetLog(nullptr);
        SConnectRequest request;
        request.nickname = "Op";
        request.identifier = std::string(40, 'A');
        ASSERT_TRUE(ConnectAndJoin(*m_client, m_server.Port(), request, m_answers, 10000)) << m_server.Output();
        ASSERT_TRUE(m_server.WaitForOutput("CONNECTION: Joined [Op]")) << m_server.Output();
    }

    void TearDown() override {
        m_client.reset();
        StopCleanly(m_server);
    }

    // Runs code in the script; gives what it printed before "done".
    std::string Run(const std::string& code) {
        const size_t from = m_server.Output().size();
        const std::string line = "run " + code + "; print(\"done\")";
        EXPECT_LE(line.size(), 127u) << line;
        EXPECT_TRUE(m_client->Send(BuildCommand(line)));
        const size_t end = m_server.WaitForOutputAfter("SCRIPT: done\n", from, WAIT_MS);
        EXPECT_NE(end, std::string::npos) << code << "\n" << m_server.Output().substr(from);
        if (end == std::string::npos) return "";
        std::string out = m_server.Output().substr(from, end - from);
        std::string printed;
        for (size_t at = out.find("SCRIPT: "); at != std::string::npos; at = out.find("SCRIPT: ", at + 1)) {
            const size_t stop = out.find('\n', at);
            const std::string text = out.substr(at + 8, stop - at - 8);
            if (text != "done") printed += (printed.empty() ? "" : "|") + text;
        }
        return printed;
    }

    // The family-129 messages of these sub-IDs that arrive within the wait, in order.
    std::vector<SReceivedMessage> VehicleMessages(std::vector<uint8_t> subs, int waitMs = 500) {
        std::vector<SReceivedMessage> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            m_client->Poll();
            for (const SReceivedMessage& m : m_client->TakeMessages())
                for (uint8_t s : subs)
                    if (m.family == tc::FAMILY_VEHICLE && m.subId == s) got.push_back(m);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return got;
    }

    // The six door statuses at the end of a creation message.
    static std::string Doors(const SReceivedMessage& m) {
        CWireReader r = m.Payload();
        r.ReadCompactId();
        r.ReadCompactInt();
        float x, y, z;
        r.ReadCompressedVector(x, y, z);
        r.ReadFloat();
        for (int i = 0; i < 8; ++i) r.ReadC8();  // colour block, island, add-on
        std::string doors;
        for (int i = 0; i < 6; ++i) doors += std::to_string(r.ReadC8());
        return doors;
    }

    static std::string Hex(const SReceivedMessage& m) { return WireHex(m.bytes.data(), m.bytes.size()); }

    CServerProcess m_server;
    SVerifyAnswers m_answers;
    std::unique_ptr<CTestClient> m_client;
};

}  // namespace

TEST_F(HandlingE2E, WithoutAFileOnlyModel90HasARecord) {
    Start(false);
    EXPECT_NE(m_server.Output().find("HandlingData: 0\n"), std::string::npos) << m_server.Output();
    EXPECT_EQ(m_server.ReadFile("Logs/ServerLog.log").find("Loading Handling Data..."), std::string::npos);

    // Doors 2..5 of model 114 are open in the creation message.
    VehicleMessages({});
    Run("B <- CreateVehicle(114, 0.0, 0.0, 0.0, 0.0)");
    auto created = VehicleMessages({6});
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(Doors(created[0]), "003333");

    // No record for 91: nothing to tune and nothing sent.
    EXPECT_EQ(Run("print(CreateVehicle(91, 0.0, 0.0, 0.0, 0.0).SetHandlingData(0, 1.0))"), "false");
    EXPECT_TRUE(VehicleMessages({48, 49, 50}).empty());

    // The first change of a vehicle sends its record, its slot and the field; the next the field.
    EXPECT_EQ(Run("V <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); print(V.SetHandlingData(HANDLING_MASS, 1500.0))"),
              "true");
    auto first = VehicleMessages({48, 49, 50});
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].subId, 49);
    EXPECT_EQ(first[1].subId, 48);
    EXPECT_EQ(first[2].subId, 50);
    EXPECT_EQ(Hex(first[1]), "81 30 81 40 00");           // vehicle 2, slot 0
    EXPECT_EQ(Hex(first[2]), "81 32 40 20 01 01 76 88");  // copy 0, mass 1500
    EXPECT_EQ(Run("print(V.SetHandlingData(HANDLING_MASS, 1500.0))"), "true");
    auto second = VehicleMessages({48, 49, 50});
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].subId, 50);

    EXPECT_EQ(Run("print(SetVehicleHandlingData(90, HANDLING_MASS, 1500.0))"), "true");
    auto model = VehicleMessages({50});
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(Hex(model[0]), "81 32 D6 A0 01 01 76 88");
}

TEST_F(HandlingE2E, FileLinesReachScriptsAndClients) {
    Start(true);
    // LANDSTAL, TOYZ, GHOST, IDAHO, RUMPO (CR LF) and BLISTA (over-long) count.
    EXPECT_NE(m_server.Output().find("HandlingData: 6\n"), std::string::npos) << m_server.Output();
    EXPECT_TRUE(m_server.WaitForFileText("Logs/ServerLog.log", "Finished Loading Handling Data..."));
    EXPECT_NE(m_server.ReadFile("Logs/ServerLog.log").find("Loading Handling Data..."), std::string::npos);

    EXPECT_EQ(Run("local g = GetVehicleHandlingData; print(g(90, 0) + \" \" + g(103, 0) + \" \" + g(149, 0))"),
              "1800 100 100");
    EXPECT_EQ(Run("local g = GetVehicleHandlingData; print(g(91, 22) + \" \" + g(150, 0) + \" \" + g(92, 0))"),
              "16 5000 false");
    EXPECT_EQ(Run("local g = GetVehicleHandlingData; print(g(130, 0) + \" \" + g(130, 9) + \" \" + g(102, 0))"),
              "2100 0 1100");

    // Flag 0x10 on model 91 opens doors 2..5.
    VehicleMessages({});
    Run("CreateVehicle(91, 0.0, 0.0, 0.0, 0.0)");
    auto created = VehicleMessages({6});
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(Doors(created[0]), "003333");

    EXPECT_EQ(Run("print(SetVehicleHandlingData(130, HANDLING_MASS, 1500.0))"), "true");
    auto rumpo = VehicleMessages({50});
    ASSERT_EQ(rumpo.size(), 1u);
    EXPECT_EQ(Hex(rumpo[0]), "81 32 E0 A0 01 01 76 88");

    // The eighth tuned vehicle's copy is in slot 7.
    Run("for (local i = 0; i < 8; i++) CreateVehicle(90, 0.0, 0.0, 0.0, 0.0).SetHandlingData(0, 1500.0)");
    auto fields = VehicleMessages({50});
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(Hex(fields[7]), "81 32 41 E0 01 01 76 88");
}
