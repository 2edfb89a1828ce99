/*
 * Pins the wire format from both ends. The golden tests run one write on a fresh CBitWriter and
 * compare the bits with hand-worked strings or library vectors; the round trips feed written bytes
 * to a CBitReader and expect the values back. The remaining tests mostly give the reader handmade
 * or altered bytes: cut values, non-finite floats, false block sizes and message headers. Values
 * carry no type in the stream, so reads must follow the order of the writes. A marker byte after a
 * value often shows that exactly its bits were consumed.
 */
#include "net/codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "unit/net/wire_helpers.h"

namespace {

// Turns spaced hex into bytes, two digits at a time. Spaces may stand between pairs but not inside
// one, and an empty text gives an empty vector, which the short-read cases use as a message of no
// bytes.
std::vector<uint8_t> HexToBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    // The index advances by one for a space and by two for a pair, so the step sits in the body.
    // The i + 1 test keeps substr on a full pair; a single digit left at the end is dropped.
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// One write and the exact bits it must produce. Spaces in the bit text only group it for reading
// and do not count as bits, so "1 0000" stands for five.
struct SGolden {
    const char* name;
    std::function<void(CBitWriter&)> write;
    const char* bits;  // worked out by hand from the encoding rules
};

// Each encoding pinned bit for bit. Multi-byte values appear lowest byte first; the compressed
// unsigned form writes one 1 bit per zero upper byte, then 0 and the remaining bytes, or for
// the lowest byte 1 + its low nibble when it is below 16, else 0 + the byte.
TEST(CodecGolden, EncodingsBitForBit) {
    // The rows sit on both sides of each change of form. For cuint, 65790 - 255 = 65535 is the
    // last value to fit the 11 prefix with 16 bits, so 65791 takes 00 and all 32. The signed forms
    // switch before their type is full: cint -127 fits one byte but -128 already takes two, and
    // -32767 takes four. A cshort has no separate two-byte prefix for negatives: both 256 and -128
    // go out as 00 and the plain 16 bits. The digits in the name "c32 12345" are hexadecimal.
    const std::vector<SGolden> cases = {
        {"bit 1", [](CBitWriter& w) { w.WriteBit(true); }, "1"},
        {"bit 0", [](CBitWriter& w) { w.WriteBit(false); }, "0"},
        {"uint8 A5", [](CBitWriter& w) { w.WriteUInt8(0xA5); }, "10100101"},
        {"uint16 1234", [](CBitWriter& w) { w.WriteUInt16(0x1234); }, "00110100 00010010"},
        {"int16 -2", [](CBitWriter& w) { w.WriteInt16(-2); }, "11111110 11111111"},
        {"uint32 12345678", [](CBitWriter& w) { w.WriteUInt32(0x12345678); }, "01111000 01010110 00110100 00010010"},
        {"uint64", [](CBitWriter& w) { w.WriteUInt64(0x0102030405060708ull); },
         "00001000 00000111 00000110 00000101 00000100 00000011 00000010 00000001"},
        {"float32 1.0", [](CBitWriter& w) { w.WriteFloat(1.0f); }, "00000000 00000000 10000000 00111111"},
        {"unaligned uint8", [](CBitWriter& w) { w.WriteBit(true), w.WriteUInt8(0x0F); }, "1 00001111"},
        {"c8 0", [](CBitWriter& w) { w.WriteC8(0); }, "1 0000"},
        {"c8 5", [](CBitWriter& w) { w.WriteC8(5); }, "1 0101"},
        {"c8 15", [](CBitWriter& w) { w.WriteC8(15); }, "1 1111"},
        {"c8 16", [](CBitWriter& w) { w.WriteC8(16); }, "0 00010000"},
        {"c8 200", [](CBitWriter& w) { w.WriteC8(200); }, "0 11001000"},
        {"c16 0", [](CBitWriter& w) { w.WriteC16(0); }, "1 1 0000"},
        {"c16 15", [](CBitWriter& w) { w.WriteC16(15); }, "1 1 1111"},
        {"c16 16", [](CBitWriter& w) { w.WriteC16(16); }, "1 0 00010000"},
        {"c16 255", [](CBitWriter& w) { w.WriteC16(255); }, "1 0 11111111"},
        {"c16 256", [](CBitWriter& w) { w.WriteC16(256); }, "0 00000000 00000001"},
        {"c16 300", [](CBitWriter& w) { w.WriteC16(300); }, "0 00101100 00000001"},
        {"c16 FF80", [](CBitWriter& w) { w.WriteC16(0xFF80); }, "0 10000000 11111111"},
        {"c32 0", [](CBitWriter& w) { w.WriteC32(0); }, "111 1 0000"},
        {"c32 256", [](CBitWriter& w) { w.WriteC32(256); }, "11 0 00000000 00000001"},
        {"c32 12345", [](CBitWriter& w) { w.WriteC32(0x12345); }, "1 0 01000101 00100011 00000001"},
        {"c32 01000000", [](CBitWriter& w) { w.WriteC32(0x01000000); }, "0 00000000 00000000 00000000 00000001"},
        {"cid 0", [](CBitWriter& w) { w.WriteCompactId(0); }, "1 00000000"},
        {"cid 255", [](CBitWriter& w) { w.WriteCompactId(255); }, "1 11111111"},
        {"cid 256", [](CBitWriter& w) { w.WriteCompactId(256); }, "0 00000000 00000001"},
        {"cid 65535", [](CBitWriter& w) { w.WriteCompactId(65535); }, "0 11111111 11111111"},
        {"cuint 0", [](CBitWriter& w) { w.WriteCompactUInt(0); }, "10 00000000"},
        {"cuint 255", [](CBitWriter& w) { w.WriteCompactUInt(255); }, "10 11111111"},
        {"cuint 256", [](CBitWriter& w) { w.WriteCompactUInt(256); }, "01 00000000 00000001"},
        {"cuint 65535", [](CBitWriter& w) { w.WriteCompactUInt(65535); }, "01 11111111 11111111"},
        // 65536 - 255 = 65281 = 0xFF01
        {"cuint 65536", [](CBitWriter& w) { w.WriteCompactUInt(65536); }, "11 00000001 11111111"},
        {"cuint 65790", [](CBitWriter& w) { w.WriteCompactUInt(65790); }, "11 11111111 11111111"},
        {"cuint 65791", [](CBitWriter& w) { w.WriteCompactUInt(65791); }, "00 11111111 00000000 00000001 00000000"},
        {"cint 0", [](CBitWriter& w) { w.WriteCompactInt(0); }, "101 00000000"},
        {"cint 255", [](CBitWriter& w) { w.WriteCompactInt(255); }, "101 11111111"},
        {"cint 256", [](CBitWriter& w) { w.WriteCompactInt(256); }, "011 00000000 00000001"},
        {"cint 65535", [](CBitWriter& w) { w.WriteCompactInt(65535); }, "011 11111111 11111111"},
        {"cint 65536", [](CBitWriter& w) { w.WriteCompactInt(65536); }, "000 00000000 00000000 00000001 00000000"},
        {"cint -1", [](CBitWriter& w) { w.WriteCompactInt(-1); }, "100 11111111"},
        {"cint -127", [](CBitWriter& w) { w.WriteCompactInt(-127); }, "100 10000001"},
        {"cint -128", [](CBitWriter& w) { w.WriteCompactInt(-128); }, "010 10000000 11111111"},
        {"cint -32766", [](CBitWriter& w) { w.WriteCompactInt(-32766); }, "010 00000010 10000000"},
        {"cint -32767", [](CBitWriter& w) { w.WriteCompactInt(-32767); }, "000 00000001 10000000 11111111 11111111"},
        {"cint min", [](CBitWriter& w) { w.WriteCompactInt(std::numeric_limits<int32_t>::min()); },
         "000 00000000 00000000 00000000 10000000"},
        {"cshort 0", [](CBitWriter& w) { w.WriteCompactShort(0); }, "11 00000000"},
        {"cshort 255", [](CBitWriter& w) { w.WriteCompactShort(255); }, "11 11111111"},
        {"cshort -1", [](CBitWriter& w) { w.WriteCompactShort(-1); }, "10 11111111"},
        {"cshort -127", [](CBitWriter& w) { w.WriteCompactShort(-127); }, "10 10000001"},
        {"cshort 256", [](CBitWriter& w) { w.WriteCompactShort(256); }, "00 00000000 00000001"},
        {"cshort -128", [](CBitWriter& w) { w.WriteCompactShort(-128); }, "00 10000000 11111111"},
        {"cshort 32767", [](CBitWriter& w) { w.WriteCompactShort(32767); }, "00 11111111 01111111"},
        {"cshort -32768", [](CBitWriter& w) { w.WriteCompactShort(-32768); }, "00 00000000 10000000"},
        // x: 1.234*100 -> 123 (c16 "1 0 01111011", bit 1); y: -0.005*100 -> 0 (c16 "1 1 0000",
        // bit 1); z: 327.67 is not below 327.67, so *10 -> 3276 = 0x0CCC, bit 0.
        {"cvec", [](CBitWriter& w) { w.WriteCompressedVector(1.234f, -0.005f, 327.67f); },
         "1 0 01111011 1  1 1 0000 1  0 11001100 00001100 0"},
        // -1000*10 = -10000 = 0xD8F0, long form; 327.66 is inside: 32766 = 0x7FFE.
        {"cvec wide", [](CBitWriter& w) { w.WriteCompressedVector(-1000.0f, 327.66f, 0.0f); },
         "0 11110000 11011000 0  0 11111110 01111111 1  1 1 0000 1"},
        {"vec zero", [](CBitWriter& w) { w.WriteVector(0, 0, 0); }, "00000000 00000000 00000000 00000000"},
        // Length 2.0; components 0 -> 32767 (7FFF), 1 -> 65535.
        {"vec +z", [](CBitWriter& w) { w.WriteVector(0, 0, 2); },
         "00000000 00000000 00000000 01000000  11111111 01111111  11111111 01111111  11111111 11111111"},
        {"vec -x", [](CBitWriter& w) { w.WriteVector(-2, 0, 0); },
         "00000000 00000000 00000000 01000000  00000000 00000000  11111111 01111111  11111111 01111111"},
        // An empty or missing text is a c32 of 0 code bits.
        {"str empty", [](CBitWriter& w) { w.WriteString("", 128); }, "111 1 0000"},
        {"str null", [](CBitWriter& w) { w.WriteString(nullptr, 128); }, "111 1 0000"},
        {"header 127", [](CBitWriter& w) { BeginGameMessage(5, w); }, "01111111 00000101"},
        {"header 128", [](CBitWriter& w) { BeginPlayerActionMessage(200, w); }, "10000000 11001000"},
        {"header 129", [](CBitWriter& w) { BeginVehicleMessage(1, w); }, "10000001 00000001"},
        {"header 130", [](CBitWriter& w) { BeginObjectMessage(5, w); }, "10000010 1 0101"},
        {"header 131", [](CBitWriter& w) { BeginPickupMessage(16, w); }, "10000011 0 00010000"},
        {"header 132", [](CBitWriter& w) { BeginCheckpointMessage(0, w); }, "10000100 1 0000"},
        {"header 133", [](CBitWriter& w) { BeginSphereMessage(1, w); }, "10000101 1 0001"},
        {"header 134", [](CBitWriter& w) { BeginCameraMessage(2, w); }, "10000110 1 0010"},
        {"header 136", [](CBitWriter& w) { BeginScriptMessage(3, w); }, "10001000 1 0011"},
        {"header 137", [](CBitWriter& w) { BeginContentListMessage(4, w); }, "10001001 1 0100"},
        {"header 138", [](CBitWriter& w) { BeginSpawnClassMessage(6, w); }, "10001010 1 0110"},
        {"header 140", [](CBitWriter& w) { BeginSoundMessage(7, w); }, "10001100 1 0111"},
        {"header 141", [](CBitWriter& w) { BeginBlipMessage(8, w); }, "10001101 1 1000"},
    };
    for (const SGolden& c : cases) {
        SCOPED_TRACE(c.name);
        // A new writer for each row starts it at bit 0; leftovers from the previous row would
        // shift every expected bit.
        CBitWriter w;
        c.write(w);
        size_t bits = 0;
        std::vector<uint8_t> expected = BitsToBytes(c.bits, &bits);
        // The count is compared as well as the bytes because the last byte is padded with zeros.
        // The five bits "1 0000" and a lone "1" both give the byte 80, so a lost trailing zero
        // would not show in the bytes.
        EXPECT_EQ(w.GetNumberOfBitsUsed(), bits);
        EXPECT_EQ(WrittenBytes(w), expected);
    }
}

// Vectors computed independently with the network library (little-endian build), checked
// against the rules above.
TEST(CodecGolden, LibraryVectors) {
    // As SGolden, but with whole bytes in hex. The padding hides where the value ends, so the bit
    // count is stated separately.
    struct SHex {
        const char* name;
        std::function<void(CBitWriter&)> write;
        const char* hex;
        size_t bits;
    };
    // To check a row by hand, write out the bits and cut them into eights. c16 300 is 0 00101100
    // 00000001, which regroups as 00010110 00000000 1 and, padded with zeros, gives 16 00 80 with
    // 17 bits used.
    const std::vector<SHex> cases = {
        {"c8 5", [](CBitWriter& w) { w.WriteC8(5); }, "A8", 5},
        {"c8 200", [](CBitWriter& w) { w.WriteC8(200); }, "64 00", 9},
        {"c16 300", [](CBitWriter& w) { w.WriteC16(300); }, "16 00 80", 17},
        {"c32 0x12345", [](CBitWriter& w) { w.WriteC32(0x12345); }, "91 48 C0 40", 26},
        {"uint16 0x1234", [](CBitWriter& w) { w.WriteUInt16(0x1234); }, "34 12", 16},
        {"cid 256", [](CBitWriter& w) { w.WriteCompactId(256); }, "00 00 80", 17},
        {"cuint 65791", [](CBitWriter& w) { w.WriteCompactUInt(65791); }, "3F C0 00 40 00", 34},
        {"cint -128", [](CBitWriter& w) { w.WriteCompactInt(-128); }, "50 1F E0", 19},
        {"cshort -128", [](CBitWriter& w) { w.WriteCompactShort(-128); }, "20 3F C0", 18},
        // c32 of 16 code bits ("111 0 00010000"), then the Huffman codes of 'h' and 'i'.
        {"str(128) hi", [](CBitWriter& w) { w.WriteString("hi", 128); }, "E1 0C 22 B0", 28},
    };
    for (const SHex& c : cases) {
        SCOPED_TRACE(c.name);
        CBitWriter w;
        c.write(w);
        EXPECT_EQ(w.GetNumberOfBitsUsed(), c.bits);
        EXPECT_EQ(WrittenBytes(w), HexToBytes(c.hex));
    }
}

// The stamp comes from the running clock and cannot be a fixed vector. The clock is read before
// and after both headers are written, and each stamp has to lie between the two readings.
TEST(CodecGolden, TimestampedHeaders) {
    const uint64_t before = MessageClockMs();
    CBitWriter world;
    BeginWorldMessage(3, world);
    CBitWriter game;
    // The last argument asks for the timestamp, which a game message otherwise goes without, as
    // the "header 127" row shows. The world message above carries one without being asked.
    BeginGameMessage(4, game, true);
    const uint64_t after = MessageClockMs();
    for (CBitWriter* w : {&world, &game}) {
        std::vector<uint8_t> b = WrittenBytes(*w);
        // Guards the fixed indexes used here and below. The world header has 85 bits, which round
        // up to 11 bytes, and the game header has exactly 88 bits, also 11 bytes, so index 10 is
        // the last one in both.
        ASSERT_GE(b.size(), 11u);
        EXPECT_EQ(b[0], 27);  // ID_TIMESTAMP
        uint64_t stamp = 0;
        // Bytes 1 to 8 hold the stamp, lowest first. Going down from 8 shifts the highest byte in
        // first, so byte 1 ends up lowest.
        for (int i = 8; i >= 1; --i) stamp = (stamp << 8) | b[i];
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
    }
    // 135 then c8 3 ("1 0011"); 127 then uint8 4.
    EXPECT_EQ(world.GetNumberOfBitsUsed(), 72u + 8 + 5);
    // Index 9 is the first byte after the ID and the eight stamp bytes, 72 bits in all, so the
    // family byte starts on a byte boundary.
    EXPECT_EQ(WrittenBytes(world)[9], 135);
    // The five sub-ID bits 10011 and three zero padding bits make 10011000, which is 98 in hex.
    EXPECT_EQ(WrittenBytes(world)[10], 0x98);
    EXPECT_EQ(game.GetNumberOfBitsUsed(), 72u + 16);
    EXPECT_EQ(WrittenBytes(game)[9], 127);
    EXPECT_EQ(WrittenBytes(game)[10], 4);
}

// Inflates a stream with zlib itself, so the writer is checked without relying on the project's
// own reader. The buffer has one byte more than expected: this keeps it non-empty when 0 bytes are
// expected, and a stream that yields one byte too many comes back longer instead of being cut to
// the right size. uncompress sets n to the real length, which becomes the vector's size.
std::vector<uint8_t> Inflate(const uint8_t* data, size_t length, size_t expected) {
    std::vector<uint8_t> out(expected + 1);
    uLongf n = out.size();
    EXPECT_EQ(uncompress(out.data(), &n, data, length), Z_OK);
    out.resize(n);
    return out;
}

// zlib's output may differ between versions: only the framing is pinned, the stream is
// checked by inflating it.
TEST(CodecGolden, CompressedBlockFraming) {
    // Each block is checked twice: first taken apart by hand, then read back through CBitReader.
    // The sources cover nothing, a text too short to shrink, and a long run that compresses well.
    struct SCase {
        std::string source;
        bool leadingBit;
    };
    for (const SCase& c :
         {SCase{"", false}, SCase{"abc", false}, SCase{std::string(5000, 'x'), false}, SCase{"abc", true}}) {
        SCOPED_TRACE(c.source.size());
        CBitWriter source;
        source.WriteBytes(c.source.data(), c.source.size());
        CBitWriter w;
        // One bit in front moves the whole block off the byte boundary. The later checks then fail
        // if the block is aligned before its sizes or its stream is written.
        if (c.leadingBit) w.WriteBit(true);
        ASSERT_TRUE(w.WriteCompressedBlock(source));

        // Re-align the output by hand when it started one bit in.
        std::vector<uint8_t> b = WrittenBytes(w);
        if (c.leadingBit) {
            ASSERT_EQ(b[0] & 0x80, 0x80);
            // Moves everything one bit to the left: each byte drops its top bit and takes the top
            // bit of the next one. This runs forwards because b[i + 1] must still be unshifted
            // when it is used. The final byte gave its one useful bit to its neighbour and holds
            // only padding, so it is removed.
            for (size_t i = 0; i + 1 < b.size(); ++i) b[i] = static_cast<uint8_t>((b[i] << 1) | (b[i + 1] >> 7));
            b.pop_back();
        }
        ASSERT_GE(b.size(), 8u);
        // The block opens with two 32-bit sizes, lowest byte first: the plain size, then the
        // compressed size. The top byte is cast before the shift because a uint8_t is promoted to
        // a signed int, where shifting by 24 could reach the sign bit.
        uint32_t n = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        uint32_t length = b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
        EXPECT_EQ(n, c.source.size());
        // The stream must end exactly where its stated size says, with nothing after it. This has
        // to stop the test on failure, since length is used next as the amount to read from b.
        ASSERT_EQ(b.size(), 8u + length);
        std::vector<uint8_t> plain = Inflate(b.data() + 8, length, n);
        EXPECT_EQ(std::string(plain.begin(), plain.end()), c.source);

        // The reader gets the original bytes, not the realigned copy, so in the last case it must
        // take the leading bit first and then read the block from bit 1.
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        if (c.leadingBit) EXPECT_TRUE(r.ReadBit());
        CBitWriter target;
        // The return value counts plain bytes, not compressed ones, so it equals the size of the
        // source.
        EXPECT_EQ(r.ReadCompressedBlock(target), c.source.size());
        EXPECT_EQ(std::string(target.GetData(), target.GetData() + target.GetNumberOfBytesUsed()), c.source);
        EXPECT_FALSE(r.IsShort());
    }
}

// No source bytes still make a full block: the plain size 0, the compressed size 8, and the 8
// bytes zlib needs for an empty stream. Reading it returns 0, as does each refused block in
// BlockSizesAreBounded, so the return value by itself does not tell an empty block from a refused
// one.
TEST(CodecGolden, EmptyBlockMatchesLibraryFraming) {
    CBitWriter source, w;
    ASSERT_TRUE(w.WriteCompressedBlock(source));
    std::vector<uint8_t> b = WrittenBytes(w);
    ASSERT_EQ(b.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), HexToBytes("00 00 00 00 08 00 00 00"));
    EXPECT_TRUE(Inflate(b.data() + 8, 8, 0).empty());
    CBitReader r(b.data(), b.size());
    CBitWriter target;
    EXPECT_EQ(r.ReadCompressedBlock(target), 0u);
    EXPECT_EQ(target.GetNumberOfBitsUsed(), 0u);
}

