/*
 * Packs and unpacks message fields on RakNet bit streams, with each reader method mirroring the
 * order, widths and prefix bits of its writer; a change to one side needs the same change on the
 * other. The writer picks the shortest of a few forms and puts a prefix or flag bit in the stream
 * to tell the reader which one follows. The reader never runs past its data: the first read that
 * does not fit sets a lasting short flag, and later reads then give zeros. Callers can thus read a
 * whole message and test IsShort once at the end. Every message starts with a header that names
 * its family and sub-ID.
 */
#include "net/codec.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "GetTime.h"
#include "MessageIdentifiers.h"
#include "StringCompressor.h"

namespace {

// The stream form addresses bits with 32-bit counts.
constexpr size_t MAX_STREAM_BYTES = std::numeric_limits<uint32_t>::max() >> 3;

// Low 16 bits of a value truncated toward zero, for any float including huge ones and NaN
// (fmod is exact, so the bits are those of the true integer part).
uint16_t TruncatedLow16(double value) {
    // An infinity or NaN has no integer part and is sent as 0.
    if (!std::isfinite(value)) return 0;
    double m = std::fmod(std::trunc(value), 65536.0);
    // Brings negatives into two's complement: -150 becomes 65386, which the reader casts back to
    // -150. The result lies in 0 to 65535, so the casts below are well defined.
    if (m < 0) m += 65536.0;
    return static_cast<uint16_t>(static_cast<uint32_t>(m));
}

// Component of the normalised vector: (clamp(c, -1, 1) + 1) * 32767.5, truncated.
uint16_t NormalisedComponent(float c) {
    // NaN would pass both range tests below unchanged, and converting it to an integer is
    // undefined.
    if (std::isnan(c)) c = 0.0f;
    if (c < -1.0f) c = -1.0f;
    if (c > 1.0f) c = 1.0f;
    // Maps -1 to 0, 0 to 32767 and 1 to 65535.
    return static_cast<uint16_t>((c + 1.0f) * 32767.5f);
}

RakNet::StringCompressor* Compressor() {
    // AddReference creates the shared instance, and Instance() gives null before that. The static
    // makes it run once, even with several threads; the reference is never given back here, so the
    // instance stays for the life of the process.
    static const bool referenced = [] {
        RakNet::StringCompressor::AddReference();
        return true;
    }();
    (void)referenced;
    return RakNet::StringCompressor::Instance();
}

}  // namespace

bool IsMessageFamily(uint8_t family) {
    return family >= FIRST_MESSAGE_FAMILY && family <= LAST_MESSAGE_FAMILY && family != 139;
}

bool FamilyHasByteSubId(uint8_t family) {
    // WriteMessageHeader and ReadMessageHeader both ask this, so they agree on the form of the
    // sub-ID: one plain byte inside this range, a compressed one outside it.
    return family >= ID_GAME_MESSAGE && family <= ID_VEHICLE_MESSAGE;
}

void InitStringCompressor() {
    // Creates the shared compressor ahead of the first string; later calls have no further effect.
    Compressor();
}

uint64_t MessageClockMs() {
    return RakNet::GetTimeUS() / 1000;
}

// ---- writer -------------------------------------------------------------------------------

void CBitWriter::WriteBit(bool value) {
    if (value)
        m_stream.Write1();
    else
        m_stream.Write0();
}

void CBitWriter::WritePrefix(uint8_t pattern, unsigned count) {
    // Sends the low count bits of the pattern, the highest of them first: 0b101 with count 3 goes
    // out as 1, 0, 1, the order in which the reader takes them. The pattern is a single byte, so
    // count may not exceed 8.
    m_stream.WriteBits(&pattern, static_cast<RakNet::BitSize_t>(count), true);
}

