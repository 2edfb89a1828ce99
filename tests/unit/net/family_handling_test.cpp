// The handling messages of family 129 against bytes packed by hand, the record message decoded
// with the test client's own reader, and the damage model's changes with the messages a
// connected test client receives.
//
// Packing: bits fill each byte from the top. c8 is 1 + 4 bits up to 15, else 0 + 8 bits; cid
// 1 + 8 bits up to 255; cuint 256-65535 is 01 + 16 bits little-endian; 1500.0 is 44BB8000, sent
// 00 80 BB 44.
#include "net/family_handling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RakPeerInterface.h"
#include "core/handling_data.h"
#include "core/settings.h"
#include "net/codec.h"
#include "net/peer.h"
#include "net/vehicle_damage.h"
#include "script/events.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "unit/net/connected_client_fixture.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"

namespace {

// The whole used bytes are printed, including the zero bits that fill up the last one. The slot
// message, for example, has 18 bits after its header, so its final C0 is two data bits and six of
// padding.
std::string Hex(const CBitWriter& w) {
    return WireHex(w.GetData(), w.GetNumberOfBytesUsed());
}

class FamilyHandlingTest : public ::testing::Test {
protected:
    // The table is rebuilt around each test because the tests edit its records in place: one sets
    // model 90's mass to 1500, while another expects the default 1700 in a copy of that record.
    void SetUp() override { BuildDefaultHandlingData(); }
    void TearDown() override { FreeHandlingData(); }
};

}  // namespace

// Field messages: bit 1 + cid model for a model's record, bit 0 + cid slot for a copy, c8 field.
//   90 mass: 1 | 1 01011010 | 1 0000 | float 1500 -> D6 A0 01 01 76 88
//   130 mass: 1 | 1 10000010 | 1 0000 | float -> E0 A0 ...
//   slot 7 mass: 0 | 1 00000111 | 1 0000 | float -> 41 E0 ...
//   slot 7 drive type 'R': 0 | 1 00000111 | 1 0101 | 0 01010010 -> 41 EA 52
//   90 flags C00B: 1 | 1 01011010 | 0 00010110 | 01 0B C0 -> D6 82 C8 5E 00
TEST_F(FamilyHandlingTest, FieldAndSlotBytes) {
    CHandlingData* landstal = LookupModelHandling(90);
    ASSERT_NE(landstal, nullptr);
    landstal->mass = 1500.0f;
    // A record that has a model is addressed by it, so the changed index 40 must not show up in
    // the expected bytes.
    CHandlingData rumpo = *landstal;
    rumpo.model = 130;
    rumpo.index = 40;
    CHandlingData copy = *landstal;
    // Model 0 marks the record as a copy, which makes the writer send a 0 bit and the index, here
    // 7, as the slot.
    copy.model = 0;
    copy.index = 7;
    copy.driveType = 'R';

    struct Case {
        const CHandlingData* record;
        uint8_t field;
        const char* hex;
    };
    const Case cases[] = {
        {landstal, HF_MASS, "81 32 D6 A0 01 01 76 88"}, {&rumpo, HF_MASS, "81 32 E0 A0 01 01 76 88"},
        {&copy, HF_MASS, "81 32 41 E0 01 01 76 88"},    {&copy, HF_DRIVETYPE, "81 32 41 EA 52"},
        {landstal, HF_FLAGS, "81 32 D6 82 C8 5E 00"},
    };
    for (const Case& c : cases) {
        CBitWriter w;
        EXPECT_TRUE(WriteHandlingField(w, *c.record, c.field));
        EXPECT_EQ(Hex(w), c.hex) << int(c.field);
    }
    // A refused field must leave the writer empty, without even the two header bytes, so the
    // caller has nothing half-written to send.
    for (uint8_t field : {uint8_t(27), uint8_t(255)}) {
        CBitWriter w;
        EXPECT_FALSE(WriteHandlingField(w, *landstal, field));
        EXPECT_EQ(w.GetNumberOfBytesUsed(), 0u);
    }

    // 48: cid vehicle 0 (1 00000000), cid slot 7 (1 00000111) -> 80 41 C0
    CVehiclePool v(0, 30000, 60000);
    v.m_handlingSlot = 7;
    CBitWriter w;
    WriteVehicleHandlingSlot(w, v);
    EXPECT_EQ(Hex(w), "81 30 80 41 C0");
}

