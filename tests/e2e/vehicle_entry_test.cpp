// Vehicle entry, exit and seats through the real server: three clients report entries, seats,
// exits and deaths, leave while in a vehicle or mid-entry, and a script prints its events and
// moves players in and out of vehicles.
#include <gtest/gtest.h>

#include <chrono>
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

const char* const SCRIPT = R"SQ(
cancelExiting <- false;
kickOnEntering <- false;
function onPlayerCommand(p, cmd, args) { if (cmd == "run") compilestring(args)(); }
function onPlayerEnteringVehicle(p, v, code) {
  print("ev entering " + p.ID + " " + v.ID + " " + code);
  if (kickOnEntering) KickPlayer(p);
}
function onPlayerEnteredVehicle(p, v, seat) { print("ev entered " + p.ID + " " + v.ID + " " + seat); }
function onPlayerExitingVehicle(p, v) { print("ev exiting " + p.ID + " " + v.ID); if (cancelExiting) return 0; }
function onPlayerExitedVehicle(p, v) { print("ev exited " + p.ID + " " + v.ID); }
function onPlayerFailedVehicleEntry(p, v, reason) { print("ev failed " + p.ID + " " + v.ID + " " + reason); }
function onVehicleWrecked(v) { print("ev wrecked " + v.ID); }
function onPlayerPart(p, reason) { print("ev part " + p.ID); }
function onPlayerVirtualWorldChange(p, o, n) { print("ev world " + p.ID + " " + n); }
function Seats(v) {
  local d = v.Driver == null ? "-" : v.Driver.ID;
  return d + " " + v.PassengerCount;
}
)SQ";

class VehicleEntryE2E : public CScriptedServerTest {
protected:
    void SetUp() override {
        StartWithScript("entry", SCRIPT);
        for (const char* name : {"Op", "Ann", "Bob"}) Join(name);
        m_op = &m_players[0];  // runs the code
    }

    // Prints a value of the script and gives it.
    std::string Eval(const std::string& expr) {
        const size_t from = m_server.Output().size();
        Run("print(\"val \" + (" + expr + "))");
        const std::string out = m_server.Output();
        const size_t at = out.find("SCRIPT: val ", from);
        if (at == std::string::npos) return "?";
        const size_t begin = at + 12;
        return out.substr(begin, out.find('\n', begin) - begin);
    }

    // A family-128 report from one client; then a script round trip, so that it was handled.
    void Report(size_t who, uint8_t sub, const std::function<void(CWireWriter&)>& fields) {
        CWireWriter w;
        w.WriteHeader(tc::FAMILY_PLAYER, sub);
        fields(w);
        ASSERT_TRUE(m_players[who].client->Send(w));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (m_players[0].client->IsConnected()) Run("local x = 0");
    }
    std::string Since(size_t from) const { return m_server.Output().substr(from); }

    void DrainAll() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (TestPlayer& p : m_players) {
            if (!p.client) continue;
            p.client->Poll();
            p.client->TakeMessages();
        }
    }
    bool Gets(size_t who, uint8_t family, uint8_t sub, int waitMs = WAIT_MS) {
        return m_players[who].client->WaitForMessage(family, sub, waitMs).has_value();
    }
    // Nothing of that family and sub-ID reached the client.
    bool NotGets(size_t who, uint8_t family, uint8_t sub) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_players[who].client->Poll();
        for (const SReceivedMessage& m : m_players[who].client->TakeMessages())
            if (m.family == family && m.subId == sub) return false;
        return true;
    }
};

void Vehicle0(CWireWriter& w) {
    w.WriteCompactId(0);
}

}  // namespace

