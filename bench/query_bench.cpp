// The query reply path: a request parsed and its reply written, for a ping and for the
// information reply over a full snapshot (128 players, 128 long rules). Heap allocations made
// inside the timed loop are counted by the global operator new below and reported per reply.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "RakNetTypes.h"
#include "core/settings.h"
#include "net/query.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// The count so far, for the other benchmarks of the binary.
uint64_t BenchAllocationCount() {
    return g_allocations.load(std::memory_order_relaxed);
}

// Counting replacements of the global allocation functions (the whole qf_bench binary uses
// them; they only add a relaxed increment).
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes PING = {0xFF, 0xFF, 'Q', 'G', 'P', 0, 1, 0};
// Every section and every field, the player sub-fields included.
const Bytes FULL_INFO = {0xFF, 0xFF, 'Q', 'G', 'P', 0, 1, 1, 0x0F, 0x7F, 0x7F, 0x7F, 0x7F};

// 128 players with names of 8 to 31 characters, and the rule table full of 200-character values
// (with "Version", "Website" and "Owner" the snapshot keeps 128 rules in all).
void PublishFullSnapshot() {
    g_settings = CServerSettings{};
    CopyBounded(g_settings.server_name, sizeof g_settings.server_name, "Quillfast benchmark server");
    CopyBounded(g_settings.website, sizeof g_settings.website, "http://127.0.0.1/");
    for (int i = 0; i < MAX_SERVER_RULES; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "rule_number_%03d", i);
        AddServerRule(key, std::string(200, static_cast<char>('a' + i % 26)).c_str());
    }
    std::vector<CQueryPlayerRow> rows(128);
    for (size_t i = 0; i < rows.size(); ++i) {
        CQueryPlayerRow& row = rows[i];
        row.id = static_cast<uint8_t>(i);
        const std::string name = "Player" + std::to_string(i) + std::string(i % 24, 'x');
        CopyBounded(row.name, sizeof row.name, name.c_str());
        row.score = static_cast<int32_t>(i * 10);
        row.ping = static_cast<uint16_t>(30 + i);
        row.accept_time = 1000 + i;
        row.x = static_cast<float>(i);
        row.health = 100;
    }
    BuildQueryCacheFrom(rows);
}

// No budget limit within a run: every request here is answered.
void LiftBudget() {
    CQueryBudgetSettings limits;
    limits.info_per_address = limits.info_total = limits.large_total = 1000000000;
    limits.small_per_address = limits.small_total = 1000000000;
    SetQueryBudgetSettings(limits);
}

RakNet::SystemAddress Sender() {
    return RakNet::SystemAddress("127.0.0.1", 50000);
}

void ReportAllocations(benchmark::State& state, uint64_t before) {
    const uint64_t allocations = g_allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_reply"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

// Parse and write into a buffer the caller keeps.
void BM_QueryWriteReply(benchmark::State& state, const Bytes* request) {
    PublishFullSnapshot();
    const std::shared_ptr<const CQueryCache> cache = GetQueryCache();
    Bytes reply;
    reply.reserve(64 * 1024);
    const uint64_t before = g_allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        const CQueryRequest parsed = ParseQueryRequest(request->data(), request->size());
        WriteQueryReply(parsed, cache.get(), reply);
        benchmark::DoNotOptimize(reply.data());
    }
    ReportAllocations(state, before);
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
}

// The handler as the receive thread runs it, without a socket (nothing is sent): parse, ban
// check, budget, snapshot lookup and the reply written into its per-thread buffer.
void BM_QueryHandlePacket(benchmark::State& state, const Bytes* request) {
    PublishFullSnapshot();
    LiftBudget();
    const RakNet::SystemAddress sender = Sender();
    HandleQueryPacket(request->data(), request->size(), sender, nullptr);  // grows the buffer once
    const uint64_t before = g_allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(HandleQueryPacket(request->data(), request->size(), sender, nullptr));
    }
    ReportAllocations(state, before);
    SetQueryBudgetSettings(CQueryBudgetSettings{});
}

BENCHMARK_CAPTURE(BM_QueryWriteReply, ping, &PING);
BENCHMARK_CAPTURE(BM_QueryWriteReply, full_info, &FULL_INFO);
BENCHMARK_CAPTURE(BM_QueryHandlePacket, ping, &PING);
BENCHMARK_CAPTURE(BM_QueryHandlePacket, full_info, &FULL_INFO);

}  // namespace
