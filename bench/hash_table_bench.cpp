// A script's walk over a HashTable by index, Get(0) to Get(n - 1), as scripts list a table.
#include <benchmark/benchmark.h>

#include <string>

#include "script/hash_table.h"

namespace {

void BM_HashTableIndexWalk(benchmark::State& state) {
    CHashTable* table = CreateHashTable("bench walk");
    const int64_t pairs = state.range(0);
    for (int64_t i = 0; i < pairs; ++i) table->Add("key" + std::to_string(i), std::to_string(i));
    for (auto _ : state) {
        size_t total = 0;
        for (int64_t i = 0; i < pairs; ++i) total += table->GetValueAt(i).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * pairs);
    DeleteHashTable(table);
}
BENCHMARK(BM_HashTableIndexWalk)->Arg(100)->Arg(10000);

}  // namespace