// In these plain writers the argument's type sets the width on the wire, so changing a parameter
// type changes the message format.
void CBitWriter::WriteUInt8(uint8_t value) {
    m_stream.Write(value);
}
void CBitWriter::WriteInt8(int8_t value) {
    m_stream.Write(value);
}
void CBitWriter::WriteUInt16(uint16_t value) {
    m_stream.Write(value);
}
void CBitWriter::WriteInt16(int16_t value) {
    m_stream.Write(value);
}
void CBitWriter::WriteUInt32(uint32_t value) {
    m_stream.Write(value);
}
void CBitWriter::WriteInt32(int32_t value) {
    m_stream.Write(value);
}
void CBitWriter::WriteUInt64(uint64_t value) {
    m_stream.Write(value);
}
void CBitWriter::WriteFloat(float value) {
    m_stream.Write(value);
}

void CBitWriter::WriteBytes(const void* data, size_t bytes) {
    if (bytes == 0) return;
    m_stream.WriteBits(static_cast<const unsigned char*>(data), static_cast<RakNet::BitSize_t>(bytes * 8), true);
}

void CBitWriter::WriteBits(const uint8_t* data, size_t bits) {
    if (bits == 0) return;
    // The final true takes a partial last byte from its low end: for 10 bits, the last two are the
    // low two bits of data[1].
    m_stream.WriteBits(data, static_cast<RakNet::BitSize_t>(bits), true);
}

// Compressed integers drop leading zero bytes, so their length depends on the value: 5 as a 16-bit
// value takes 6 bits, while 300 takes 17, one more than the plain form.
void CBitWriter::WriteC8(uint8_t value) {
    m_stream.WriteCompressed(value);
}
void CBitWriter::WriteC16(uint16_t value) {
    m_stream.WriteCompressed(value);
}
void CBitWriter::WriteC32(uint32_t value) {
    m_stream.WriteCompressed(value);
}

void CBitWriter::WriteVector(float x, float y, float z) {
    float m = std::sqrt(x * x + y * y + z * z);
    WriteFloat(m);
    // A vector of almost no length is sent as its magnitude alone, 32 bits instead of 80.
    // ReadVector repeats this test on the received magnitude, so the threshold must be the same in
    // both. For (3, 0, 4) the magnitude is 5 and the components are 52428, 32767 and 58981.
    if (m > 0.00001f) {
        WriteUInt16(NormalisedComponent(x / m));
        WriteUInt16(NormalisedComponent(y / m));
        WriteUInt16(NormalisedComponent(z / m));
    }
}

void CBitWriter::WriteCompressedVector(float x, float y, float z) {
    for (float v : {x, y, z}) {
        // The range test is in double precision and strict; the scaling is a float product.
        if (static_cast<double>(v) > -327.67 && static_cast<double>(v) < 327.67) {
            // Hundredths fit a signed 16-bit value only below 327.67; beyond that tenths are sent,
            // which reach about 3276.7. 12.345 goes out as 1234 with a set bit and reads back as
            // 12.34; 500.25 goes out as 5002 with a clear bit and reads back as 500.2. The flag
            // follows the number, and the reader expects it there.
            WriteC16(TruncatedLow16(v * 100.0f));
            WriteBit(true);
        } else {
            WriteC16(TruncatedLow16(v * 10.0f));
            WriteBit(false);
        }
    }
}

void CBitWriter::WriteCompactId(uint16_t value) {
    // Takes 9 bits below 256 and 17 from there on.
    if (value < 256) {
        WriteBit(true);
        WriteUInt8(static_cast<uint8_t>(value));
    } else {
        WriteBit(false);
        WriteUInt16(value);
    }
}

void CBitWriter::WriteCompactUInt(uint32_t value) {
    if (value < 256) {
        WritePrefix(0b10, 2);
        WriteUInt8(static_cast<uint8_t>(value));
    } else if (value < 65536) {
        WritePrefix(0b01, 2);
        WriteUInt16(static_cast<uint16_t>(value));
    } else if (value <= 65790) {
        // The last values whose difference from 255 still fits 16 bits: 65536 is sent as 65281 and
        // 65790 as 65535, and the reader adds 255 again. This takes 18 bits instead of the 34 of
        // the full form.
        WritePrefix(0b11, 2);
        WriteUInt16(static_cast<uint16_t>(value - 255));
    } else {
        WritePrefix(0b00, 2);
        WriteUInt32(value);
    }
}

