// Game-loop time of one file request: AddFile (read and compress, or the kept compressed form)
// plus Send (the fields written, the two buffers handed on; no peer runs here), for 1 MiB and
// 16 MiB files, incompressible and zero-filled, cold (nothing kept) and warm.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "net/file_transfer.h"
#include "world/player_pool.h"

namespace {

std::string MakeFile(size_t mib, bool random) {
    char pattern[] = "/tmp/qf_bench_transfer_XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    std::vector<unsigned char> bytes(mib << 20, 0);
    if (random) {
        std::mt19937 rng(42);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
    }
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    return pattern;
}

// range(0): MiB; range(1): 1 incompressible, 0 zero-filled; range(2): 1 warm, 0 cold.
void BM_FileRequest(benchmark::State& state) {
    const size_t mib = static_cast<size_t>(state.range(0));
    const std::string path = MakeFile(mib, state.range(1) != 0);
    const bool warm = state.range(2) != 0;
    CPlayerPool* player = LookupPlayer(0) ? LookupPlayer(0) : AllocatePlayer(0);
    ClearCompressedFileCache();
    if (warm) {
        FileList prime;
        prime.AddFile(path.c_str(), "0-1-file", {});
    }
    FileListTransfer transfer;
    for (auto _ : state) {
        if (!warm) ClearCompressedFileCache();
        FileList list;
        list.AddFile(path.c_str(), "0-1-file", {});
        transfer.Send(list, *player, 1);
        benchmark::DoNotOptimize(list.Nodes().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(mib << 20));
    ClearCompressedFileCache();
    std::remove(path.c_str());
}

BENCHMARK(BM_FileRequest)
    ->ArgNames({"MiB", "random", "warm"})
    ->ArgsProduct({{1, 16}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