// Values through the writer and back, at every boundary of each form.
TEST(CodecRoundTrip, CompactForms) {
    // The narrower forms take the low bits of the same value, so one list covers them all. 65791,
    // for example, is written as 65791 in 32 bits but as 255 in 16 and in 8. Since the compact
    // forms differ in length, the later values also start at changing bit offsets.
    for (uint32_t v : {0u, 15u, 16u, 255u, 256u, 65535u, 65536u, 65790u, 65791u, 0xFFFFFFFFu}) {
        CBitWriter w;
        w.WriteCompactUInt(v);
        w.WriteC32(v);
        w.WriteCompactId(static_cast<uint16_t>(v));
        w.WriteC16(static_cast<uint16_t>(v));
        w.WriteC8(static_cast<uint8_t>(v));
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        EXPECT_EQ(r.ReadCompactUInt(), v);
        EXPECT_EQ(r.ReadC32(), v);
        EXPECT_EQ(r.ReadCompactId(), static_cast<uint16_t>(v));
        EXPECT_EQ(r.ReadC16(), static_cast<uint16_t>(v));
        EXPECT_EQ(r.ReadC8(), static_cast<uint8_t>(v));
        // Checked after the last read: the five reads together must fit in what was written.
        EXPECT_FALSE(r.IsShort()) << v;
    }
    for (int32_t v : {0, 1, 255, 256, 65535, 65536, -1, -127, -128, -32766, -32767, -32768, -65536,
                      std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        CBitWriter w;
        w.WriteCompactInt(v);
        // The cast keeps the low 16 bits, so the values too wide for a short still test one: 65535
        // becomes -1 and 65536 becomes 0.
        w.WriteCompactShort(static_cast<int16_t>(v));
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        EXPECT_EQ(r.ReadCompactInt(), v);
        EXPECT_EQ(r.ReadCompactShort(), static_cast<int16_t>(v));
        EXPECT_FALSE(r.IsShort()) << v;
    }
}

TEST(CodecRoundTrip, Vectors) {
    // The out values differ from the input because the encoding is lossy, and the tolerance covers
    // only the float rounding on top of that.
    struct SCase {
        float in[3];
        float out[3];
        float tolerance;
    };
    // A component below 327.67 in size travels as hundredths, a larger one as tenths. So 1.234
    // becomes 123 and returns as 1.23, while 327.67 just misses the finer form, becomes 3276 and
    // returns as 327.6. In the last row NaN, infinity and the finite but huge 1e30 all arrive as
    // exactly 0, hence the tolerance of 0; unlike 4000, 1e30 leaves no wrapped remainder.
    const SCase cases[] = {
        {{1.234f, -0.005f, 327.67f}, {1.23f, 0.0f, 327.6f}, 1e-4f},
        {{-327.66f, 3276.7f, -3276.7f}, {-327.66f, 3276.7f, -3276.7f}, 1e-3f},
        // Beyond the range the low 16 bits of the product arrive: 4000*10 = 40000 -> -25536.
        {{4000.0f, 0.0f, 0.0f}, {-2553.6f, 0.0f, 0.0f}, 1e-3f},
        {{NAN, INFINITY, 1e30f}, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    for (const SCase& c : cases) {
        CBitWriter w;
        w.WriteCompressedVector(c.in[0], c.in[1], c.in[2]);
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        float x, y, z;
        r.ReadCompressedVector(x, y, z);
        EXPECT_NEAR(x, c.out[0], c.tolerance);
        EXPECT_NEAR(y, c.out[1], c.tolerance);
        EXPECT_NEAR(z, c.out[2], c.tolerance);
        EXPECT_FALSE(r.IsShort());
    }
    const float normals[][3] = {{0, 0, 0}, {3, 0, 4}, {-1, 2, -3}, {0.5f, 0.25f, -100}};
    for (const auto& v : normals) {
        CBitWriter w;
        w.WriteVector(v[0], v[1], v[2]);
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        float x, y, z;
        r.ReadVector(x, y, z);
        // Components are sent as 16-bit fractions of the magnitude, so their error grows with it.
        // For the last vector the magnitude is about 100 and one step, 2/65535 of it, about 0.003,
        // against an allowance of about 0.01. The + 1 keeps the allowance above zero for the zero
        // vector.
        float m = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        EXPECT_NEAR(x, v[0], 1e-4f * (m + 1));
        EXPECT_NEAR(y, v[1], 1e-4f * (m + 1));
        EXPECT_NEAR(z, v[2], 1e-4f * (m + 1));
        EXPECT_FALSE(r.IsShort());
    }
}

TEST(CodecRoundTrip, Strings) {
    const std::string long200(200, 'q');
    struct SCase {
        std::string text;
        size_t max;
        std::string expected;
    };
    // The limit counts the terminator, so at most max - 1 characters survive: 200 letters with a
    // limit of 128 come back as 127, and "abcdef" with 4 as "abc".
    const SCase cases[] = {
        {"hello world", 128, "hello world"},
        {"", 64, ""},
        {long200, 128, long200.substr(0, 127)},
        {"abcdef", 4, "abc"},
        {"The Quick [#FF0000]Brown fox; 12345!?", 512, "The Quick [#FF0000]Brown fox; 12345!?"},
    };
    for (const SCase& c : cases) {
        CBitWriter w;
        w.WriteString(c.text, c.max);
        // The marker right behind the text is read correctly only if ReadString consumed all of
        // the text's code bits and no more, including in the rows where the text is cut.
        w.WriteUInt8(0x5A);
        CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
        EXPECT_EQ(r.ReadString(c.max), c.expected);
        EXPECT_EQ(r.ReadUInt8(), 0x5A);
        EXPECT_FALSE(r.IsShort());
    }
    // A buffer smaller than what was sent keeps its first characters and is terminated.
    CBitWriter w;
    // Written with a generous limit so that all six characters are in the stream and the cut has
    // to happen on the reading side.
    w.WriteString("abcdef", 128);
    CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
    // Filled with x beforehand, so the terminator seen by the comparison must have been put there
    // by the read. Cutting the text still counts as success, as the return value shows.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(r.ReadString(small, sizeof(small)));
    EXPECT_STREQ(small, "abc");
}

// A read past the end yields zero, marks the reader short and leaves it at the end.
TEST(CodecShortRead, ZerosAndStaysShort) {
    // Each read needs more bits than its bytes hold. The function returns true when the result is
    // zero, which lets values, vectors, strings and byte arrays share one table.
    struct SCase {
        const char* name;
        const char* hex;
        std::function<bool(CBitReader&)> readIsZero;
    };
    // Where a prefix is present it arrives whole and the value behind it is cut. BF is the cint
    // prefix 101 with 5 of 8 bits; 3F FF is the cshort prefix 00 with 14 of 16. For C0 the cuint
    // form adds 255 to what it reads, so a missing value taken as 0 would wrongly give 255.
    const std::vector<SCase> cases = {
        {"uint32 of 3 bytes", "FF FF FF", [](CBitReader& r) { return r.ReadUInt32() == 0; }},
        {"uint64 of 7 bytes", "FF FF FF FF FF FF FF", [](CBitReader& r) { return r.ReadUInt64() == 0; }},
        {"float of nothing", "", [](CBitReader& r) { return r.ReadFloat() == 0.0f; }},
        {"bit of nothing", "", [](CBitReader& r) { return !r.ReadBit(); }},
        // c16 "0" then only 7 of 16 bits
        {"c16 long form cut", "7F", [](CBitReader& r) { return r.ReadC16() == 0; }},
        {"c32 cut", "E0", [](CBitReader& r) { return r.ReadC32() == 0; }},
        // cid "1" then 7 bits of the uint8
        {"cid cut", "FF", [](CBitReader& r) { return r.ReadCompactId() == 0; }},
        // cuint prefix 1,1 and a cut uint16: not 255
        {"cuint 1,1 cut", "C0", [](CBitReader& r) { return r.ReadCompactUInt() == 0; }},
        {"cint cut", "BF", [](CBitReader& r) { return r.ReadCompactInt() == 0; }},
        {"cshort cut", "3F FF", [](CBitReader& r) { return r.ReadCompactShort() == 0; }},
        {"cvec cut", "A0",
         [](CBitReader& r) {
             // Starting from 1 proves that the failed read sets all three components and does not
             // just leave them as they were.
             float x = 1, y = 1, z = 1;
             r.ReadCompressedVector(x, y, z);
             return x == 0 && y == 0 && z == 0;
         }},
        // length 1.0 but no components
        {"vec cut", "00 00 80 3F FF FF",
         [](CBitReader& r) {
             // The magnitude 1.0 arrives whole here, yet the result must be the zero vector,
             // because only 16 of the 48 component bits follow it.
             float x = 1, y = 1, z = 1;
             r.ReadVector(x, y, z);
             return x == 0 && y == 0 && z == 0;
         }},
        // c32 says 16 code bits ("111 0 00010000"), 4 follow
        {"string cut", "E1 0C", [](CBitReader& r) { return r.ReadString(128).empty(); }},
        {"bytes cut", "01 02 03",
         [](CBitReader& r) {
             // Three of the four bytes are there, but out[0] must be 0 and not 1: a read that
             // cannot be completed delivers nothing of what it found.
             uint8_t out[4] = {9, 9, 9, 9};
             return !r.ReadBytes(out, 4) && out[0] == 0 && out[3] == 0;
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = HexToBytes(c.hex);
        CBitReader r(data.data(), data.size());
        EXPECT_TRUE(c.readIsZero(r));
        EXPECT_TRUE(r.IsShort());
        // The bits too few for the failed read are dropped as well. With FF FF FF the failed
        // 32-bit read leaves 24 bits behind, and a byte read afterwards must give 0, not FF.
        EXPECT_EQ(r.GetUnreadBits(), 0u);
        EXPECT_EQ(r.ReadUInt8(), 0);
        EXPECT_EQ(r.ReadCompactUInt(), 0u);
    }
}

// Using up the last bit is not an error; the short mark needs a read that asks for more than is
// left. A reader over a null pointer and length 0 starts at its end, also unmarked.
TEST(CodecShortRead, ExactEndIsNotShort) {
    const uint8_t data[] = {0x34, 0x12};
    CBitReader r(data, sizeof(data));
    EXPECT_EQ(r.ReadUInt16(), 0x1234);
    EXPECT_FALSE(r.IsShort());
    EXPECT_EQ(r.GetUnreadBits(), 0u);
    CBitReader none(nullptr, 0);
    EXPECT_EQ(none.GetUnreadBits(), 0u);
    EXPECT_FALSE(none.IsShort());
}

// Floats come from clients: an infinity or NaN reads as 0 and marks the reader, a finite value
// keeps its exact bits (negative zero and denormals included).
TEST(CodecNonFinite, FloatsReadAsZeroOrBitExact) {
    struct SCase {
        const char* name;
        const char* hex;  // the float, lowest byte first
        uint32_t expectedBits;
        bool nonFinite;
    };
    // Read the hex from the right: 01 00 80 7F is 7F800001, with all exponent bits set and a
    // non-zero fraction, so a NaN. The finite rows include both extremes just below that exponent.
    const SCase cases[] = {
        {"+inf", "00 00 80 7F", 0, true},
        {"-inf", "00 00 80 FF", 0, true},
        {"quiet NaN", "00 00 C0 7F", 0, true},
        {"signalling NaN with payload", "01 00 80 7F", 0, true},
        {"negative NaN, all ones", "FF FF FF FF", 0, true},
        {"largest finite", "FF FF 7F 7F", 0x7F7FFFFFu, false},
        {"lowest finite", "FF FF 7F FF", 0xFF7FFFFFu, false},
        {"negative zero", "00 00 00 80", 0x80000000u, false},
        {"smallest denormal", "01 00 00 00", 0x00000001u, false},
        {"1.0", "00 00 80 3F", 0x3F800000u, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = HexToBytes(std::string(c.hex) + " 5A");
        CBitReader r(bytes.data(), bytes.size());
        const float v = r.ReadFloat();
        uint32_t bits;
        // The bits are compared because equality of floats would accept 0.0 for negative zero.
        // memcpy gets them without reading the float through a pointer of another type.
        std::memcpy(&bits, &v, sizeof bits);
        EXPECT_EQ(bits, c.expectedBits);
        EXPECT_EQ(r.HadNonFinite(), c.nonFinite);
        EXPECT_EQ(r.ReadUInt8(), 0x5A);  // the float took its 32 bits either way
        EXPECT_FALSE(r.IsShort());
    }
}

// A vector's components follow whenever the sender's magnitude passed its test, so an infinite
// magnitude still carries them (a NaN one does not); either reads as the zero vector. The
// largest finite magnitude stays as it is (each factor lies in [-1, 1]).
TEST(CodecNonFinite, VectorsReadAsZero) {
    struct SCase {
        const char* name;
        const char* hex;  // magnitude, then the components if they follow, then the 5A marker
        bool nonFinite;
    };
    // In the first row the six component bytes must be consumed even though the result is zero; a
    // reader that stopped after the infinite magnitude would take FF for the marker. In the other
    // two nothing follows, and reading components anyway would run past the end.
    const SCase cases[] = {
        {"inf magnitude with components", "00 00 80 7F  FF FF FF 7F 00 00  5A", true},
        {"NaN magnitude, nothing follows", "00 00 C0 7F  5A", true},
        {"-inf magnitude, nothing follows", "00 00 80 FF  5A", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = HexToBytes(c.hex);
        CBitReader r(bytes.data(), bytes.size());
        float x = 1, y = 1, z = 1;
        r.ReadVector(x, y, z);
        EXPECT_EQ(r.HadNonFinite(), c.nonFinite);
        EXPECT_EQ(r.ReadUInt8(), 0x5A);
        EXPECT_FALSE(r.IsShort());
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z));
        EXPECT_EQ(x, 0.0f);
    }
    // Components FFFF, 0000, 0000: factors exactly 1, -1, -1.
    const std::vector<uint8_t> big = HexToBytes("FF FF 7F 7F  FF FF 00 00 00 00");
    CBitReader r(big.data(), big.size());
    float x, y, z;
    r.ReadVector(x, y, z);
    EXPECT_FALSE(r.HadNonFinite());
    // The largest finite magnitude times a factor of exactly 1 or -1 stays finite, so no overflow
    // occurs and the reader stays unmarked.
    EXPECT_EQ(x, std::numeric_limits<float>::max());
    EXPECT_EQ(y, -std::numeric_limits<float>::max());
    // An ordinary vector leaves the reader unmarked.
    CBitWriter w;
    w.WriteVector(3, 0, 4);
    CBitReader ok(w.GetData(), w.GetNumberOfBytesUsed());
    ok.ReadVector(x, y, z);
    EXPECT_FALSE(ok.HadNonFinite());
}

// Sizes in a block come from the sender and are checked before anything is allocated.
TEST(CodecShortRead, BlockSizesAreBounded) {
    CBitWriter good;
    good.WriteBytes("abcd", 4);
    CBitWriter valid;
    valid.WriteCompressedBlock(good);
    const std::vector<uint8_t> validBytes = WrittenBytes(valid);
    // Copies the valid block and replaces its two sizes, lowest byte first, leaving the zlib
    // stream from byte 8 on as it was. Each case can therefore lie about one size while the rest
    // stays true.
    auto withSizes = [&](uint32_t n, uint32_t length) {
        std::vector<uint8_t> b = validBytes;
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(n >> (8 * i));
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(length >> (8 * i));
        return b;
    };
    const uint32_t realLength = static_cast<uint32_t>(validBytes.size() - 8);
    // isShort separates the two kinds of refusal: true when the data ends before what the block
    // claims, false when the bytes are there but the plain size or the stream is unacceptable.
    struct SCase {
        const char* name;
        std::vector<uint8_t> data;
        size_t maxBytes;
        bool isShort;
    };
    std::vector<uint8_t> corrupt = validBytes;
    // Byte 8 is the first of the zlib stream; flipping all its bits spoils the stream's header
    // while both sizes stay correct.
    corrupt[8] ^= 0xFF;
    // The real plain size is 4. Stating 4 with a bound of 3 is refused although the block itself
    // is sound, and stating 3 fails because the fourth byte has no room. A compressed size one too
    // large is enough to count as short.
    const std::vector<SCase> cases = {
        {"huge plain size", withSizes(0xFFFFFFFFu, realLength), MAX_COMPRESSED_BLOCK_BYTES, false},
        {"plain size above a small bound", withSizes(4, realLength), 3, false},
        {"compressed size past the end", withSizes(4, 0xFFFFFFFFu), MAX_COMPRESSED_BLOCK_BYTES, true},
        {"compressed size one past the end", withSizes(4, realLength + 1), MAX_COMPRESSED_BLOCK_BYTES, true},
        {"inflates to more than stated", withSizes(3, realLength), MAX_COMPRESSED_BLOCK_BYTES, false},
        {"not a zlib stream", corrupt, MAX_COMPRESSED_BLOCK_BYTES, false},
        {"cut header", {0x04, 0x00, 0x00}, MAX_COMPRESSED_BLOCK_BYTES, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBitReader r(c.data.data(), c.data.size());
        CBitWriter target;
        EXPECT_EQ(r.ReadCompressedBlock(target, c.maxBytes), 0u);
        // A refused block must add nothing to the target, not even the part that inflated before
        // the error.
        EXPECT_EQ(target.GetNumberOfBitsUsed(), 0u);
        EXPECT_EQ(r.IsShort(), c.isShort);
    }
    // A stated size larger than the inflated bytes keeps what inflated.
    std::vector<uint8_t> larger = withSizes(100, realLength);
    // The result is the 4 bytes that really came out, not the 100 announced, so callers should
    // take the length from the return value.
    CBitReader r(larger.data(), larger.size());
    CBitWriter target;
    EXPECT_EQ(r.ReadCompressedBlock(target), 4u);
}

// BoundCount cuts a count taken from a message to the number of items that the unread bits could
// still hold, so that a loop or an allocation based on it stays small.
TEST(CodecShortRead, CountsAreBoundedByWhatCanFollow) {
    const uint8_t data[10] = {};
    CBitReader r(data, sizeof(data));
    r.ReadBit();  // 79 bits left
    struct SCase {
        size_t count, bitsPerItem, bounded;
    };
    // With 79 bits left, 32-bit items fit 79 / 32 = 2 times and 8-bit items 9 times. A smaller
    // count such as 5 is kept. An item size of 0 gives 79, the same as a size of 1, so there is no
    // division by zero.
    for (const SCase& c : {SCase{0xFFFFFFFFu, 32, 2}, SCase{5, 8, 5}, SCase{100, 8, 9}, SCase{100, 1, 79},
                           SCase{100, 0, 79}, SCase{0, 8, 0}})
        EXPECT_EQ(r.BoundCount(c.count, c.bitsPerItem), c.bounded) << c.count << " " << c.bitsPerItem;
}

TEST(CodecHeader, ReadsFamiliesAndTheTimestampRule) {
    struct SCase {
        const char* name;
        const char* hex;
        bool ok;
        uint8_t family;
        uint8_t subId;
        bool timestamp;
        uint8_t next;  // the byte that follows the header
    };
    // In the 131 row AD 50 is 10101101 01010000: the sub-ID takes 10101, and the next eight bits,
    // 10101010, are the AA that follows. A timestamp is unwrapped for 128 and 129. For 127 the
    // family still comes from behind the stamp, but the sub-ID is 11 from the second byte and
    // reading goes on at 02.
    const SCase cases[] = {
        {"127", "7F 05 AA", true, 127, 5, false, 0xAA},
        {"128", "80 0C AA", true, 128, 12, false, 0xAA},
        {"128 timestamped", "1B 01 02 03 04 05 06 07 08 80 0C AA", true, 128, 12, true, 0xAA},
        {"129 timestamped", "1B 00 00 00 00 00 00 00 00 81 02 AA", true, 129, 2, true, 0xAA},
        // c8 sub-ID 5 ("1 0101") then 0xAA from bit 5
        {"131", "83 AD 50", true, 131, 5, false, 0xAA},
        // Not unwrapped: the sub-ID is the byte after the first.
        {"127 timestamped", "1B 11 02 03 04 05 06 07 08 7F 05 AA", true, 127, 0x11, false, 0x02},
        {"timestamp too short", "1B 01 02 03", false, 0, 0, false, 0},
        {"not a family", "10 00", false, 0x10, 0, false, 0},
        {"139", "8B 00", false, 139, 0, false, 0},
        {"empty", "", false, 0, 0, false, 0},
        {"no sub-ID", "7F", false, 127, 0, false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = HexToBytes(c.hex);
        CBitReader r(data.data(), data.size());
        SMessageHeader h;
        EXPECT_EQ(ReadMessageHeader(r, h), c.ok);
        // For a refused header only the return value is checked; the row's other columns are not
        // compared.
        if (!c.ok) continue;
        EXPECT_EQ(h.family, c.family);
        EXPECT_EQ(h.subId, c.subId);
        EXPECT_EQ(h.hasTimestamp, c.timestamp);
        // Reading one more byte shows where the header left the reader, which must be at the first
        // bit of the message body even when that is not on a byte boundary.
        EXPECT_EQ(r.ReadUInt8(), c.next);
    }
}

}  // namespace