void CBitWriter::WriteCompactInt(int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    // The third prefix bit tells the reader how to widen the short form: 1 fills with zeros, 0
    // copies the sign. 200 and -56 share the byte 0xC8, and only that bit keeps them apart. The
    // small forms take 11 or 19 bits, the full one 35.
    if (value >= 0 && value <= 255) {
        WritePrefix(0b101, 3);
        WriteUInt8(static_cast<uint8_t>(bits));
    } else if (value >= 256 && value <= 65535) {
        WritePrefix(0b011, 3);
        WriteUInt16(static_cast<uint16_t>(bits));
    } else if (value >= -127 && value <= -1) {
        WritePrefix(0b100, 3);
        WriteUInt8(static_cast<uint8_t>(bits & 0xFF));
    } else if (value >= -32766 && value <= -128) {
        // -128 already takes 16 bits, and -32767 and below go out in full.
        WritePrefix(0b010, 3);
        WriteUInt16(static_cast<uint16_t>(bits & 0xFFFF));
    } else {
        WritePrefix(0b000, 3);
        WriteInt32(value);
    }
}

void CBitWriter::WriteCompactShort(int16_t value) {
    const uint16_t bits = static_cast<uint16_t>(value);
    // Same idea as WriteCompactInt with two prefix bits: 10 bits for -127 to 255, 18 for all other
    // values.
    if (value >= 0 && value <= 255) {
        WritePrefix(0b11, 2);
        WriteUInt8(static_cast<uint8_t>(bits));
    } else if (value >= -127 && value <= -1) {
        WritePrefix(0b10, 2);
        WriteUInt8(static_cast<uint8_t>(bits & 0xFF));
    } else {
        WritePrefix(0b00, 2);
        WriteInt16(value);
    }
}

bool CBitWriter::WriteCompressedBlock(const CBitWriter& source) {
    // Counts whole bytes, so a source that ends inside a byte is sent with that byte complete.
    const size_t n = source.GetNumberOfBytesUsed();
    // compressBound covers the worst case of the one-shot compressor; the stream it writes
    // does not depend on the room given.
    uLongf length = compressBound(static_cast<uLong>(n));
    std::vector<Bytef> out;
    bool ok = n <= MAX_STREAM_BYTES;
    if (ok) {
        out.resize(length);
        ok = compress2(out.data(), &length, source.GetData(), static_cast<uLong>(n), Z_DEFAULT_COMPRESSION) == Z_OK;
    }
    if (!ok) {
        // Two zero sizes keep the message readable after a failure: the reader takes an empty
        // block and goes on with the field behind it.
        WriteUInt32(0);
        WriteUInt32(0);
        return false;
    }
    WriteUInt32(static_cast<uint32_t>(n));
    WriteUInt32(static_cast<uint32_t>(length));
    // compress2 has replaced the bound in length with the real size, so only the bytes in use are
    // sent.
    WriteBytes(out.data(), length);
    return true;
}

void CBitWriter::WriteString(const char* text, size_t maxChars) {
    int n = maxChars > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                            : static_cast<int>(maxChars);
    // The limit counts the terminator, so at most n - 1 characters are sent and 1 gives an empty
    // string. A limit of 0 is raised to 1.
    if (n < 1) n = 1;
    Compressor()->EncodeString(text, n, &m_stream, 0);
}

void CBitWriter::WriteString(const std::string& text, size_t maxChars) {
    // Passes a C string, so a zero character inside the text ends it there.
    WriteString(text.c_str(), maxChars);
}

// ---- reader -------------------------------------------------------------------------------