TEST_F(FamilyHandlingTest, RecordDecodesWithTheClientReader) {
    // The copy takes over model 90's values, but its own model becomes 0. The reads below must
    // follow the exact order of the writer, since each one starts at the bit where the last ended.
    CHandlingData* copy = AllocateVehicleHandling(90);
    ASSERT_NE(copy, nullptr);
    // A negative value takes the compact integer through its signed form; the default alone would
    // not show that the sign survives.
    copy->abs = -3;
    CBitWriter w;
    WriteHandlingRecord(w, *copy);
    CWireReader r(w.GetData(), w.GetNumberOfBytesUsed());
    EXPECT_EQ(r.ReadUInt8(), 129);
    EXPECT_EQ(r.ReadUInt8(), 49);
    EXPECT_EQ(r.ReadCompactId(), 0);  // slot
    EXPECT_EQ(r.ReadCompactId(), 0);  // model of a copy
    EXPECT_EQ(r.ReadC8(), 0);         // handling index of model 90
    float x, y, z;
    r.ReadVector(x, y, z);
    // A vector travels as its length and a scaled direction, so its components come back slightly
    // rounded. The plain floats further down are sent whole and are compared more strictly.
    EXPECT_NEAR(x, 2.0f, 0.001f);
    EXPECT_NEAR(y, 5.0f, 0.001f);
    EXPECT_NEAR(z, 2.0f, 0.001f);
    r.ReadVector(x, y, z);
    EXPECT_NEAR(z, 0.25f, 0.001f);
    const float floats[16] = {1700.0f, 0.85f, 20.0f, 160.0f, 6.2f,  0.6f, 35.0f, 0.85f,
                              0.51f,   2.0f,  0.1f,  0.25f,  -0.1f, 0.5f, 0.35f, 0.27f};
    for (float f : floats) EXPECT_FLOAT_EQ(r.ReadFloat(), f);
    EXPECT_EQ(r.ReadC8(), 'D');
    EXPECT_EQ(r.ReadC8(), '4');
    EXPECT_EQ(r.ReadC8(), 5);
    EXPECT_EQ(r.ReadC8(), 0);
    EXPECT_EQ(r.ReadC8(), 1);
    EXPECT_EQ(r.ReadInt32(), 85);
    EXPECT_EQ(r.ReadCompactInt(), -3);
    EXPECT_EQ(r.ReadCompactUInt(), 0xC00Bu);
    EXPECT_EQ(r.ReadCompactUInt(), 25000u);
    // Reading must not have run past the end of the message, which matching values alone would not
    // prove.
    EXPECT_FALSE(r.IsShort());
    EXPECT_LT(w.GetNumberOfBytesUsed(), 256u);
}

TEST(VehicleDamage, ComponentGroups) {
    struct Case {
        uint8_t component, group, index;
    };
    // The rows sit at the ends of the runs in which the index is the component less a fixed base:
    // 7 and 10 give 2 and 5, 11 and 15 give 0 and 4. Component 19 still maps to group 0, although
    // the collision test expects a hit on it to do nothing.
    const Case cases[] = {{0, 6, 0},  {1, 1, 0},  {4, 1, 3},  {5, 3, 0},  {6, 4, 1},  {7, 2, 2},
                          {10, 2, 5}, {11, 5, 0}, {15, 5, 4}, {16, 0, 5}, {18, 0, 7}, {19, 0, 8}};
    for (const Case& c : cases) {
        const SDamageComponent got = GetDamageComponentGroup(c.component);
        EXPECT_EQ(got.group, c.group) << int(c.component);
        EXPECT_EQ(got.index, c.index) << int(c.component);
    }
}

TEST(VehicleDamage, EngineRule) {
    VehicleDamageState s;
    // 224 is the last start with a fixed result. If the random part counted there, 224 + 31 would
    // give 255 instead of 250.
    for (uint8_t start : {uint8_t(0), uint8_t(100), uint8_t(224)}) {
        s.engine = start;
        EXPECT_TRUE(DamageEngine(s));
        EXPECT_EQ(s.engine, 250);
    }
    // From 225 on the random part counts: (e + r) mod 256, at least 250 (so 253 can fall to 250).
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        // The first seeding is used to predict the number, the second makes DamageEngine draw the
        // same one. This holds only while DamageEngine's first draw is the one it uses.
        std::srand(seed);
        const int r = std::rand() & 31;
        std::srand(seed);
        s.engine = 240;
        DamageEngine(s);
        // With r = 12, 240 becomes 252 and stays; with r = 5 it becomes 245 and is raised to 250.
        // With r = 20 the sum 260 wraps to 4 and also ends at 250.
        EXPECT_EQ(s.engine, (240 + r) % 256 >= 250 ? (240 + r) % 256 : 250) << seed;
        std::srand(seed);
        s.engine = 253;
        DamageEngine(s);
        EXPECT_EQ(s.engine, (253 + r) % 256 >= 250 ? (253 + r) % 256 : 250) << seed;
    }
}

namespace {

// A real peer, one connected test client and vehicle 0.
class VehicleDamageThread : public CConnectedClientTest {
protected:
    void SetUp() override {
        StartPeerWithClient("damage");
        // A failed ASSERT inside StartPeerWithClient leaves only that function, so the failure has
        // to be checked here before going on.
        if (HasFatalFailure()) return;
        m_vehicle = AllocateVehicle();
        ASSERT_NE(m_vehicle, nullptr);
        // The expected messages below contain vehicle ID 0.
        ASSERT_EQ(m_vehicle->GetID(), 0);
    }
    void TearDown() override {
        StopPeer();
        ReleaseAllVehicles();
    }
    // The case loop compares the complete result of each call, so it relies on a message being
    // handed out only once.
    std::vector<Bytes> VehicleMessages(int waitMs = 250) { return FamilyBytes(129, waitMs); }
    CVehiclePool* m_vehicle = nullptr;
};

}  // namespace

