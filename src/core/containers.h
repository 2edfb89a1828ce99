#pragma once
// Small shared containers and text helpers: a chained string hash table, and the text helpers
// of the console commands. None of them locks: the owner of each instance decides which thread
// touches it. The world's vector and colour are in world/world_values.h.

#include <cstddef>
#include <cstdint>
#include <string>

// String set/map with djb2 hashing and chaining. Nothing uses it yet: it is kept for the
// script HashTable class and the set of functions clients may call, which are built on it. Keys are owned (copied on
// insertion, freed on removal); values are int32 and every insertion stores 1. Starts with 100 buckets and grows to
// (buckets * 1.5) + 1 when the load passes 0.75. An allocation failure ends the process.
struct CStringHashNode {
    int32_t value;
    char* key;
    CStringHashNode* next;
};

struct CStringHashTable {
    using HashFunction = uint32_t (*)(const char* text);
    using CompareFunction = bool (*)(const char* a, const char* b);
    using CopyFunction = char* (*)(const char* text);
    using ReleaseFunction = void (*)(int32_t value);

    int32_t count;
    uint32_t bucketCount;
    float load;
    float maximumLoad;
    CStringHashNode** buckets;
    HashFunction hash;
    CompareFunction compare;
    CopyFunction copy;
    ReleaseFunction release;  // called with a replaced or removed value; none in our tables

    static CStringHashTable* Create();
    // Gives the previous value when the key was present (its value becomes 1), else 0.
    static int32_t Insert(CStringHashTable* table, const char* key);
    static int32_t Lookup(const CStringHashTable* table, const char* key);
    // Gives the removed value, or 0 when absent. The load is recomputed only on the next insertion.
    static int32_t Remove(CStringHashTable* table, const char* key);
    static void Clear(CStringHashTable* table);
    static void Destroy(CStringHashTable* table);
};

// djb2 over the key's bytes taken as signed chars, 32-bit wrap-around.
uint32_t HashDjb2(const char* text);

bool StringsEqual(const char* a, const char* b);
// The one bounded copy: at most size - 1 characters and a terminating zero; a null source
// gives "". world/bounded_text.h wraps it for fixed-size record fields.
void CopyStringBounded(char* destination, const char* source, size_t size);

// The one text cleaner: every byte below 32 becomes '?', and so do the bytes the variants name.
enum ETextCleaning : unsigned {
    CLEAN_DELETE = 1u,      // 127
    CLEAN_HIGH_BYTES = 2u,  // above 127
    CLEAN_PERCENT = 4u,     // '%'
};
// Text printed to the console and the logs (SanitizeText, core/log.h).
constexpr unsigned CLEAN_FOR_PRINT = CLEAN_DELETE;
// Names that other clients show and run through their formats (127 is left as it is).
constexpr unsigned CLEAN_FOR_NAME = CLEAN_HIGH_BYTES | CLEAN_PERCENT;
void ReplaceUnsafeChars(char* text, unsigned cleaning);
void ReplaceUnsafeChars(std::string& text, unsigned cleaning);
// Lower-cases A-Z in place, then: true when the text begins with "1" or "y", or is "on" or
// "true"; false otherwise (also for the empty text).
bool ParseBool(char* text);
// An optional "-" and decimal digits only. The empty text is numeric; a lone "-" is not.
bool IsNumericText(const char* text);
// Pieces separated by the delimiter; runs of it count once, leading/trailing ones add nothing.
int CountTokens(const char* text, char delimiter);
// Reads a decimal number the way atoi does (leading blanks, optional sign, digits, anything
// else ends it; no digits give 0), but saturates at the int64 range instead of overflowing.
int64_t ReadDecimal(const char* text);
// A float as an integer, truncated toward zero; NaN gives 0 and values beyond the 64-bit range
// saturate (a plain cast would be undefined there).
int64_t TruncateToInt64(double value);
// printf into a string of at most 511 characters.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