CBitReader::CBitReader(const uint8_t* data, size_t bytes)
    // The stream only reads from data it does not own, so the const_cast is never written
    // through.
    : m_stream(const_cast<unsigned char*>(data),
               static_cast<unsigned int>(bytes > MAX_STREAM_BYTES ? MAX_STREAM_BYTES : bytes), false) {}

void CBitReader::MarkShort() {
    m_short = true;
    // Moving to the end leaves no unread bits, so every later read of at least one bit fails as
    // well and cannot pick up bits from the middle of a field.
    m_stream.SetReadOffset(m_stream.GetNumberOfBitsUsed());
}

bool CBitReader::Need(size_t bits) {
    // Nothing is consumed here; a true result means the following library read of that many bits
    // has its data.
    if (m_stream.GetNumberOfUnreadBits() >= bits) return true;
    MarkShort();
    return false;
}

bool CBitReader::ReadBit() {
    // A missing bit reads as false, which is also a valid value. Readers that branch on prefix
    // bits therefore check m_short before giving their result.
    if (!Need(1)) return false;
    return m_stream.ReadBit();
}

uint8_t CBitReader::ReadUInt8() {
    // Starts at 0, so a read that does not fit gives 0 and not an undefined value; the other
    // fixed-width readers do the same.
    uint8_t v = 0;
    if (Need(8)) m_stream.Read(v);
    return v;
}

int8_t CBitReader::ReadInt8() {
    return static_cast<int8_t>(ReadUInt8());
}

uint16_t CBitReader::ReadUInt16() {
    uint16_t v = 0;
    if (Need(16)) m_stream.Read(v);
    return v;
}

int16_t CBitReader::ReadInt16() {
    return static_cast<int16_t>(ReadUInt16());
}

uint32_t CBitReader::ReadUInt32() {
    uint32_t v = 0;
    if (Need(32)) m_stream.Read(v);
    return v;
}

int32_t CBitReader::ReadInt32() {
    return static_cast<int32_t>(ReadUInt32());
}

uint64_t CBitReader::ReadUInt64() {
    uint64_t v = 0;
    if (Need(64)) m_stream.Read(v);
    return v;
}

float CBitReader::ReadRawFloat() {
    // Gives the bits as sent, infinities and NaN included. ReadVector needs this to follow the
    // sender's branch; other callers get the filtered ReadFloat.
    float v = 0.0f;
    if (Need(32)) m_stream.Read(v);
    return v;
}

float CBitReader::Finite(float v) {
    // On the bits, so no floating-point mode can fold the test away: an exponent of all ones
    // is an infinity or a NaN.
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if ((bits & 0x7f800000u) != 0x7f800000u) return v;
    // Remembered separately from m_short: the message had its full length, but a value in it was
    // replaced by 0.
    m_nonFinite = true;
    return 0.0f;
}

float CBitReader::ReadFloat() {
    return Finite(ReadRawFloat());
}

bool CBitReader::ReadBytes(void* out, size_t bytes) {
    if (bytes == 0) return true;
    // The size is tested first so that bytes * 8 cannot overflow: the largest size allowed,
    // 536870911, gives 4294967288 bits. The read is all or nothing, and a failed one leaves the
    // buffer zeroed.
    if (bytes > MAX_STREAM_BYTES || !Need(bytes * 8)) {
        std::memset(out, 0, bytes);
        MarkShort();
        return false;
    }
    m_stream.ReadBits(static_cast<unsigned char*>(out), static_cast<RakNet::BitSize_t>(bytes * 8), true);
    return true;
}

namespace {

// The library's compressed read fails part-way when the stream ends, leaving the value
// partly filled; a failed read counts as zero.
template <typename T>
T ReadCompressedOrZero(RakNet::BitStream& stream, bool& failed) {
    T v = 0;
    if (!stream.ReadCompressed(v)) {
        failed = true;
        return 0;
    }
    return v;
}

}  // namespace

