// Family-128 player messages: the sync layouts and the readers of the client's reports, the
// handlers, and every builder through a loopback peer. Expected bits are written out field by
// field by hand (multi-byte values little-endian, bits of each byte from the most significant down).
#include "net/family_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RakPeerInterface.h"
#include "core/settings.h"
#include "net/codec.h"
#include "net/family_player_handlers.h"
#include "net/peer.h"
#include "testclient/client.h"
#include "testclient/encoder.h"
#include "world/player_pool.h"
#include "world/spawn_pool.h"

namespace {

// count is the length in bits, while bytes is rounded up to whole bytes with zeros in the tail. "1
// 0011" becomes the one byte 0x98 with a count of 5.
struct Bits {
    std::vector<uint8_t> bytes;
    size_t count = 0;
};

// "1 0011 00000010" -> bits; blanks separate fields for the reader and are skipped.
Bits ParseBits(const std::string& text) {
    Bits b;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        // A zero byte is added just before the first bit that needs it. The next line then has to
        // set ones and can skip zeros, and an empty text gives no bytes at all.
        if (b.count % 8 == 0) b.bytes.push_back(0);
        if (c == '1') b.bytes.back() |= static_cast<uint8_t>(0x80 >> (b.count % 8));
        ++b.count;
    }
    return b;
}

