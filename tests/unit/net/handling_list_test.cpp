// The handling list (127/29): one message per record, checked against bits packed by hand, and
// the walk over the vehicles' own records and the model records.
//
// Packing: bits fill each byte from the top. c8 0 is 1 0000; cid below 256 is 1 + 8 bits; cint
// 0 is 101 00000000; cuint below 256 is 10 + 8 bits; a zero vec is its zero magnitude (32 zero
// bits); floats go lowest byte first (1.0 is 3F800000, sent 00 00 80 3F).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/handling_data.h"
#include "net/codec.h"
#include "net/family_lists.h"
#include "unit/net/wire_helpers.h"

namespace {

std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

std::string Line(const std::string& name, const std::string& mass) {
    return name + " " + mass +
           " 2.0 5.0 2.0 0.0 0.0 0.25 85 0.85 0.85 0.51 5 160.0 20.0 4 D 6.2 "
           "0.6 0 35.0 2.0 0.1 0.27 0.35 25000 0.25 -0.1 0.5 C00B 0 1\n";
}

class HandlingList : public ::testing::Test {
protected:
    void SetUp() override { BuildDefaultHandlingData(); }
    void TearDown() override { FreeHandlingData(); }
};

}  // namespace

TEST_F(HandlingList, MessageByHand) {
    const std::string zero32 = "00000000 00000000 00000000 00000000 ";
    struct Case {
        const char* name;
        uint16_t id;
        int16_t model;
        bool vehicleRecord;
        std::string idBits, modelBits, lastBit;
    };
    const Case cases[] = {
        {"model 90's record", 90, 90, false, "1 01011010 ", "1 01011010 ", "0"},
        {"slot 3's own record", 3, 0, true, "1 00000011 ", "1 00000000 ", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHandlingData h;
        h.model = c.model;
        h.mass = 1.0f;
        h.flags = 0x10;
        CBitWriter w;
        WriteHandlingListMessage(w, h, c.id, c.vehicleRecord);
        const std::string bits = "01111111 00011101 " + c.idBits + c.modelBits + "1 0000 " + zero32 + zero32 +
                                 "00000000 00000000 10000000 00111111 " + Repeat(zero32, 15) + Repeat("1 0000 ", 5) +
                                 "101 00000000 101 00000000 " + "10 00010000 10 00000000 " + c.lastBit;
        EXPECT_EQ(WrittenBytes(w), BitsToBytes(bits));
    }
}

// Own records in slot order, then the models; 103's record shared with 149 goes once, as 103,
// so GHOST's record is not crowded out and the number of messages is the announced count.
TEST_F(HandlingList, WalkSendsEveryRecordOnce) {
    const std::string file = Line("TOYZ", "100.0") + Line("GHOST", "5000.0");
    FILE* f = fmemopen(const_cast<char*>(file.data()), file.size(), "r");
    ASSERT_NE(f, nullptr);
    LoadHandlingDataFrom(f);
    std::fclose(f);
    ASSERT_EQ(ModelHandlingCount(), 3u);
    ASSERT_NE(AllocateVehicleHandling(90), nullptr);
    ASSERT_NE(AllocateVehicleHandling(150), nullptr);
    FreeVehicleHandling(0);

    struct Seen {
        uint16_t id, model;
        float mass;
        bool vehicleRecord;
    };
    std::vector<Seen> seen;
    const size_t sent = ForEachHandlingListMessage([&](const CBitWriter& w) {
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        EXPECT_EQ(r.ReadUInt8(), 127);
        EXPECT_EQ(r.ReadUInt8(), 29);
        Seen s{};
        s.id = r.ReadCompactId();
        s.model = r.ReadCompactId();
        r.ReadC8();
        float x, y, z;
        r.ReadVector(x, y, z);
        r.ReadVector(x, y, z);
        s.mass = r.ReadFloat();
        for (int i = 0; i < 15; ++i) r.ReadFloat();
        for (int i = 0; i < 5; ++i) r.ReadC8();
        r.ReadCompactInt();
        r.ReadCompactInt();
        r.ReadCompactUInt();
        r.ReadCompactUInt();
        s.vehicleRecord = r.ReadBit();
        seen.push_back(s);
    });
    EXPECT_EQ(sent, VehicleHandlingCount() + ModelHandlingCount());
    ASSERT_EQ(seen.size(), 4u);
    const Seen expected[] = {
        {1, 0, 5000.0f, true}, {90, 90, 1700.0f, false}, {103, 149, 100.0f, false}, {150, 150, 5000.0f, false}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].id, expected[i].id);
        EXPECT_EQ(seen[i].model, expected[i].model);
        EXPECT_FLOAT_EQ(seen[i].mass, expected[i].mass);
        EXPECT_EQ(seen[i].vehicleRecord, expected[i].vehicleRecord);
    }
}