uint8_t CBitReader::ReadC8() {
    // The length of a compressed value is known only while it is being read, so Need cannot be
    // asked beforehand; the library's own failure is turned into the short state afterwards.
    bool failed = false;
    uint8_t v = ReadCompressedOrZero<uint8_t>(m_stream, failed);
    if (failed) MarkShort();
    return v;
}

uint16_t CBitReader::ReadC16() {
    bool failed = false;
    uint16_t v = ReadCompressedOrZero<uint16_t>(m_stream, failed);
    if (failed) MarkShort();
    return v;
}

uint32_t CBitReader::ReadC32() {
    bool failed = false;
    uint32_t v = ReadCompressedOrZero<uint32_t>(m_stream, failed);
    if (failed) MarkShort();
    return v;
}

void CBitReader::ReadVector(float& x, float& y, float& z) {
    x = y = z = 0.0f;
    // The sender's test on its own magnitude decides whether the components follow, so an
    // infinite magnitude still has them (and a NaN has none).
    const float m = ReadRawFloat();
    // Written as a negation so that a NaN, for which every comparison is false, takes this branch
    // as it did at the sender. Finite is called only to record a non-finite value.
    if (!(m > 0.00001f)) {
        Finite(m);
        return;
    }
    uint16_t w[3];
    for (uint16_t& c : w) c = ReadUInt16();
    // The outputs are still zero here, so a vector that was cut off never comes back partly
    // filled.
    if (m_short) return;
    // Each factor lies in [-1, 1], so a finite magnitude gives finite components.
    if (Finite(m) == 0.0f) return;
    // Undoes NormalisedComponent: with magnitude 5, 52428 gives 0.6 and so 3. A component sent as
    // 0 arrives as 32767 and comes back very slightly negative, not exactly 0.
    x = (static_cast<float>(w[0]) / 32767.5f - 1.0f) * m;
    y = (static_cast<float>(w[1]) / 32767.5f - 1.0f) * m;
    z = (static_cast<float>(w[2]) / 32767.5f - 1.0f) * m;
}

void CBitReader::ReadCompressedVector(float& x, float& y, float& z) {
    float* axes[3] = {&x, &y, &z};
    for (float* axis : axes) {
        // The cast brings the sign back: 65386 becomes -150, which is -1.5 with the fine flag set.
        int16_t s = static_cast<int16_t>(ReadC16());
        bool fine = ReadBit();
        *axis = static_cast<float>(s) * (fine ? 0.01f : 0.1f);
    }
    // A message that ends after x would otherwise leave a position with one real coordinate and
    // two zeros.
    if (m_short) x = y = z = 0.0f;
}

uint16_t CBitReader::ReadCompactId() {
    uint16_t v = ReadBit() ? ReadUInt8() : ReadUInt16();
    // If the flag bit was missing, the branch above ran on a false that was never sent; the result
    // is then 0 whatever it read.
    return m_short ? 0 : v;
}

uint32_t CBitReader::ReadCompactUInt() {
    // Both bits are read before they are tested. Reading the second inside a condition could skip
    // it and shift everything behind it by one bit.
    bool a = ReadBit();
    bool b = ReadBit();
    uint32_t v;
    if (a && !b)
        v = ReadUInt8();
    else if (!a && b)
        v = ReadUInt16();
    else if (a && b)
        v = static_cast<uint32_t>(ReadUInt16()) + 255;
    else
        v = ReadUInt32();
    return m_short ? 0 : v;
}

int32_t CBitReader::ReadCompactInt() {
    int32_t v;
    // A leading 1 means 8 bits, 01 means 16 and 00 the full 32. The prefix is three bits long in
    // every case, so the bit without a meaning still has to be read. For -5 the stream holds 1, 0,
    // 0 and the byte 251, which is widened with its sign to -5.
    if (ReadBit()) {
        ReadBit();  // does not count
        bool zeroExtend = ReadBit();
        uint8_t low = ReadUInt8();
        v = zeroExtend ? static_cast<int32_t>(low) : static_cast<int32_t>(static_cast<int8_t>(low));
    } else if (ReadBit()) {
        bool zeroExtend = ReadBit();
        uint16_t low = ReadUInt16();
        v = zeroExtend ? static_cast<int32_t>(low) : static_cast<int32_t>(static_cast<int16_t>(low));
    } else {
        ReadBit();  // does not count
        v = ReadInt32();
    }
    return m_short ? 0 : v;
}

