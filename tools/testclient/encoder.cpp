/*
 * Writes and reads message fields as a stream of bits, and converts bytes to and from hex text.
 * Every CWireWriter field ends up in WriteBit, which grows the buffer, so a field can start at any
 * bit position. CWireReader mirrors this through ReadBit, except for strings, which a library bit
 * stream decodes from the same offset. A Write method and its Read counterpart share prefixes,
 * ranges and field order and must change together. Running out of data is sticky: the reader jumps
 * to its end, so a caller can read a whole message and check IsShort once.
 */
#include "testclient/encoder.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "BitStream.h"
#include "StringCompressor.h"
#include "testclient/library.h"

// ---- writer -------------------------------------------------------------------------------

void CWireWriter::WriteBit(bool value) {
    // A new zero byte is added only when the last one is full, so m_data holds m_bits / 8 bytes
    // rounded up and unused low bits stay zero. With 3 bits written, the next one is mask 0x10.
    if (m_bits % 8 == 0) m_data.push_back(0);
    if (value) m_data.back() |= static_cast<uint8_t>(0x80u >> (m_bits % 8));
    ++m_bits;
}

void CWireWriter::WriteBits(uint32_t value, unsigned count) {
    // Testing before the decrement lets the unsigned counter end at 0, and a count of 0 writes
    // nothing. Value 5 with count 3 gives 1, 0, 1.
    for (unsigned i = count; i-- > 0;) WriteBit((value >> i) & 1u);
}

void CWireWriter::WriteUInt16(uint16_t value) {
    // Lowest byte first: 0x1234 goes out as 34 12.
    WriteUInt8(static_cast<uint8_t>(value));
    WriteUInt8(static_cast<uint8_t>(value >> 8));
}

void CWireWriter::WriteUInt32(uint32_t value) {
    for (int i = 0; i < 4; ++i) WriteUInt8(static_cast<uint8_t>(value >> (8 * i)));
}

void CWireWriter::WriteUInt64(uint64_t value) {
    for (int i = 0; i < 8; ++i) WriteUInt8(static_cast<uint8_t>(value >> (8 * i)));
}

void CWireWriter::WriteFloat(float value) {
    uint32_t bits;
    // Copies the bit pattern unchanged, so NaN and negative zero keep their form.
    std::memcpy(&bits, &value, sizeof(bits));
    WriteUInt32(bits);
}

void CWireWriter::WriteBytes(const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) WriteUInt8(p[i]);
}

void CWireWriter::Append(const CWireWriter& other) {
    // Goes bit by bit because this writer may stand in the middle of a byte. Only the bits counted
    // in m_bits are taken, not the padding of the last byte.
    for (size_t i = 0; i < other.m_bits; ++i) WriteBit((other.m_data[i / 8] >> (7 - i % 8)) & 1u);
}

// Upper bytes from the top: a zero byte is one 1 bit; the first non-zero one is a 0 bit
// followed by all bytes up to it, lowest first. The last byte alone is 1 + nibble when it
// is below 16, else 0 + the byte.
void CWireWriter::WriteCompressedUnsigned(uint32_t value, unsigned bytes) {
    // For 0x0123 in 4 bytes, bytes 3 and 2 give two 1 bits, then byte 1 gives a 0 bit followed by
    // 23 01: 19 bits in all. With 1 byte the loop is skipped.
    for (unsigned i = bytes - 1; i > 0; --i) {
        uint8_t b = static_cast<uint8_t>(value >> (8 * i));
        if (b == 0) {
            WriteBit(true);
            continue;
        }
        WriteBit(false);
        for (unsigned j = 0; j <= i; ++j) WriteUInt8(static_cast<uint8_t>(value >> (8 * j)));
        return;
    }
    uint8_t low = static_cast<uint8_t>(value);
    // In 2 bytes, the value 5 takes 6 bits: 1 for the upper byte, 1, then 0101. The value 0x12
    // takes 10.
    if (low < 16) {
        WriteBit(true);
        WriteBits(low, 4);
    } else {
        WriteBit(false);
        WriteUInt8(low);
    }
}

void CWireWriter::WriteCompactId(uint16_t value) {
    // The flag is 1 for the one-byte form: 200 takes 9 bits, 300 takes 17.
    WriteBit(value <= 0xFF);
    if (value <= 0xFF)
        WriteUInt8(static_cast<uint8_t>(value));
    else
        WriteUInt16(value);
}

