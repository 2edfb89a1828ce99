#pragma once
// Client verification: the list of game files whose checksums a client must report, the
// file names its game holds in memory, and two memory markers it must not hold.
//
// Thread: game loop (handlers, senders, the "qac" command); the main thread at start-up
// before the game loop runs.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CBitReader;
class CBitWriter;
class CPlayerPool;

// The list of names to check is "QF//Anticheat.qac" (opened by the start-up, read a line at a
// time; "#" starts a comment line). It stays open from start-up to shutdown (null when missing).
// Thread: main at start-up, game loop afterwards ("qac" console command).
FILE* AnticheatListFile();
void ReopenAnticheatListFile();
void CloseAnticheatListFile();

// The release constants of the client this server belongs to: the expected checksums of the
// built-in file list and of the client library, and the two memory markers. One entry a line,
// "<name> <value>" (decimal or 0x hex); the names are those of the built-in list, "./qf.dll",
// "memory0" and "memory1". Entries not given keep their defaults (checksum 0, marker unset).
constexpr const char* CLIENT_CONSTANTS_PATH = "QF//ClientConstants.cfg";
constexpr const char* CLIENT_LIBRARY_NAME = "./qf.dll";

constexpr size_t MAX_CHECK_NAMES = 260;
// A name in the table that is sent to the client keeps at most this many characters.
constexpr size_t CHECK_NAME_CHARS = 249;
// Lines of the list file are read with at most this many characters.
constexpr size_t LIST_LINE_CHARS = 254;
// ClientFileList compares at most this many characters of a name.
constexpr size_t CLIENT_FILE_NAME_CHARS = 256;
constexpr int EXPECTED_MEMORY_NAMES = 8;

struct SClientFileEntry {
    std::string name;
    uint32_t checksum = 0;
};

// The files whose checksums are compared, with the checksum each must have.
class CClientFileList {
public:
    void Clear() { m_entries.clear(); }
    void Append(const char* name, uint32_t checksum);
    // Index of the first entry with exactly this name (first 256 characters), or -1.
    int Find(const char* name) const;
    // True when the name is not listed or its expected checksum is this one.
    bool Check(const char* name, uint32_t checksum) const;
    size_t Count() const { return m_entries.size(); }
    const SClientFileEntry& Entry(size_t index) const { return m_entries[index]; }

private:
    std::vector<SClientFileEntry> m_entries;
};

struct SClientConstants {
    std::vector<uint32_t> builtinChecksums;  // one per name of the built-in list, in order
    uint32_t libraryChecksum = 0;
    bool hasMarker[2] = {false, false};
    uint32_t marker[2] = {0, 0};
};

// The built-in list of game files (used when no list file is open).
const std::vector<const char*>& BuiltinClientFileNames();
// The file names the game holds in memory, by the index the client reports (0-7).
const char* ExpectedMemoryFileName(int index);

// Checksum of a whole file as the client computes it (the network library's SuperFastHash,
// read in 64 KiB blocks and seeded with the length); 0 when it cannot be opened.
uint32_t ChecksumOfFile(const char* path);

// The text a name travels as: base64 of its bytes and its terminating zero, with a line feed
// after every 72 characters and an incomplete last group left as the characters of its
// complete bits (no '=' padding). The client decodes exactly this form.
std::string EncodeCheckListName(const char* name);

// Reads the release constants file; missing entries keep their defaults. Gives false when the
// file does not exist. Bad lines are reported on the console and skipped.
bool LoadClientConstants(const char* path = CLIENT_CONSTANTS_PATH);
const SClientConstants& ClientConstants();
void SetClientConstants(const SClientConstants& constants);  // tests

// Builds both lists from the open list file, or the built-in list when none is open. Does
// nothing while verification is switched off.
void LoadClientFileList();
// Builds both lists from an open list file (read from its start).
void LoadClientFileListFrom(FILE* file);
void BuildDefaultClientFileList();
// The "qac" command: on reopens the list file and rebuilds the lists; off leaves only the client
// library entry to compare (the name table is still sent).
void SetClientVerification(bool on);
// At shutdown: closes the list file, clears both lists and switches verification off.
void ShutdownClientFileList();

const CClientFileList& ClientFileList();
const std::vector<std::string>& ClientCheckNames();

// One failed check, as the console and the client are told of it.
struct SVerificationFailure {
    const char* tag;          // "CRC CHECK" or "MEMORY CHECK"
    std::string consoleText;  // ready text; outside parts already made printable
    std::string clientText;   // at most 127 characters
};

// Payload of the check list message (after the header): the compressed block of names.
void WriteClientFileCheckList(CBitWriter& w);

// Compare one reply; the reader stands after the sub-ID. Give the failures found (empty: the
// reply passed). playerName and playerId fill the console lines.
std::vector<SVerificationFailure> CheckCrcReply(CBitReader& r, const char* playerName, int playerId);
std::vector<SVerificationFailure> CheckFileNameReply(CBitReader& r, const char* playerName, int playerId);
std::vector<SVerificationFailure> CheckMemoryReply(CBitReader& r, const char* playerName, int playerId);