int16_t CBitReader::ReadCompactShort() {
    int16_t v;
    if (ReadBit()) {
        bool zeroExtend = ReadBit();
        uint8_t low = ReadUInt8();
        v = zeroExtend ? static_cast<int16_t>(low) : static_cast<int16_t>(static_cast<int8_t>(low));
    } else {
        // The full form has a two-bit prefix as well; without this read the value would start one
        // bit early.
        ReadBit();  // does not count
        v = ReadInt16();
    }
    return m_short ? 0 : v;
}

size_t CBitReader::ReadCompressedBlock(CBitWriter& target, size_t maxBytes) {
    const uint32_t n = ReadUInt32();
    const uint32_t length = ReadUInt32();
    if (m_short) return 0;
    // Both sizes come from the sender: check them against the message and the bound before
    // anything is allocated.
    if (static_cast<size_t>(length) * 8 > GetUnreadBits()) {
        MarkShort();
        return 0;
    }
    if (n > maxBytes) {
        // The packed bytes are passed over so that the field behind an oversized block can still
        // be read; the message does not count as short.
        SkipBits(static_cast<size_t>(length) * 8);
        return 0;
    }
    std::vector<uint8_t> packed(length);
    ReadBytes(packed.data(), length);
    // Holds at least one byte, so data() is a valid pointer even when the announced size is 0.
    std::vector<uint8_t> plain(n == 0 ? 1 : n);
    uLongf plainLength = n;
    // The packed bytes are already consumed, so damaged data gives 0 while the reader stands
    // behind the block. A result of 0 can also mean an empty block.
    if (uncompress(plain.data(), &plainLength, packed.data(), length) != Z_OK) return 0;
    // uncompress has set plainLength to what it produced, which may be less than n; only that much
    // is appended.
    target.WriteBytes(plain.data(), plainLength);
    return plainLength;
}

bool CBitReader::ReadString(char* out, size_t maxChars) {
    // With no room for even a terminator the buffer is left untouched and nothing is read.
    if (maxChars == 0) return false;
    out[0] = '\0';
    int n = maxChars > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                            : static_cast<int>(maxChars);
    if (m_short || !Compressor()->DecodeString(out, n, &m_stream, 0)) {
        // Text decoded before the failure is dropped, so the caller sees either a whole string or
        // an empty one.
        out[0] = '\0';
        MarkShort();
        return false;
    }
    return true;
}

std::string CBitReader::ReadString(size_t maxChars) {
    if (maxChars == 0) return std::string();
    // Limits up to 512 need no heap buffer for decoding; larger ones use the vector.
    char small[512];
    std::vector<char> large;
    char* buffer = small;
    if (maxChars > sizeof(small)) {
        large.resize(maxChars);
        buffer = large.data();
    }
    // The result can be ignored because a failed read leaves an empty string in the buffer.
    ReadString(buffer, maxChars);
    return std::string(buffer);
}

void CBitReader::SetReadOffset(size_t bits) {
    // A position past the end is moved back to the end. Going back does not clear m_short, so a
    // reader that ran short stays so.
    if (bits > m_stream.GetNumberOfBitsUsed()) bits = m_stream.GetNumberOfBitsUsed();
    m_stream.SetReadOffset(static_cast<RakNet::BitSize_t>(bits));
}

size_t CBitReader::BoundCount(size_t count, size_t minBitsPerItem) const {
    // Limits an item count taken from a message to what the remaining bits could hold: with 100
    // bits left and 32 per item, at most 3. A size of 0 is taken as 1 to avoid dividing by zero.
    if (minBitsPerItem == 0) minBitsPerItem = 1;
    const size_t most = GetUnreadBits() / minBitsPerItem;
    return count < most ? count : most;
}

