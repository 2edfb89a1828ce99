// Family-129 vehicle messages through their Write... twins: byte vectors worked out by hand
// from the field encodings, and the sync layouts decoded with the test client's own reader.
#include "net/family_vehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/car_colours.h"
#include "net/codec.h"
#include "testclient/encoder.h"
#include "world/player_pool.h"
#include "world/vehicle_pool.h"

namespace {

std::string Hex(const CBitWriter& w) {
    return WireHex(w.GetData(), w.GetNumberOfBytesUsed());
}

CWireReader ReaderOf(const CBitWriter& w) {
    return CWireReader(w.GetData(), w.GetNumberOfBytesUsed());
}

TEST(FamilyVehicle, HealthByte) {
    const std::pair<float, uint8_t> cases[] = {
        {1000.0f, 250},
        {999.9f, 249},
        {1024.0f, 0},  // 256 does not fit: the low 8 bits
        {250.0f, 62},
        {-4.0f, 255},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VehicleHealthByte(c.first), c.second) << c.first;
}

// Each vector: the header 81 and the sub-ID, then the fields bit by bit.
//   remove 300: c16 of 012C is 0 then 2C 01 -> 0 00101100 00000001
//   health 999.9 -> byte 249: cid 0 (1 00000000), c8 249 (0 11111001)
//   door 6: cid 0, c8 6 (1 0110), c8 0 (1 0000): a door beyond 5 has status 0
//   creation of model 90 at (1.5, -2.25, 10.0) angle 90, island 2, RGB colours 0, doors 0:
//     cid 0; cint 90 (101 01011010); cvec 150 (0 10010110, 1), -225 as FF1F (0 00011111 11111111, 1),
//     1000 as 03E8 (0 11101000 00000011, 1); float 90 (00 00 B4 42); six c8 0 (1 0000 each);
//     c8 2 (1 0010); c8 0 (1 0000); six c8 0.
TEST(FamilyVehicle, ByteVectors) {
    CVehiclePool v300(300, 30000, 60000);
    CVehiclePool v0(0, 30000, 60000);
    struct Case {
        const char* name;
        std::function<void(CBitWriter&)> write;
        const char* hex;
    };
    const Case cases[] = {
        {"remove 300", [&](CBitWriter& w) { WriteVehicleRemove(w, v300); }, "81 07 16 00 80"},
        {"health 999.9",
         [&](CBitWriter& w) {
             v0.m_health = 999.9f;
             WriteVehicleProperty(w, ESend::VehicleHealth, v0);
         },
         "81 0A 80 3E 40"},
        {"door 6", [&](CBitWriter& w) { WriteVehicleProperty(w, ESend::VehicleDoorStatus, v0, 6); }, "81 2A 80 5A 00"},
        {"creation",
         [&](CBitWriter& w) {
             CVehiclePool v(0, 30000, 60000);
             v.SetModel(90);
             v.m_position = CVector3{1.5f, -2.25f, 10.0f};
             v.m_angle = 90.0f;
             v.m_colour1 = v.m_colour2 = 255;
             v.SetStatusByte(2);
             WriteVehicleCreate(w, v);
         },
         "81 06 80 55 AA 5A 1F FF BA 00 E0 00 16 88 50 84 21 08 4A 10 84 21 08 00"},
        // wheel 1 status 2: cid 0, c8 1 (1 0001), c8 2 (1 0010).
        {"wheel", [&](CBitWriter& w) { WriteVehicleProperty(w, ESend::VehicleWheelStatus, v0, 1, 2); },
         "81 29 80 46 40"},
        // explode by player 7: cid 0, c8 7 (1 0111).
        {"explode", [&](CBitWriter& w) { WriteVehicleProperty(w, ESend::VehicleExplode, v0, 7); }, "81 13 80 5C"},
        // fix: the ID alone.
        {"fix", [&](CBitWriter& w) { WriteVehicleProperty(w, ESend::VehicleFix, v0); }, "81 14 80 00"},
        // engine state on: cid 0, bit 1.
        {"engine", [&](CBitWriter& w) { WriteVehicleProperty(w, ESend::VehicleEngineState, v0, 1); }, "81 24 80 40"},
        // radio 300 travels as its low 8 bits, 44: c8 0 00101100.
        {"radio", [&](CBitWriter& w) { WriteVehicleProperty(w, ESend::VehicleRadio, v0, 300 & 0xFF); },
         "81 26 80 0B 00"},
        // panel 1 of panels 0x30: (0x30 >> 4) & 15 = 3: c8 1, c8 3.
        {"panel",
         [&](CBitWriter& w) {
             v0.m_damage.panels = 0x30;
             WriteVehicleProperty(w, ESend::VehiclePanelStatus, v0, 1);
         },
         "81 2B 80 46 60"},
    };
    for (const Case& c : cases) {
        CBitWriter w;
        c.write(w);
        EXPECT_EQ(Hex(w), c.hex) << c.name;
    }
}

// The colour block carries the palette colours when both name an entry, else the RGB colours;
// the fields after it stay where they are.
TEST(FamilyVehicle, ColourBlockFallsBackToTheRgbColours) {
    BuildDefaultCarColours();  // 95 entries: 0 (5, 5, 5), 1 (245, 245, 245), 2 (42, 119, 161)
    struct Case {
        uint8_t colour1, colour2;
        uint8_t expected[6];
    };
    const Case cases[] = {
        {0, 1, {5, 5, 5, 245, 245, 245}},
        {2, 200, {9, 8, 7, 0, 0, 0}},  // no entry 200
        {255, 1, {9, 8, 7, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CVehiclePool v(4, 30000, 60000);
        v.SetModel(90);
        v.m_colour1 = c.colour1;
        v.m_colour2 = c.colour2;
        v.m_rgbColour1 = CRgba{9, 8, 7, 255};
        v.SetStatusByte(3);
        CBitWriter w;
        WriteVehicleCreate(w, v);
        CWireReader r = ReaderOf(w);
        r.ReadUInt8();
        r.ReadUInt8();
        EXPECT_EQ(r.ReadCompactId(), 4);
        EXPECT_EQ(r.ReadCompactInt(), 90);
        float x, y, z;
        r.ReadCompressedVector(x, y, z);
        r.ReadFloat();
        for (uint8_t e : c.expected) EXPECT_EQ(r.ReadC8(), e) << int(c.colour1) << " " << int(c.colour2);
        EXPECT_EQ(r.ReadC8(), 3);  // the island
        EXPECT_EQ(r.ReadC8(), 0);  // the add-on
        for (int door = 0; door < 6; ++door) EXPECT_EQ(r.ReadC8(), 0);
        EXPECT_FALSE(r.IsShort());
    }
    FreeCarColourSets();
    FreePalette();
}

// The sync layouts, read back field by field by the test client's reader.
class DriverSyncLayout : public ::testing::Test {
protected:
    void SetUp() override {
        m_driver = AllocatePlayer(2);
        m_vehicle.m_position = CVector3{3.0f, 0.0f, 4.0f};
        m_vehicle.m_angle = 90.0f;
        for (int i = 0; i < 9; ++i) m_vehicle.m_orientation[i] = (i % 4 == 0) ? 1.0f : 0.0f;
        m_vehicle.SetFlag2(VEHICLE_SIREN, true);
    }
    void TearDown() override { ReleaseAllPlayers(); }

    static void Header(CWireReader& r, uint8_t sub) {
        EXPECT_EQ(r.ReadUInt8(), 129);
        EXPECT_EQ(r.ReadUInt8(), sub);
        EXPECT_EQ(r.ReadCompactId(), 5);
    }
    static void Done(const CWireReader& r) {
        EXPECT_FALSE(r.IsShort());
        EXPECT_LT(r.Remaining(), 8u);  // only the padding of the last byte
    }
    static void ExpectVec(CWireReader& r, float x, float y, float z, float tolerance) {
        float a, b, c;
        r.ReadVector(a, b, c);
        EXPECT_NEAR(a, x, tolerance);
        EXPECT_NEAR(b, y, tolerance);
        EXPECT_NEAR(c, z, tolerance);
    }

    CPlayerPool* m_driver = nullptr;
    CVehiclePool m_vehicle{5, 30000, 60000};
};

TEST_F(DriverSyncLayout, FullFormStandingAndMoving) {
    for (bool moving : {false, true}) {
        m_vehicle.m_velocity = moving ? CVector3{1.0f, 2.0f, -3.0f} : CVector3{};
        m_vehicle.m_turnSpeed = moving ? CVector3{0.0f, 0.0f, 0.5f} : CVector3{};
        CBitWriter w;
        WriteDriverSync(w, *m_driver, m_vehicle);
        CWireReader r = ReaderOf(w);
        Header(r, 0);
        EXPECT_EQ(r.ReadC8(), 2);
        ExpectVec(r, 3.0f, 0.0f, 4.0f, 0.001f);
        EXPECT_EQ(r.ReadBit(), moving);
        if (moving) {
            EXPECT_FLOAT_EQ(r.ReadFloat(), 1.0f);
            EXPECT_FLOAT_EQ(r.ReadFloat(), 2.0f);
            EXPECT_FLOAT_EQ(r.ReadFloat(), -3.0f);
        }
        EXPECT_EQ(r.ReadBit(), moving);
        if (moving) {
            EXPECT_FLOAT_EQ(r.ReadFloat(), 0.0f);
            EXPECT_FLOAT_EQ(r.ReadFloat(), 0.0f);
            EXPECT_FLOAT_EQ(r.ReadFloat(), 0.5f);
        }
        for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(r.ReadFloat(), m_vehicle.m_orientation[i]) << i;
        EXPECT_FLOAT_EQ(r.ReadFloat(), 90.0f);
        EXPECT_TRUE(r.ReadBit());  // the siren
        Done(r);
    }
}

TEST_F(DriverSyncLayout, ReducedFormEndsInZeroAndPositionSyncInTheSiren) {
    m_vehicle.m_velocity = CVector3{0.0f, 3.0f, 4.0f};
    for (bool reduced : {true, false}) {
        CBitWriter w;
        if (reduced)
            WriteDriverSyncReduced(w, *m_driver, m_vehicle);
        else
            WriteDriverPositionSync(w, *m_driver, m_vehicle);
        CWireReader r = ReaderOf(w);
        Header(r, 1);
        EXPECT_EQ(r.ReadC8(), 2);
        float x, y, z;
        r.ReadCompressedVector(x, y, z);
        EXPECT_NEAR(x, 3.0f, 0.01f);
        EXPECT_NEAR(z, 4.0f, 0.01f);
        EXPECT_TRUE(r.ReadBit());
        ExpectVec(r, 0.0f, 3.0f, 4.0f, 0.001f);
        EXPECT_FLOAT_EQ(r.ReadFloat(), 90.0f);
        EXPECT_EQ(r.ReadBit(), !reduced) << "reduced " << reduced;
        Done(r);
    }
}

TEST_F(DriverSyncLayout, StatusRespawnAndHealthRelay) {
    m_vehicle.m_health = 1000.0f;
    m_vehicle.m_engineDamage = 30;
    {
        CBitWriter w;
        WriteVehicleStatusSync(w, m_vehicle, true);
        CWireReader r = ReaderOf(w);
        Header(r, 2);
        ExpectVec(r, 3.0f, 0.0f, 4.0f, 0.001f);
        EXPECT_FLOAT_EQ(r.ReadFloat(), 90.0f);
        EXPECT_FALSE(r.ReadBit());  // standing
        EXPECT_FALSE(r.ReadBit());
        EXPECT_EQ(r.ReadC8(), 250);
        EXPECT_EQ(r.ReadC8(), 30);
        EXPECT_TRUE(r.ReadBit());
        Done(r);
    }
    {
        m_vehicle.m_spawnPosition = CVector3{-1.25f, 400.0f, 2.0f};
        m_vehicle.m_spawnAngle = 45.0f;
        m_vehicle.m_spawnRgbColour1 = CRgba{10, 20, 300, 255};
        m_vehicle.m_spawnStatusByte = 3;
        CBitWriter w;
        WriteVehicleRespawn(w, m_vehicle);
        CWireReader r = ReaderOf(w);
        Header(r, 5);
        float x, y, z;
        r.ReadCompressedVector(x, y, z);
        EXPECT_NEAR(x, -1.25f, 0.01f);
        EXPECT_NEAR(y, 400.0f, 0.1f);  // beyond 327.67: tenths
        EXPECT_FLOAT_EQ(r.ReadFloat(), 45.0f);
        const uint8_t colours[6] = {10, 20, 300 & 0xFF, 0, 0, 0};
        for (uint8_t c : colours) EXPECT_EQ(r.ReadC8(), c);
        EXPECT_EQ(r.ReadC8(), 3);
        Done(r);
    }
    {
        CBitWriter relay;
        WriteVehicleHealthChange(relay, m_vehicle);
        CWireReader r = ReaderOf(relay);
        Header(r, 10);
        EXPECT_EQ(r.ReadC8(), 250);
        EXPECT_EQ(r.ReadC8(), 30);  // the relay carries the engine damage too
        Done(r);
        CBitWriter script;
        WriteVehicleProperty(script, ESend::VehicleHealth, m_vehicle);
        CWireReader s = ReaderOf(script);
        Header(s, 10);
        EXPECT_EQ(s.ReadC8(), 250);
        Done(s);
    }
}

}  // namespace
