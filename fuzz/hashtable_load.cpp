// Feeds arbitrary HashTable files to CHashTable::Load, then checks that what Save writes of the
// loaded pairs loads back as exactly those pairs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/log.h"
#include "script/hash_table.h"

namespace {

// Passes each input through files in a temporary folder made once at start-up. The input is loaded
// into one table, which is changed and saved to a second file, and a second table loaded from that
// file must match.
std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    SetLogPaths("/dev/null", "/dev/null");
    char pattern[] = "/tmp/qf_fuzz_hashtable_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    g_dir = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = g_dir + "/in.txt";
    const std::string out = g_dir + "/out.txt";
    FILE* file = std::fopen(in.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CHashTable* table = CreateHashTable("fuzz");
    table->SetFileName(in);
    if (!table->Load()) std::abort();
    (void)table->GetValueAt(0);
    (void)table->GetValueAt(static_cast<int64_t>(table->Size()));
    if (!table->Pairs().empty()) {
        // A copy, so the key does not depend on its pair while the table changes.
        const std::string key = table->Pairs().begin()->first;
        table->Increment(key, 1);
        // INT64_MIN has no positive counterpart in int64_t, the edge case for subtraction.
        table->Decrement(key, INT64_MIN);
    }

    // Pairs with an empty key or value are not expected back: {a=1, b=empty} must reload as {a=1}.
    std::map<std::string, std::string> saved;
    for (const auto& pair : table->Pairs())
        if (!pair.first.empty() && !pair.second.empty()) saved.insert(pair);
    table->SetFileName(out);
    // A failed save skips the comparison.
    if (table->Save()) {
        CHashTable* again = CreateHashTable("fuzz again");
        again->SetFileName(out);
        if (!again->Load() || again->Pairs() != saved) std::abort();
        DeleteHashTable(again);
    }
    DeleteHashTable(table);
    return 0;
}
