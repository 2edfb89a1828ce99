// Vehicles through the real server: a script's vehicle reaches every joined client when it is
// created and goes when the script removes it or is unloaded; another script cannot remove it;
// every key and method that clients see sends its sub-ID and value to every client.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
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

// "run <code>" runs code in the first script, "run2 <code>" in the second.
const char* const MAIN_SCRIPT = R"(
removeOnRespawn <- false;
function onPlayerCommand(p, cmd, args) { if (cmd == "run") compilestring(args)(); }
function onVehicleRespawn(v) {
  print("ev respawn " + v.ID);
  if (removeOnRespawn) v.Remove();
}
)";
// The second script answers only to "run2", so a snippet meant for one script never runs in the
// other and the caller of a native is known.
const char* const OTHER_SCRIPT = R"(
function onPlayerCommand(p, cmd, args) { if (cmd == "run2") compilestring(args)(); }
)";

// The server runs with two scripts and three joined clients. The tests act through one client's
// commands and judge the result by what all three receive.
class VehicleE2E : public CScriptedServerTest {
protected:
    // Both files of vother are written before the server is started, so they are in place when the
    // console command loads it. Loading it that way also lets a test unload it again by name.
    void SetUp() override {
        m_server.WriteFile("Scripts/vother/Script.xml", "<script file=\"main.nut\" client=\"false\" />\n");
        m_server.WriteFile("Scripts/vother/main.nut", OTHER_SCRIPT);
        StartWithScript("vmain", MAIN_SCRIPT);
        ASSERT_TRUE(m_server.SendLine("load_script vother"));
        ASSERT_TRUE(m_server.WaitForOutput("vother has been loaded successfully")) << m_server.Output();
        // The order matters: Run sends through m_players[0], which is Op, and the key test takes
        // Ann's ID from m_players[1].
        for (const char* name : {"Op", "Ann", "Bob"}) Join(name);
    }

    // Runs code in one of the scripts and waits for its print to show it has run.
    void Run(const std::string& code, const char* command = "run") {
        // The output length is taken before the command is sent, so a "done" left by an earlier
        // Run cannot end this wait.
        const size_t from = m_server.Output().size();
        // The print comes after the snippet in the same compiled string. A snippet that throws
        // never reaches it, and the wait below then fails with the server's output.
        const std::string line = std::string(command) + " " + code + "; print(\"done\")";
        // The limit covers the wrapper too: "run " and the print take 19 characters, which leaves
        // 108 for the snippet, or 107 with "run2". A failed ASSERT here leaves only Run, and the
        // test goes on.
        ASSERT_LE(line.size(), 127u) << line;
        ASSERT_TRUE(m_players[0].client->Send(BuildCommand(line)));
        ASSERT_NE(m_server.WaitForOutputAfter("SCRIPT: done\n", from, WAIT_MS), std::string::npos)
            << code << "\n"
            << m_server.Output().substr(from);
    }

    // Poll comes first so that messages which have already arrived are dropped as well. Otherwise
    // a later wait could be met by an older message with the same sub-ID.
    void DrainAll() {
        for (TestPlayer& p : m_players) {
            p.client->Poll();
            p.client->TakeMessages();
        }
    }

    // Every client receives one 129/sub; gives the messages in client order.
    std::vector<SReceivedMessage> EveryoneGets(uint8_t sub, const std::string& what) {
        // A client that gets nothing is recorded as a failure and skipped, so the result can be
        // shorter than the player list. Callers can loop over it without a check of their own.
        std::vector<SReceivedMessage> got;
        for (TestPlayer& p : m_players) {
            auto m = p.client->WaitForMessage(tc::FAMILY_VEHICLE, sub, WAIT_MS);
            EXPECT_TRUE(m.has_value()) << what << " to " << p.client->Name();
            if (m) got.push_back(*m);
        }
        return got;
    }

    // The wait comes before the look, to give a wrongly sent message time to arrive. The check
    // empties the queues it reads, so nothing it passed over can be awaited afterwards.
    bool NobodyGets(uint8_t sub, int waitMs = 300) {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        for (TestPlayer& p : m_players) {
            p.client->Poll();
            for (const SReceivedMessage& m : p.client->TakeMessages())
                if (m.family == tc::FAMILY_VEHICLE && m.subId == sub) return false;
        }
        return true;
    }
};

}  // namespace

