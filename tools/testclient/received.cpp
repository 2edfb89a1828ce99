#include "testclient/received.h"

#include "MessageIdentifiers.h"

namespace {

// The set header, a file of a set and the push acknowledgement.
bool IsFileTransferId(uint8_t id) {
    return id >= 34 && id <= 36;
}

bool IsGameFamily(uint8_t id) {
    return id >= 127 && id <= 141 && id != 139;
}

}  // namespace

bool ParseReceivedMessage(const uint8_t* data, size_t bytes, SReceivedMessage& out) {
    out = SReceivedMessage();
    if (bytes == 0) return false;
    CWireReader r(data, bytes);
    uint8_t id = r.ReadUInt8();
    if (id == ID_TIMESTAMP) {
        out.hasTimestamp = true;
        out.timestamp = r.ReadUInt64();
        id = r.ReadUInt8();
    }
    if (r.IsShort()) return false;
    if (IsFileTransferId(id)) {
        // The file transfer's messages have no sub-ID: they are queued as <id>/0.
        out.family = id;
        out.bytes.assign(data, data + bytes);
        out.payloadBit = r.Offset();
        return true;
    }
    if (!IsGameFamily(id)) return false;
    out.family = id;
    out.subId = id <= 129 ? r.ReadUInt8() : r.ReadC8();
    if (r.IsShort()) return false;
    out.bytes.assign(data, data + bytes);
    out.payloadBit = r.Offset();
    return true;
}
