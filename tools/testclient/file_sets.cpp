/*
 * Decodes the two file transfer messages, families 34 and 35, from a received message into plain
 * structs. Both decoders reset the output first, refuse another family, and read the fields in
 * wire order before testing the reader once for running short. The file decoder then takes the
 * rest of the message as compressed data and inflates it.
 */
#include "testclient/file_sets.h"

#include "testclient/encoder.h"
#include "testclient/received.h"

bool DecodeFileSetHeader(const SReceivedMessage& message, SFileSetHeader& out) {
    out = SFileSetHeader();
    if (message.family != 34) return false;
    CWireReader r = message.Payload();
    out.setId = r.ReadUInt16();
    // With a 0 bit no totals follow, and both stay 0 in a header that still decodes as valid.
    if (r.ReadBit()) {
        out.fileCount = r.ReadC32();
        out.totalLength = r.ReadC32();
    }
    return !r.IsShort();
}

bool DecodeFileSetFile(const SReceivedMessage& message, SFileSetFile& out) {
    out = SFileSetFile();
    if (message.family != 35) return false;
    CWireReader r = message.Payload();
    out.op = r.ReadUInt8();
    // These three bytes are read and dropped; without this the file id and all later fields would
    // be read from the wrong place.
    r.ReadBytes(3);
    out.fileId = r.ReadUInt32();
    out.setId = r.ReadUInt16();
    out.filename = r.ReadString(512);
    out.index = r.ReadC32();
    out.dataLength = r.ReadC32();
    out.uncompressedLength = r.ReadC32();
    if (r.IsShort()) return false;
    // Offset counts bits, and the data starts on the next whole byte: offset 201 gives (201 + 7) /
    // 8 = 26.
    const size_t start = (r.Offset() + 7) / 8;
    // Testing start first keeps the unsigned subtraction from wrapping. The remaining bytes must
    // match dataLength exactly, so trailing bytes fail too.
    if (start > message.bytes.size() || message.bytes.size() - start != out.dataLength) return false;
    out.data.assign(message.bytes.begin() + static_cast<long>(start), message.bytes.end());
    if (!WireZlibInflate(out.data.data(), out.data.size(), out.inflated, out.uncompressedLength)) return false;
    return out.inflated.size() == out.uncompressedLength;
}