TEST_F(VehicleDamageThread, CollisionCasesOnVehicleZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Hit {
        uint8_t component;
        float impulse;
    };
    struct Case {
        const char* label;
        std::vector<Hit> hits;  // on a clear state
        bool lastResult;
        std::vector<Bytes> messages;
        uint8_t engine, door0, door2, wheel0;
        uint32_t lights, panels;
    };
    // In 81 2A 80 4A 20 the header is followed by 1 00000000 for vehicle 0, 1 0010 for door 2 and
    // 1 0001 for its new state 1; wheels (29) and panels (2B) use the same layout. Lights and the
    // engine change without a message of their own. Light n's state starts at bit 2n and panel n's
    // at bit 4n, so light 2 gives 0x10 and panel 2 gives 0x100. Thresholds differ by part: 50 is
    // enough for a door, 100 is too little for a wheel.
    const Case cases[] = {
        {"door 2", {{7, 50.0f}}, true, {{0x81, 0x2A, 0x80, 0x4A, 0x20}}, 0, 0, 1, 0, 0, 0},
        {"wheel below the threshold", {{1, 100.0f}}, false, {}, 0, 0, 0, 0, 0, 0},
        {"engine door", {{5, 200.0f}}, true, {{0x81, 0x2A, 0x80, 0x42, 0x20}}, 250, 1, 0, 0, 0, 0},
        {"light 1, engine, panel 1", {{12, 100.0f}}, true, {{0x81, 0x2B, 0x80, 0x46, 0x20}}, 250, 0, 0, 0, 0x4, 0x10},
        {"light 2, panel 2", {{13, 100.0f}}, true, {{0x81, 0x2B, 0x80, 0x4A, 0x20}}, 0, 0, 0, 0, 0x10, 0x100},
        {"panel 5", {{16, 100.0f}}, true, {{0x81, 0x2B, 0x80, 0x56, 0x20}}, 0, 0, 0, 0, 0, 0x100000},
        {"panel 7", {{18, 100.0f}}, true, {{0x81, 0x2B, 0x80, 0x5E, 0x20}}, 0, 0, 0, 0, 0, 0x10000000},
        {"component 0", {{0, 1000.0f}}, false, {}, 0, 0, 0, 0, 0, 0},
        {"a third wheel hit",
         {{1, 200.0f}, {1, 200.0f}, {1, 200.0f}},
         true,
         {{0x81, 0x29, 0x80, 0x42, 0x20}, {0x81, 0x29, 0x80, 0x42, 0x40}},
         0,
         0,
         0,
         2,
         0,
         0},
        {"component 19", {{19, 1000.0f}}, false, {}, 0, 0, 0, 0, 0, 0},
        {"component 200", {{200, 1000.0f}}, false, {}, 0, 0, 0, 0, 0, 0},
        {"NaN impulse", {{7, nan}}, false, {}, 0, 0, 0, 0, 0, 0},
        {"negative impulse", {{7, -1000.0f}}, false, {}, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        m_vehicle->m_damage.Clear();
        std::srand(7);
        bool result = false;
        // Only the last hit's result is kept. The third wheel hit returns true although the wheel
        // stays at 2 and no third message goes out.
        for (const Hit& h : c.hits)
            result = ApplyCollisionDamage(m_vehicle->m_damage, *m_vehicle, h.component, h.impulse);
        EXPECT_EQ(result, c.lastResult) << c.label;
        EXPECT_EQ(VehicleMessages(), c.messages) << c.label;
        const VehicleDamageState& s = m_vehicle->m_damage;
        EXPECT_EQ(s.engine, c.engine) << c.label;
        EXPECT_EQ(s.doors[0], c.door0) << c.label;
        EXPECT_EQ(s.doors[2], c.door2) << c.label;
        EXPECT_EQ(s.wheels[0], c.wheel0) << c.label;
        EXPECT_EQ(s.lights, c.lights) << c.label;
        EXPECT_EQ(s.panels, c.panels) << c.label;
    }
    // A door at 3 changes nothing more and sends nothing.
    m_vehicle->m_damage.doors[2] = 3;
    // The results differ on purpose: DamageDoor tells whether the door changed,
    // ApplyCollisionDamage whether the hit was strong enough for a part that takes damage.
    EXPECT_FALSE(DamageDoor(m_vehicle->m_damage, *m_vehicle, 2));
    EXPECT_TRUE(ApplyCollisionDamage(m_vehicle->m_damage, *m_vehicle, 7, 50.0f));
    EXPECT_TRUE(VehicleMessages().empty());
    ResetVehicleDamage(m_vehicle->m_damage);
    EXPECT_EQ(m_vehicle->m_damage.doors[2], 0);
}
