/*
 * Holds the checksums and names expected of a client's files, writes the request for them and
 * compares the replies. LoadClientFileList reads the constants, then fills g_clientFileList and
 * g_checkNames from the open list file or, without one, from the built-in names.
 * WriteClientFileCheckList sends g_checkNames, and CheckCrcReply reads the checksums back by
 * position, so the names must keep their order between request and reply. The file name and memory
 * replies are checked against a fixed table and the loaded markers instead. The Check functions
 * only return failures; acting on them is left to the caller.
 */
#include "net/verification.h"

// libb64 ships a C header without C++ linkage.
extern "C" {
#include <b64/cencode.h>
}

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "SuperFastHash.h"
#include "core/containers.h"
#include "core/log.h"
#include "core/settings.h"
#include "net/codec.h"

namespace {

constexpr const char* ANTICHEAT_LIST_PATH = "QF//Anticheat.qac";
FILE* g_anticheatFile = nullptr;  // Thread: main at start-up, game loop afterwards.

// SClientConstants::builtinChecksums runs parallel to this list by index. It must stay above
// g_constants, whose initialiser takes its size during static initialisation.
const std::vector<const char*> kBuiltinNames = {
    "data//weapon.dat",
    "data//handling.cfg",
    "data//default.ide",
    "data//default.dat",
    "data//surface.dat",
    "data//maps//COMNtop//COMNtop.ipl",
    "data//maps//COMNbtm//COMNbtm.ipl",
    "data//maps//COMSE//COMSE.ipl",
    "data//maps//COMSW//COMSW.ipl",
    "data//maps//CULL.ipl",
    "data//maps//INDUSTNE//INDUSTNE.ipl",
    "data//maps//INDUSTNW//INDUSTNW.ipl",
    "data//maps//INDUSTSE//INDUSTSE.ipl",
    "data//maps//INDUSTSW//INDUSTSW.ipl",
    "data//maps//LANDne//LANDne.ipl",
    "data//maps//LANDsw//LANDsw.ipl",
    "data//maps//overview.ipl",
    "data//maps//props.ipl",
    "models//Coll//vehicles.col",
    "models//Coll//weapons.col",
    "models//Coll//generic.col",
    "data//maps//INDUSTNE//INDUSTNE.col",
    "data//maps//INDUSTNW//INDUSTNW.col",
    "data//maps//INDUSTSE//INDUSTSE.col",
    "data//maps//INDUSTSW//INDUSTSW.col",
    "data//maps//COMNtop//COMNtop.col",
    "data//maps//COMNbtm//COMNbtm.col",
    "data//maps//COMSE//COMSE.col",
    "data//maps//COMSW//COMSW.col",
    "data//maps//LANDne//LANDne.col",
    "data//maps//LANDsw//LANDsw.col",
    "data//maps//making//making.col",
    "data//maps//temppart//TEMPPART.col",
    "data//maps//indroads//indroads.col",
    "data//maps//subroads//subroads.col",
    "data//object.dat",
    "data//gta3.dat",
};

// The client's reply names an entry by its index, so the order here is part of the protocol.
const char* const kMemoryNames[EXPECTED_MEMORY_NAMES] = {
    "qf.scm",     "data\\qf.scm",   "HANDLING.CFG",     "DATA\\SURFACE.DAT", "DATA\\DEFAULT.DAT",
    "WEAPON.DAT", "DATA\\GTA3.DAT", "DATA\\OBJECT.DAT",
};

CClientFileList g_clientFileList;
std::vector<std::string> g_checkNames;
SClientConstants g_constants = [] {
    SClientConstants c;
    c.builtinChecksums.assign(kBuiltinNames.size(), 0);
    return c;
}();

// Client texts are cut where the text message builder would cut them.
std::string ClientText(const char* format, const char* argument) {
    char buffer[128];
    snprintf(buffer, sizeof(buffer), format, argument);
    return buffer;
}

// Base 0 accepts decimal, hexadecimal and octal: "0x1F" is 31 and "010" is 8. The whole text must
// be a number of at most 32 bits; the minus sign is refused because strtoull would negate the
// value into an unsigned one. On failure out is left alone.
bool ParseValue(const char* text, uint32_t& out) {
    errno = 0;
    char* end = nullptr;
    unsigned long long value = strtoull(text, &end, 0);
    if (end == text || *end != '\0' || errno != 0 || value > 0xFFFFFFFFull || text[0] == '-') return false;
    out = static_cast<uint32_t>(value);
    return true;
}

void StripLineEnd(char* line) {
    // Only the text up to the first line feed counts; a carriage return before it comes from a
    // list written with CRLF line ends.
    char* lf = strchr(line, '\n');
    if (lf) *lf = '\0';
    size_t n = strlen(line);
    while (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
}

}  // namespace

// A null name is stored as an empty one and a long name is cut to CLIENT_FILE_NAME_CHARS - 1
// characters. Duplicates are kept, but Find stops at the first, so a later one has no effect.
void CClientFileList::Append(const char* name, uint32_t checksum) {
    SClientFileEntry entry;
    entry.name.assign(name ? name : "", strnlen(name ? name : "", CLIENT_FILE_NAME_CHARS - 1));
    entry.checksum = checksum;
    m_entries.push_back(std::move(entry));
}

int CClientFileList::Find(const char* name) const {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (strncmp(m_entries[i].name.c_str(), name, CLIENT_FILE_NAME_CHARS) == 0) return static_cast<int>(i);
    }
    return -1;
}

