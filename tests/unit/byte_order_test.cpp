#include <gtest/gtest.h>

#include "BitStream.h"

// The wire is little-endian; the network library must be built to write it that way.
TEST(ByteOrder, Uint16IsWrittenLittleEndian) {
    RakNet::BitStream bs;
    bs.Write(static_cast<uint16_t>(0x1234));
    ASSERT_EQ(bs.GetNumberOfBytesUsed(), 2u);
    EXPECT_EQ(bs.GetData()[0], 0x34);
    EXPECT_EQ(bs.GetData()[1], 0x12);
}
