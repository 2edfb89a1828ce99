#pragma once
// The client side of the server's file transfer: the set header (34) and a file message (35)
// as the test client reads them, with the file inflated by the client's own inflater.

#include <cstdint>
#include <string>
#include <vector>

struct SReceivedMessage;

struct SFileSetHeader {
    uint16_t setId = 0;
    uint32_t fileCount = 0;
    uint32_t totalLength = 0;
};

struct SFileSetFile {
    uint8_t op = 0;
    uint32_t fileId = 0;
    uint16_t setId = 0;
    std::string filename;
    uint32_t index = 0;
    uint32_t dataLength = 0;
    uint32_t uncompressedLength = 0;
    std::vector<uint8_t> data;      // as it travelled
    std::vector<uint8_t> inflated;  // the file
};

// False for another message, a short one, or (for a file) data that does not inflate to
// exactly its uncompressed length.
bool DecodeFileSetHeader(const SReceivedMessage& message, SFileSetHeader& out);
bool DecodeFileSetFile(const SReceivedMessage& message, SFileSetFile& out);