TEST_F(VehicleE2E, CreationReachesEveryoneAndRemovalFollowsTheOwner) {
    DrainAll();
    Run("V <- CreateVehicle(90, 1.5, -2.25, 10.0, 90.0, 255, 255)");
    for (const SReceivedMessage& m : EveryoneGets(6, "creation"))
        EXPECT_EQ(WireHex(m.bytes.data(), m.bytes.size()),
                  "81 06 80 55 AA 5A 1F FF BA 00 E0 00 16 88 50 84 21 08 4A 10 84 21 08 00");

    // Another script's Remove gives false and sends nothing.
    const size_t from = m_server.Output().size();
    // The vehicle belongs to vmain, while this snippet runs in vother and reaches it by ID 0. The
    // lookup works for a foreign vehicle; it is Remove that refuses.
    Run("print(\"other \" + FindVehicle(0).Remove())", "run2");
    EXPECT_NE(m_server.Output().find("SCRIPT: other false\n", from), std::string::npos) << m_server.Output();
    EXPECT_TRUE(NobodyGets(7));

    DrainAll();
    Run("print(\"own \" + V.Remove())");
    for (const SReceivedMessage& m : EveryoneGets(7, "removal")) {
        CWireReader r = m.Payload();
        EXPECT_EQ(r.ReadC16(), 0);
    }
    EXPECT_NE(m_server.Output().find("SCRIPT: own true\n"), std::string::npos);

    // Unloading a script removes what it created.
    Run("W <- CreateVehicle(91, Vector(0, 0, 0), 0.0); print(\"id \" + W.ID)", "run2");
    // Everyone must have the creation before the queues are drained, so that what follows can only
    // come from the unload.
    EveryoneGets(6, "second creation");
    DrainAll();
    ASSERT_TRUE(m_server.SendLine("unload_script vother"));
    for (const SReceivedMessage& m : EveryoneGets(7, "removal on unload")) {
        CWireReader r = m.Payload();
        // The ID is 0 again because the first vehicle's removal freed it.
        EXPECT_EQ(r.ReadC16(), 0);
    }
    // The count is asked of vmain, since no handler for "run2" is left after the unload.
    Run("print(\"count \" + GetVehicleCount())");
    EXPECT_NE(m_server.Output().find("SCRIPT: count 0\n"), std::string::npos);
}