void CWireWriter::WriteCompactUInt(uint32_t value) {
    if (value <= 0xFF) {
        WriteBits(2, 2);
        WriteUInt8(static_cast<uint8_t>(value));
    } else if (value <= 0xFFFF) {
        WriteBits(1, 2);
        WriteUInt16(static_cast<uint16_t>(value));
    } else if (value <= 0xFFFFu + 255u) {
        WriteBits(3, 2);
        WriteUInt16(static_cast<uint16_t>(value - 255u));
    } else {
        WriteBits(0, 2);
        WriteUInt32(value);
    }
}

// In the prefix, bit 4 means one byte, bit 2 two bytes, and bit 1 that the value is zero-extended
// when read. So 200 is 5 + C8, while -56 is 4 + C8: the same byte, told apart by the prefix.
// Values outside the short ranges go out in full after prefix 0.
void CWireWriter::WriteCompactInt(int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    if (value >= 0 && value < 0x100) {
        WriteBits(5, 3);
        WriteUInt8(static_cast<uint8_t>(u));
    } else if (value >= 0x100 && value < 0x10000) {
        WriteBits(3, 3);
        WriteUInt16(static_cast<uint16_t>(u));
    } else if (value < 0 && value > -128) {
        WriteBits(4, 3);
        WriteUInt8(static_cast<uint8_t>(u));
    } else if (value <= -128 && value > -32767) {
        WriteBits(2, 3);
        WriteUInt16(static_cast<uint16_t>(u));
    } else {
        WriteBits(0, 3);
        WriteUInt32(u);
    }
}

// The same scheme in 2 bits: the upper one means a single byte, the lower one zero extension. 300
// and -128 both take the full 16 bits.
void CWireWriter::WriteCompactShort(int16_t value) {
    uint16_t u = static_cast<uint16_t>(value);
    if (value >= 0 && value < 0x100) {
        WriteBits(3, 2);
        WriteUInt8(static_cast<uint8_t>(u));
    } else if (value < 0 && value > -128) {
        WriteBits(2, 2);
        WriteUInt8(static_cast<uint8_t>(u));
    } else {
        WriteBits(0, 2);
        WriteUInt16(u);
    }
}

void CWireWriter::WriteVector(float x, float y, float z) {
    float length = std::sqrt(x * x + y * y + z * z);
    WriteFloat(length);
    // Written as a negated test so that a NaN length stops here too. The reader makes the same
    // test on the length to know whether a direction follows.
    if (!(length > 0.00001f)) return;
    for (float c : {x / length, y / length, z / length}) {
        // An infinite length can make a quotient NaN, which must not reach the integer conversion.
        if (c != c) c = 0.0f;
        c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
        // Maps -1 to 0, 0 to 32767 and 1 to 65535, dropping the fraction.
        WriteUInt16(static_cast<uint16_t>((c + 1.0f) * 32767.5f));
    }
}

void CWireWriter::WriteCompressedVector(float x, float y, float z) {
    for (float v : {x, y, z}) {
        // Within this range hundredths fit a signed 16-bit number: 1.5 becomes 150 with the bit
        // set. Outside it tenths are used: -500 becomes -5000 with the bit clear.
        bool fine = v > -327.67 && v < 327.67;
        double scaled = std::trunc(static_cast<double>(v * (fine ? 100.0f : 10.0f)));
        // NaN, infinities and huge values become 0, because converting them to an integer is
        // undefined. Other values keep their low 16 bits, so tenths wrap beyond the 16-bit range.
        int64_t s = std::isfinite(scaled) && std::fabs(scaled) < 9e18 ? static_cast<int64_t>(scaled) : 0;
        WriteC16(static_cast<uint16_t>(static_cast<uint64_t>(s) & 0xFFFF));
        WriteBit(fine);
    }
}

void CWireWriter::WriteString(const std::string& text, size_t maxChars) {
    RakNet::BitStream encoded;
    // The library takes an int, so the limit is clamped to 1 through 0x7FFFFFFF.
    int n = maxChars > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(maxChars < 1 ? 1 : maxChars);
    TestClientStringCompressor()->EncodeString(text.c_str(), n, &encoded, 0);
    const uint8_t* p = encoded.GetData();
    // Copies just the bits the compressor used; the next field follows directly, without
    // alignment.
    for (size_t i = 0; i < encoded.GetNumberOfBitsUsed(); ++i) WriteBit((p[i / 8] >> (7 - i % 8)) & 1u);
}

void CWireWriter::WriteBlock(const CWireWriter& source) {
    std::vector<uint8_t> packed = WireZlibStore(source.m_data.data(), source.m_data.size());
    // Both sizes count bytes, so a source that ends inside a byte is stored with its zero padding.
    WriteUInt32(static_cast<uint32_t>(source.m_data.size()));
    WriteUInt32(static_cast<uint32_t>(packed.size()));
    WriteBytes(packed.data(), packed.size());
}