TEST_F(VehicleEntryE2E, EntryRequestsReachThoseInRange) {
    Run("V <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0)");
    Run("FindPlayer(1).Pos = Vector(100.0, 0.0, 0.0); FindPlayer(2).Pos = Vector(300.0, 0.0, 0.0)");
    DrainAll();

    size_t from = m_server.Output().size();
    Report(0, 77, [](CWireWriter& w) { w.WriteC16(0); });
    EXPECT_NE(Since(from).find("ev entering 0 0 0"), std::string::npos) << Since(from);
    EXPECT_TRUE(Gets(0, tc::FAMILY_PLAYER, 77));
    EXPECT_TRUE(Gets(1, tc::FAMILY_PLAYER, 77));
    EXPECT_TRUE(NotGets(2, tc::FAMILY_PLAYER, 77));

    // The driver seat is reserved now: Ann's request does nothing.
    from = m_server.Output().size();
    Report(1, 77, [](CWireWriter& w) { w.WriteC16(0); });
    EXPECT_EQ(Since(from).find("ev entering"), std::string::npos) << Since(from);
    EXPECT_TRUE(NotGets(1, tc::FAMILY_PLAYER, 77));

    // A passenger door into a second, driverless car reserves the driver seat: the script hears
    // 15, the clients get the door as sent.
    Run("W <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0)");
    DrainAll();
    from = m_server.Output().size();
    Report(1, 76, [](CWireWriter& w) {
        w.WriteCompactId(1);
        w.WriteCompactUInt(1);
    });
    EXPECT_NE(Since(from).find("ev entering 1 1 15"), std::string::npos) << Since(from);
    auto door = m_players[0].client->WaitForMessage(tc::FAMILY_PLAYER, 76, WAIT_MS);
    ASSERT_TRUE(door.has_value());
    CWireReader r = door->Payload();
    EXPECT_EQ(r.ReadC8(), 1);
    EXPECT_EQ(r.ReadCompactId(), 1);
    EXPECT_EQ(r.ReadCompactUInt(), 1u);

    // Entry-state reports about a vehicle that does not exist go on: kind 15 for seat code 15.
    for (uint32_t seatCode : {15u, 12u}) {
        DrainAll();
        Report(0, 75, [&](CWireWriter& w) {
            w.WriteC8(14);
            w.WriteCompactUInt(2500);
            w.WriteCompactUInt(seatCode);
        });
        auto state = m_players[0].client->WaitForMessage(tc::FAMILY_PLAYER, 75, WAIT_MS);
        ASSERT_TRUE(state.has_value()) << seatCode;
        CWireReader s = state->Payload();
        EXPECT_EQ(s.ReadC8(), 0);
        EXPECT_EQ(s.ReadC8(), seatCode == 15 ? 15 : 14) << seatCode;
        EXPECT_EQ(s.ReadCompactUInt(), 2500u);
    }

    // A cancelled exit report sends nothing.
    Run("cancelExiting = true");
    DrainAll();
    from = m_server.Output().size();
    Report(0, 75, [](CWireWriter& w) {
        w.WriteC8(13);
        w.WriteCompactUInt(0);
    });
    EXPECT_NE(Since(from).find("ev exiting 0 0"), std::string::npos) << Since(from);
    EXPECT_TRUE(NotGets(0, tc::FAMILY_PLAYER, 75));
    EXPECT_TRUE(NotGets(1, tc::FAMILY_PLAYER, 75));
}

