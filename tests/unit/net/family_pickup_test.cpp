// Family 131 as the builders write it, against bytes worked out by hand from the encodings:
// header 131 and the sub-ID as c8, then the fields.
#include "net/family_pickup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "net/codec.h"
#include "world/pickup_pool.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const CBitWriter& w) {
    return Bytes(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
}

std::string Bits(const CBitWriter& w) {
    std::string s;
    for (size_t i = 0; i < w.GetNumberOfBitsUsed(); ++i) s += (w.GetData()[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return s;
}

class FamilyPickupTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseAllPickups(); }
    // A pickup in the given slot (the slots below it filled).
    CPickupPool* At(size_t id) {
        while (PickupCount() <= id) AllocatePickup();
        return LookupPickup(id);
    }
};

}  // namespace

TEST_F(FamilyPickupTest, GoldenMessages) {
    CPickupPool* zero = At(0);
    zero->m_model = 5;
    CPickupPool* seven = At(7);
    seven->m_virtualWorld = 300 & 0xFF;
    seven->m_model = -1;
    seven->m_position = CVector3{0.0f, 0.0f, 2.0f};
    CPickupPool* last = At(4999);
    last->m_model = 70000;

    // Each message as bits after the family byte 10000011: the sub-ID as c8 (5 bits up to 15),
    // then the fields; multi-byte values lowest byte first. Floats: 2.0f is 00 00 00 40.
    const std::string two = "00000000 00000000 00000000 01000000";
    const std::string half = "11111111 01111111";  // (0 / 2 + 1) * 32767.5 -> 32767
    const std::string full = "11111111 11111111";  // (2 / 2 + 1) * 32767.5 -> 65535
    struct Case {
        const char* what;
        void (*write)(const CPickupPool&, CBitWriter&);
        const CPickupPool* pickup;
        std::string bits;
    };
    const Case cases[] = {
        // c8 4 | cid 0 | cint 5 | vec of length 0: the float alone
        {"create 0", WritePickupCreate, zero, "1 0100  1 00000000  101 00000101  " + std::string(32, '0')},
        // cint -1 takes the 8-bit negative form
        {"create 7", WritePickupCreate, seven, "1 0100  1 00000111  100 11111111  " + two + half + half + full},
        // cid 4999 (1387) is 16 bits; cint 70000 (00011170) the 32-bit form
        {"create 4999", WritePickupCreate, last,
         "1 0100  0 10000111 00010011  000 01110000 00010001 00000001 00000000  " + std::string(32, '0')},
        // c8 12 | cid 7 | c8 44 (the low byte of 300) in the long form
        {"world 7", WritePickupVirtualWorld, seven, "1 1100  1 00000111  0 00101100"},
        // c8 5 | c16 0: upper byte skipped, then the short form
        {"remove 0", WritePickupRemove, zero, "1 0101  1 1 0000"},
        // c16 4999: upper byte 13 not zero, so 0 and both bytes lowest first
        {"remove 4999", WritePickupRemove, last, "1 0101  0 10000111 00010011"},
        {"picked up 4999", WritePickupPickedUp, last, "1 0000  0 10000111 00010011"},
        {"picked up 7", WritePickupPickedUp, seven, "1 0000  1 1 0111"},
        // c8 8 | cid 7 | vec
        {"pos 7", WritePickupPos, seven, "1 1000  1 00000111  " + two + half + half + full},
    };
    for (const Case& c : cases) {
        CBitWriter w;
        c.write(*c.pickup, w);
        std::string want = "10000011" + c.bits;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        EXPECT_EQ(Bits(w), want) << c.what;
    }
    // The first pickup's creation as whole bytes.
    CBitWriter w;
    WritePickupCreate(*zero, w);
    EXPECT_EQ(Of(w), (Bytes{0x83, 0xA4, 0x02, 0x82, 0x80, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(FamilyPickupTest, NothingWithoutAPeer) {
    CPickupPool* p = At(0);
    // No network in unit tests: the creation message marks nobody and the others do nothing.
    SendPickupCreate(p);
    EXPECT_EQ(p->PlayerByte(0), 0);
    SendPickupCreate(nullptr);
    SendPickupRemove(nullptr);
    SendPickupPickedUp(nullptr, p);
    SendPickupPos(5000);
    SendPickupVirtualWorld(12);
}
