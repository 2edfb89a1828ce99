// Feeds arbitrary bytes to every reader form. The first byte picks the order of the reads so
// that each form meets every kind of truncation and bit offset.
#include "net/codec.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// No float the reader gives may be infinite or NaN.
void CheckFinite(float v) {
    if (!std::isfinite(v)) __builtin_trap();
}

void ReadOne(CBitReader& r, unsigned op) {
    float x, y, z;
    char text[130];
    uint8_t bytes[16];
    switch (op % 24) {
        case 0:
            r.ReadBit();
            break;
        case 1:
            r.ReadUInt8();
            break;
        case 2:
            r.ReadInt16();
            break;
        case 3:
            r.ReadUInt32();
            break;
        case 4:
            r.ReadUInt64();
            break;
        case 5:
            CheckFinite(r.ReadFloat());
            break;
        case 6:
            r.ReadC8();
            break;
        case 7:
            r.ReadC16();
            break;
        case 8:
            r.ReadC32();
            break;
        case 9:
            r.ReadVector(x, y, z);
            CheckFinite(x);
            CheckFinite(y);
            CheckFinite(z);
            break;
        case 10:
            r.ReadCompressedVector(x, y, z);
            break;
        case 11:
            r.ReadCompactId();
            break;
        case 12:
            r.ReadCompactUInt();
            break;
        case 13:
            r.ReadCompactInt();
            break;
        case 14:
            r.ReadCompactShort();
            break;
        case 15:
            r.ReadString(text, 128);
            break;
        case 16:
            r.ReadString(text, 1);
            break;
        case 17:
            r.ReadString(512);
            break;
        case 18: {
            CBitWriter target;
            r.ReadCompressedBlock(target);
            CBitReader inner(target.GetData(), target.GetNumberOfBytesUsed());
            inner.ReadC32();
            inner.ReadUInt32();
            break;
        }
        case 19: {
            CBitWriter target;
            r.ReadCompressedBlock(target, 64);
            break;
        }
        case 20:
            r.ReadBytes(bytes, sizeof(bytes));
            break;
        case 21:
            r.SkipBits(op % 13);
            break;
        case 22: {
            SMessageHeader h;
            ReadMessageHeader(r, h);
            break;
        }
        default:
            r.SetReadOffset(r.GetReadOffset() / 2);
            break;
    }
}

// Writes values taken from the input with every form and reads them back: each must
// survive the trip (floats through their lossy forms are only read, not compared).
void RoundTrip(const uint8_t* data, size_t size) {
    CBitWriter w;
    std::vector<uint32_t> values;
    for (size_t i = 0; i + 4 <= size && values.size() < 64; i += 4)
        values.push_back(uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
                         uint32_t(data[i + 3]) << 24);
    for (uint32_t v : values) {
        w.WriteBit(v & 1);
        w.WriteC8(static_cast<uint8_t>(v));
        w.WriteC16(static_cast<uint16_t>(v));
        w.WriteC32(v);
        w.WriteCompactId(static_cast<uint16_t>(v));
        w.WriteCompactUInt(v);
        w.WriteCompactInt(static_cast<int32_t>(v));
        w.WriteCompactShort(static_cast<int16_t>(v));
        float f;
        std::memcpy(&f, &v, sizeof(f));
        w.WriteCompressedVector(f, -f, f * 3);
        w.WriteVector(f, 1.0f, f);
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    w.WriteString(text.c_str(), 128);
    CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
    float x, y, z;
    for (uint32_t v : values) {
        bool ok = r.ReadBit() == bool(v & 1);
        ok &= r.ReadC8() == static_cast<uint8_t>(v);
        ok &= r.ReadC16() == static_cast<uint16_t>(v);
        ok &= r.ReadC32() == v;
        ok &= r.ReadCompactId() == static_cast<uint16_t>(v);
        ok &= r.ReadCompactUInt() == v;
        ok &= r.ReadCompactInt() == static_cast<int32_t>(v);
        ok &= r.ReadCompactShort() == static_cast<int16_t>(v);
        r.ReadCompressedVector(x, y, z);
        r.ReadVector(x, y, z);
        if (!ok) __builtin_trap();
    }
    char out[128];
    r.ReadString(out, sizeof(out));
    if (r.IsShort() || std::strncmp(out, text.c_str(), 127) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t plan = data[0];
    if (plan == 0xFF) {
        RoundTrip(data + 1, size - 1);
        return 0;
    }
    CBitReader r(data + 1, size - 1);
    // Bounded: each read either advances or runs the reader to the end; the rewind op halves
    // the offset at most 8 times per input.
    unsigned rewinds = 0;
    for (unsigned i = 0; i < 256 && !r.IsShort(); ++i) {
        unsigned op = (plan + i * 7u) % 24;
        if (op == 23 && ++rewinds > 8) op = 0;
        ReadOne(r, op);
    }
    // A short reader must keep yielding zeros.
    if (r.IsShort() && (r.ReadUInt32() != 0 || r.ReadCompactInt() != 0 || r.GetUnreadBits() != 0)) __builtin_trap();
    return 0;
}
