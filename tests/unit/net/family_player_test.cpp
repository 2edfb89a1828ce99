// Bit layouts of the family-128 sync messages and readers of the client's reports. Expected
// bits are written out field by field by hand (multi-byte values little-endian, bits of each
// byte from the most significant down).
#include "net/family_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/codec.h"
#include "net/family_player_handlers.h"

namespace {

struct Bits {
    std::vector<uint8_t> bytes;
    size_t count = 0;
};

// "1 0011 00000010" -> bits; blanks separate fields for the reader and are skipped.
Bits ParseBits(const std::string& text) {
    Bits b;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        if (b.count % 8 == 0) b.bytes.push_back(0);
        if (c == '1') b.bytes.back() |= static_cast<uint8_t>(0x80 >> (b.count % 8));
        ++b.count;
    }
    return b;
}

std::string WrittenBits(const CBitWriter& w) {
    std::string s;
    for (size_t i = 0; i < w.GetNumberOfBitsUsed(); ++i) s += (w.GetData()[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return s;
}

std::string Plain(const std::string& text) {
    std::string s;
    for (char c : text)
        if (c == '0' || c == '1') s += c;
    return s;
}

const char* HEADER_10 = "10000000 00001010 ";
const char* HEADER_11 = "10000000 00001011 ";

// Floats used below, little-endian.
const char* F_0 = "00000000 00000000 00000000 00000000 ";
const char* F_1 = "00000000 00000000 10000000 00111111 ";   // 1.0  = 3F800000
const char* F_2 = "00000000 00000000 00000000 01000000 ";   // 2.0  = 40000000
const char* F_M3 = "00000000 00000000 01000000 11000000 ";  // -3.0 = C0400000
const char* F_90 = "00000000 00000000 10110100 01000010 ";  // 90.0 = 42B40000
// vec (3, 0, 4): length 5.0 = 40A00000, then (0.6+1)*32767.5 -> 52428 = CCCC,
// (0+1)*32767.5 -> 32767 = 7FFF, (0.8+1)*32767.5 -> 58981 = E665.
const char* VEC_304 = "00000000 00000000 10100000 01000000 11001100 11001100 11111111 01111111 01100101 11100110 ";

struct LayoutCase {
    const char* name;
    void (*write)(CBitWriter&);
    std::string expected;
};

TEST(FamilyPlayerLayout, GoldenBits) {
    const LayoutCase cases[] = {
        {"key states", [](CBitWriter& w) { WriteKeyStatesMessage(w, 5, 0x1234); },
         "10000000 00000000 00000101 00110100 00010010"},
        {"on-foot standing, no armour",
         [](CBitWriter& w) {
             const float pos[3] = {1.0f, 2.0f, -3.0f}, vel[3] = {0, 0, 0};
             WriteOnFootSyncMessage(w, 3, 0x0102, pos, vel, 90.0f, 1, 0, 100, 0);
         },
         std::string(HEADER_10) + "1 0011 " + "00000010 00000001 " + F_1 + F_2 + F_M3 + F_0 + F_90 +
             "1 0001 1 0000 0 01100100 0"},
        {"on-foot moving with armour",
         [](CBitWriter& w) {
             const float pos[3] = {0, 0, 0}, vel[3] = {3.0f, 0.0f, 4.0f};
             WriteOnFootSyncMessage(w, 20, 0, pos, vel, 0.0f, 0, 31, 7, 50);
         },
         std::string(HEADER_10) + "0 00010100 " + "00000000 00000000 " + F_0 + F_0 + F_0 + VEC_304 + F_0 +
             "1 0000 0 00011111 1 0111 1 0 00110010"},
        {"reduced form standing: one velocity bit",
         [](CBitWriter& w) {
             const float pos[3] = {1.234f, -0.005f, 400.0f}, vel[3] = {0, 0, 0.0000005f};
             WriteOnFootPositionMessage(w, 3, pos, vel, 0.0f);
         },
         // 1.234 -> 123 fine (c16 10 bits, bit 1); -0.005 -> 0 fine (c16 6 bits, bit 1);
         // 400 -> 4000 = 0FA0 coarse (c16 17 bits, bit 0); velocity bit 0; angle.
         std::string(HEADER_11) + "1 0011 " + "1 0 01111011 1 " + "1 1 0000 1 " + "0 10100000 00001111 0 " + "0 " +
             F_0},
        {"reduced form moving",
         [](CBitWriter& w) {
             const float pos[3] = {-1.0f, 0.0f, 327.67f}, vel[3] = {3.0f, 0.0f, 4.0f};
             WriteOnFootPositionMessage(w, 3, pos, vel, 1.0f);
         },
         // -1.0 -> -100 = FF9C fine (17 bits); 0 fine; 327.67 is not inside the strict range:
         // 3276.7 -> 3276 = 0CCC coarse.
         std::string(HEADER_11) + "1 0011 " + "0 10011100 11111111 1 " + "1 1 0000 1 " + "0 11001100 00001100 0 " +
             "1 " + VEC_304 + F_1},
        {"passenger in no vehicle",
         [](CBitWriter& w) {
             const float pos[3] = {0, 0, 0};
             WritePassengerSyncMessage(w, 7, 65535, pos, 1.0f, 2);
         },
         std::string("10000000 00001100 ") + "1 0111 " + "0 11111111 11111111 " + F_0 + F_1 + "1 0010"},
        {"train passenger",
         [](CBitWriter& w) {
             const float pos[3] = {0, 0, 0};
             WriteTrainPassengerSyncMessage(w, 7, 12, pos, 0);
         },
         std::string("10000000 00001101 ") + "1 0111 " + "1 00001100 " + F_0 + "1 0000"},
        {"weapon sync",
         [](CBitWriter& w) {
             SAimBlock block;
             block.v[0][0] = 1.0f;
             block.v[3][2] = 2.0f;
             WriteWeaponSyncMessage(w, 9, block, 2, 25, 300);
         },
         std::string("10000000 00010010 ") + "00001001 " + F_1 + F_0 + F_0 + F_0 + F_0 + F_0 + F_0 + F_0 + F_0 + F_0 +
             F_0 + F_2 + "1 0010 " + "0 00011001 " + "0 1 00101100 00000001"},
    };
    for (const LayoutCase& c : cases) {
        CBitWriter w;
        c.write(w);
        EXPECT_EQ(WrittenBits(w), Plain(c.expected)) << c.name;
    }
}

// The vector form of the weapon report is relayed with the client's own bits, whatever the
// server would have encoded from the decoded values.
TEST(FamilyPlayerLayout, WeaponVectorRelayKeepsReportBits) {
    // V1: length 2.0 with components 1234, 8000, FFFF (does not survive a decode/encode);
    // V2: length 0; V3: cvec (5 fine, 0 fine, -1 coarse); V4: cvec (255 coarse, 0, 0).
    const std::string vectors = std::string(
                                    "00000000 00000000 00000000 01000000 00110100 00010010 00000000 10000000 "
                                    "11111111 11111111 ") +
                                F_0 + "1 1 0101 1  1 1 0000 1  0 11111111 11111111 0 " +
                                "1 0 11111111 0  1 1 0000 1  1 1 0000 1 ";
    const Bits report = ParseBits(std::string("10000000 00010011 ") + vectors + "1 0011");
    CBitReader r(report.bytes.data(), report.bytes.size());
    SMessageHeader header;
    ASSERT_TRUE(ReadMessageHeader(r, header));
    SWeaponSyncReport out;
    ReadWeaponVectorSyncReport(r, report.bytes.data(), report.bytes.size(), out);
    EXPECT_FALSE(r.IsShort());
    EXPECT_EQ(out.weaponState, 3);
    EXPECT_FLOAT_EQ(out.aim.v[2][0], 0.05f);
    EXPECT_FLOAT_EQ(out.aim.v[3][0], 25.5f);

    CBitWriter w;
    WriteWeaponVectorSyncMessage(w, 200, out.aim, out.weaponState);
    EXPECT_EQ(WrittenBits(w), Plain(std::string("10000000 00010011 11001000 ") + vectors + "1 0011"));
}

// A report cut anywhere reads as zeros; the on-foot state then reads as 4.
TEST(FamilyPlayerReports, OnFootSyncShortAndFull) {
    {
        CBitWriter w;
        w.WriteUInt16(0x0040);
        w.WriteFloat(1.0f);
        w.WriteFloat(2.0f);
        w.WriteFloat(3.0f);
        w.WriteVector(0, 0, 0);
        w.WriteFloat(90.0f);
        w.WriteC8(1);
        w.WriteC8(31);
        w.WriteC8(80);
        w.WriteBit(false);
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        SOnFootSyncReport out;
        ReadOnFootSyncReport(r, out);
        EXPECT_EQ(out.keys, 0x0040);
        EXPECT_EQ(out.position[2], 3.0f);
        EXPECT_EQ(out.heading, 90.0f);
        EXPECT_EQ(out.footState, 1);
        EXPECT_EQ(out.weapon, 31);
        EXPECT_EQ(out.health, 80);
        EXPECT_EQ(out.armour, 0);
    }
    {
        const uint8_t cut[] = {0x40, 0x00, 0x00, 0x00};
        CBitReader r(cut, sizeof cut);
        SOnFootSyncReport out;
        ReadOnFootSyncReport(r, out);
        EXPECT_TRUE(r.IsShort());
        EXPECT_EQ(out.keys, 0x0040);
        EXPECT_EQ(out.position[0], 0.0f);
        EXPECT_EQ(out.footState, 4);
        EXPECT_EQ(out.health, 0);
    }
}

TEST(FamilyPlayerReports, SpawnDeathFallAndPosition) {
    CBitWriter w;
    w.WriteC8(3);
    w.WriteVector(3.0f, 0.0f, 4.0f);
    w.WriteFloat(180.0f);
    CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
    SSpawnReport spawn;
    ReadSpawnReport(r, spawn);
    EXPECT_EQ(spawn.spawnClass, 3);
    EXPECT_NEAR(spawn.position[0], 3.0f, 0.001f);
    EXPECT_NEAR(spawn.position[2], 4.0f, 0.001f);
    EXPECT_EQ(spawn.heading, 180.0f);

    const uint8_t death[] = {255, 22, 9};
    CBitReader d(death, sizeof death);
    SDeathReport dr;
    ReadDeathReport(d, dr);
    EXPECT_EQ(dr.killer, 255);
    EXPECT_EQ(dr.reason, 22);
    EXPECT_EQ(dr.bodyPart, 9);

    CBitWriter f;
    f.WriteCompactInt(-128);
    f.WriteCompactInt(70000);
    f.WriteC8(7);
    f.WriteVector(1, 2, 3);
    CBitReader fr(f.GetData(), f.GetNumberOfBytesUsed());
    SFallReport fall;
    ReadFallReport(fr, fall);
    EXPECT_EQ(fall.first, -128);
    EXPECT_EQ(fall.second, 70000);
    EXPECT_EQ(fall.third, 7);

    CBitWriter p;
    p.WriteCompressedVector(1.23f, -5.0f, 1000.0f);
    p.WriteBit(false);
    p.WriteFloat(45.0f);
    CBitReader pr(p.GetData(), p.GetNumberOfBytesUsed());
    SOnFootPositionReport pos;
    ReadOnFootPositionReport(pr, pos);
    EXPECT_FLOAT_EQ(pos.position[0], 1.23f);
    EXPECT_FLOAT_EQ(pos.position[1], -5.0f);
    EXPECT_FLOAT_EQ(pos.position[2], 1000.0f);
    EXPECT_EQ(pos.velocity[0], 0.0f);
    EXPECT_EQ(pos.heading, 45.0f);
}

}  // namespace
