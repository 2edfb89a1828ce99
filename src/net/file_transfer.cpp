/*
 * Turns files on disk into zlib-compressed nodes of a FileList and sends such a list to one player
 * as a header message followed by one message per node. Both AddFile overloads end in AddNode,
 * which keeps names unique within a list. Compressed forms are kept by path in g_compressed and
 * shared with the nodes, so several lists can hold the same buffer. Sending goes through the
 * plug-in in g_transfer, which must be attached first. On the receiving side that plug-in consumes
 * file-transfer messages without storing their content.
 */
#include "net/file_transfer.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "BitStream.h"
#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "net/codec.h"
#include "net/send.h"
#include "world/player_pool.h"

namespace {

// Compressed forms by path, with the size and modification time they were made from.
struct CompressedFile {
    // Size before compression, as the file system reported it; together with mtimeNs it decides
    // whether the entry still fits the file.
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    // Shared with the nodes made from it, so erasing the entry or clearing the cache does not free
    // bytes that a list still holds.
    std::shared_ptr<const std::vector<uint8_t>> data;
};
// Thread: game loop.
std::map<std::string, CompressedFile> g_compressed;
// Owned here: created by AttachFileListTransfer, deleted by DetachFileListTransfer, null in
// between.
FileListTransfer* g_transfer = nullptr;

// Seconds and nanoseconds in one number, so two writes within one second can still differ: 5 s and
// 7 ns give 5000000007.
int64_t MtimeNs(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Reads the whole file and deflates it; null when reading or compressing fails.
std::shared_ptr<const std::vector<uint8_t>> ReadAndCompress(FILE* file, size_t n) {
    std::vector<uint8_t> raw(n);
    // An empty file skips the read and still compresses to a short valid stream. A file that
    // shrank after its size was taken gives a short read and fails here.
    if (n && std::fread(raw.data(), 1, n, file) != n) return nullptr;
    // The worst-case size serves as the buffer's capacity. compress2 replaces length with the
    // bytes really written, and the resize below trims to that.
    uLongf length = compressBound(static_cast<uLong>(n));
    auto out = std::make_shared<std::vector<uint8_t>>(length);
    if (compress2(out->data(), &length, raw.data(), static_cast<uLong>(n), 6) != Z_OK) return nullptr;
    out->resize(length);
    return out;
}

}  // namespace

void FileList::AddFile(const char* path, const char* filename, const FileListNodeContext& context) {
    if (!path || !filename) return;
    // Opened before the size is taken, so that fstat and the read see the same file even if the
    // path is replaced meanwhile.
    FILE* file = std::fopen(path, "rb");
    if (!file) return;
    struct stat st;
    // The negative test must precede the cast to unsigned. The upper limit also guarantees that
    // the size fits the 32-bit length fields of the node.
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) > MAX_TRANSFER_FILE_BYTES) {
        std::fclose(file);
        return;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    std::shared_ptr<const std::vector<uint8_t>> data;
    auto kept = g_compressed.find(path);
    // Both values must match; a file rewritten with the same size is still noticed by its
    // modification time.
    if (kept != g_compressed.end() && kept->second.size == size && kept->second.mtimeNs == MtimeNs(st)) {
        data = kept->second.data;
    } else {
        data = ReadAndCompress(file, static_cast<size_t>(size));
        // A failed read or compression also drops the older entry, so the cache keeps no form of a
        // file whose present content could not be prepared. The iterator is still valid there,
        // because nothing was inserted on that path.
        if (data)
            g_compressed[path] = {size, MtimeNs(st), data};
        else if (kept != g_compressed.end())
            g_compressed.erase(kept);
    }
    std::fclose(file);
    if (!data) return;
    if (!filename || std::strlen(filename) > MAX_TRANSFER_FILE_NAME) return;
    FileListNode node;
    node.filename = filename;
    node.fullPathToFile = path;
    node.data = data;
    // The whole compressed form travels in one message, so both lengths are the compressed size. A
    // file of 1000 bytes that deflates to 300 gets 300, 300 and an uncompressedLength of 1000.
    node.dataLengthBytes = node.fileLengthBytes = static_cast<uint32_t>(data->size());
    node.uncompressedLength = static_cast<uint32_t>(size);
    node.context = context;
    AddNode(std::move(node));
}

void FileList::AddFile(const char* filename, const char* path, const uint8_t* data, uint32_t dataLength,
                       uint32_t fileLength, uint32_t uncompressedLength, const FileListNodeContext& context) {
    if (!filename || std::strlen(filename) > MAX_TRANSFER_FILE_NAME) return;
    FileListNode node;
    node.filename = filename;
    node.fullPathToFile = path ? path : "";
    // With a null pointer or zero length the node has no buffer at all, and Send passes an empty
    // second part.
    if (data && dataLength) node.data = std::make_shared<const std::vector<uint8_t>>(data, data + dataLength);
    node.dataLengthBytes = dataLength;
    node.fileLengthBytes = fileLength;
    node.uncompressedLength = uncompressedLength;
    node.context = context;
    AddNode(std::move(node));
}

// Keeps the rule that a name occurs once in the list. Since nodes are sent in list order,
// replacing one also shifts indexes: a, b, c with a changed b becomes a, c, b.
void FileList::AddNode(FileListNode node) {
    if (node.filename.size() > MAX_TRANSFER_FILE_NAME) return;
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        if (it->filename != node.filename) continue;
        // The lengths and the shared pointer are compared first, so a form reused from the cache
        // needs no byte comparison. On a match the present node stays whole, context included, and
        // the new one is dropped.
        if (it->fileLengthBytes == node.fileLengthBytes && it->dataLengthBytes == node.dataLengthBytes &&
            (it->dataLengthBytes == 0 || !it->data || !node.data || it->data == node.data || *it->data == *node.data))
            return;
        // Erasing invalidates the iterator, so the loop must end right after it; names are unique,
        // so there is no second match to look for.
        m_nodes.erase(it);
        break;
    }
    m_nodes.push_back(std::move(node));
}

