// The client file transfer: files read and compressed into a list, the set header and file
// messages as bytes, and which client messages the plug-in consumes.
#include "net/file_transfer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakNetTypes.h"
#include "net/codec.h"
#include "testclient/client.h"
#include "testclient/file_sets.h"

namespace {

// Checks the file transfer without a network: files go into a list, the header and file messages
// are written from it, and the result is compared as bytes, read back with the codec or given to
// the test client's decoders. Each test has its own temporary directory, which Write fills and
// TearDown removes. The cache of compressed files outlives a FileList, so it is emptied before and
// after each test. The last test stands apart: it hands ready-made packets to the plug-in.
class FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qf_transfer_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ClearCompressedFileCache();
    }
    void TearDown() override {
        ClearCompressedFileCache();
        std::string cmd = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // Returns the full path, which is what AddFile takes. Opening with "wb" empties an existing
    // file first, so a second call with the same name replaces its content.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    static std::vector<uint8_t> Bytes(const CBitWriter& w) {
        return std::vector<uint8_t>(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
    }
    static std::vector<uint8_t> Data(const FileListNode& node) {
        return node.data ? *node.data : std::vector<uint8_t>();
    }
    std::string m_dir;
};

TEST_F(FileTransferTest, HeaderAndFileMessages) {
    FileList list;
    // A path that cannot be opened adds no node, so this header is the 34, set 7 in two bytes, and
    // a single 0 bit for no files: 25 bits, padded to four bytes.
    list.AddFile((m_dir + "/missing").c_str(), "0-0-missing", {});
    CBitWriter none;
    WriteFileListHeader(none, list, 7);
    EXPECT_EQ(Bytes(none), std::vector<uint8_t>({0x22, 0x07, 0x00, 0x00}));

    const std::string empty = Write("empty", "");
    list.AddFile(empty.c_str(), "e", {});
    list.AddFile(empty.c_str(), "e", {});  // the same file twice travels once
    ASSERT_EQ(list.Nodes().size(), 1u);
    // The header takes 24 + 1 + 8 + 8 = 41 bits, so the sixth byte holds one real bit, the last 0
    // of the c32 8, which is the compressed length.
    CBitWriter header;
    WriteFileListHeader(header, list, 7);
    // 34, set 7, has files 1, c32 1 (1111 1 0001), c32 8 (1111 1 1000), then zero padding.
    EXPECT_EQ(Bytes(header), std::vector<uint8_t>({0x22, 0x07, 0x00, 0xF8, 0xFC, 0x00}));
    const FileListNode& node = list.Nodes()[0];
    // Compressing no bytes still yields a complete eight-byte zlib stream, which is why the two
    // lengths below differ for an empty file.
    EXPECT_EQ(Data(node), std::vector<uint8_t>({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(node.uncompressedLength, 0u);
    EXPECT_EQ(node.dataLengthBytes, 8u);

    CBitWriter fields;
    WriteFileListFileFields(fields, node, 7, 0);
    const std::vector<uint8_t> bytes = Bytes(fields);
    ASSERT_GE(bytes.size(), 11u);
    // The fixed part: 35, eight zero bytes, then the set number lowest byte first. What follows is
    // packed by bits, so it is read back from bit 88.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11),
              std::vector<uint8_t>({0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0x07, 0x00}));
    CBitReader r(bytes.data(), bytes.size());
    r.SetReadOffset(11 * 8);
    EXPECT_EQ(r.ReadString(512), "e");
    EXPECT_EQ(r.ReadC32(), 0u);
    EXPECT_EQ(r.ReadC32(), 8u);
    EXPECT_EQ(r.ReadC32(), 0u);
    // Nothing was read past the end and no whole byte is left over: the compressed data is not
    // part of the fields and has to be appended, as TheTestClientReadsASet does.
    EXPECT_FALSE(r.IsShort());
    EXPECT_EQ((r.GetReadOffset() + 7) / 8, bytes.size());
}

TEST_F(FileTransferTest, FilesInflateToTheirContentAndChangesAreSeen) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += static_cast<char>((i * 7919) % 251);
    const std::string path = Write("data.bin", text);
    FileList list;
    list.AddFile(path.c_str(), "d", {});
    ASSERT_EQ(list.Nodes().size(), 1u);
    // uncompress takes the buffer size in length and leaves the real size there, so the second
    // check proves the recorded length exact. EXPECT is used because ASSERT macros need a function
    // that returns void.
    auto inflateNode = [](const FileListNode& node) {
        std::vector<uint8_t> out(node.uncompressedLength);
        uLongf length = static_cast<uLongf>(out.size());
        EXPECT_EQ(uncompress(out.data(), &length, node.data->data(), node.dataLengthBytes), Z_OK);
        EXPECT_EQ(length, node.uncompressedLength);
        return std::string(out.begin(), out.end());
    };
    EXPECT_EQ(inflateNode(list.Nodes()[0]), text);
    EXPECT_EQ(list.Nodes()[0].fileLengthBytes, list.Nodes()[0].dataLengthBytes);

    // Another content under the same name replaces the node, which moves to the end.
    list.AddFile(Write("other", "other").c_str(), "o", {});
    // The path held 5000 bytes when it was first added and now holds 5004; the older compressed
    // copy must not be reused.
    Write("data.bin", text + "more");
    list.AddFile(path.c_str(), "d", {});
    ASSERT_EQ(list.Nodes().size(), 2u);
    EXPECT_EQ(list.Nodes()[0].filename, "o");
    EXPECT_EQ(inflateNode(list.Nodes()[1]), text + "more");
    list.Clear();
    EXPECT_TRUE(list.Nodes().empty());

    // Names over 512 characters and directories are left out.
    list.AddFile(path.c_str(), std::string(513, 'n').c_str(), {});
    list.AddFile(m_dir.c_str(), "dir", {});
    EXPECT_TRUE(list.Nodes().empty());
}

TEST_F(FileTransferTest, TheTestClientReadsASet) {
    std::string text(3000, 'q');
    text += "tail";
    FileList list;
    list.AddFile(Write("f", text).c_str(), "0-2-f.nut", {});
    ASSERT_EQ(list.Nodes().size(), 1u);
    CBitWriter header;
    WriteFileListHeader(header, list, 9);
    SReceivedMessage message;
    ASSERT_TRUE(ParseReceivedMessage(header.GetData(), header.GetNumberOfBytesUsed(), message));
    SFileSetHeader h;
    ASSERT_TRUE(DecodeFileSetHeader(message, h));
    EXPECT_EQ(h.setId, 9);
    EXPECT_EQ(h.fileCount, 1u);
    EXPECT_EQ(h.totalLength, list.Nodes()[0].fileLengthBytes);

    CBitWriter fields;
    WriteFileListFileFields(fields, list.Nodes()[0], 9, 0);
    std::vector<uint8_t> wire = Bytes(fields);
    // The data starts at the next whole byte after the fields, whose last byte is already padded.
    wire.insert(wire.end(), list.Nodes()[0].data->begin(), list.Nodes()[0].data->end());
    ASSERT_TRUE(ParseReceivedMessage(wire.data(), wire.size(), message));
    SFileSetFile f;
    ASSERT_TRUE(DecodeFileSetFile(message, f));
    EXPECT_EQ(f.filename, "0-2-f.nut");
    EXPECT_EQ(std::string(f.inflated.begin(), f.inflated.end()), text);
    wire.pop_back();  // a cut message is refused
    // Parsing still succeeds; the missing byte is noticed by DecodeFileSetFile, which finds less
    // data than the fields announce.
    ASSERT_TRUE(ParseReceivedMessage(wire.data(), wire.size(), message));
    EXPECT_FALSE(DecodeFileSetFile(message, f));
}

TEST_F(FileTransferTest, OversizedFileIsLeftOutBeforeAnyRead) {
    const std::string path = Write("big", "");
    ASSERT_EQ(truncate(path.c_str(), 536870912), 0);  // sparse: no disk space used
    FileList list;
    list.AddFile(path.c_str(), "big", {});
    EXPECT_TRUE(list.Nodes().empty());
}

TEST_F(FileTransferTest, OnReceiveConsumesTheTransferIdentifiers) {
    // An ID_DOWNLOAD_PROGRESS message is judged by the identifier it wraps, at index 13 after its
    // own byte and twelve more. Thirteen bytes therefore wrap nothing and pass through, and a
    // wrapped header passes too, though a bare one is consumed.
    struct Case {
        std::vector<uint8_t> bytes;
        bool consumed;
    } cases[] = {
        {{ID_FILE_LIST_TRANSFER_HEADER}, true},
        {{ID_FILE_LIST_TRANSFER_FILE}, true},
        {{ID_FILE_LIST_REFERENCE_PUSH_ACK}, true},
        {{ID_FILE_LIST_REFERENCE_PUSH}, true},
        {std::vector<uint8_t>(13, ID_DOWNLOAD_PROGRESS), false},
        {{ID_DOWNLOAD_PROGRESS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ID_FILE_LIST_TRANSFER_FILE}, true},
        {{ID_DOWNLOAD_PROGRESS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ID_FILE_LIST_REFERENCE_PUSH}, true},
        {{ID_DOWNLOAD_PROGRESS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ID_FILE_LIST_TRANSFER_HEADER}, false},
        {{137, 0}, false},
    };
    EXPECT_EQ(ID_FILE_LIST_TRANSFER_HEADER, 34);
    EXPECT_EQ(ID_FILE_LIST_TRANSFER_FILE, 35);
    EXPECT_EQ(ID_FILE_LIST_REFERENCE_PUSH_ACK, 36);
    FileListTransfer transfer;
    for (Case& c : cases) {
        RakNet::Packet packet;
        packet.data = c.bytes.data();
        packet.length = static_cast<unsigned>(c.bytes.size());
        packet.bitSize = packet.length * 8;
        const auto result = transfer.OnReceive(&packet);
        EXPECT_EQ(result == RakNet::RR_STOP_PROCESSING_AND_DEALLOCATE, c.consumed) << int(c.bytes[0]);
        if (!c.consumed) EXPECT_EQ(result, RakNet::RR_CONTINUE_PROCESSING);
    }
    EXPECT_EQ(transfer.OnReceive(nullptr), RakNet::RR_CONTINUE_PROCESSING);
}

}  // namespace
