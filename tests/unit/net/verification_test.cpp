/*
 * Tests how the server builds and sends its list of client files and how it judges a client's
 * three kinds of reply: checksums, memory file names and memory values. Names and expected
 * checksums come from the built-in list, a list file or a constants file and end up in
 * process-wide state, which the fixture resets around each test. The constants must be set before
 * the default list is built, since building copies the checksums in. Replies are written with
 * CBitWriter and read back through the checking functions, which return the failures as texts for
 * the console and the client.
 */
#include "net/verification.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "SuperFastHash.h"
#include "core/settings.h"
#include "net/codec.h"

namespace {

// A scratch folder that is the working folder for the life of the fixture.
class ScratchFolder {
public:
    // Changes the working folder of the whole process, so that relative names such as "list.qac"
    // and "QF/data/one.dat" land in the new folder. The old folder is kept for the way back.
    ScratchFolder() {
        // mkdtemp() writes the final name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/qf_verify_XXXXXX";
        m_path = mkdtemp(tmpl);
        char cwd[4096];
        m_old = getcwd(cwd, sizeof(cwd));
        // EXPECT is used here and in the destructor because ASSERT contains a return statement
        // that these cannot have.
        EXPECT_EQ(chdir(m_path.c_str()), 0);
    }
    // Steps out of the folder before deleting it, so the process is not left in a folder that no
    // longer exists.
    ~ScratchFolder() {
        EXPECT_EQ(chdir(m_old.c_str()), 0);
        std::string cmd = "rm -rf '" + m_path + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    void Write(const std::string& name, const std::string& content) {
        // "QF/data/one.dat" gives "QF/data". A name without a slash makes rfind() return npos, so
        // dir equals the whole name and no folder is made.
        std::string dir = name.substr(0, name.rfind('/'));
        if (dir != name) {
            std::string cmd = "mkdir -p '" + dir + "'";
            ASSERT_EQ(system(cmd.c_str()), 0);
        }
        FILE* f = fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }

private:
    std::string m_path, m_old;
};

// The list, the constants and the setting are shared by the whole process, so each test starts
// from blank constants and the built-in list.
struct VerificationTest : ::testing::Test {
    void SetUp() override {
        g_settings.qac = true;
        SetClientConstants(SClientConstants{});
        BuildDefaultClientFileList();
    }
    void TearDown() override {
        ShutdownClientFileList();
        // VerificationOffKeepsOnlyTheLibraryEntry turns this off, and later tests count on it
        // being on.
        g_settings.qac = true;
    }
};

// The checksum reply: a block holding one uint32 per listed name, then the library's.
std::vector<uint8_t> CrcReply(const std::vector<uint32_t>& values) {
    CBitWriter inner, w;
    // No count goes with the values: a value belongs to a name only by its position, so the order
    // must be that of the list.
    for (uint32_t v : values) inner.WriteUInt32(v);
    w.WriteCompressedBlock(inner);
    return std::vector<uint8_t>(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
}

}  // namespace

TEST(VerificationEncodingTest, NamesTravelAsUnpaddedBase64OfNameAndZero) {
    // Worked by hand: each 3 bytes give 4 characters; an incomplete last group gives only the
    // characters whose 6 bits are complete; a line feed follows every 72 characters.
    std::string fiftyThree(53, 'A');
    // 53 letters and the zero byte are 54 bytes, or 18 groups of three. Seventeen groups of "AAA"
    // give "QUFB", and the last group, two letters and the zero, gives "QUEA": 72 characters, then
    // the line feed.
    std::string longLine;
    for (int i = 0; i < 17; ++i) longLine += "QUFB";
    longLine += "QUEA\n";
    const struct {
        std::string name, encoded;
    } cases[] = {
        {"a", "YQ"},                                     // 0x61 0x00: 011000 010000 (4 bits left)
        {"abc", "YWJjA"},                                // "abc" is YWJj, the zero byte gives A
        {"", "A"},                                       // the zero byte alone
        {"data//weapon.dat", "ZGF0YS8vd2VhcG9uLmRhdA"},  // 17 bytes: 5 groups and 2 bytes
        {fiftyThree, longLine},                          // 54 bytes: 72 characters and a line feed
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeCheckListName(c.name.c_str()), c.encoded) << c.name;
}

// The names sent to the client and the entries checked are two lists. The first 37 positions
// match, and the library follows as entry 37 of the second list only.
TEST_F(VerificationTest, BuiltinListHas37NamesAndTheLibraryOnlyInTheFileList) {
    ASSERT_EQ(ClientCheckNames().size(), 37u);
    EXPECT_EQ(ClientCheckNames().front(), "data//weapon.dat");
    EXPECT_EQ(ClientCheckNames().back(), "data//gta3.dat");
    ASSERT_EQ(ClientFileList().Count(), 38u);
    EXPECT_EQ(ClientFileList().Entry(37).name, "./qf.dll");
    EXPECT_EQ(ClientFileList().Find("./qf.dll"), 37);
    EXPECT_EQ(ClientFileList().Find("nothing"), -1);
    EXPECT_TRUE(ClientFileList().Check("nothing", 1234));  // unlisted names pass
}

TEST_F(VerificationTest, CheckListMessageCarriesCountAndEncodedNames) {
    ScratchFolder folder;
    std::string longName(95, 'b');
    // The one-letter name tries the shortest encoding and the long one the length limit: 95
    // letters and a zero byte are 32 groups of three.
    folder.Write("list.qac", "x\n" + longName + "\n");
    FILE* f = fopen("list.qac", "r");
    LoadClientFileListFrom(f);
    fclose(f);

    CBitWriter w;
    WriteClientFileCheckList(w);
    CBitReader r(w.GetData(), w.GetNumberOfBytesUsed());
    CBitWriter inner;
    // The count and the names lie inside the compressed block, so nothing below can be read if it
    // does not unpack.
    ASSERT_GT(r.ReadCompressedBlock(inner), 0u);
    CBitReader names(inner.GetData(), inner.GetNumberOfBytesUsed());
    EXPECT_EQ(names.ReadC32(), 2u);
    EXPECT_EQ(names.ReadString(128), "eA");  // 'x' 0x00: 011110 00|0000 -> e A
    std::string encoded = names.ReadString(128);
    // 96 bytes give 128 characters and a line feed; only the first 127 travel.
    EXPECT_EQ(encoded, EncodeCheckListName(longName.c_str()).substr(0, 127));
    EXPECT_EQ(encoded.size(), 127u);
    // The reader never ran out of data, so the shortened name was written and read with the same
    // limit.
    EXPECT_FALSE(names.IsShort());
}

TEST_F(VerificationTest, ListFileSkipsCommentsAndEmptyLinesAndStripsLineEnds) {
    ScratchFolder folder;
    // Only the first listed name gets a copy on the server, so the others show what happens to a
    // file that cannot be opened.
    folder.Write("QF/data/one.dat", "one");
    // CRLF line ends, a comment, an empty line and a last line without a line feed.
    folder.Write("list.qac", "# comment\r\n\r\n\ndata/one.dat\r\ndata/missing.dat\nlast");
    FILE* f = fopen("list.qac", "r");
    LoadClientFileListFrom(f);
    fclose(f);
    ASSERT_EQ(ClientCheckNames(), (std::vector<std::string>{"data/one.dat", "data/missing.dat", "last"}));
    ASSERT_EQ(ClientFileList().Count(), 3u);
    // The server's copy is "QF/" and the name; the hash is seeded with the file's length.
    EXPECT_EQ(ClientFileList().Entry(0).checksum, SuperFastHashIncremental("one", 3, 3));
    EXPECT_EQ(ClientFileList().Entry(1).checksum, 0u);  // cannot be opened
    // A list read from a file gets no library entry, while the built-in list carries it at
    // position 37.
    EXPECT_EQ(ClientFileList().Find("./qf.dll"), -1);
}

TEST_F(VerificationTest, ListFileKeepsAtMost260Names) {
    ScratchFolder folder;
    std::string content;
    // Writes n0 to n299. The first 260 are kept, so the last one is n259 and the rest is dropped.
    for (int i = 0; i < 300; ++i) content += "n" + std::to_string(i) + "\n";
    folder.Write("list.qac", content);
    FILE* f = fopen("list.qac", "r");
    LoadClientFileListFrom(f);
    fclose(f);
    EXPECT_EQ(ClientCheckNames().size(), 260u);
    EXPECT_EQ(ClientCheckNames().back(), "n259");
}

TEST_F(VerificationTest, ConstantsFileSetsChecksumsAndMarkers) {
    ScratchFolder folder;
    // Each line is a name and a value, in hexadecimal with 0x or in decimal. The lines for a
    // comment, a value that is no number and a negative value must not stop the good lines from
    // being taken.
    folder.Write("constants.cfg",
                 "# release constants\r\ndata//gta3.dat 0x10\r\n./qf.dll 99\nmemory1 0xdeadbeef\nbogus line\n"
                 "data//weapon.dat -1\n");
    ASSERT_TRUE(LoadClientConstants("constants.cfg"));
    const SClientConstants& c = ClientConstants();
    // data//gta3.dat is the last of the 37 built-in names, hence index 36; data//weapon.dat is the
    // first, index 0.
    EXPECT_EQ(c.builtinChecksums[36], 0x10u);
    EXPECT_EQ(c.builtinChecksums[0], 0u);  // a negative value is refused
    EXPECT_EQ(c.libraryChecksum, 99u);
    // The file has a line for memory1 only, so marker 0 stays unset and its flag says so.
    EXPECT_FALSE(c.hasMarker[0]);
    EXPECT_TRUE(c.hasMarker[1]);
    EXPECT_EQ(c.marker[1], 0xdeadbeefu);
    // The entries take their checksums when the list is built, so it is built again after loading.
    BuildDefaultClientFileList();
    EXPECT_EQ(ClientFileList().Entry(36).checksum, 0x10u);
    EXPECT_EQ(ClientFileList().Entry(37).checksum, 99u);
    EXPECT_FALSE(LoadClientConstants("missing.cfg"));
    // A failed load does not keep the old values: the 99 from before is back to 0.
    EXPECT_EQ(ClientConstants().libraryChecksum, 0u);
}

// Switching off shortens the list of checked entries, which moves the library from position 37 to
// 0, but not the list of names sent.
TEST_F(VerificationTest, VerificationOffKeepsOnlyTheLibraryEntry) {
    SetClientVerification(false);
    EXPECT_FALSE(g_settings.qac);
    ASSERT_EQ(ClientFileList().Count(), 1u);
    EXPECT_EQ(ClientFileList().Entry(0).name, "./qf.dll");
    EXPECT_EQ(ClientCheckNames().size(), 37u);  // the names are still sent
}

TEST_F(VerificationTest, CrcReplies) {
    SClientConstants constants;
    // All built-in names expect 0 except number 2, data//default.ide, so a reply of zeros passes
    // everywhere else.
    constants.builtinChecksums.assign(37, 0);
    constants.builtinChecksums[2] = 0x22;
    constants.libraryChecksum = 0x77;
    SetClientConstants(constants);
    BuildDefaultClientFileList();

    // A matching reply has 38 values: one for each of the 37 names, then the library's at index
    // 37.
    auto good = [] {
        std::vector<uint32_t> v(37, 0);
        v[2] = 0x22;
        v.push_back(0x77);
        return v;
    };
    std::vector<uint32_t> badFile = good();
    badFile[2] = 1;
    std::vector<uint32_t> badLibrary = good();
    badLibrary[37] = 1;
    std::vector<uint32_t> badBoth = good();
    badBoth[2] = 1;
    badBoth[37] = 1;
    std::vector<uint32_t> badEarlyFileOnly = good();
    badEarlyFileOnly[2] = 5;  // the value after it is not the library's and must not be taken as it
    std::vector<uint8_t> notInflating = {0, 0, 0, 16, 0, 0, 0, 4, 1, 2, 3, 4};

    // The console text names the player and his index, the client text only the file. When both
    // fail, the listed file comes before the library. In the empty message the values read as 0,
    // so names 0 and 1 pass, name 2 fails against 0x22 and the library against 0x77.
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        std::vector<std::string> console;
        std::vector<std::string> client;
    } cases[] = {
        {"all match", CrcReply(good()), {}, {}},
        {"listed file",
         CrcReply(badFile),
         {"Bob failed verification on file data//default.ide | Index: 3"},
         {"Error: Your client failed a CRC check on data//default.ide"}},
        {"library",
         CrcReply(badLibrary),
         {"Bob failed verification on file qf.dll | Index: 3"},
         {"Error: Your client failed a CRC check on qf.dll"}},
        {"both",
         CrcReply(badBoth),
         {"Bob failed verification on file data//default.ide | Index: 3",
          "Bob failed verification on file qf.dll | Index: 3"},
         {"Error: Your client failed a CRC check on data//default.ide",
          "Error: Your client failed a CRC check on qf.dll"}},
        {"early file failure",
         CrcReply(badEarlyFileOnly),
         {"Bob failed verification on file data//default.ide | Index: 3"},
         {"Error: Your client failed a CRC check on data//default.ide"}},
        // No checksums at all read as 0: the first name expecting something else fails.
        {"block does not inflate",
         notInflating,
         {"Bob failed verification on file data//default.ide | Index: 3",
          "Bob failed verification on file qf.dll | Index: 3"},
         {"Error: Your client failed a CRC check on data//default.ide",
          "Error: Your client failed a CRC check on qf.dll"}},
        {"empty message",
         {},
         {"Bob failed verification on file data//default.ide | Index: 3",
          "Bob failed verification on file qf.dll | Index: 3"},
         {"Error: Your client failed a CRC check on data//default.ide",
          "Error: Your client failed a CRC check on qf.dll"}},
    };
    for (const auto& c : cases) {
        CBitReader r(c.bytes.data(), c.bytes.size());
        auto failures = CheckCrcReply(r, "Bob", 3);
        // Stops on a wrong number of failures, because the loop uses the same index for the
        // expected texts.
        ASSERT_EQ(failures.size(), c.console.size()) << c.label;
        for (size_t i = 0; i < failures.size(); ++i) {
            EXPECT_STREQ(failures[i].tag, "CRC CHECK") << c.label;
            EXPECT_EQ(failures[i].consoleText, c.console[i]) << c.label;
            EXPECT_EQ(failures[i].clientText, c.client[i]) << c.label;
        }
    }
}

TEST_F(VerificationTest, FileNameReplies) {
    struct Entry {
        uint8_t index;
        std::string name;
    };
    // A count of -1 means the real number of entries; any other value is sent as it is, which
    // allows a reply that announces more than it holds.
    auto reply = [](const std::vector<Entry>& entries, int count = -1) {
        CBitWriter w;
        w.WriteC8(static_cast<uint8_t>(count < 0 ? entries.size() : count));
        for (const Entry& e : entries) {
            w.WriteC8(e.index);
            w.WriteString(e.name.c_str(), 64);
        }
        return std::vector<uint8_t>(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
    };
    std::vector<Entry> all;
    // There are eight slots, 0 to 7, and a reply naming each one correctly must pass.
    for (int i = 0; i < 8; ++i) all.push_back({static_cast<uint8_t>(i), ExpectedMemoryFileName(i)});
    // Names are compared with case: slot 2 expects HANDLING.CFG, so "handling.cfg" fails. Index 9
    // has no slot, which leaves the expected name blank in the text. An escape character from the
    // client is shown as "?", so it cannot control the console. Two announced but missing entries
    // still give one failure, as checking ends at the first.
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        std::string console, client;  // empty: passes
    } cases[] = {
        {"all eight", reply(all), "", ""},
        {"none", reply({}), "", ""},
        {"fewer than announced", reply({{0, "qf.scm"}}, 1), "", ""},
        {"wrong name", reply({{0, "qf.scm"}, {2, "handling.cfg"}}),
         "Bob failed verification on memory HANDLING.CFG (handling.cfg) | Index: 3",
         "Error: Your client failed a memory check on handling.cfg"},
        {"index 9", reply({{9, "x"}}), "Bob failed verification on memory  (x) | Index: 3",
         "Error: Your client failed a memory check on x"},
        {"control characters", reply({{1, "a\x1b[2Jb"}}),
         "Bob failed verification on memory data\\qf.scm (a?[2Jb) | Index: 3",
         "Error: Your client failed a memory check on a?[2Jb"},
        // Announced entries that are missing read as index 0 and an empty name.
        {"announced but missing", reply({}, 2), "Bob failed verification on memory qf.scm () | Index: 3",
         "Error: Your client failed a memory check on "},
    };
    for (const auto& c : cases) {
        CBitReader r(c.bytes.data(), c.bytes.size());
        auto failures = CheckFileNameReply(r, "Bob", 3);
        if (c.console.empty()) {
            EXPECT_TRUE(failures.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(failures.size(), 1u) << c.label;
        EXPECT_STREQ(failures[0].tag, "MEMORY CHECK");
        EXPECT_EQ(failures[0].consoleText, c.console) << c.label;
        EXPECT_EQ(failures[0].clientText, c.client) << c.label;
    }
}

TEST_F(VerificationTest, MemoryReplies) {
    SClientConstants constants;
    // Only marker 0 is set. The same value at position 1 therefore passes, while at position 0 it
    // fails.
    constants.hasMarker[0] = true;
    constants.marker[0] = 0xABCD;
    SetClientConstants(constants);
    auto reply = [](const std::vector<uint32_t>& values, int count = -1) {
        CBitWriter w;
        // The count is separate from the values, so a reply can claim 0x7FFFFFFF values and hold
        // none.
        w.WriteC32(static_cast<uint32_t>(count < 0 ? values.size() : count));
        for (uint32_t v : values) w.WriteC32(v);
        return std::vector<uint8_t>(w.GetData(), w.GetData() + w.GetNumberOfBytesUsed());
    };
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        // The position of the value that fails, which also appears in the console text. Two values
        // are allowed, so a third fails at 2. With the huge count the missing values pass at 0 and
        // 1 and the check ends at 2 with a single failure, not after two billion steps.
        int failsAt;  // -1: passes
    } cases[] = {
        {"no values", reply({}), -1},
        {"two values, no marker", reply({1, 0xABCD}), -1},  // marker 1 is unset
        {"marker at 0", reply({0xABCD, 1}), 0},
        {"three values", reply({1, 2, 3}), 2},
        {"huge count without values", reply({}, 0x7FFFFFFF), 2},
    };
    for (const auto& c : cases) {
        CBitReader r(c.bytes.data(), c.bytes.size());
        auto failures = CheckMemoryReply(r, "Bob", 3);
        if (c.failsAt < 0) {
            EXPECT_TRUE(failures.empty()) << c.label;
            continue;
        }
        ASSERT_EQ(failures.size(), 1u) << c.label;
        EXPECT_EQ(failures[0].consoleText,
                  "Bob failed verification on memory check " + std::to_string(c.failsAt) + " | Index: 3")
            << c.label;
        // The client is told only that a check failed; the position goes to the console alone.
        EXPECT_EQ(failures[0].clientText, "Error: Your client failed a memory verification check");
    }
}