// A name without an entry passes; only a listed name with a different checksum fails.
bool CClientFileList::Check(const char* name, uint32_t checksum) const {
    int index = Find(name);
    return index < 0 || m_entries[index].checksum == checksum;
}

const std::vector<const char*>& BuiltinClientFileNames() {
    return kBuiltinNames;
}

// An index out of range gives an empty text rather than null, so the result can go straight into
// strcmp and the message formats.
const char* ExpectedMemoryFileName(int index) {
    return index >= 0 && index < EXPECTED_MEMORY_NAMES ? kMemoryNames[index] : "";
}

// Binary mode keeps line ends untranslated, so the hash covers the bytes as stored. A file that
// cannot be opened counts as 0.
uint32_t ChecksumOfFile(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return 0;
    uint32_t hash = SuperFastHashFilePtr(file);
    fclose(file);
    return hash;
}

std::string EncodeCheckListName(const char* name) {
    if (name == nullptr) name = "";
    // The terminating zero byte is encoded too.
    int length = static_cast<int>(strlen(name)) + 1;
    // Base64 needs four characters for three bytes, so twice the length plus 8 leaves room to
    // spare. The name "abc" is four bytes with its zero and yields five characters: four for the
    // first group and one complete character of the second.
    std::string out(static_cast<size_t>(length) * 2 + 8, '\0');
    base64_encodestate state;
    base64_init_encodestate(&state);
    // The block end (with its '=' padding and final line feed) is deliberately not written:
    // the client expects the incomplete last group as its complete characters only.
    int written = base64_encode_block(name, length, &out[0], &state);
    out.resize(static_cast<size_t>(written));
    return out;
}

// The values are gathered in a local object and replace g_constants as a whole, so nothing from an
// earlier load survives. A file that cannot be opened also resets everything to the defaults and
// returns false.
bool LoadClientConstants(const char* path) {
    SClientConstants constants;
    constants.builtinChecksums.assign(kBuiltinNames.size(), 0);
    FILE* file = fopen(path, "r");
    if (file == nullptr) {
        g_constants = constants;
        return false;
    }
    char line[512];
    int lineNumber = 0;
    while (fgets(line, sizeof(line), file)) {
        ++lineNumber;
        StripLineEnd(line);
        // Splitting the line writes zero bytes into it, so the warning below needs this copy.
        std::string original = line;
        char* text = line;
        while (*text == ' ' || *text == '\t') ++text;
        if (*text == '\0' || *text == '#') continue;
        // The last space or tab separates name and value, so a name may contain blanks: "a b 0x10"
        // is name "a b" with value 16. A blank after the value leaves an empty value, which ends
        // in the warning.
        char* split = strrchr(text, ' ');
        char* tab = strrchr(text, '\t');
        if (tab && (!split || tab > split)) split = tab;
        uint32_t value = 0;
        bool known = false;
        if (split) {
            *split = '\0';
            char* end = split;
            while (end > text && (end[-1] == ' ' || end[-1] == '\t')) *--end = '\0';
            if (ParseValue(split + 1, value)) {
                if (strcmp(text, CLIENT_LIBRARY_NAME) == 0) {
                    constants.libraryChecksum = value;
                    known = true;
                } else if (strcmp(text, "memory0") == 0 || strcmp(text, "memory1") == 0) {
                    // The character after "memory" is '0' or '1' here, which gives the marker
                    // index.
                    int i = text[6] - '0';
                    constants.hasMarker[i] = true;
                    constants.marker[i] = value;
                    known = true;
                } else {
                    // The match is exact, so the file must spell a name as kBuiltinNames does,
                    // double slashes included.
                    for (size_t i = 0; i < kBuiltinNames.size(); ++i) {
                        if (strcmp(text, kBuiltinNames[i]) == 0) {
                            constants.builtinChecksums[i] = value;
                            known = true;
                        }
                    }
                }
            }
        }
        // A bad line costs only itself; the lines after it are still read.
        if (!known) {
            PrintTagLine("WARNING", CONSOLE_YELLOW, "%s line %d is not a known name and value: %s", path, lineNumber,
                         SanitizeText(original).c_str());
        }
    }
    fclose(file);
    g_constants = constants;
    return true;
}

