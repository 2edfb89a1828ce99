// Families 134 and 135 against bytes packed by hand, and the world steps' messages as a test
// client receives them.
//
// Packing: bits fill each byte from the top; c8 is 1 + 4 bits up to 15, else 0 + 8 bits; cid
// 1 + 8 bits up to 255, else 0 + 16 bits little-endian; floats little-endian (1.5 = 3FC00000,
// 0.01 = 3C23D70A); vec (0, 0, 0) is its length alone, 32 zero bits; vec (0, 0, 5) is the length
// 40A00000 then 7FFF 7FFF FFFF. Family 135 starts with 1B and eight bytes of time.
#include "net/family_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RakPeerInterface.h"
#include "core/settings.h"
#include "net/codec.h"
#include "net/family_camera.h"
#include "net/peer.h"
#include "net/world_settings.h"
#include "net/world_steps.h"
#include "script/events.h"
#include "testclient/client.h"
#include "unit/net/connected_client_fixture.h"
#include "world/player_pool.h"
#include "world/server_wide.h"
#include "world/world_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const CBitWriter& w) {
    return Bytes(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
}

std::string Bits(const CBitWriter& w) {
    std::string s;
    for (size_t i = 0; i < w.GetNumberOfBitsUsed(); ++i) s += (w.GetData()[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return s;
}

std::string Plain(const char* spaced) {
    std::string s;
    for (const char* p = spaced; *p; ++p)
        if (*p == '0' || *p == '1') s += *p;
    return s;
}

const float ORIGIN[3] = {0.0f, 0.0f, 0.0f};
const float UP5[3] = {0.0f, 0.0f, 5.0f};

}  // namespace

TEST(FamilyCameraTest, PayloadsMatchHandPackedBytes) {
    struct Case {
        const char* label;
        std::function<void(CBitWriter&)> write;
        Bytes bytes;
    };
    const Case cases[] = {
        {"restore", [](CBitWriter& w) { WriteCameraRestore(w); }, {0x86, 0x80}},
        {"fade 1.5 in", [](CBitWriter& w) { WriteCameraFade(w, 1.5f, true); }, {0x86, 0x88, 0x00, 0x06, 0x01, 0xFC}},
        {"fade 1.5 in, 300 0 0",
         [](CBitWriter& w) { WriteCameraFadeColour(w, 1.5f, true, 300, 0, 0); },
         {0x86, 0x88, 0x00, 0x06, 0x01, 0xFE, 0x2C, 0x84, 0x00}},
        {"shake 300", [](CBitWriter& w) { WriteCameraShake(w, 300); }, {0x86, 0x90, 0xB0, 0x04}},
    };
    for (const Case& c : cases) {
        CBitWriter w;
        c.write(w);
        EXPECT_EQ(BytesOf(w), c.bytes) << c.label;
    }

    CBitWriter w;
    WriteCameraMatrix(w, UP5, ORIGIN, UP5);
    const char* vec005 = "00000000 00000000 10100000 01000000 11111111 01111111 11111111 01111111 11111111 11111111";
    EXPECT_EQ(Bits(w), Plain("10000110 10011") + Plain(vec005) + std::string(32, '0') + Plain(vec005));
}

TEST(FamilyWorldTest, PayloadsMatchHandPackedBytes) {
    const CServerSettings saved = g_settings;
    g_settings.hour = 12;
    g_settings.minute = 30;
    g_settings.timelock = true;
    g_settings.gravity = 0.01f;
    g_serverWide.weather = 3;
    struct Case {
        const char* label;
        std::function<void(CBitWriter&)> write;
        Bytes bytes;  // after the timestamp
    };
    const Case cases[] = {
        {"weather 3", [](CBitWriter& w) { WriteWeather(w); }, {0x87, 0x84, 0xC0}},
        {"time 12:30", [](CBitWriter& w) { WriteGameTime(w); }, {0x87, 0x97, 0x03, 0xC0}},
        {"time lock", [](CBitWriter& w) { WriteTimeLock(w); }, {0x87, 0x9C}},
        {"gravity 0.01", [](CBitWriter& w) { WriteGravity(w); }, {0x87, 0xA0, 0x56, 0xB9, 0x19, 0xE0}},
        {"explosion 5 at the origin",
         [](CBitWriter& w) { WriteExplosionCreate(w, ORIGIN, 5); },
         {0x87, 0xB8, 0x00, 0x00, 0x00, 0x05, 0x40}},
        {"all fires out", [](CBitWriter& w) { WriteFireExtinguishAll(w); }, {0x87, 0xC8}},
        {"bridge rise", [](CBitWriter& w) { WriteBridgeClose(w, true); }, {0x87, 0xD4}},
        {"bridge up at once", [](CBitWriter& w) { WriteBridgeClose(w, false); }, {0x87, 0xD0}},
        {"bridge lowered", [](CBitWriter& w) { WriteBridgeOpen(w); }, {0x87, 0xD8}},
        {"garage 26 open", [](CBitWriter& w) { WriteGarageOpen(w, 26); }, {0x87, 0xE0, 0x68}},
    };
    for (const Case& c : cases) {
        CBitWriter w;
        c.write(w);
        Bytes all = BytesOf(w);
        ASSERT_GE(all.size(), 9u) << c.label;
        EXPECT_EQ(all[0], 0x1B) << c.label;
        EXPECT_EQ(Bytes(all.begin() + 9, all.end()), c.bytes) << c.label;
    }
    g_settings = saved;
    g_serverWide.weather = 0;
}

namespace {

// A real peer and one connected test client: what the world steps send, as it arrives.
class WorldStepsThread : public CConnectedClientTest {
protected:
    void SetUp() override {
        ResetWorldClock();
        StartPeerWithClient("world");
    }
    void TearDown() override {
        StopPeer();
        ResetWorldClock();
    }
    // The world sub-IDs that arrive within the wait, in order.
    std::vector<int> WorldSubIds(int waitMs = 300) {
        std::vector<int> ids;
        for (const SReceivedMessage& m : FamilyMessages(135, waitMs)) ids.push_back(m.subId);
        return ids;
    }
};

}  // namespace

TEST_F(WorldStepsThread, StepsTellTheClientsWhatTheyChange) {
    g_settings.minute_length_ms = 1000.0f;
    SetClockTime(10, 15);
    ProcessTime(1000);  // within the hour: the event only
    EXPECT_TRUE(WorldSubIds().empty());
    SetClockTime(23, 59);
    ProcessTime(2000);  // a new hour: the time goes out
    EXPECT_EQ(WorldSubIds(), std::vector<int>{WORLD_GAME_TIME});

    StartWorldClock();
    ProcessWeather(1);
    EXPECT_EQ(WorldSubIds(), std::vector<int>{WORLD_WEATHER});

    // The bridge rises, goes up, then islands 2 lower it: the clients are told it is down.
    ProcessBridge(40000);
    ProcessBridge(50000);
    ASSERT_EQ(g_serverWide.bridgeState, 2);
    ASSERT_TRUE(SetIslandsSetting(2, true));
    EXPECT_EQ(WorldSubIds(), (std::vector<int>{WORLD_BRIDGE_CLOSE, WORLD_BRIDGE_OPEN}));
    EXPECT_EQ(g_serverWide.bridgeState, 0);
    // Up again, then islands 1: told lowered, and held there.
    UpdateSSVBridge(60000);
    UpdateSSVBridge(70000);
    ASSERT_EQ(g_serverWide.bridgeState, 2);
    ASSERT_TRUE(SetIslandsSetting(1, false));
    EXPECT_EQ(WorldSubIds(), (std::vector<int>{WORLD_BRIDGE_CLOSE, WORLD_BRIDGE_OPEN}));
    EXPECT_TRUE(g_settings.bridge_lock);
    // Already down: no lowering is sent.
    ASSERT_TRUE(SetIslandsSetting(0, false));
    EXPECT_TRUE(WorldSubIds().empty());
}