// Stops at the number of bits used, not at the byte boundary, so a message that is one bit too
// long or too short fails the comparison. Comparing bytes would hide a missing zero bit in the
// padding.
std::string WrittenBits(const CBitWriter& w) {
    std::string s;
    for (size_t i = 0; i < w.GetNumberOfBitsUsed(); ++i) s += (w.GetData()[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return s;
}

// Drops everything but the two digits, so expected strings can be grouped by field with blanks in
// whatever way reads best.
std::string Plain(const std::string& text) {
    std::string s;
    for (char c : text)
        if (c == '0' || c == '1') s += c;
    return s;
}

// Family 128 and the sub-ID as two plain bytes, here 10. In these layouts the sub-ID is not packed
// as c8, so the fields after it start on a byte boundary.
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

// write is a plain function pointer, so the lambdas below cannot capture anything. That is why the
// positions, velocities and aim block of a case are declared inside its own lambda.
struct LayoutCase {
    const char* name;
    void (*write)(CBitWriter&);
    std::string expected;
};

// Runs the layout writers without a network and compares whole messages bit for bit. The inputs
// are picked so that both the short and the long form of the packed fields turn up, along with the
// optional fields present and absent.
TEST(FamilyPlayerLayout, GoldenBits) {
    const LayoutCase cases[] = {
        {"key states", [](CBitWriter& w) { WriteKeyStatesMessage(w, 5, 0x1234); },
         "10000000 00000000 00000101 00110100 00010010"},
        {"on-foot standing, no armour",
         [](CBitWriter& w) {
             // A velocity of zero is sent as its length alone, so F_0 stands where ten bytes would
             // otherwise be. After the heading come foot state 1, weapon 0 and health 100, which
             // is above 15 and so takes the long form. The last 0 bit says that no armour value
             // follows.
             const float pos[3] = {1.0f, 2.0f, -3.0f}, vel[3] = {0, 0, 0};
             WriteOnFootSyncMessage(w, 3, 0x0102, pos, vel, 90.0f, 1, 0, 100, 0);
         },
         std::string(HEADER_10) + "1 0011 " + "00000010 00000001 " + F_1 + F_2 + F_M3 + F_0 + F_90 +
             "1 0001 1 0000 0 01100100 0"},
        {"on-foot moving with armour",
         [](CBitWriter& w) {
             // The other branches of the same layout: player 20 and weapon 31 no longer fit four
             // bits and take the long c8 form, while health 7 fits the short one. Armour 50 is
             // announced by a 1 bit and then written as c8.
             const float pos[3] = {0, 0, 0}, vel[3] = {3.0f, 0.0f, 4.0f};
             WriteOnFootSyncMessage(w, 20, 0, pos, vel, 0.0f, 0, 31, 7, 50);
         },
         std::string(HEADER_10) + "0 00010100 " + "00000000 00000000 " + F_0 + F_0 + F_0 + VEC_304 + F_0 +
             "1 0000 0 00011111 1 0111 1 0 00110010"},
        {"reduced form standing: one velocity bit",
         [](CBitWriter& w) {
             // The z velocity is tiny but not zero, and is still expected to count as standing:
             // one 0 bit and no vector. The scaled coordinates drop their fraction toward zero, so
             // 123.4 gives 123 and -0.5 gives 0.
             const float pos[3] = {1.234f, -0.005f, 400.0f}, vel[3] = {0, 0, 0.0000005f};
             WriteOnFootPositionMessage(w, 3, pos, vel, 0.0f);
         },
         // 1.234 -> 123 fine (c16 10 bits, bit 1); -0.005 -> 0 fine (c16 6 bits, bit 1);
         // 400 -> 4000 = 0FA0 coarse (c16 17 bits, bit 0); velocity bit 0; angle.
         std::string(HEADER_11) + "1 0011 " + "1 0 01111011 1 " + "1 1 0000 1 " + "0 10100000 00001111 0 " + "0 " +
             F_0},
        {"reduced form moving",
         [](CBitWriter& w) {
             // A moving player gets a 1 bit and then the full vector, unlike the full sync above,
             // which has no such bit. -100 is FF9C, whose upper byte is not zero, so a small
             // negative coordinate still costs 17 bits.
             const float pos[3] = {-1.0f, 0.0f, 327.67f}, vel[3] = {3.0f, 0.0f, 4.0f};
             WriteOnFootPositionMessage(w, 3, pos, vel, 1.0f);
         },
         // -1.0 -> -100 = FF9C fine (17 bits); 0 fine; 327.67 is not inside the strict range:
         // 3276.7 -> 3276 = 0CCC coarse.
         std::string(HEADER_11) + "1 0011 " + "0 10011100 11111111 1 " + "1 1 0000 1 " + "0 11001100 00001100 0 " +
             "1 " + VEC_304 + F_1},
        {"passenger in no vehicle",
         [](CBitWriter& w) {
             // 65535 has a non-zero upper byte, so the vehicle takes the long form with both
             // bytes. The heading comes between the position and the seat.
             const float pos[3] = {0, 0, 0};
             WritePassengerSyncMessage(w, 7, 65535, pos, 1.0f, 2);
         },
         std::string("10000000 00001100 ") + "1 0111 " + "0 11111111 11111111 " + F_0 + F_1 + "1 0010"},
        {"train passenger",
         [](CBitWriter& w) {
             // Same order as the passenger message but without a heading: the seat follows
             // directly on the position. Vehicle 12 fits one byte, so it is a 1 bit and that byte.
             const float pos[3] = {0, 0, 0};
             WriteTrainPassengerSyncMessage(w, 7, 12, pos, 0);
         },
         std::string("10000000 00001101 ") + "1 0111 " + "1 00001100 " + F_0 + "1 0000"},
        {"weapon sync",
         [](CBitWriter& w) {
             // Only the first and the last of the twelve floats are set, so a block written in
             // another row or column order would put the ones in the wrong place. The player ID
             // here is a full byte, 00001001, not c8 as in the sync messages above.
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
    // The report is put together from bits because the writer would not produce these. Minus 1
    // coarse means -0.1 and 255 coarse means 25.5, both of which lie inside the fine range, so
    // encoding them again would give -10 and 2550 with the fine bit set.
    const Bits report = ParseBits(std::string("10000000 00010011 ") + vectors + "1 0011");
    CBitReader r(report.bytes.data(), report.bytes.size());
    SMessageHeader header;
    // Moves the reader past the family and sub-ID, so that the report reader starts at V1. The raw
    // buffer is handed over as well, because decoded floats are not enough to repeat the client's
    // bits.
    ASSERT_TRUE(ReadMessageHeader(r, header));
    SWeaponSyncReport out;
    ReadWeaponVectorSyncReport(r, report.bytes.data(), report.bytes.size(), out);
    EXPECT_FALSE(r.IsShort());
    EXPECT_EQ(out.weaponState, 3);
    // Fine values are hundredths and coarse ones tenths: 5 / 100 = 0.05 here, and 255 / 10 = 25.5
    // on the next line. This shows that the vectors were decoded too, not just kept as bits.
    EXPECT_FLOAT_EQ(out.aim.v[2][0], 0.05f);
    EXPECT_FLOAT_EQ(out.aim.v[3][0], 25.5f);

    CBitWriter w;
    WriteWeaponVectorSyncMessage(w, 200, out.aim, out.weaponState);
    // The relay differs from the report by one inserted byte, the player ID 200 = 11001000, after
    // the sub-ID. The report buffer stays in scope until this point, as aim carries a pointer to
    // raw data.
    EXPECT_EQ(WrittenBits(w), Plain(std::string("10000000 00010011 11001000 ") + vectors + "1 0011"));
}

// A report cut anywhere reads as zeros; the on-foot state then reads as 4.
TEST(FamilyPlayerReports, OnFootSyncShortAndFull) {
    {
        // The payload is written without family and sub-ID, since the report readers start at the
        // first field. The order of the writes is the layout under test: keys, position, velocity,
        // heading, foot state, weapon, health, armour bit.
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
        // Four bytes hold the keys and half of the first float. What was complete is kept, so the
        // keys read as 0x0040, while the cut float and all that is checked after it fall back to
        // their defaults.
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

// Round trips through the remaining readers. Vector components are compared with a tolerance
// because they travel as 16-bit steps of the length: 4 of (3, 0, 4) becomes 58981 and comes back
// as about 3.99992. Plain floats such as the heading come back exactly.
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

    // Three plain bytes with no packing. Were the killer read as c8, the leading 1 bit of 255
    // would be taken for the short form and the reason and body part would shift.
    const uint8_t death[] = {255, 22, 9};
    CBitReader d(death, sizeof death);
    SDeathReport dr;
    ReadDeathReport(d, dr);
    EXPECT_EQ(dr.killer, 255);
    EXPECT_EQ(dr.reason, 22);
    EXPECT_EQ(dr.bodyPart, 9);

    CBitWriter f;
    // The two compact integers exercise different widths: -128 is the lowest value that fits a
    // signed byte, while 70000 is beyond 16 bits. A wrong width for either would also spoil the c8
    // that follows.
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
    // Mixes both scales in one vector: 1.23 and -5 travel as hundredths, 1000 is outside the fine
    // range and travels as tenths. The 0 bit after it means no velocity vector, so the heading
    // comes next.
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

// Every float of a report that is infinite or NaN reads as 0; the finite ones around it are
// kept. The vector form of the weapon report is then relayed from the decoded values, not from
// its own bits.
TEST(FamilyPlayerReports, NonFiniteFloatsReadAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto allFinite = [](const float* v, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return false;
        return true;
    };
    // vec with an infinite magnitude: its components still follow.
    auto infVector = [inf](CBitWriter& w) {
        // Written piece by piece so that the bits are fixed whatever the vector writer does with
        // infinity. As the length is not zero, the reader has to take the three components off the
        // stream too, or every later field would be read 48 bits early.
        w.WriteFloat(inf);
        w.WriteUInt16(0xFFFF);
        w.WriteUInt16(0x7FFF);
        w.WriteUInt16(0x0000);
    };
    {
        CBitWriter w;
        w.WriteUInt16(0x0040);
        // NaN, a finite value and minus infinity side by side, so the checks below can tell a
        // reader that clears the bad coordinates from one that throws away the whole position.
        w.WriteFloat(nan);
        w.WriteFloat(2.0f);
        w.WriteFloat(-inf);
        infVector(w);
        w.WriteFloat(nan);
        w.WriteC8(1);
        w.WriteC8(31);
        w.WriteC8(80);
        w.WriteBit(false);
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        SOnFootSyncReport out;
        ReadOnFootSyncReport(r, out);
        // The two states are kept apart: the report was complete, so it is not short, but some
        // float in it was replaced by 0.
        EXPECT_TRUE(r.HadNonFinite());
        EXPECT_FALSE(r.IsShort());
        EXPECT_EQ(out.position[0], 0.0f);
        EXPECT_EQ(out.position[1], 2.0f);
        EXPECT_EQ(out.position[2], 0.0f);
        EXPECT_TRUE(allFinite(out.velocity, 3));
        EXPECT_EQ(out.velocity[0], 0.0f);
        EXPECT_EQ(out.heading, 0.0f);
        EXPECT_EQ(out.footState, 1);  // the fields after the vector stay in step
        EXPECT_EQ(out.health, 80);
    }
    {
        CBitWriter w;
        // The compressed position is made of scaled integers and cannot hold NaN or infinity, so
        // here the velocity and the heading are the fields that can go wrong. The 1 bit makes the
        // reader expect the velocity.
        w.WriteCompressedVector(1.0f, 2.0f, 3.0f);
        w.WriteBit(true);
        infVector(w);
        w.WriteFloat(inf);
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        SOnFootPositionReport out;
        ReadOnFootPositionReport(r, out);
        EXPECT_TRUE(r.HadNonFinite());
        EXPECT_FALSE(r.IsShort());
        EXPECT_FLOAT_EQ(out.position[2], 3.0f);
        EXPECT_EQ(out.velocity[0], 0.0f);
        EXPECT_EQ(out.heading, 0.0f);
    }
    {
        // 128/18: twelve floats, every one of them NaN or infinite.
        CBitWriter w;
        // The index modulo 3 picks the kind, so in every vector x is NaN, y is plus infinity and z
        // is minus infinity. The weapon and ammo checked afterwards prove that all twelve floats
        // were still consumed.
        for (int i = 0; i < 12; ++i) w.WriteFloat(i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf));
        w.WriteC8(2);
        w.WriteC8(22);
        w.WriteCompactUInt(500);
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        SWeaponSyncReport out;
        ReadWeaponSyncReport(r, out);
        EXPECT_TRUE(r.HadNonFinite());
        for (const auto& v : out.aim.v)
            for (float f : v) EXPECT_EQ(f, 0.0f);
        EXPECT_EQ(out.weapon, 22);
        EXPECT_EQ(out.ammo, 500u);
    }
    {
        // Passenger and spawn headings.
        CBitWriter w;
        w.WriteCompactShort(7);
        w.WriteVector(3, 0, 4);
        w.WriteFloat(nan);
        w.WriteC8(1);
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        SPassengerSyncReport out;
        ReadPassengerSyncReport(r, out);
        EXPECT_EQ(out.heading, 0.0f);
        EXPECT_NEAR(out.position[2], 4.0f, 0.001f);
        EXPECT_EQ(out.seat, 1);

        CBitWriter s;
        s.WriteC8(3);
        infVector(s);
        s.WriteFloat(-inf);
        CBitReader sr(s.GetData(), s.GetNumberOfBytesUsed());
        SSpawnReport spawn;
        ReadSpawnReport(sr, spawn);
        EXPECT_TRUE(allFinite(spawn.position, 3));
        EXPECT_EQ(spawn.heading, 0.0f);
    }
    {
        // 128/19: V1 has an infinite magnitude; V2 is zero; V3 and V4 are cvec (0.5, 0, 0).
        CBitWriter w;
        // One bad vector is enough to give up the raw bits of the whole block: rawData must be
        // null, and the relay encodes all four vectors again. V1 shrinks from ten bytes to four,
        // while V3 and V4 come out as 50 fine, 00110010, for 0.5.
        infVector(w);
        w.WriteVector(0, 0, 0);
        w.WriteCompressedVector(0.5f, 0, 0);
        w.WriteCompressedVector(0.5f, 0, 0);
        w.WriteC8(3);
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        SWeaponSyncReport out;
        ReadWeaponVectorSyncReport(r, w.GetData(), w.GetNumberOfBytesUsed(), out);
        EXPECT_TRUE(r.HadNonFinite());
        EXPECT_EQ(out.aim.rawData, nullptr);
        EXPECT_EQ(out.weaponState, 3);
        CBitWriter relay;
        WriteWeaponVectorSyncMessage(relay, 200, out.aim, out.weaponState);
        // V1 goes on as the zero vector: a magnitude of 0 and no components.
        EXPECT_EQ(WrittenBits(relay), Plain(std::string("10000000 00010011 11001000 ") + F_0 + F_0 +
                                            "1 0 00110010 1  1 1 0000 1  1 1 0000 1 " +
                                            "1 0 00110010 1  1 1 0000 1  1 1 0000 1 " + "1 0011"));
    }
}

}  // namespace

// ---- handlers: what a report stores and which events it raises ------------------------------

namespace {

// One call of the event sink. The arguments are copied into a vector, because the sink is handed
// just a pointer and a count and the tests look at them after the handler has returned.
struct RaisedEvent {
    std::string name;
    std::vector<SPlayerEventArg> args;
};

// Globals because RecordEvent is a free function that cannot reach the fixture. SetUp resets both,
// so neither a log nor a cancel carries over from the test before.
std::vector<RaisedEvent> g_raised;
bool g_cancel = false;

bool RecordEvent(const char* name, const SPlayerEventArg* args, size_t count) {
    g_raised.push_back({name, std::vector<SPlayerEventArg>(args, args + count)});
    // The event is logged before the answer is given, so a cancelled one still shows up in
    // g_raised. False is the answer that cancels.
    return !g_cancel;
}

// Feeds reports straight into the handlers, with no network, and records what they raise. Player 3
// is the one who reports and player 9 is a bystander or killer, which is where P3 and P9 in the
// expected strings come from.
class PlayerActionHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        g_raised.clear();
        g_cancel = false;
        SetPlayerEventSink(&RecordEvent);
        m_player = AllocatePlayer(3);
        m_other = AllocatePlayer(9);
        ASSERT_TRUE(m_player && m_other);
        m_player->SetName("Ann");
        m_other->SetName("Bob");
    }
    void TearDown() override {
        // The sink goes first, so nothing raised while the pools are emptied could reach the log.
        // The pools outlive a single test, and the spawn test relies on getting class ID 0 from an
        // empty one.
        SetPlayerEventSink(nullptr);
        ReleaseAllPlayers();
        ReleaseAllSpawnClasses();
    }
    // The report as the client sends it: family, sub-ID, payload.
    void Report(uint8_t sub, void (*payload)(CBitWriter&)) {
        CBitWriter w;
        BeginPlayerActionMessage(sub, w);
        payload(w);
        // The handler gets the complete message, and 16 is the bit at which the payload starts,
        // after the two bytes for family and sub-ID.
        ProcessPlayerAction(*m_player, sub, w.GetData(), w.GetNumberOfBytesUsed(), 16);
    }

    CPlayerPool* m_player = nullptr;
    CPlayerPool* m_other = nullptr;
};

// Turns the log into one string, with P before a player, C before a spawn class and nothing before
// other values. A kill of player 3 by player 9 reads onPlayerKill(P9,P3,22,6,). Events are joined
// in order, so a surplus or missing one changes the string.
std::string Describe(const std::vector<RaisedEvent>& events) {
    std::string s;
    for (const RaisedEvent& e : events) {
        s += e.name + "(";
        for (const SPlayerEventArg& a : e.args) {
            s += a.type == EPlayerEventArg::Player ? "P" : a.type == EPlayerEventArg::SpawnClass ? "C" : "";
            s += std::to_string(a.value) + ",";
        }
        s += ")";
    }
    return s;
}

TEST_F(PlayerActionHandlers, SpawnWithAndWithoutClass) {
    CSpawnClass* cls = AllocateSpawnClass();
    ASSERT_NE(cls, nullptr);
    // The report below names class 0 and the expected event has C0, so the test makes no sense
    // with another ID.
    ASSERT_EQ(cls->GetId(), 0u);
    cls->m_skin = 7;
    cls->m_team = 2;
    cls->m_colour = 4;

    // The report carries just class, position and heading. Skin, team and colour are expected on
    // the player afterwards because the handler copies them from the class.
    Report(PA_SPAWN, [](CBitWriter& w) {
        w.WriteC8(0);
        w.WriteVector(3.0f, 0.0f, 4.0f);
        w.WriteFloat(90.0f);
    });
    EXPECT_EQ(Describe(g_raised), "onPlayerSpawn(P3,C0,)");
    EXPECT_TRUE(m_player->HasFlag(PLAYER_SPAWNED));
    EXPECT_EQ(m_player->m_skin, 7);
    EXPECT_EQ(m_player->m_team, 2);
    EXPECT_EQ(m_player->m_colour, 4);
    EXPECT_EQ(m_player->m_angle, 90.0f);

    // A class that does not exist still places him and marks him spawned, without the event.
    g_raised.clear();
    // The first spawn left the flag set. Without clearing it, the check below would pass even if
    // the handler did nothing for an unknown class.
    m_player->SetFlag(PLAYER_SPAWNED, false);
    Report(PA_SPAWN, [](CBitWriter& w) {
        w.WriteC8(200);
        w.WriteVector(0.0f, 0.0f, 10.0f);
        w.WriteFloat(1.0f);
    });
    EXPECT_TRUE(g_raised.empty());
    EXPECT_TRUE(m_player->HasFlag(PLAYER_SPAWNED));
    // The unknown 200 is not stored: the value is still that of the first spawn.
    EXPECT_EQ(m_player->m_spawnClass, 0);
    EXPECT_NEAR(m_player->m_position.z, 10.0f, 0.001f);
}

// A report leads to one event, a death or a kill, but not both. The kill needs a killer who has a
// record and is not the victim himself. In all four cases the victim loses his spawned flag and
// gains one death.
TEST_F(PlayerActionHandlers, DeathCases) {
    struct Case {
        const char* name;
        uint8_t killer;
        const char* events;
        int ownKills, otherKills;
    };
    const Case cases[] = {
        {"no killer", 255, "onPlayerDeath(P3,22,)", 0, 0},
        {"killer not connected", 50, "onPlayerDeath(P3,22,)", 0, 0},
        {"himself", 3, "onPlayerDeath(P3,22,)", 0, 0},
        {"another player", 9, "onPlayerKill(P9,P3,22,6,)", 0, 1},
    };
    for (const Case& c : cases) {
        g_raised.clear();
        // The same two players serve all cases, so counters and the spawned flag are put back each
        // time. Otherwise the deaths would add up and the flag would already be clear from the
        // case before.
        m_player->m_kills = m_other->m_kills = 0;
        m_player->m_deaths = 0;
        m_player->SetFlag(PLAYER_SPAWNED, true);
        // Built by hand instead of through Report, whose payload is a plain function pointer and
        // so could not capture the killer of the current case.
        CBitWriter w;
        BeginPlayerActionMessage(PA_DEATH, w);
        w.WriteUInt8(c.killer);
        w.WriteUInt8(22);
        w.WriteUInt8(6);
        ProcessPlayerAction(*m_player, PA_DEATH, w.GetData(), w.GetNumberOfBytesUsed(), 16);
        EXPECT_EQ(Describe(g_raised), c.events) << c.name;
        EXPECT_FALSE(m_player->HasFlag(PLAYER_SPAWNED)) << c.name;
        EXPECT_EQ(m_player->m_deaths, 1) << c.name;
        EXPECT_EQ(m_player->m_kills, c.ownKills) << c.name;
        EXPECT_EQ(m_other->m_kills, c.otherKills) << c.name;
    }
}

// The events carry the old value before the new one. The cases share one player and build on each
// other: the first health report goes from 100 to 60 and the second, under another sub-ID, from 60
// to 40. Reordering them changes the expected strings.
TEST_F(PlayerActionHandlers, StateChangesRaiseOldAndNew) {
    struct Case {
        const char* name;
        uint8_t sub;
        void (*payload)(CBitWriter&);
        const char* events;
    };
    m_player->m_health = 100;
    m_player->m_cash = 5;
    const Case cases[] = {
        {"health 14", PA_HEALTH_CHANGE, [](CBitWriter& w) { w.WriteC8(60); }, "onPlayerHealthChange(P3,100,60,)"},
        {"health 37", PA_HEALTH, [](CBitWriter& w) { w.WriteC8(40); }, "onPlayerHealthChange(P3,60,40,)"},
        {"armour", PA_ARMOUR_CHANGE, [](CBitWriter& w) { w.WriteC8(30); }, "onPlayerArmourChange(P3,0,30,)"},
        {"skin", PA_SKIN_CHANGE, [](CBitWriter& w) { w.WriteC8(12); }, "onPlayerSkinChange(P3,0,12,)"},
        {"cash", PA_CASH_CHANGE, [](CBitWriter& w) { w.WriteCompactInt(-300); }, "onPlayerCashChange(P3,5,-300,)"},
        {"island", PA_ISLAND_CHANGE, [](CBitWriter& w) { w.WriteC8(2); }, "onPlayerIslandChange(P3,255,2,)"},
        {"weapon", PA_WEAPON_CHANGE,
         [](CBitWriter& w) {
             // The event lists the old weapon, the new weapon and the ammo: 0, 4, 70000. The ammo
             // arrives at full width here and is stored as 70000.
             w.WriteC8(4);
             w.WriteCompactUInt(70000);
         },
         "onPlayerWeaponChange(P3,0,4,70000,)"},
        {"weapon state, no event", PA_WEAPON_STATE, [](CBitWriter& w) { w.WriteC8(2); }, ""},
        {"detonator", PA_USE_DETONATOR, [](CBitWriter&) {}, "onPlayerUseDetonator(P3,)"},
        {"fall", PA_FALL,
         [](CBitWriter& w) {
             w.WriteCompactInt(1);
             w.WriteCompactInt(2);
             w.WriteC8(3);
         },
         "onPlayerFall(P3,)"},
        {"key states unchanged still raise", PA_KEY_STATES, [](CBitWriter& w) { w.WriteUInt16(0); },
         "onPlayerKeyStateChange(P3,0,0,)"},
        {"unknown sub-ID", 99, [](CBitWriter& w) { w.WriteUInt8(1); }, ""},
    };
    for (const Case& c : cases) {
        // Only the log is cleared between cases; the player keeps what the earlier reports stored,
        // and the old values in the events depend on that.
        g_raised.clear();
        Report(c.sub, c.payload);
        EXPECT_EQ(Describe(g_raised), c.events) << c.name;
    }
    // The last value reported for each field must have been stored, not merely announced. The
    // weapon state is checked here alone, as its report raises no event.
    EXPECT_EQ(m_player->m_health, 40);
    EXPECT_EQ(m_player->m_armour, 30);
    EXPECT_EQ(m_player->m_skin, 12);
    EXPECT_EQ(m_player->m_cash, -300);
    EXPECT_EQ(m_player->m_island, 2);
    EXPECT_EQ(m_player->m_weapon, 4);
    EXPECT_EQ(m_player->m_ammo, 70000);
    EXPECT_EQ(m_player->m_weaponState, 2);
}

// A cancelled onPlayerUpdate does not undo the sync. Armour starts at 50 so that the final 0 shows
// a clear armour bit being stored as no armour, rather than leaving the old value in place.
TEST_F(PlayerActionHandlers, OnFootSyncStoresEvenWhenCancelled) {
    g_cancel = true;
    m_player->m_armour = 50;
    Report(PA_ONFOOT_SYNC, [](CBitWriter& w) {
        w.WriteUInt16(0x0008);
        w.WriteFloat(10.0f);
        w.WriteFloat(20.0f);
        w.WriteFloat(30.0f);
        w.WriteVector(0, 0, 0);
        w.WriteFloat(45.0f);
        w.WriteC8(1);
        w.WriteC8(2);
        w.WriteC8(90);
        w.WriteBit(false);
    });
    EXPECT_EQ(Describe(g_raised), "onPlayerUpdate(P3,)");
    EXPECT_EQ(m_player->m_keys, 0x0008);
    EXPECT_EQ(m_player->m_position.y, 20.0f);
    EXPECT_EQ(m_player->m_health, 90);
    EXPECT_EQ(m_player->m_armour, 0);  // the armour bit was 0
    EXPECT_EQ(m_player->m_footSyncByte, 1);
}

}  // namespace

// ---- builders through a real peer on loopback -------------------------------------------------
// Each message's sub-ID, payload bits and receivers, as two test clients see them.

namespace {

std::string PayloadBits(const SReceivedMessage& m) {
    std::string s;
    // Starts after the header and runs to the end of the last byte, so the result can hold up to
    // seven padding bits. The caller compares the front and checks the rest separately.
    for (size_t i = m.payloadBit; i < m.bytes.size() * 8; ++i) s += (m.bytes[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return s;
}

// The expected bits, blanks removed; the message is padded to whole bytes with zeros.
std::string ExpectedBits(const std::string& text, size_t padTo = 0) {
    std::string s;
    for (char c : text)
        if (c == '0' || c == '1') s += c;
    while (s.size() < padTo) s += '0';
    return s;
}

// c8 of a small player ID: 1, then its low four bits.
std::string C8Small(uint8_t id) {
    // Valid for IDs up to 15, since higher bits are dropped; the fixture keeps the server to 8
    // players. ID 3 gives 10011.
    std::string s = "1";
    for (int b = 3; b >= 0; --b) s += (id >> b) & 1 ? '1' : '0';
    return s + " ";
}

// Starts the real server side on loopback with two test clients. The subject is the player the
// messages are about, and the other one shows whether a message went to everyone or to him alone.
class PlayerBuildersThread : public ::testing::Test {
protected:
    void SetUp() override {
        CopyBounded(g_settings.listen_ip, sizeof(g_settings.listen_ip), "127.0.0.1");
        // Port 0 lets the system pick a free one, so a port already in use cannot fail the test.
        // The settings have to be in place before StartNetwork, and the chosen port is read back
        // from the peer afterwards.
        g_settings.listen_port = 0;
        g_settings.max_players = 8;
        ASSERT_TRUE(StartNetwork());
        WithPeer([&](RakNet::RakPeerInterface* peer) { m_port = peer->GetMyBoundAddress().GetPort(); });
        ASSERT_NE(m_port, 0);
        // The order matters: SubjectClient and OtherClient pick the clients by index, so the
        // subject has to connect first.
        m_subject = Connect("subject");
        m_other = Connect("other");
        ASSERT_TRUE(m_subject && m_other);
    }
    void TearDown() override {
        // The clients are destroyed while the server is still running, then the network stops, and
        // the player records go last.
        m_clients.clear();
        StopNetwork();
        ReleaseAllPlayers();
    }

    // A connection the server has a record for; its ID is that record's.
    CPlayerPool* Connect(const std::string& name) {
        const size_t before = PlayerTable.Count();
        m_clients.push_back(std::make_unique<CTestClient>(name));
        CTestClient& c = *m_clients.back();
        c.SetLog(nullptr);
        if (!c.Connect(m_port)) return nullptr;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::optional<EClientEvent> outcome;
        // Two things have to happen, in either order: the server adds a record and the client
        // learns the outcome. The loop drives the server itself through ProcessNetwork, and a
        // common limit of five seconds ends it if one of them fails to come.
        while (PlayerTable.Count() == before || !outcome) {
            ProcessNetwork();
            if (!outcome) outcome = c.WaitForConnection(5);
            if (std::chrono::steady_clock::now() > end) return nullptr;
        }
        if (*outcome != EClientEvent::Accepted) return nullptr;
        // Connections are made one after the other, so the last entry is taken to be the record
        // that has just been added.
        return PlayerList().back();
    }

    CTestClient& SubjectClient() { return *m_clients[0]; }
    CTestClient& OtherClient() { return *m_clients[1]; }

    uint16_t m_port = 0;
    std::vector<std::unique_ptr<CTestClient>> m_clients;
    CPlayerPool* m_subject = nullptr;
    CPlayerPool* m_other = nullptr;
};

// Fills one player with distinct values, calls the builders one by one and checks at both clients
// who got the message and with which bits.
TEST_F(PlayerBuildersThread, SubIdPayloadAndReceivers) {
    CPlayerPool& a = *m_subject;
    const uint8_t id = a.Id();
    a.m_team = 5;
    a.m_score = -2;
    a.m_position = {0.0f, 0.0f, 5.0f};
    a.m_angle = 90.0f;
    a.m_health = 55;
    a.m_armour = 20;
    a.m_spawnClass = 3;
    a.m_skin = 9;
    a.m_weapon = 4;
    a.m_ammo = 70000;
    a.m_cash = 1000;
    a.SetFlag(PLAYER_FROZEN, true);
    a.m_marker = 3;
    a.m_markerScale = 4;
    a.m_markerSprite = 5;
    a.m_colour = 300;
    a.m_nametag = false;
    // The alpha of 99 must not show up: the expected payload has three channels and ends after 30.
    a.m_nametagColour = {10, 20, 30, 99};
    // Sent as a single bit, so 2 arrives as 1, meaning not zero.
    a.m_drunk = 2;
    a.m_wantedLevel = 6;
    a.m_immune = true;
    a.m_alpha = 200;
    a.m_lowerBoundary = {0.0f, 0.0f, -5.0f};
    a.m_upperBoundary = {0.0f, 0.0f, 0.0f};
    // The switch for flying cars stays off, so of the three messages sent to him alone, border and
    // handling cheat carry 1 and flying cars 0. The versions for all take their value from the
    // argument instead.
    a.m_clientSwitches = 0x05;  // cinematic border and handling cheat
    a.m_entryDoor = 11;

    // vec (0, 0, 5): length 5.0 = 40A00000, then 7FFF, 7FFF, FFFF. vec (0, 0, -5): 7FFF, 7FFF, 0000.
    const std::string vec005 =
        "00000000 00000000 10100000 01000000 11111111 01111111 11111111 01111111 11111111 11111111 ";
    // The lower boundary. Its z component is -1 of the length, and (-1 + 1) * 32767.5 = 0, while
    // the two zero components sit in the middle at 7FFF. The upper boundary is zero and shrinks to
    // its length alone.
    const std::string vec00m5 =
        "00000000 00000000 10100000 01000000 11111111 01111111 11111111 01111111 00000000 00000000 ";
    const std::string zeroVec = "00000000 00000000 00000000 00000000 ";
    const std::string idBits = C8Small(id);

    enum To { ALL, ALL_BUT_SUBJECT, SUBJECT, NOBODY };
    struct Case {
        const char* name;
        uint8_t sub;
        // A std::function here, unlike the layout cases, because the senders capture the player.
        // They run in the loop below, one case at a time.
        std::function<void()> send;
        std::string payload;
        To to;
    };
    const Case cases[] = {
        {"team", 21, [&] { SendPlayerTeam(a); }, idBits + "1 0101", ALL},
        {"score -2 (cint, 8-bit negative)", 24, [&] { SendPlayerScore(a); }, idBits + "100 11111110", ALL},
        {"limb by a script", 27, [&] { SendPlayerRemoveLimb(a, 3, false); }, idBits + "1 0011", ALL},
        {"limb relayed", 27, [&] { SendPlayerRemoveLimb(a, 3, true); }, idBits + "1 0011", ALL_BUT_SUBJECT},
        {"position", 35, [&] { SendPlayerPos(a); }, idBits + vec005, ALL},
        {"angle 90", 36, [&] { SendPlayerAngle(a); }, idBits + "00000000 00000000 10110100 01000010", ALL},
        {"health by a script", 37, [&] { SendPlayerHealth(a, false); }, idBits + "0 00110111", ALL},
        {"health relayed", 37, [&] { SendPlayerHealth(a, true); }, idBits + "0 00110111", ALL_BUT_SUBJECT},
        {"armour", 38, [&] { SendPlayerArmour(a); }, idBits + "0 00010100", ALL},
        {"class", 40, [&] { SendPlayerClass(a); }, idBits + "1 0011", ALL},
        {"skin", 41, [&] { SendPlayerSkin(a); }, idBits + "1 1001", ALL},
        // 70000 travels as its low 16 bits, 4464 = 1170: cid 0 then 70 11.
        {"weapon", 42, [&] { SendPlayerWeapon(a); }, idBits + "1 0100 0 01110000 00010001", ALL},
        {"cash 1000 (cint, 16-bit)", 44, [&] { SendPlayerCash(a); }, idBits + "011 11101000 00000011", ALL},
        {"frozen", 45, [&] { SendPlayerFrozen(a); }, idBits + "1", ALL},
        {"clear weapons", 46, [&] { SendPlayerClearWeapons(a); }, idBits, ALL},
        {"vehicle on foot: cshort -1", 47, [&] { SendPlayerVehicle(a); }, idBits + "10 11111111", ALL},
        {"marker", 49, [&] { SendPlayerMarker(a); }, idBits + "1 0011", ALL},
        {"marker scale", 50, [&] { SendPlayerMarkerScale(a); }, idBits + "1 0100", ALL},
        {"marker sprite", 51, [&] { SendPlayerMarkerSprite(a); }, idBits + "1 0101", ALL},
        {"colour 300 (cid, 16-bit)", 52, [&] { SendPlayerColour(a); }, idBits + "0 00101100 00000001", ALL},
        {"nametag", 53, [&] { SendPlayerNametag(a); }, idBits + "0", ALL},
        // c32 of 10: three zero upper bytes (1 1 1), then 1 and 1010; of 20 and 30: 0 and the byte.
        {"nametag colour without alpha", 54, [&] { SendPlayerNametagColour(a); },
         idBits + "111 1 1010  111 0 00010100  111 0 00011110", ALL},
        {"drunk", 55, [&] { SendPlayerDrunk(a); }, idBits + "1", ALL},
        {"virtual world", 56, [&] { SendPlayerVirtualWorld(a); }, idBits + "1 0000", ALL},
        {"animation", 57, [&] { SendPlayerAnim(a, 17); }, idBits + "0 00010001", ALL},
        {"wanted level", 58, [&] { SendPlayerWantedLevel(a); }, idBits + "1 0110", SUBJECT},
        {"immune", 59, [&] { SendPlayerImmune(a); }, idBits + "1", SUBJECT},
        {"alpha", 60, [&] { SendPlayerAlpha(a); }, idBits + "0 11001000", ALL},
        {"force spawn: the class, no ID", 61, [&] { SendPlayerForceSpawn(a); }, "1 0011", SUBJECT},
        {"spawn screen", 62, [&] { SendPlayerForceToSpawnScreen(a); }, idBits, SUBJECT},
        {"boundaries", 63, [&] { SendPlayerBoundaries(a); }, idBits + vec00m5 + zeroVec, SUBJECT},
        {"cinematic border to all", 64, [&] { SendCinematicBorderToAll(false); }, "0", ALL},
        {"cinematic border to him", 64, [&] { SendCinematicBorderToPlayer(a); }, "1", SUBJECT},
        {"flying cars to him", 65, [&] { SendFlyingCarsToPlayer(a); }, "0", SUBJECT},
        {"handling cheat to all", 66, [&] { SendHandlingCheatToAll(true); }, "1", ALL},
        {"handling cheat to him", 66, [&] { SendHandlingCheatToPlayer(a); }, "1", SUBJECT},
        {"health change relay", 14, [&] { SendPlayerHealthChange(a); }, idBits + "0 00110111", ALL_BUT_SUBJECT},
        {"action 1", 1, [&] { SendPlayerAction1(a); }, idBits, ALL_BUT_SUBJECT},
        {"spawned", 2, [&] { SendPlayerSpawned(a); },
         idBits + "1 0011 " + vec005 + "00000000 00000000 10110100 01000010", ALL_BUT_SUBJECT},
        {"death: the bytes as reported", 3, [&] { SendPlayerDeath(a, 255, 22, 9); },
         idBits + "11111111 00010110 00001001", ALL_BUT_SUBJECT},
        // Both players stand at the same spot, so the nearby relay reaches the other one too.
        {"entry as passenger: kind 14 and the door", 75, [&] { SendPlayerVehicleEntryExit(a, 14, 7); },
         idBits + "1 1110 10 00000111 10 00001011", ALL},
        {"leaving: kind 13 has no door", 75, [&] { SendPlayerVehicleEntryExit(a, 13, 300); },
         idBits + "1 1101 01 00101100 00000001", ALL},
        {"fall: the stored position", 72, [&] { SendPlayerFall(a, -1, 300, 2); },
         idBits + "100 11111111 011 00101100 00000001 1 0010 " + vec005, ALL_BUT_SUBJECT},
        {"skin change relay reaches the reporter too", 20, [&] { SendPlayerSkinChange(a); }, idBits + "1 1001", ALL},
        {"cash change relay", 25, [&] { SendPlayerCashChange(a); }, idBits + "011 11101000 00000011", ALL_BUT_SUBJECT},
        {"armour change relay", 15, [&] { SendPlayerArmourChange(a); }, idBits + "0 00010100", ALL_BUT_SUBJECT},
        {"driver entered: bit 0, no seat", 29, [&] { SendPlayerEnteredVehicle(a, 12, 0); }, idBits + "1 00001100 0",
         ALL_BUT_SUBJECT},
        {"passenger entered seat 2", 29, [&] { SendPlayerEnteredVehicle(a, 12, 2); }, idBits + "1 00001100 1 1 0010",
         ALL_BUT_SUBJECT},
        {"absent player: nothing", 21,
         [&] {
             // ID 100 has no record, so the lookup gives null and no builder is called. Sub-ID 21
             // must then stay silent at both clients.
             if (const CPlayerPool* absent = LookupPlayer(100)) SendPlayerTeam(*absent);
         },
         "", NOBODY},
    };
    for (const Case& c : cases) {
        // Both clients are checked before the next case is sent. Neighbouring cases can share a
        // sub-ID with different receivers, as 27 and 37 do, and a message left over from one would
        // be taken for the next.
        c.send();
        for (int r = 0; r < 2; ++r) {
            const bool isSubject = r == 0;
            const bool expected =
                c.to == ALL || (c.to == SUBJECT && isSubject) || (c.to == ALL_BUT_SUBJECT && !isSubject);
            CTestClient& client = isSubject ? SubjectClient() : OtherClient();
            // An expected message ends the wait as soon as it arrives, so the limit can be
            // generous. Waiting for one that must not come uses up the full time, hence the much
            // shorter limit.
            const auto m = client.WaitForMessage(128, c.sub, expected ? 3000 : 150);
            EXPECT_EQ(m.has_value(), expected) << c.name << (isSubject ? " (subject)" : " (other)");
            if (!m) continue;
            const std::string got = PayloadBits(*m);
            const std::string want = ExpectedBits(c.payload);
            EXPECT_EQ(got.substr(0, want.size()), want) << c.name;
            // The sizes are unsigned, so a message shorter than expected wraps to a huge
            // difference and fails here as well. The next line makes sure that the padding is all
            // zeros.
            EXPECT_LT(got.size() - want.size(), 8u) << c.name;  // only the padding follows
            EXPECT_EQ(got.find('1', want.size()), std::string::npos) << c.name;
        }
    }
}

// The name travels through the string compressor; read back with the client's decoder.
TEST_F(PlayerBuildersThread, NameThroughTheStringCompressor) {
    // The compressed form is not written out by hand as in the other cases. The test reads the ID
    // and then the name with the client's reader, which has to give back the same text at both
    // clients, the renamed player included.
    ASSERT_TRUE(m_subject->SetName("Ann"));
    SendPlayerName(*m_subject);
    for (CTestClient* c : {&SubjectClient(), &OtherClient()}) {
        const auto m = c->WaitForMessage(128, 48, 3000);
        ASSERT_TRUE(m);
        CWireReader r = m->Payload();
        EXPECT_EQ(r.ReadC8(), m_subject->Id());
        EXPECT_EQ(r.ReadString(64), "Ann");
    }
}

}  // namespace
