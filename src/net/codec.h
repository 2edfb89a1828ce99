#pragma once
// Bit-level writer and reader of game messages, with the compact encodings that both the
// server and the client use. Built on the network library's BitStream, which the project
// compiles for little-endian multi-byte values (no byte swapping).
//
// Field forms: plain values, single bits, c8/c16/c32 (the library's compressed unsigned
// integers), vec (normalised vector), cvec (compressed position), cid, cuint, cint, cshort,
// the compressed block (zlib) and str(N) through the library's string compressor.

#include <cstddef>
#include <cstdint>
#include <string>

#include "BitStream.h"

// Message families: the first byte of every game message (after an optional ID_TIMESTAMP
// prefix). 139 is not used by either side.
enum EMessageFamily : uint8_t {
    ID_GAME_MESSAGE = 127,
    ID_PLAYER_ACTION = 128,
    ID_VEHICLE_MESSAGE = 129,
    ID_OBJECT_MESSAGE = 130,
    ID_PICKUP_MESSAGE = 131,
    ID_CHECKPOINT_MESSAGE = 132,
    ID_SPHERE_MESSAGE = 133,
    ID_CAMERA_MESSAGE = 134,
    ID_WORLD_MESSAGE = 135,
    ID_SCRIPT_MESSAGE = 136,
    ID_CONTENT_LIST = 137,
    ID_SPAWNCLASS_MESSAGE = 138,
    ID_SOUND_MESSAGE = 140,
    ID_BLIP_MESSAGE = 141,
};

constexpr uint8_t FIRST_MESSAGE_FAMILY = 127;
constexpr uint8_t LAST_MESSAGE_FAMILY = 141;

// True for 127-141 except the unused 139.
bool IsMessageFamily(uint8_t family);
// Families 127-129 carry a uint8 sub-ID, the others a c8.
bool FamilyHasByteSubId(uint8_t family);

// Largest inflated size accepted from a compressed block sent by a client. The biggest
// client block (the checksum reply) is a few hundred bytes; this bound keeps a hostile
// length field from making the server allocate more than this per message.
constexpr size_t MAX_COMPRESSED_BLOCK_BYTES = 1u << 20;

// The string compressor of the network library exists only while something holds a
// reference (each peer holds one). The codec takes one for the life of the process on first
// use; call this once early on the main thread so that no peer is created concurrently with
// that first reference (the library's reference count is not atomic).
void InitStringCompressor();

// Millisecond clock written in message timestamps: the network library's microsecond clock
// divided by 1000, the base its peers use to shift received timestamps.
uint64_t MessageClockMs();

class CBitWriter {
public:
    CBitWriter() = default;
    CBitWriter(const CBitWriter&) = delete;
    CBitWriter& operator=(const CBitWriter&) = delete;

    void WriteBit(bool value);
    void WriteUInt8(uint8_t value);
    void WriteInt8(int8_t value);
    void WriteUInt16(uint16_t value);
    void WriteInt16(int16_t value);
    void WriteUInt32(uint32_t value);
    void WriteInt32(int32_t value);
    void WriteUInt64(uint64_t value);
    void WriteFloat(float value);
    // Whole bytes, at the current bit position (no alignment).
    void WriteBytes(const void* data, size_t bytes);
    // The low `bits` bits of the data, most significant first; a partial last byte
    // contributes its low bits (the library's right-aligned form).
    void WriteBits(const uint8_t* data, size_t bits);

    void WriteC8(uint8_t value);
    void WriteC16(uint16_t value);
    void WriteC32(uint32_t value);

    void WriteVector(float x, float y, float z);
    void WriteCompressedVector(float x, float y, float z);
    void WriteCompactId(uint16_t value);
    void WriteCompactUInt(uint32_t value);
    void WriteCompactInt(int32_t value);
    void WriteCompactShort(int16_t value);

    // Compresses every byte of the source (its bits rounded up to bytes) and appends
    // uint32 source length, uint32 compressed length, then the zlib stream. Gives false when
    // compression fails; an empty block (0, 0) is written then.
    bool WriteCompressedBlock(const CBitWriter& source);

    // str(maxChars): at most maxChars-1 characters travel; a null text travels as empty.
    void WriteString(const char* text, size_t maxChars);
    void WriteString(const std::string& text, size_t maxChars);

    const uint8_t* GetData() const { return m_stream.GetData(); }
    size_t GetNumberOfBytesUsed() const { return m_stream.GetNumberOfBytesUsed(); }
    size_t GetNumberOfBitsUsed() const { return m_stream.GetNumberOfBitsUsed(); }
    // The underlying stream, for the peer's send.
    RakNet::BitStream& GetStream() { return m_stream; }
    const RakNet::BitStream& GetStream() const { return m_stream; }
    void Reset() { m_stream.Reset(); }

private:
    // The low `count` bits of the pattern, most significant first.
    void WritePrefix(uint8_t pattern, unsigned count);

    RakNet::BitStream m_stream;
};

// Reads a message in place (the bytes are not copied and must outlive the reader). Never
// fails and never reads out of bounds: a read that needs more bits than remain yields zero
// (an empty string for str), marks the reader short and moves it to the end, so every later
// read yields zero too.
//
// Every message it reads comes from a client, so no float it gives is infinite or NaN: such
// a value (a plain float, or a vector's magnitude: the vector then reads as zero) reads as 0 and
// marks the reader; finite floats come out bit for bit as sent. Nothing stored, raised to a
// script or relayed from a report can then be non-finite.
class CBitReader {
public:
    CBitReader(const uint8_t* data, size_t bytes);
    CBitReader(const CBitReader&) = delete;
    CBitReader& operator=(const CBitReader&) = delete;