TEST_F(VehicleEntryE2E, SeatsExitsAndDeath) {
    Run("V <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0)");
    size_t from = m_server.Output().size();
    Report(1, 29, [](CWireWriter& w) {
        Vehicle0(w);
        w.WriteC8(0);
    });
    Report(2, 29, [](CWireWriter& w) {
        Vehicle0(w);
        w.WriteC8(2);
    });
    EXPECT_NE(Since(from).find("ev entered 1 0 0"), std::string::npos) << Since(from);
    EXPECT_NE(Since(from).find("ev entered 2 0 2"), std::string::npos) << Since(from);
    EXPECT_EQ(Eval("Seats(V)"), "1 1");

    // Op's passenger sync into Bob's seat takes Bob out.
    Report(0, 12, [](CWireWriter& w) {
        w.WriteCompactShort(0);
        w.WriteVector(0.0f, 0.0f, 1.0f);
        w.WriteFloat(0.0f);
        w.WriteC8(2);
    });
    EXPECT_EQ(Eval("FindPlayer(2).Vehicle == null"), "true");
    EXPECT_EQ(Eval("FindPlayer(0).Vehicle.ID"), "0");

    from = m_server.Output().size();
    Report(1, 30, Vehicle0);  // the driver; Op still sits in seat 2
    EXPECT_NE(Since(from).find("ev exited 1 0"), std::string::npos) << Since(from);
    EXPECT_EQ(Eval("Seats(V)"), "- 1");

    // Op dies in the car: he leaves it.
    from = m_server.Output().size();
    Report(0, 3, [](CWireWriter& w) {
        w.WriteUInt8(255);
        w.WriteUInt8(0);
        w.WriteUInt8(0);
    });
    EXPECT_NE(Since(from).find("ev exited 0 0"), std::string::npos) << Since(from);
    EXPECT_EQ(Eval("Seats(V)"), "- 0");
    // The last one out stamped the last-used time.
    EXPECT_EQ(Eval("V.IdleTime < 5000"), "true");
    EXPECT_EQ(Eval("FindPlayer(0).Vehicle == null"), "true");
}

TEST_F(VehicleEntryE2E, LeavingDriverWrecksAndMidEntryFreesTheSeat) {
    Run("V <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); V.Health = 200.0");
    Report(1, 29, [](CWireWriter& w) {
        Vehicle0(w);
        w.WriteC8(0);
    });
    DrainAll();
    size_t from = m_server.Output().size();
    m_players[1].client->Disconnect();
    ASSERT_NE(m_server.WaitForOutputAfter("ev exited 1 0", from, WAIT_MS), std::string::npos) << Since(from);
    const std::string seen = Since(from);
    const size_t part = seen.find("ev part 1"), wreck = seen.find("ev wrecked 0"), exit = seen.find("ev exited 1 0");
    ASSERT_NE(wreck, std::string::npos) << seen;
    EXPECT_LT(part, wreck) << seen;
    EXPECT_LT(wreck, exit) << seen;
    EXPECT_EQ(seen.find("ev wrecked 0", wreck + 1), std::string::npos) << seen;
    EXPECT_TRUE(Gets(0, tc::FAMILY_VEHICLE, 8));
    EXPECT_TRUE(Gets(2, tc::FAMILY_VEHICLE, 8));

    // Mid-entry by door 12 (driver seat taken by Op), then Bob leaves: reason 2, seat 2 free.
    Run("W <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0)");
    Report(0, 29, [](CWireWriter& w) {
        w.WriteCompactId(1);
        w.WriteC8(0);
    });
    Report(2, 76, [](CWireWriter& w) {
        w.WriteCompactId(1);
        w.WriteCompactUInt(2);
    });
    from = m_server.Output().size();
    m_players[2].client->Disconnect();
    ASSERT_NE(m_server.WaitForOutputAfter("ev failed 2 1 2", from, WAIT_MS), std::string::npos) << Since(from);
    m_players[2].client.reset();
    Join("Cid");
    from = m_server.Output().size();
    Report(3, 76, [](CWireWriter& w) {
        w.WriteCompactId(1);
        w.WriteCompactUInt(2);
    });
    EXPECT_NE(Since(from).find("ev entering " + std::to_string(m_players[3].id) + " 1 12"), std::string::npos)
        << Since(from);
}

