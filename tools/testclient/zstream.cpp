// zlib streams for the test client, which links only the network library: stored blocks to
// write, and a small inflater for what the server compresses.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "testclient/encoder.h"

namespace {

uint32_t Adler32(const uint8_t* data, size_t bytes) {
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < bytes; ++i) {
        a = (a + data[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return b << 16 | a;
}

// Deflate packs bits from the least significant bit of each byte.
class CInBits {
public:
    CInBits(const uint8_t* data, size_t bytes) : m_data(data), m_bytes(bytes) {}

    uint32_t Get(unsigned count) {
        uint32_t v = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (m_pos >= m_bytes * 8) {
                m_failed = true;
                return 0;
            }
            v |= static_cast<uint32_t>((m_data[m_pos / 8] >> (m_pos % 8)) & 1u) << i;
            ++m_pos;
        }
        return v;
    }
    void AlignToByte() { m_pos = (m_pos + 7) / 8 * 8; }
    size_t BytePos() const { return m_pos / 8; }
    void SkipBytes(size_t n) { m_pos += n * 8; }
    bool Failed() const { return m_failed || m_pos > m_bytes * 8; }
    const uint8_t* Data() const { return m_data; }
    size_t Bytes() const { return m_bytes; }

private:
    const uint8_t* m_data;
    size_t m_bytes;
    size_t m_pos = 0;
    bool m_failed = false;
};

constexpr unsigned MAX_CODE_BITS = 15;

// A canonical prefix code: per length the number of codes, and the symbols ordered by
// length then value.
struct SCode {
    uint16_t count[MAX_CODE_BITS + 1] = {};
    std::vector<uint16_t> symbols;

    // False when the lengths over-subscribe the code space.
    bool Build(const uint8_t* lengths, unsigned n) {
        for (uint16_t& c : count) c = 0;
        for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
        int left = 1;
        for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) {
            left = left * 2 - count[len];
            if (left < 0) return false;
        }
        uint16_t offset[MAX_CODE_BITS + 2] = {};
        for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) offset[len + 1] = offset[len] + count[len];
        symbols.assign(offset[MAX_CODE_BITS + 1], 0);
        for (unsigned i = 0; i < n; ++i)
            if (lengths[i]) symbols[offset[lengths[i]]++] = static_cast<uint16_t>(i);
        return true;
    }

    // The next symbol, or -1 when the bits form no code.
    int Decode(CInBits& in) const {
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) {
            code |= static_cast<int>(in.Get(1));
            if (in.Failed()) return -1;
            int n = count[len];
            if (code - first < n) return symbols[index + code - first];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }
};

const uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t DISTANCE_BASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t CODE_LENGTH_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

bool InflateCodes(CInBits& in, const SCode& literals, const SCode& distances, std::vector<uint8_t>& out,
                  size_t maxOut) {
    for (;;) {
        int symbol = literals.Decode(in);
        if (symbol < 0) return false;
        if (symbol < 256) {
            if (out.size() >= maxOut) return false;
            out.push_back(static_cast<uint8_t>(symbol));
            continue;
        }
        if (symbol == 256) return true;
        symbol -= 257;
        if (symbol >= 29) return false;
        size_t length = LENGTH_BASE[symbol] + in.Get(LENGTH_EXTRA[symbol]);
        int d = distances.Decode(in);
        if (d < 0 || d >= 30) return false;
        size_t distance = DISTANCE_BASE[d] + in.Get(DISTANCE_EXTRA[d]);
        if (in.Failed() || distance > out.size() || out.size() + length > maxOut) return false;
        size_t from = out.size() - distance;
        for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
    }
}

bool InflateDynamic(CInBits& in, std::vector<uint8_t>& out, size_t maxOut) {
    unsigned nLiterals = in.Get(5) + 257;
    unsigned nDistances = in.Get(5) + 1;
    unsigned nCodeLengths = in.Get(4) + 4;
    if (in.Failed() || nLiterals > 286 || nDistances > 30) return false;
    uint8_t lengths[286 + 30] = {};
    for (unsigned i = 0; i < nCodeLengths; ++i) lengths[CODE_LENGTH_ORDER[i]] = static_cast<uint8_t>(in.Get(3));
    SCode lengthCode;
    if (!lengthCode.Build(lengths, 19)) return false;
    unsigned total = nLiterals + nDistances;
    for (unsigned i = 0; i < 19; ++i) lengths[i] = 0;
    for (unsigned i = 0; i < total;) {
        int symbol = lengthCode.Decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        unsigned repeat;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + in.Get(2);
        } else if (symbol == 17) {
            repeat = 3 + in.Get(3);
        } else {
            repeat = 11 + in.Get(7);
        }
        if (in.Failed() || i + repeat > total) return false;
        while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) return false;
    SCode literals, distances;
    if (!literals.Build(lengths, nLiterals) || !distances.Build(lengths + nLiterals, nDistances)) return false;
    return InflateCodes(in, literals, distances, out, maxOut);
}

bool InflateFixed(CInBits& in, std::vector<uint8_t>& out, size_t maxOut) {
    static const struct SFixed {
        SCode literals, distances;
        SFixed() {
            uint8_t lengths[288];
            for (unsigned i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            literals.Build(lengths, 288);
            for (unsigned i = 0; i < 30; ++i) lengths[i] = 5;
            distances.Build(lengths, 30);
        }
    } fixed;
    return InflateCodes(in, fixed.literals, fixed.distances, out, maxOut);
}

bool InflateStored(CInBits& in, std::vector<uint8_t>& out, size_t maxOut) {
    in.AlignToByte();
    size_t at = in.BytePos();
    if (at + 4 > in.Bytes()) return false;
    const uint8_t* p = in.Data() + at;
    unsigned length = p[0] | p[1] << 8;
    unsigned check = p[2] | p[3] << 8;
    if ((length ^ 0xFFFFu) != check || at + 4 + length > in.Bytes() || out.size() + length > maxOut) return false;
    out.insert(out.end(), p + 4, p + 4 + length);
    in.SkipBytes(4 + length);
    return true;
}

}  // namespace

std::vector<uint8_t> WireZlibStore(const uint8_t* data, size_t bytes) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t n = bytes - at > 65535 ? 65535 : bytes - at;
        out.push_back(at + n == bytes ? 1 : 0);  // final flag, stored type
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), data + at, data + at + n);
        at += n;
    } while (at < bytes);
    uint32_t adler = Adler32(data, bytes);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

bool WireZlibInflate(const uint8_t* data, size_t bytes, std::vector<uint8_t>& out, size_t maxOut) {
    out.clear();
    if (bytes < 6) return false;
    const unsigned cmf = data[0], flg = data[1];
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20)) return false;
    CInBits in(data + 2, bytes - 2);
    bool last = false;
    while (!last) {
        last = in.Get(1) != 0;
        unsigned type = in.Get(2);
        if (in.Failed()) return false;
        bool ok = type == 0   ? InflateStored(in, out, maxOut)
                  : type == 1 ? InflateFixed(in, out, maxOut)
                  : type == 2 ? InflateDynamic(in, out, maxOut)
                              : false;
        if (!ok || in.Failed()) return false;
    }
    in.AlignToByte();
    size_t at = 2 + in.BytePos();
    if (at + 4 > bytes) return false;
    uint32_t stated = static_cast<uint32_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    return stated == Adler32(out.data(), out.size());
}