// All the cases act on one vehicle, so each starts from what the earlier ones left. Moving a case
// can change what another expects.
TEST_F(VehicleE2E, KeysAndMethodsTellEveryone) {
    Run("V <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0, 1, 2)");
    EveryoneGets(6, "creation");
    const std::string ann = std::to_string(m_players[1].id);

    using Decode = std::function<std::string(CWireReader&)>;
    // Each decoder reads what follows the vehicle ID and gives it as text, so values of different
    // types can share one table.
    const Decode c8 = [](CWireReader& r) { return std::to_string(r.ReadC8()); };
    const Decode bit = [](CWireReader& r) { return std::to_string(r.ReadBit()); };
    // For a message with no value: fewer than 8 remaining is accepted rather than exactly none,
    // because the last byte may be padded.
    const Decode none = [](CWireReader& r) { return std::to_string(r.Remaining() < 8); };
    // Red and green go into variables first, because the operands of + may be evaluated in any
    // order and the reads must follow the wire.
    const Decode rgb = [](CWireReader& r) {
        const int red = r.ReadC8();
        const int green = r.ReadC8();
        return std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(r.ReadC8());
    };
    const Decode cvec = [](CWireReader& r) {
        float x, y, z;
        r.ReadCompressedVector(x, y, z);
        char text[64];
        std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", x, y, z);
        return std::string(text);
    };
    struct Case {
        std::string code;
        uint8_t sub;
        Decode value;
        std::string expected;
    };
    // Byte values keep the low 8 bits: 300 arrives as 300 - 256 = 44, for the blue of a colour as
    // for the radio. A marker colour travels as a compact ID instead, so its 300 survives. Health
    // 999.9 arrives as 249, which is 999.9 / 4 = 249.975 cut to a whole number.
    const Case cases[] = {
        {"V.Health = 999.9", 10, c8, "249"},
        // Palette entries 3 (built-in: white) and 2.
        {"V.Colour1 = 3", 11,
         [&](CWireReader& r) {
             // Both palette colours travel in one message although only Colour1 was set; the
             // second is the colour 2 given at creation.
             const std::string first = rgb(r);
             return first + " " + rgb(r);
         },
         "255 255 255 42 119 161"},
        {"V.RGBColour1 = Colour(10, 20, 300)", 12, rgb, "10 20 44"},
        {"V.RGBColour2 = Colour(1, 2, 3)", 13, rgb, "1 2 3"},
        {"V.Siren = true", 14, bit, "1"},
        {"V.SirenLight = true", 15, bit, "1"},
        {"V.Explode(FindPlayer(" + ann + "))", 19, c8, ann},
        {"V.Fix()", 20, none, "1"},
        {"V.Pos = Vector(1.5, -2.25, 400.0)", 26, cvec, "1.50 -2.25 400.00"},
        {"V.Angle = 90.0", 27, [](CWireReader& r) { return std::to_string(static_cast<int>(r.ReadFloat())); }, "90"},
        {"V.EngineDamage = 300", 30, c8, "44"},
        {"V.Locked = true", 32, bit, "1"},
        {"V.SetAddon(2)", 33, c8, "2"},
        {"V.LightState = 2", 35, c8, "2"},
        {"V.SetEngineState(true)", 36, bit, "1"},
        {"V.TaxiLight = true", 37, bit, "1"},
        {"V.SetRadio(300)", 38, c8, "44"},
        {"V.Alpha = 100", 39, c8, "100"},
        {"V.VirtualWorld = 3", 40, c8, "3"},
        {"V.SetWheelStatus(3, 1)", 41,
         [](CWireReader& r) {
             const int wheel = r.ReadC8();
             return std::to_string(wheel) + " " + std::to_string(r.ReadC8());
         },
         "3 1"},
        {"V.Marker = true", 44, c8, "2"},
        {"V.MarkerColour = 300", 45, [](CWireReader& r) { return std::to_string(r.ReadCompactId()); }, "300"},
        {"V.MarkerScale = 5", 46, c8, "5"},
        {"V.MarkerSprite = 6", 47, c8, "6"},
    };
    for (const Case& c : cases) {
        DrainAll();
        Run(c.code);
        for (const SReceivedMessage& m : EveryoneGets(c.sub, c.code)) {
            CWireReader r = m.Payload();
            // The ID must be read even where it is not in doubt: it moves the reader to the value
            // that the case's decoder expects next.
            EXPECT_EQ(r.ReadCompactId(), 0) << c.code;
            EXPECT_EQ(c.value(r), c.expected) << c.code;
        }
    }

    // Colour1 reads 255 since RGBColour1 was set: a change of Colour2 sends no palette colours. A
    // refused write sends nothing either.
    DrainAll();
    Run("V.Colour2 = 4; V.LightState = 1; V.SetWheelStatus(4, 0)");
    EXPECT_TRUE(NobodyGets(11));

    // The respawn message goes before the event, whose handler removes the vehicle: every client
    // gets 5 and then 7 on the same ordered channel, and the server carries on.
    DrainAll();
    const size_t from = m_server.Output().size();
    // The flag is set before Respawn, so that the handler removes the vehicle while the respawn
    // event is still being delivered.
    Run("removeOnRespawn = true; V.Respawn()");
    EXPECT_NE(m_server.Output().find("SCRIPT: ev respawn 0\n", from), std::string::npos);
    for (TestPlayer& p : m_players) {
        // The predicate takes either message, so the first to arrive decides. Waiting for 5 alone
        // would not show whether 7 had come before it.
        auto first = p.client->WaitForMessageIf(
            [](const SReceivedMessage& m) { return m.family == tc::FAMILY_VEHICLE && (m.subId == 5 || m.subId == 7); },
            WAIT_MS);
        ASSERT_TRUE(first.has_value()) << p.client->Name();
        EXPECT_EQ(first->subId, 5) << p.client->Name();
        EXPECT_TRUE(p.client->WaitForMessage(tc::FAMILY_VEHICLE, 7, WAIT_MS).has_value()) << p.client->Name();
    }
    // An answer shows that the server still runs scripts, and 0 that the removal inside the event
    // was carried through.
    Run("print(\"count \" + GetVehicleCount())");
    EXPECT_NE(m_server.Output().find("SCRIPT: count 0\n"), std::string::npos);
}