void CWireWriter::WriteHeader(uint8_t family, uint8_t subId, bool timestamp, uint64_t timestampMs) {
    if (timestamp) {
        WriteUInt8(27);  // ID_TIMESTAMP
        WriteUInt64(timestampMs);
    }
    WriteUInt8(family);
    // This test has to agree with the one used when the header is read, since the two forms differ
    // in length.
    if (family >= 127 && family <= 129)
        WriteUInt8(subId);
    else
        WriteC8(subId);
}

// ---- reader -------------------------------------------------------------------------------

CWireReader::CWireReader(const uint8_t* data, size_t bytes, size_t bitOffset)
    : CWireReader(std::vector<uint8_t>(data, data + bytes), bitOffset) {}

// The members are initialised in the order they are declared, so m_bits sees the moved-in data and
// m_offset the finished m_bits. An offset past the end is clamped to the end.
CWireReader::CWireReader(std::vector<uint8_t> data, size_t bitOffset)
    : m_data(std::move(data)), m_bits(m_data.size() * 8), m_offset(bitOffset > m_bits ? m_bits : bitOffset) {}

void CWireReader::MarkShort() {
    m_short = true;
    // Leaves nothing to read, so later reads fail as well instead of picking up stray bits.
    m_offset = m_bits;
}

bool CWireReader::Need(size_t bits) {
    if (Remaining() >= bits) return true;
    MarkShort();
    return false;
}

bool CWireReader::ReadBit() {
    if (!Need(1)) return false;
    bool b = (m_data[m_offset / 8] >> (7 - m_offset % 8)) & 1u;
    ++m_offset;
    return b;
}

uint32_t CWireReader::ReadBits(unsigned count) {
    // The full width is checked up front, so a value that is cut off gives 0 rather than its first
    // few bits.
    if (!Need(count)) return 0;
    uint32_t v = 0;
    for (unsigned i = 0; i < count; ++i) v = (v << 1) | (ReadBit() ? 1u : 0u);
    return v;
}

uint16_t CWireReader::ReadUInt16() {
    if (!Need(16)) return 0;
    uint16_t lo = ReadUInt8();
    return static_cast<uint16_t>(lo | (ReadUInt8() << 8));
}

