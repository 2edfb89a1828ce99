// Feeds arbitrary connect requests, join and crash notices and verification replies to the
// handshake handlers through the dispatcher, and arbitrary anticheat list and client constants
// files to their readers. The first input byte chooses what: its low 3 bits the message (or a
// file), the next bits the sender's state (accepted, joined, closing); the rest is the payload.
#include "net/handshake.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/settings.h"
#include "net/codec.h"
#include "net/dispatch.h"
#include "net/family_game.h"
#include "net/verification.h"
#include "world/player_pool.h"

namespace {

// An empty folder: names from the list file are looked up under "QF/", which does not exist
// there, so no file outside it is ever opened. The fuzzer works in its own folder otherwise.
std::string g_scratch;
std::string g_home;

const uint8_t kSubIds[] = {GAME_CONNECT_REQUEST, GAME_FILE_CHECK,  GAME_FILE_NAMES,
                           GAME_MEMORY_CHECK,    GAME_PLAYER_JOIN, GAME_CRASH_REPORT};

void WriteFile(const char* path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    SetLogPaths("/dev/null", "/dev/null");
    char folder[] = "/tmp/qf_fuzz_handshake_XXXXXX";
    char home[4096];
    if (!mkdtemp(folder) || !getcwd(home, sizeof(home))) std::abort();
    g_scratch = folder;
    g_home = home;
    InitStringCompressor();
    RegisterHandshakeHandlers();
    g_settings.qac = true;
    BuildDefaultClientFileList();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    ++data;
    --size;

    const unsigned what = selector & 7;
    if (what == 6 || what == 7) {
        if (chdir(g_scratch.c_str()) != 0) std::abort();
        const char* path = what == 6 ? "list.qac" : "constants.cfg";
        WriteFile(path, data, size);
        if (what == 6) {
            if (FILE* f = std::fopen(path, "r")) {
                LoadClientFileListFrom(f);
                std::fclose(f);
            }
        } else {
            LoadClientConstants(path);
            BuildDefaultClientFileList();
        }
        if (chdir(g_home.c_str()) != 0) std::abort();
        return 0;
    }

    CPlayerPool* player = AllocatePlayer(3);
    if (!player) return 0;
    player->m_guid = RakNet::RakNetGUID(77);
    player->m_systemIndex = 3;
    player->SetFlag(PLAYER_CONNECTING, (selector & 0x08) == 0);
    player->m_accepted = (selector & 0x08) != 0;
    player->m_joined = (selector & 0x10) != 0;
    player->m_closing = (selector & 0x20) != 0;

    std::vector<uint8_t> message;
    message.push_back(ID_GAME_MESSAGE);
    message.push_back(kSubIds[what]);
    message.insert(message.end(), data, data + size);
    CIncomingMessage m;
    m.data = message.data();
    m.length = message.size();
    m.systemIndex = 3;
    m.guid = player->m_guid;
    DispatchMessage(m);

    // The crash report deletes the record itself.
    if (CPlayerPool* still = LookupPlayer(3)) DeletePlayer(still);
    return 0;
}