TEST_F(VehicleEntryE2E, KickedDriverAndKickDuringTheEntry) {
    Run("V <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); V.Health = 200.0");
    Report(2, 29, [](CWireWriter& w) {
        Vehicle0(w);
        w.WriteC8(0);
    });
    size_t from = m_server.Output().size();
    Run("KickPlayer(FindPlayer(2))");
    ASSERT_NE(m_server.WaitForOutputAfter("ev exited 2 0", from, WAIT_MS), std::string::npos) << Since(from);
    const std::string seen = Since(from);
    EXPECT_LT(seen.find("ev part 2"), seen.find("ev wrecked 0")) << seen;
    EXPECT_LT(seen.find("ev wrecked 0"), seen.find("ev exited 2 0")) << seen;

    // A handler that kicks the entering player: nothing is reserved.
    Run("W <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); kickOnEntering = true");
    from = m_server.Output().size();
    Report(1, 77, [](CWireWriter& w) { w.WriteC16(1); });
    ASSERT_NE(m_server.WaitForOutputAfter("ev part 1", from, WAIT_MS), std::string::npos) << Since(from);
    Run("kickOnEntering = false");
    EXPECT_EQ(Eval("W.Driver == null"), "true");
    // The driver seat is free for Op.
    from = m_server.Output().size();
    Report(0, 77, [](CWireWriter& w) { w.WriteC16(1); });
    EXPECT_NE(Since(from).find("ev entering 0 1 0"), std::string::npos) << Since(from);
}

TEST_F(VehicleEntryE2E, ScriptPutsPlayersInAndOut) {
    Run("V <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0); W <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0)");
    DrainAll();
    size_t from = m_server.Output().size();
    Run("FindPlayer(1).Vehicle = V");
    EXPECT_NE(Since(from).find("ev entered 1 0 0"), std::string::npos) << Since(from);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(Gets(i, tc::FAMILY_PLAYER, 47)) << i;
    Run("FindPlayer(1).Vehicle = W");
    EXPECT_EQ(Eval("FindPlayer(1).Vehicle.ID"), "0");

    // A vehicle's world change takes out its driver only.
    Run("FindPlayer(2).Vehicle = W");
    from = m_server.Output().size();
    Run("V.VirtualWorld = 5");
    EXPECT_NE(Since(from).find("ev exited 1 0"), std::string::npos) << Since(from);
    EXPECT_EQ(Since(from).find("ev exited 2"), std::string::npos) << Since(from);

    // The player's world change takes him out before its event.
    from = m_server.Output().size();
    Run("FindPlayer(2).VirtualWorld = 3");
    const std::string seen = Since(from);
    ASSERT_NE(seen.find("ev exited 2 1"), std::string::npos) << seen;
    EXPECT_LT(seen.find("ev exited 2 1"), seen.find("ev world 2 3")) << seen;
    EXPECT_EQ(Eval("FindPlayer(0).RemoveFromVehicle() + \" \" + FindPlayer(0).ExitVehicle()"), "false false");
}

// A script removes a vehicle that one client drives and another is entering, a new vehicle
// takes its ID, and both clients go on reporting about it.
TEST_F(VehicleEntryE2E, ReportsAboutAVehicleWhoseIdWasGivenAway) {
    Run("V <- CreateVehicle(90, 0.0, 0.0, 0.0, 0.0)");
    Report(1, 29, [](CWireWriter& w) {
        Vehicle0(w);
        w.WriteC8(0);
    });
    Report(2, 76, [](CWireWriter& w) {
        Vehicle0(w);
        w.WriteCompactUInt(2);
    });
    Run("V.Remove(); V <- CreateVehicle(91, 0.0, 0.0, 0.0, 0.0)");
    for (size_t who : {1u, 2u}) {
        Report(who, 12, [](CWireWriter& w) {
            w.WriteCompactShort(0);
            w.WriteVector(0.0f, 0.0f, 1.0f);
            w.WriteFloat(0.0f);
            w.WriteC8(5);
        });
        Report(who, 28, Vehicle0);
        Report(who, 30, Vehicle0);
        Report(who, 75, [](CWireWriter& w) {
            w.WriteC8(14);
            w.WriteCompactUInt(0);
            w.WriteCompactUInt(12);
        });
    }
    // Each report about the new vehicle is handled as for any vehicle; none of the old state
    // reaches it, and the exits leave both of them on foot.
    EXPECT_EQ(Eval("FindPlayer(1).Vehicle == null && FindPlayer(2).Vehicle == null"), "true");
    EXPECT_EQ(Eval("V.Model"), "91");
}