const SClientConstants& ClientConstants() {
    return g_constants;
}
void SetClientConstants(const SClientConstants& constants) {
    g_constants = constants;
    // Padding with 0 or cutting keeps one checksum for each built-in name, which
    // BuildDefaultClientFileList relies on when it indexes them.
    g_constants.builtinChecksums.resize(kBuiltinNames.size(), 0);
}

// Both lists are emptied first, so a null file leaves them empty. The rewind is needed because the
// anticheat file stays open between loads and would otherwise be at its end the second time.
void LoadClientFileListFrom(FILE* file) {
    g_clientFileList.Clear();
    g_checkNames.clear();
    if (file == nullptr) return;
    rewind(file);
    char line[LIST_LINE_CHARS + 1];
    while (fgets(line, sizeof(line), file)) {
        // A line longer than the buffer continues in the next read, as its own entry.
        if (line[0] == '\0' || line[0] == '#' || line[0] == '\n' || line[0] == '\r') continue;
        StripLineEnd(line);
        if (line[0] == '\0') continue;
        if (g_checkNames.size() >= MAX_CHECK_NAMES) continue;
        g_checkNames.emplace_back(line, strnlen(line, CHECK_NAME_CHARS));
        // The expected checksum comes from the server's own copy under "QF/", computed at load
        // time; a changed copy counts only after the next load. Without a copy the expected value
        // is 0.
        std::string serverCopy = std::string("QF/") + line;
        g_clientFileList.Append(line, ChecksumOfFile(serverCopy.c_str()));
    }
}

void BuildDefaultClientFileList() {
    g_clientFileList.Clear();
    g_checkNames.clear();
    for (size_t i = 0; i < kBuiltinNames.size(); ++i) {
        g_checkNames.emplace_back(kBuiltinNames[i]);
        g_clientFileList.Append(kBuiltinNames[i], g_constants.builtinChecksums[i]);
    }
    // The library goes into the checksum list but not into g_checkNames: it is not requested by
    // name, and CheckCrcReply reads its value separately after the others.
    g_clientFileList.Append(CLIENT_LIBRARY_NAME, g_constants.libraryChecksum);
}

FILE* AnticheatListFile() {
    return g_anticheatFile;
}

// Closing first avoids leaking the old handle. If the file cannot be opened the handle stays null,
// which makes LoadClientFileList use the built-in names.
void ReopenAnticheatListFile() {
    CloseAnticheatListFile();
    g_anticheatFile = std::fopen(ANTICHEAT_LIST_PATH, "r");
}

void CloseAnticheatListFile() {
    if (g_anticheatFile) std::fclose(g_anticheatFile);
    g_anticheatFile = nullptr;
}

void LoadClientFileList() {
    if (!g_settings.qac) return;
    // The constants must come first, since BuildDefaultClientFileList copies its checksums from
    // them.
    LoadClientConstants();
    if (FILE* list = AnticheatListFile())
        LoadClientFileListFrom(list);
    else
        BuildDefaultClientFileList();
}

void SetClientVerification(bool on) {
    if (on) {
        ReopenAnticheatListFile();
        // The setting has to be on before the load, which returns at once while it is off.
        g_settings.qac = true;
        LoadClientFileList();
        return;
    }
    if (g_settings.qac) {
        // Only the library's entry remains, so other names pass unchecked. g_checkNames is left as
        // it was, which keeps the library's offset right for a reply to an earlier request.
        g_clientFileList.Clear();
        g_clientFileList.Append(CLIENT_LIBRARY_NAME, g_constants.libraryChecksum);
    }
    g_settings.qac = false;
}

