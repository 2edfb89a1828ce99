// Feeds arbitrary "banlist.xml" contents to the ban list: load, apply to a (not started) peer,
// check a player against the sets.
#include "net/banlist.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RakPeerInterface.h"
#include "core/log.h"
#include "world/player_pool.h"

namespace {

std::string g_dir;
RakNet::RakPeerInterface* g_peer = nullptr;
CPlayerPool* g_player = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    SetLogPaths("/dev/null", "/dev/null");
    // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/qf_fuzz_banlist_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_dir = pattern;
    SetBanListPath(g_dir + "/banlist.xml");
    g_peer = RakNet::RakPeerInterface::GetInstance();
    g_player = AllocatePlayer(0);
    g_player->SetName("Bob");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = g_dir + "/banlist.xml";
    // Opening with "wb" truncates, so a shorter input keeps no tail of the previous one; size 0
    // leaves an empty file.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes, so LoadBanList reads the whole input.
    std::fclose(file);
    std::remove((path + ".new").c_str());
    LoadBanList();
    ApplyBanList(g_peer);
    (void)IsPlayerBanned(*g_player);
    (void)BanEntryCount();
    // The peer outlives each input; bans left in it would make a result depend on earlier inputs.
    g_peer->ClearBanList();
    FreeBanList();
    return 0;
}
