// The address ban list: loading a long "banlist.xml" into a peer (what every network start does,
// with the peer held exclusively), and the check the network library makes for a datagram from
// an address that is not banned, with and without a long list.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "RakNetTypes.h"
#include "RakPeerInterface.h"
#include "net/banlist.h"

namespace {

// The n-th distinct address of 10.0.0.0/8.
std::string NthAddress(int n) {
    return "10." + std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) + "." +
           std::to_string(n & 255);
}

std::string WriteBanFile(int count) {
    char pattern[] = "/tmp/qf_banbench_XXXXXX";
    if (!mkdtemp(pattern)) return "";
    const std::string path = std::string(pattern) + "/banlist.xml";
    std::ofstream out(path, std::ios::binary);
    out << "<bans>\n";
    for (int i = 0; i < count; ++i) out << "<ban ip=\"" << NthAddress(i) << "\" qfid=\"0\" name=\"0\" type=\"2\" />\n";
    out << "</bans>\n";
    return path;
}

void RemoveBanFile(const std::string& path) {
    std::remove(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

// LoadBanList (read and parse the file) and ApplyBanList (every address into a new peer).
void BM_BanListLoad(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = WriteBanFile(count);
    SetBanListPath(path);
    for (auto _ : state) {
        RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
        LoadBanList();
        ApplyBanList(peer);
        benchmark::DoNotOptimize(BanEntryCount());
        state.PauseTiming();
        if (!peer->IsBanned(NthAddress(count - 1).c_str())) state.SkipWithError("last ban not applied");
        FreeBanList();
        RakNet::RakPeerInterface::DestroyInstance(peer);
        state.ResumeTiming();
    }
    SetBanListPath("banlist.xml");
    RemoveBanFile(path);
}
BENCHMARK(BM_BanListLoad)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the library does for each datagram: the sender's address as text, then the ban check.
void BM_BanCheckPerDatagram(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
    for (int i = 0; i < count; ++i) peer->AddToBanList(NthAddress(i).c_str(), 0);
    RakNet::SystemAddress sender("192.168.7.9", 2302);
    char text[64];
    for (auto _ : state) {
        sender.ToString(false, text);
        benchmark::DoNotOptimize(peer->IsBanned(text));
    }
    RakNet::RakPeerInterface::DestroyInstance(peer);
}
BENCHMARK(BM_BanCheckPerDatagram)->Arg(0)->Arg(50000)->Arg(200000);

}  // namespace
