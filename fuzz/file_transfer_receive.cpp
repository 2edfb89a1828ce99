// Feeds arbitrary client messages to the file transfer plug-in's receive (no peer attached).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "RakNetTypes.h"
#include "net/file_transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    RakNet::Packet packet;
    packet.data = bytes.empty() ? nullptr : bytes.data();
    packet.length = static_cast<unsigned>(bytes.size());
    packet.bitSize = packet.length * 8;
    FileListTransfer transfer;
    transfer.OnReceive(&packet);
    return 0;
}