void CBitReader::SkipBits(size_t bits) {
    // Skipping past the end puts the reader into the short state, just like a read that does not
    // fit.
    if (!Need(bits)) return;
    m_stream.IgnoreBits(static_cast<RakNet::BitSize_t>(bits));
}

// ---- headers ------------------------------------------------------------------------------

void WriteMessageHeader(uint8_t family, uint8_t subId, CBitWriter& w, bool withTimestamp) {
    // RakNet expects the timestamp identifier as the first byte with the time right behind it, so
    // this part must precede the family.
    if (withTimestamp) {
        w.WriteUInt8(ID_TIMESTAMP);
        w.WriteUInt64(MessageClockMs());
    }
    w.WriteUInt8(family);
    if (FamilyHasByteSubId(family))
        w.WriteUInt8(subId);
    else
        w.WriteC8(subId);
}

void BeginGameMessage(uint8_t subId, CBitWriter& w, bool withTimestamp) {
    WriteMessageHeader(ID_GAME_MESSAGE, subId, w, withTimestamp);
}
// Each of these functions fixes the family for its kind of message. The header goes where the
// writer stands, so call them before writing any field.
void BeginPlayerActionMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_PLAYER_ACTION, subId, w);
}
void BeginVehicleMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_VEHICLE_MESSAGE, subId, w);
}
void BeginObjectMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_OBJECT_MESSAGE, subId, w);
}
void BeginPickupMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_PICKUP_MESSAGE, subId, w);
}
void BeginCheckpointMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_CHECKPOINT_MESSAGE, subId, w);
}
void BeginSphereMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_SPHERE_MESSAGE, subId, w);
}
void BeginCameraMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_CAMERA_MESSAGE, subId, w);
}
void BeginWorldMessage(uint8_t subId, CBitWriter& w) {
    // Always carries a timestamp; for game messages the caller decides, and the other Begin
    // functions leave it at the header's default.
    WriteMessageHeader(ID_WORLD_MESSAGE, subId, w, true);
}
void BeginScriptMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_SCRIPT_MESSAGE, subId, w);
}
void BeginContentListMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_CONTENT_LIST, subId, w);
}
void BeginSpawnClassMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_SPAWNCLASS_MESSAGE, subId, w);
}
void BeginSoundMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_SOUND_MESSAGE, subId, w);
}
void BeginBlipMessage(uint8_t subId, CBitWriter& w) {
    WriteMessageHeader(ID_BLIP_MESSAGE, subId, w);
}

bool ReadMessageHeader(CBitReader& r, SMessageHeader& out) {
    // Clears what an earlier message left in out. When the result is false, out may be partly
    // filled and should not be used.
    out = SMessageHeader();
    const uint8_t first = r.ReadUInt8();
    if (r.IsShort()) return false;
    out.family = first;
    if (first == ID_TIMESTAMP) {
        // The identifier behind the 8 timestamp bytes decides whether they are unwrapped.
        const size_t afterFirst = r.GetReadOffset();
        // 72 bits are the 8 timestamp bytes plus the family byte behind them.
        if (r.GetUnreadBits() < 72) return false;
        r.SkipBytes(8);
        out.family = r.ReadUInt8();
        if (out.family == ID_PLAYER_ACTION || out.family == ID_VEHICLE_MESSAGE)
            out.hasTimestamp = true;
        else
            r.SetReadOffset(afterFirst);  // not unwrapped: the sub-ID is the byte after the first
    }
    // An unknown family is refused before its sub-ID is read, since the form of the sub-ID depends
    // on the family.
    if (!IsMessageFamily(out.family)) return false;
    out.subId = FamilyHasByteSubId(out.family) ? r.ReadUInt8() : r.ReadC8();
    return !r.IsShort();
}