// An empty list is written as a zero bit with nothing after it. Two nodes of 100 and 50 bytes give
// a one bit, the count 2 and the total 150.
void WriteFileListHeader(CBitWriter& w, const FileList& list, uint16_t setId) {
    uint32_t total = 0;
    for (const FileListNode& node : list.Nodes()) total += node.fileLengthBytes;
    w.WriteUInt8(ID_FILE_LIST_TRANSFER_HEADER);
    w.WriteUInt16(setId);
    w.WriteBit(!list.Nodes().empty());
    if (list.Nodes().empty()) return;
    w.WriteC32(static_cast<uint32_t>(list.Nodes().size()));
    w.WriteC32(total);
}

void WriteFileListFileFields(CBitWriter& w, const FileListNode& node, uint16_t setId, uint32_t index) {
    w.WriteUInt8(ID_FILE_LIST_TRANSFER_FILE);
    // The context as the client lays it out: op, three padding bytes, fileId.
    const uint8_t padding[3] = {0, 0, 0};
    w.WriteUInt8(node.context.op);
    w.WriteBytes(padding, sizeof(padding));
    w.WriteUInt32(node.context.fileId);
    w.WriteUInt16(setId);
    w.WriteString(node.filename, MAX_TRANSFER_FILE_NAME);
    w.WriteC32(index);
    w.WriteC32(node.dataLengthBytes);
    w.WriteC32(node.uncompressedLength);
    // The data follows from the next byte boundary; the stream's unused bits are zero.
}

// The header goes first because it carries the count and total of the files that follow. Indexes
// run from 0 in list order, and each file message repeats the set ID.
void FileListTransfer::Send(const FileList& list, const CPlayerPool& player, uint16_t setId) {
    CBitWriter header;
    WriteFileListHeader(header, list, setId);
    SendToPlayer(player, header.GetStream(), TripleOf(ESend::FileListHeader));
    uint32_t index = 0;
    for (const FileListNode& node : list.Nodes()) {
        CBitWriter fields;
        WriteFileListFileFields(fields, node, setId, index++);
        const uint8_t* data = node.data ? node.data->data() : nullptr;
        // The node's bytes are passed as a second buffer instead of being copied into the bit
        // stream. dataLengthBytes must not exceed the buffer's size, which both AddFile overloads
        // ensure.
        SendTwoBuffersToPlayer(player, fields.GetData(), fields.GetNumberOfBytesUsed(), data,
                               data ? node.dataLengthBytes : 0, TripleOf(ESend::FileListFile));
    }
}

RakNet::PluginReceiveResult FileListTransfer::OnReceive(RakNet::Packet* packet) {
    // Another plug-in may have consumed the message already.
    if (!packet || !packet->data || packet->length == 0) return RakNet::RR_CONTINUE_PROCESSING;
    switch (packet->data[0]) {
        case ID_FILE_LIST_TRANSFER_HEADER:
        case ID_FILE_LIST_TRANSFER_FILE:
        case ID_FILE_LIST_REFERENCE_PUSH_ACK:
            return RakNet::RR_STOP_PROCESSING_AND_DEALLOCATE;
        // A push is acknowledged to its sender and then dropped; its content is not read.
        case ID_FILE_LIST_REFERENCE_PUSH: {
            RakNet::BitStream ack;
            ack.Write(static_cast<uint8_t>(ID_FILE_LIST_REFERENCE_PUSH_ACK));
            SendToConnection(packet->guid, ack, TripleOf(ESend::FileListPushAck));
            return RakNet::RR_STOP_PROCESSING_AND_DEALLOCATE;
        }
        case ID_DOWNLOAD_PROGRESS:
            // The byte at offset 13 exists only from a length of 14 on, hence the test before it
            // is read. Progress of other messages goes on to whoever handles it.
            if (packet->length > 13 &&
                (packet->data[13] == ID_FILE_LIST_TRANSFER_FILE || packet->data[13] == ID_FILE_LIST_REFERENCE_PUSH))
                return RakNet::RR_STOP_PROCESSING_AND_DEALLOCATE;
            return RakNet::RR_CONTINUE_PROCESSING;
        default:
            return RakNet::RR_CONTINUE_PROCESSING;
    }
}

FileListTransfer* ActiveFileListTransfer() {
    return g_transfer;
}

void AttachFileListTransfer(RakNet::RakPeerInterface* peer) {
    // A second call while a plug-in is attached changes nothing, so there is one instance at most.
    if (!peer || g_transfer) return;
    g_transfer = new FileListTransfer();
    peer->AttachPlugin(g_transfer);
}

void DetachFileListTransfer(RakNet::RakPeerInterface* peer) {
    if (!g_transfer) return;
    // The peer holds a pointer to the plug-in, so it must let go before the object is deleted.
    if (peer) peer->DetachPlugin(g_transfer);
    delete g_transfer;
    g_transfer = nullptr;
}

void SendFileListToPlayer(const FileList& list, const CPlayerPool& player, uint16_t setId) {
    if (g_transfer && IsNetworkRunning()) g_transfer->Send(list, player, setId);
}

void ClearCompressedFileCache() {
    g_compressed.clear();
}
