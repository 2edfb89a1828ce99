// Family 138 against bytes packed by hand.
//
// Packing: bits fill each byte from the top; c8 is 1 + 4 bits up to 15, else 0 + 8 bits; cuint
// 1 0 + 8 bits up to 255, 0 1 + 16 bits little-endian up to 65535, 0 0 + 32 bits above 65790;
// floats little-endian (1.5 = 3FC00000, 90 = 42B40000); vec (0, 0, 0) is its length alone, 32
// zero bits; vec (0, 0, 5) is the length 40A00000 then 7FFF 7FFF FFFF.
#include "net/family_spawnclass.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "net/codec.h"
#include "net/send_triples.h"
#include "world/spawn_pool.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(const CBitWriter& w) {
    return Bytes(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
}

}  // namespace

TEST(FamilySpawnClassTest, MessagesMatchHandPackedBytes) {
    CSpawnClass zero(0);
    CSpawnClass one(1);  // a new class: team 255, the rest 0
    CSpawnClass two(2);
    two.m_skin = 7;
    two.m_team = 3;
    two.m_colour = 20;
    two.m_spawnScreen = 1;
    two.m_position = CVector3{0.0f, 0.0f, 5.0f};
    two.m_angle = 1.5f;
    CSpawnClass three(3);
    three.m_skin = 200;
    CSpawnClass last(149);
    last.m_colour = 7;
    CSpawnClass withWeapons(0);
    withWeapons.m_weapons[2] = 4;
    withWeapons.m_ammo[2] = 300;
    withWeapons.m_weapons[0] = 1;
    withWeapons.m_ammo[0] = -1;
    CSpawnClass moved(0);
    moved.m_position = CVector3{0.0f, 0.0f, 5.0f};
    moved.m_angle = 90.0f;
    moved.m_team = 255;
    moved.m_spawnScreen = 99;

    struct Case {
        const char* what;
        std::function<void(CBitWriter&)> write;
        Bytes bytes;
    };
    const Case cases[] = {
        // 8A | 10000 10001 10000 011111111 10000 10000 | 64 zero bits
        {"create of a new class",
         [&](CBitWriter& w) { WriteSpawnClassCreate(w, one); },
         {0x8A, 0x84, 0x60, 0xFF, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        // 8A | 10000 10010 10111 10011 000010100 10001 | vec (0, 0, 5) | 1.5, shifted by 2 bits
        {"create with values",
         [&](CBitWriter& w) { WriteSpawnClassCreate(w, two); },
         {0x8A, 0x84, 0xAF, 0x30, 0xA4, 0x40, 0x00, 0x28, 0x10, 0x3F,
          0xDF, 0xFF, 0xDF, 0xFF, 0xFF, 0xC0, 0x00, 0x30, 0x0F, 0xC0}},
        // 8A | 10001 10011 011001000
        {"skin", [&](CBitWriter& w) { WriteSpawnClassSkin(w, three); }, {0x8A, 0x8C, 0xD9, 0x00}},
        // 8A | 10010 10000 011111111
        {"team", [&](CBitWriter& w) { WriteSpawnClassTeam(w, moved); }, {0x8A, 0x94, 0x1F, 0xE0}},
        // 8A | 10011 010010101 10111
        {"colour of class 149", [&](CBitWriter& w) { WriteSpawnClassColour(w, last); }, {0x8A, 0x9A, 0x56, 0xE0}},
        // 8A | 10100 10000 001100011
        {"spawn screen", [&](CBitWriter& w) { WriteSpawnClassSpawnScreen(w, moved); }, {0x8A, 0xA4, 0x0C, 0x60}},
        // 8A | 10101 10000 | 0000A040 FF7F FF7F FFFF
        {"pos",
         [&](CBitWriter& w) { WriteSpawnClassPos(w, moved); },
         {0x8A, 0xAC, 0x00, 0x00, 0x28, 0x10, 0x3F, 0xDF, 0xFF, 0xDF, 0xFF, 0xFF, 0xC0}},
        // 8A | 10110 10000 | 0000B442
        {"angle", [&](CBitWriter& w) { WriteSpawnClassAngle(w, moved); }, {0x8A, 0xB4, 0x00, 0x00, 0x2D, 0x10, 0x80}},
        // 8A | 10111 10000 10010 10100 01 2C01: ammo 300 as the cuint bits 0, 1 and a uint16
        {"weapon into slot 2",
         [&](CBitWriter& w) { WriteSpawnClassAddWeapon(w, withWeapons, 2); },
         {0x8A, 0xBC, 0x25, 0x44, 0xB0, 0x04}},
        // 8A | 10111 10000 10000 10001 00 FFFFFFFF: a negative ammo travels as its uint32
        {"weapon with negative ammo",
         [&](CBitWriter& w) { WriteSpawnClassAddWeapon(w, withWeapons, 0); },
         {0x8A, 0xBC, 0x21, 0x13, 0xFF, 0xFF, 0xFF, 0xFC}},
        // 8A | 11000 10000 10010
        {"remove weapon from slot 2",
         [&](CBitWriter& w) { WriteSpawnClassRemoveWeapon(w, zero, 2); },
         {0x8A, 0xC4, 0x24}},
    };
    for (const Case& c : cases) {
        CBitWriter w;
        c.write(w);
        EXPECT_EQ(BytesOf(w), c.bytes) << c.what;
    }
}

// A change must not overtake the class it changes, nor the list a joiner receives.
TEST(FamilySpawnClassTest, EveryMessageIsOrderedOnChannelZero) {
    const CSendTriple& triple = TripleOf(ESend::SpawnClassMessage);
    EXPECT_EQ(triple.priority, MEDIUM_PRIORITY);
    EXPECT_EQ(triple.reliability, RELIABLE_ORDERED);
    EXPECT_EQ(triple.channel, 0);
}
