#pragma once
// Golden vectors written as bit strings, and what a bit writer holds, as bytes to compare.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/codec.h"

// "1 0 01000101" -> bytes, most significant bit first; blanks are ignored. The number of bits
// goes to count when one is given.
inline std::vector<uint8_t> BitsToBytes(const std::string& bits, size_t* count = nullptr) {
    std::vector<uint8_t> out;
    size_t n = 0;
    for (char c : bits) {
        if (c == ' ') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
        ++n;
    }
    if (count) *count = n;
    return out;
}

inline std::vector<uint8_t> Bytes(const CBitWriter& w) {
    return {w.GetData(), w.GetData() + w.GetNumberOfBytesUsed()};
}