void ShutdownClientFileList() {
    CloseAnticheatListFile();
    g_clientFileList.Clear();
    g_checkNames.clear();
    g_settings.qac = false;
}

const CClientFileList& ClientFileList() {
    return g_clientFileList;
}
const std::vector<std::string>& ClientCheckNames() {
    return g_checkNames;
}

void WriteClientFileCheckList(CBitWriter& w) {
    CBitWriter inner;
    inner.WriteC32(static_cast<uint32_t>(g_checkNames.size()));
    for (const std::string& name : g_checkNames) inner.WriteString(EncodeCheckListName(name.c_str()), 128);
    w.WriteCompressedBlock(inner);
}

// The reply holds one 32-bit checksum for each name in g_checkNames, in that order, then the
// library's. Only the first mismatch among the names is reported, so together with the library
// there are at most two failures.
std::vector<SVerificationFailure> CheckCrcReply(CBitReader& r, const char* playerName, int playerId) {
    std::vector<SVerificationFailure> failures;
    CBitWriter local;
    r.ReadCompressedBlock(local);
    CBitReader values(local.GetData(), local.GetNumberOfBytesUsed());
    std::string name = SanitizeText(playerName ? playerName : "");
    for (const std::string& file : g_checkNames) {
        uint32_t checksum = values.ReadUInt32();
        if (!g_clientFileList.Check(file.c_str(), checksum)) {
            std::string shown = SanitizeText(file);
            failures.push_back(
                {"CRC CHECK",
                 FormatText("%s failed verification on file %s | Index: %i", name.c_str(), shown.c_str(), playerId),
                 ClientText("Error: Your client failed a CRC check on %s", shown.c_str())});
            break;
        }
    }
    // The library's checksum follows all the listed ones, also when the loop stopped early.
    CBitReader library(local.GetData(), local.GetNumberOfBytesUsed());
    // With the 37 built-in names this skips 148 bytes. A fresh reader is used because the loop
    // above may have stopped anywhere.
    library.SkipBytes(g_checkNames.size() * 4);
    if (!g_clientFileList.Check(CLIENT_LIBRARY_NAME, library.ReadUInt32())) {
        failures.push_back({"CRC CHECK",
                            FormatText("%s failed verification on file qf.dll | Index: %i", name.c_str(), playerId),
                            "Error: Your client failed a CRC check on qf.dll"});
    }
    return failures;
}

std::vector<SVerificationFailure> CheckFileNameReply(CBitReader& r, const char* playerName, int playerId) {
    std::vector<SVerificationFailure> failures;
    unsigned count = r.ReadC8();
    for (unsigned i = 0; i < count; ++i) {
        unsigned index = r.ReadC8();
        char received[64];
        r.ReadString(received, sizeof(received));
        const char* expected = ExpectedMemoryFileName(static_cast<int>(index));
        // The index needs its own test: beyond the table the expected text is empty and would
        // equal an empty received name. The comparison is exact in case and backslashes, and the
        // first failure ends the reading.
        if (index >= static_cast<unsigned>(EXPECTED_MEMORY_NAMES) || strcmp(received, expected) != 0) {
            std::string shown = SanitizeText(received);
            failures.push_back(
                {"MEMORY CHECK",
                 FormatText("%s failed verification on memory %s (%s) | Index: %i",
                            SanitizeText(playerName ? playerName : "").c_str(), expected, shown.c_str(), playerId),
                 ClientText("Error: Your client failed a memory check on %s", shown.c_str())});
            break;
        }
    }
    return failures;
}

std::vector<SVerificationFailure> CheckMemoryReply(CBitReader& r, const char* playerName, int playerId) {
    std::vector<SVerificationFailure> failures;
    uint32_t count = r.ReadC32();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = r.ReadC32();
        // Here a match is the failure, unlike with the checksums: the value must differ from its
        // marker, and without a marker it passes. Testing i >= 2 first keeps the index inside the
        // two markers and ends the loop at the third value, however large the count sent.
        if (i >= 2 || (g_constants.hasMarker[i] && value == g_constants.marker[i])) {
            failures.push_back({"MEMORY CHECK",
                                FormatText("%s failed verification on memory check %u | Index: %i",
                                           SanitizeText(playerName ? playerName : "").c_str(), i, playerId),
                                "Error: Your client failed a memory verification check"});
            break;
        }
    }
    return failures;
}