uint32_t CWireReader::ReadUInt32() {
    if (!Need(32)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(ReadUInt8()) << (8 * i);
    return v;
}

uint64_t CWireReader::ReadUInt64() {
    if (!Need(64)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(ReadUInt8()) << (8 * i);
    return v;
}

float CWireReader::ReadFloat() {
    // Zero bits on a short read make this 0.0.
    uint32_t bits = ReadUInt32();
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

std::vector<uint8_t> CWireReader::ReadBytes(size_t bytes) {
    // Dividing avoids the overflow that bytes * 8 could have, and the check comes before the
    // buffer is allocated, so a bogus length costs no memory.
    if (bytes > Remaining() / 8) {
        MarkShort();
        return {};
    }
    std::vector<uint8_t> out(bytes);
    for (uint8_t& b : out) b = ReadUInt8();
    return out;
}

uint32_t CWireReader::ReadCompressedUnsigned(unsigned bytes) {
    for (unsigned i = bytes - 1; i > 0; --i) {
        if (ReadBit()) continue;  // a zero upper byte
        uint32_t v = 0;
        for (unsigned j = 0; j <= i; ++j) v |= static_cast<uint32_t>(ReadUInt8()) << (8 * j);
        // A cut-off value may have some of its bytes in v already; the result is 0 all the same.
        return m_short ? 0 : v;
    }
    uint32_t v = ReadBit() ? ReadBits(4) : ReadUInt8();
    return m_short ? 0 : v;
}

uint16_t CWireReader::ReadCompactId() {
    uint16_t v = ReadBit() ? ReadUInt8() : ReadUInt16();
    return m_short ? 0 : v;
}

uint32_t CWireReader::ReadCompactUInt() {
    uint32_t prefix = ReadBits(2);
    uint32_t v = prefix == 2   ? ReadUInt8()
                 : prefix == 1 ? ReadUInt16()
                 : prefix == 3 ? ReadUInt16() + 255u
                               : ReadUInt32();
    // Without this check, prefix 3 with its two bytes missing would give 255.
    return m_short ? 0 : v;
}

int32_t CWireReader::ReadCompactInt() {
    uint32_t prefix = ReadBits(3);
    int32_t v;
    bool zeroExtend = prefix & 1u;
    // Tests bits rather than whole prefixes, so prefix 1, which WriteCompactInt does not produce,
    // is read as 32 bits.
    if (prefix & 4u) {
        uint8_t b = ReadUInt8();
        v = zeroExtend ? b : static_cast<int8_t>(b);
    } else if (prefix & 2u) {
        uint16_t w = ReadUInt16();
        v = zeroExtend ? w : static_cast<int16_t>(w);
    } else {
        v = ReadInt32();
    }
    return m_short ? 0 : v;
}

int16_t CWireReader::ReadCompactShort() {
    uint32_t prefix = ReadBits(2);
    int16_t v;
    if (prefix & 2u) {
        uint8_t b = ReadUInt8();
        // Byte 0xC8 gives 200 with the lower prefix bit set and -56 without it.
        v = (prefix & 1u) ? static_cast<int16_t>(b) : static_cast<int16_t>(static_cast<int8_t>(b));
    } else {
        v = ReadInt16();
    }
    return m_short ? 0 : v;
}

void CWireReader::ReadVector(float& x, float& y, float& z) {
    // Zeroed first, so a tiny length or a short read leaves the zero vector.
    x = y = z = 0.0f;
    float length = ReadFloat();
    if (!(length > 0.00001f)) return;
    uint16_t a = ReadUInt16(), b = ReadUInt16(), c = ReadUInt16();
    if (m_short) return;
    // Undoes the mapping of WriteVector with a small rounding error: a component of 0 was stored
    // as 32767 and comes back as about -0.000015 times the length.
    x = (a / 32767.5f - 1.0f) * length;
    y = (b / 32767.5f - 1.0f) * length;
    z = (c / 32767.5f - 1.0f) * length;
}

void CWireReader::ReadCompressedVector(float& x, float& y, float& z) {
    float* out[3] = {&x, &y, &z};
    for (float* v : out) {
        // The number comes before its scale bit, so it is read in a statement of its own. The cast
        // brings back the sign.
        int16_t s = static_cast<int16_t>(ReadC16());
        *v = s * (ReadBit() ? 0.01f : 0.1f);
    }
    // A cut in a later component also discards the earlier ones, so callers do not get half a
    // vector.
    if (m_short) x = y = z = 0.0f;
}

std::string CWireReader::ReadString(size_t maxChars) {
    if (maxChars == 0 || m_short) return std::string();
    // Passing false makes the stream use m_data in place instead of copying it.
    RakNet::BitStream in(m_data.data(), static_cast<unsigned int>(m_data.size()), false);
    in.SetReadOffset(static_cast<RakNet::BitSize_t>(m_offset));
    if (maxChars > 0x10000) maxChars = 0x10000;  // longer than any text a message carries
    std::vector<char> buffer(maxChars, '\0');
    if (!TestClientStringCompressor()->DecodeString(buffer.data(), static_cast<int>(maxChars), &in, 0)) {
        MarkShort();
        return std::string();
    }
    // The encoded length is known only after decoding, so the position is taken back from the
    // stream.
    m_offset = in.GetReadOffset();
    return std::string(buffer.data());
}

bool CWireReader::ReadBlock(std::vector<uint8_t>& out, size_t maxBytes) {
    out.clear();
    uint32_t plain = ReadUInt32();
    uint32_t packedLength = ReadUInt32();
    if (m_short || packedLength > Remaining() / 8) {
        MarkShort();
        return false;
    }
    std::vector<uint8_t> packed = ReadBytes(packedLength);
    // Checked after the packed bytes are consumed: the block is refused without marking the reader
    // short, and the next read starts behind it.
    if (plain > maxBytes) return false;
    // The stated plain size is passed as the output limit.
    if (!WireZlibInflate(packed.data(), packed.size(), out, plain)) {
        out.clear();
        return false;
    }
    return true;
}

// ---- hex ----------------------------------------------------------------------------------

std::string WireHex(const uint8_t* data, size_t bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes * 3);
    for (size_t i = 0; i < bytes; ++i) {
        // Separators go between bytes only, so 3 bytes give 8 characters and no bytes an empty
        // string.
        if (i) s += ' ';
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

bool ParseWireHex(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    // The pending upper digit, or -1 when the next digit starts a new byte.
    int high = -1;
    for (char c : text) {
        // Separators are skipped anywhere, even inside a byte: "7 F" parses as 7F.
        if (c == ' ' || c == '\t' || c == ':') continue;
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // A digit left over makes the parse fail, though out keeps the bytes before it: "7F 0" leaves
    // 7F. Empty text succeeds with no bytes.
    return high < 0;
}
