#pragma once
// The client file transfer: a set of files read from the server's disk, each compressed as one
// zlib stream, sent to one client as a set header (34) and one file message (35) per file on
// the reliable ordered channel 0. The plug-in on the peer only consumes the file-transfer
// identifiers that clients send: the server never receives sets or pushes by reference.
//
// Only files the scripts announced are ever read: callers build the paths from the stored
// records, never from text a client sent.
//
// Thread: game loop (the peer's receive runs there too).  Lock: world lock held by the caller.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PluginInterface2.h"

class CPlayerPool;
class CBitWriter;

constexpr size_t MAX_TRANSFER_FILE_NAME = 512;
constexpr uint32_t MAX_TRANSFER_FILE_BYTES = 0x1FFFFFFF;

struct FileListNodeContext {
    uint8_t op = 0;
    uint32_t fileId = 0;
};

struct FileListNode {
    std::string filename;
    std::string fullPathToFile;
    // The compressed bytes; shared with the cache of compressed files, never changed.
    std::shared_ptr<const std::vector<uint8_t>> data;
    uint32_t dataLengthBytes = 0;
    uint32_t fileLengthBytes = 0;
    uint32_t uncompressedLength = 0;
    FileListNodeContext context;
    bool isAReference = false;
};

class FileList {
public:
    // Reads and compresses the file at path and adds it under the name. A file that cannot be
    // read, is larger than MAX_TRANSFER_FILE_BYTES or fails to compress adds nothing. A file
    // unchanged since it was last compressed (same path, size and modification time) reuses
    // that compressed form.
    void AddFile(const char* path, const char* filename, const FileListNodeContext& context);
    // Adds a node holding a copy of the bytes. A name that is already present keeps its node
    // when the lengths and bytes match; otherwise that node is replaced and the new one goes
    // to the end. A missing or over-long name adds nothing.
    void AddFile(const char* filename, const char* path, const uint8_t* data, uint32_t dataLength, uint32_t fileLength,
                 uint32_t uncompressedLength, const FileListNodeContext& context);
    void Clear() { m_nodes.clear(); }
    const std::vector<FileListNode>& Nodes() const { return m_nodes; }

private:
    void AddNode(FileListNode node);
    std::vector<FileListNode> m_nodes;
};

// The messages of a set as written on the wire: the header (34) and the leading fields of a
// file message (35), which the node's data follows.
void WriteFileListHeader(CBitWriter& w, const FileList& list, uint16_t setId);
void WriteFileListFileFields(CBitWriter& w, const FileListNode& node, uint16_t setId, uint32_t index);

class FileListTransfer : public RakNet::PluginInterface2 {
public:
    // Sends the set to the player: the header, then one message per node in list order.
    void Send(const FileList& list, const CPlayerPool& player, uint16_t setId);

    RakNet::PluginReceiveResult OnReceive(RakNet::Packet* packet) override;
};

// The plug-in the network start attached; null while the network is down.
FileListTransfer* ActiveFileListTransfer();
// Called by the network's start (before the peer's Startup) and stop.
void AttachFileListTransfer(RakNet::RakPeerInterface* peer);
void DetachFileListTransfer(RakNet::RakPeerInterface* peer);

// Sends the set to the player through the active plug-in; nothing while the network is down.
void SendFileListToPlayer(const FileList& list, const CPlayerPool& player, uint16_t setId);

// Forgets every kept compressed form (tests, and the network's stop).
void ClearCompressedFileCache();
