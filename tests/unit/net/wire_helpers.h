#pragma once
// Golden vectors written as bit strings, what a bit writer holds as bytes to compare, and a
// written message handed to the dispatcher as if the player had sent it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/codec.h"
#include "net/dispatch.h"
#include "world/player_pool.h"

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

inline std::vector<uint8_t> WrittenBytes(const CBitWriter& w) {
    return {w.GetData(), w.GetData() + w.GetNumberOfBytesUsed()};
}

// Dispatches the written message as received from the player's connection.
inline void DispatchFrom(const CPlayerPool& player, const CBitWriter& w) {
    CIncomingMessage m;
    m.data = w.GetData();
    m.length = w.GetNumberOfBytesUsed();
    m.systemIndex = player.Id();
    m.guid = player.m_guid;
    DispatchMessage(m);
}