    bool ReadBit();
    uint8_t ReadUInt8();
    int8_t ReadInt8();
    uint16_t ReadUInt16();
    int16_t ReadInt16();
    uint32_t ReadUInt32();
    int32_t ReadInt32();
    uint64_t ReadUInt64();
    float ReadFloat();
    // Fills `bytes` bytes; on a short read the whole destination is zeroed.
    bool ReadBytes(void* out, size_t bytes);

    uint8_t ReadC8();
    uint16_t ReadC16();
    uint32_t ReadC32();

    void ReadVector(float& x, float& y, float& z);
    void ReadCompressedVector(float& x, float& y, float& z);
    uint16_t ReadCompactId();
    uint32_t ReadCompactUInt();
    int32_t ReadCompactInt();
    int16_t ReadCompactShort();

    // Reads one block and appends the inflated bytes to the target; gives their number.
    // A block whose stated size exceeds maxBytes, whose compressed bytes run past the end
    // of the message, or that does not inflate appends nothing and gives 0.
    size_t ReadCompressedBlock(CBitWriter& target, size_t maxBytes = MAX_COMPRESSED_BLOCK_BYTES);

    // str(maxChars) into a buffer of maxChars bytes (at least 1), always terminated. Gives
    // false (and an empty string) when the text's bits run past the end.
    bool ReadString(char* out, size_t maxChars);
    std::string ReadString(size_t maxChars);

    void SkipBits(size_t bits);
    void SkipBytes(size_t bytes) { SkipBits(bytes * 8); }

    size_t GetReadOffset() const { return m_stream.GetReadOffset(); }
    // The message's bytes, for a relay that repeats some of its bits.
    const uint8_t* GetData() const { return m_stream.GetData(); }
    size_t GetNumberOfBytes() const { return m_stream.GetNumberOfBytesUsed(); }
    // Moves the read position (bits from the start, at most the end); keeps the short mark.
    void SetReadOffset(size_t bits);
    size_t GetUnreadBits() const { return m_stream.GetNumberOfUnreadBits(); }
    size_t GetNumberOfBitsUsed() const { return m_stream.GetNumberOfBitsUsed(); }
    // A count read from the message, cut to the number of items that can still follow when
    // each takes at least minBitsPerItem bits: bound a count with it before reserving room.
    size_t BoundCount(size_t count, size_t minBitsPerItem) const;
    // True once any read ran past the end.
    bool IsShort() const { return m_short; }
    // True once a float read was not finite and was given as 0: the message's own bits must
    // not be relayed then.
    bool HadNonFinite() const { return m_nonFinite; }

private:
    bool Need(size_t bits);
    void MarkShort();
    float ReadRawFloat();
    // The value, or 0 (and the mark) when it is infinite or NaN.
    float Finite(float v);

    RakNet::BitStream m_stream;
    bool m_short = false;
    bool m_nonFinite = false;
};

// Header writers: optional timestamp (uint8 ID_TIMESTAMP, uint64 MessageClockMs()), the
// family byte, then the sub-ID (uint8 in 127-129, c8 in the other families). The server's own
// messages begin with BeginMessage (net/send_triples.h), which takes all three from the
// message's row; the per-family writers write client messages (tests, tools, fuzz targets).
void WriteMessageHeader(uint8_t family, uint8_t subId, CBitWriter& w, bool withTimestamp = false);
void BeginGameMessage(uint8_t subId, CBitWriter& w, bool withTimestamp = false);
void BeginPlayerActionMessage(uint8_t subId, CBitWriter& w);
void BeginVehicleMessage(uint8_t subId, CBitWriter& w);
void BeginObjectMessage(uint8_t subId, CBitWriter& w);
void BeginPickupMessage(uint8_t subId, CBitWriter& w);
void BeginCheckpointMessage(uint8_t subId, CBitWriter& w);
void BeginSphereMessage(uint8_t subId, CBitWriter& w);
void BeginCameraMessage(uint8_t subId, CBitWriter& w);
// Family 135 always carries the timestamp.
void BeginWorldMessage(uint8_t subId, CBitWriter& w);
void BeginScriptMessage(uint8_t subId, CBitWriter& w);
void BeginContentListMessage(uint8_t subId, CBitWriter& w);
void BeginSpawnClassMessage(uint8_t subId, CBitWriter& w);
void BeginSoundMessage(uint8_t subId, CBitWriter& w);
void BeginBlipMessage(uint8_t subId, CBitWriter& w);

struct SMessageHeader {
    // The message's identifier as the dispatcher sees it: the first byte, or the byte at
    // offset 9 when the first is ID_TIMESTAMP.
    uint8_t family = 0;
    uint8_t subId = 0;
    // A leading timestamp was unwrapped (families 128 and 129 only).
    bool hasTimestamp = false;
};

// Reads the header of a client message. A leading ID_TIMESTAMP and its 8 bytes are skipped
// only before families 128 and 129; before any other identifier nothing is unwrapped, so the
// reader then takes the byte after the first as the sub-ID (clients never send that). A
// sub-ID is read only for the game families. Gives false when the identifier is not a
// message family or the header runs short.
bool ReadMessageHeader(CBitReader& r, SMessageHeader& out);
