#pragma once
// The test client's own bit encoder and decoder, written apart from the server's codec so
// that a mistake in one shows up against the other. Only the string compressor comes from
// the network library (its Huffman table is part of the wire format).
//
// Conventions: fields follow each other bit by bit, each byte filled from its most
// significant bit down; multi-byte values go lowest byte first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CWireWriter {
public:
    void WriteBit(bool value);
    // The low `count` bits of value (count <= 32), most significant first.
    void WriteBits(uint32_t value, unsigned count);
    void WriteUInt8(uint8_t value) { WriteBits(value, 8); }
    void WriteUInt16(uint16_t value);
    void WriteUInt32(uint32_t value);
    void WriteUInt64(uint64_t value);
    void WriteInt16(int16_t value) { WriteUInt16(static_cast<uint16_t>(value)); }
    void WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }
    void WriteFloat(float value);
    void WriteBytes(const void* data, size_t bytes);
    // Appends every bit of another writer.
    void Append(const CWireWriter& other);

    void WriteC8(uint8_t value) { WriteCompressedUnsigned(value, 1); }
    void WriteC16(uint16_t value) { WriteCompressedUnsigned(value, 2); }
    void WriteC32(uint32_t value) { WriteCompressedUnsigned(value, 4); }
    void WriteCompactId(uint16_t value);
    void WriteCompactUInt(uint32_t value);
    void WriteCompactInt(int32_t value);
    void WriteCompactShort(int16_t value);
    void WriteVector(float x, float y, float z);
    void WriteCompressedVector(float x, float y, float z);
    // str(maxChars): at most maxChars-1 characters.
    void WriteString(const std::string& text, size_t maxChars);
    // uint32 plain size, uint32 packed size, then a zlib stream of the source's bytes made
    // of stored (uncompressed) deflate blocks.
    void WriteBlock(const CWireWriter& source);

    // Family byte and sub-ID (uint8 for 127-129, c8 otherwise), with an optional
    // ID_TIMESTAMP prefix.
    void WriteHeader(uint8_t family, uint8_t subId, bool timestamp = false, uint64_t timestampMs = 0);

    const std::vector<uint8_t>& Data() const { return m_data; }
    size_t BitCount() const { return m_bits; }

private:
    void WriteCompressedUnsigned(uint32_t value, unsigned bytes);

    std::vector<uint8_t> m_data;
    size_t m_bits = 0;
};

// Reads a copy of a message. A read past the end yields zero and marks the reader short.
class CWireReader {
public:
    CWireReader() = default;
    CWireReader(const uint8_t* data, size_t bytes, size_t bitOffset = 0);
    explicit CWireReader(std::vector<uint8_t> data, size_t bitOffset = 0);

    bool ReadBit();
    uint32_t ReadBits(unsigned count);
    uint8_t ReadUInt8() { return static_cast<uint8_t>(ReadBits(8)); }
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    uint64_t ReadUInt64();
    int16_t ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    float ReadFloat();
    std::vector<uint8_t> ReadBytes(size_t bytes);

    uint8_t ReadC8() { return static_cast<uint8_t>(ReadCompressedUnsigned(1)); }
    uint16_t ReadC16() { return static_cast<uint16_t>(ReadCompressedUnsigned(2)); }
    uint32_t ReadC32() { return ReadCompressedUnsigned(4); }
    uint16_t ReadCompactId();
    uint32_t ReadCompactUInt();
    int32_t ReadCompactInt();
    int16_t ReadCompactShort();
    void ReadVector(float& x, float& y, float& z);
    void ReadCompressedVector(float& x, float& y, float& z);
    std::string ReadString(size_t maxChars);
    // Inflates one block; false when it is malformed or states more than maxBytes.
    bool ReadBlock(std::vector<uint8_t>& out, size_t maxBytes = 16u << 20);

    size_t Offset() const { return m_offset; }
    size_t Remaining() const { return m_offset < m_bits ? m_bits - m_offset : 0; }
    bool IsShort() const { return m_short; }

private:
    bool Need(size_t bits);
    void MarkShort();
    uint32_t ReadCompressedUnsigned(unsigned bytes);

    std::vector<uint8_t> m_data;
    size_t m_bits = 0;
    size_t m_offset = 0;
    bool m_short = false;
};

// zlib streams without the zlib library: a writer of stored blocks and an inflater of any
// deflate stream (stored, fixed and dynamic Huffman blocks), with the Adler-32 checked.
std::vector<uint8_t> WireZlibStore(const uint8_t* data, size_t bytes);
bool WireZlibInflate(const uint8_t* data, size_t bytes, std::vector<uint8_t>& out, size_t maxOut);

// "7F 05 A8"
std::string WireHex(const uint8_t* data, size_t bytes);
// Parses hex digits, ignoring blanks; false on anything else or an odd digit count.
bool ParseWireHex(const std::string& text, std::vector<uint8_t>& out);
