#pragma once
// Small shared containers and text helpers: a chained string hash table (ban sets, the
// client-callable function set, other string sets), a doubly linked pointer list (player
// list, script list), a three-float vector, and the text helpers of the console commands.
// None of them locks: the owner of each instance decides which thread touches it.

#include <cstddef>
#include <cstdint>
#include <string>

// String set/map with djb2 hashing and chaining. Keys are owned (copied on insertion, freed on
// removal); values are int32 and every insertion stores 1. Starts with 100 buckets and grows to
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

// Doubly linked list of borrowed pointers (the list never owns its values).
struct CPointerListNode {
    CPointerListNode* previous;
    CPointerListNode* next;
    void* value;
};

struct CPointerList {
    CPointerListNode* head = nullptr;
    CPointerListNode* tail = nullptr;
    int32_t count = 0;

    CPointerList() = default;
    ~CPointerList() { Clear(this); }
    CPointerList(const CPointerList&) = delete;
    CPointerList& operator=(const CPointerList&) = delete;

    static void PushBack(CPointerList* list, void* value);
    // Unlinks every node holding the value, not only the first.
    static void Remove(CPointerList* list, void* value);
    static void Clear(CPointerList* list);
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3() = default;
    Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    float Length() const;
    bool IsZero() const;  // every component within 1e-6 of zero
    Vec3 operator*(float scalar) const { return Vec3(x * scalar, y * scalar, z * scalar); }
    Vec3 operator/(float scalar) const;  // multiplies by the reciprocal
    // Every component within 1e-6 of the other's.
    bool operator==(const Vec3& other) const;
    bool operator!=(const Vec3& other) const { return !(*this == other); }
    // Every component strictly greater.
    bool operator>(const Vec3& other) const;
};

// b - a, per component.
Vec3 Vec3Difference(const Vec3& a, const Vec3& b);
float Vec3Distance(const Vec3& a, const Vec3& b);

bool StringsEqual(const char* a, const char* b);
// Copies at most size - 1 characters and a terminating zero; a null source gives "".
void CopyStringBounded(char* destination, const char* source, size_t size);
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
