/*
 * Implements a string hash table on chained buckets and a set of text and number helpers. In the
 * table, Insert, Lookup and Remove hash the key to a bucket and walk its chain, and Insert
 * enlarges the bucket array when the chains get too full. Nodes, keys and buckets come from the C
 * heap and are released with free, so Create must be paired with Destroy. The text helpers keep no
 * state; some of them change the caller's text in place.
 */
#include "core/containers.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Running out of memory in these containers leaves the server in no state to go on.
void* AllocateOrExit(size_t bytes) {
    // The memory is zeroed, which new bucket arrays rely on for their empty chains. At least one
    // byte is asked for, so null can only mean failure. _Exit ends the process without running
    // destructors or exit handlers.
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (p == nullptr) std::_Exit(0);
    return p;
}

bool CompareExact(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// The table frees keys with std::free, so any function put in its copy field must return memory
// from the C heap.
char* CopyKey(const char* text) {
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(AllocateOrExit(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

uint32_t BucketOf(const CStringHashTable* table, const char* key) {
    return table->hash(key) % table->bucketCount;
}

void Grow(CStringHashTable* table) {
    // 100 buckets become 151, then 227. The added 1 makes even a single bucket grow, since 1 * 1.5
    // is cut back to 1.
    uint32_t newCount = static_cast<uint32_t>(static_cast<float>(table->bucketCount) * 1.5f) + 1;
    auto** newBuckets = static_cast<CStringHashNode**>(AllocateOrExit(sizeof(CStringHashNode*) * newCount));
    for (uint32_t i = 0; i < table->bucketCount; ++i) {
        CStringHashNode* node = table->buckets[i];
        while (node) {
            // The nodes themselves move to the new chains, so no key is copied. The next pointer
            // is saved first because linking the node into its new chain overwrites it.
            CStringHashNode* next = node->next;
            uint32_t index = table->hash(node->key) % newCount;
            node->next = newBuckets[index];
            newBuckets[index] = node;
            node = next;
        }
    }
    std::free(table->buckets);
    table->buckets = newBuckets;
    table->bucketCount = newCount;
}

}  // namespace

uint32_t HashDjb2(const char* text) {
    // For "a" the result is 5381 * 33 + 97 = 177670. A byte of 0xE9 adds -23 on every platform,
    // whether its plain char is signed or not.
    uint32_t h = 5381;
    for (const char* p = text; *p; ++p) {
        // Bytes of 128 and above count as negative, as a signed char would.
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    }
    return h;
}

CStringHashTable* CStringHashTable::Create() {
    auto* table = static_cast<CStringHashTable*>(AllocateOrExit(sizeof(CStringHashTable)));
    table->count = 0;
    table->bucketCount = 100;
    table->load = 0.0f;
    table->maximumLoad = 0.75f;
    table->buckets = static_cast<CStringHashNode**>(AllocateOrExit(sizeof(CStringHashNode*) * table->bucketCount));
    table->hash = &HashDjb2;
    table->compare = &CompareExact;
    table->copy = &CopyKey;
    table->release = nullptr;
    return table;
}

int32_t CStringHashTable::Insert(CStringHashTable* table, const char* key) {
    uint32_t index = BucketOf(table, key);
    for (CStringHashNode* node = table->buckets[index]; node; node = node->next) {
        // A key already present keeps its node and its key copy, so neither the count nor the load
        // changes.
        if (table->compare(node->key, key)) {
            int32_t previous = node->value;
            if (table->release) table->release(previous);
            node->value = 1;
            return previous;
        }
    }
    auto* node = static_cast<CStringHashNode*>(AllocateOrExit(sizeof(CStringHashNode)));
    node->value = 1;
    node->key = table->copy(key);
    node->next = table->buckets[index];
    table->buckets[index] = node;
    ++table->count;
    table->load = static_cast<float>(table->count) / static_cast<float>(table->bucketCount);
    // With 100 buckets the 75th key gives a load of exactly 0.75 and changes nothing; the 76th
    // makes the table grow. The new node is already linked and is moved with the others.
    if (table->load > table->maximumLoad) Grow(table);
    return 0;
}

int32_t CStringHashTable::Lookup(const CStringHashTable* table, const char* key) {
    for (CStringHashNode* node = table->buckets[BucketOf(table, key)]; node; node = node->next) {
        if (table->compare(node->key, key)) return node->value;
    }
    // Insertions store 1, so 0 means that the key is absent.
    return 0;
}

int32_t CStringHashTable::Remove(CStringHashTable* table, const char* key) {
    // Walks the pointers that lead to the nodes instead of the nodes, so unlinking the first node
    // of a chain needs no case of its own.
    CStringHashNode** link = &table->buckets[BucketOf(table, key)];
    while (*link) {
        CStringHashNode* node = *link;
        if (table->compare(node->key, key)) {
            *link = node->next;
            int32_t value = node->value;
            if (table->release) table->release(value);
            std::free(node->key);
            std::free(node);
            --table->count;
            return value;
        }
        link = &node->next;
    }
    return 0;
}

// The bucket array keeps its grown size and the table can be filled again at once.
void CStringHashTable::Clear(CStringHashTable* table) {
    for (uint32_t i = 0; i < table->bucketCount; ++i) {
        CStringHashNode* node = table->buckets[i];
        while (node) {
            CStringHashNode* next = node->next;
            if (table->release) table->release(node->value);
            std::free(node->key);
            std::free(node);
            node = next;
        }
        table->buckets[i] = nullptr;
    }
    table->count = 0;
}

void CStringHashTable::Destroy(CStringHashTable* table) {
    if (table == nullptr) return;
    // Runs before the buckets are freed, since the nodes can only be reached through them.
    Clear(table);
    std::free(table->buckets);
    std::free(table);
}

bool StringsEqual(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

namespace {
// The byte has to arrive unsigned: as a negative char, a byte above 127 would pass the first test
// and be replaced whatever the flags say. Tabs and line ends are below 32 and are replaced too.
bool IsUnsafe(unsigned char c, unsigned cleaning) {
    if (c < 32) return true;
    if (c == 127) return (cleaning & CLEAN_DELETE) != 0;
    if (c > 127) return (cleaning & CLEAN_HIGH_BYTES) != 0;
    return c == '%' && (cleaning & CLEAN_PERCENT) != 0;
}
}  // namespace

void ReplaceUnsafeChars(char* text, unsigned cleaning) {
    if (!text) return;
    for (char* p = text; *p; ++p)
        if (IsUnsafe(static_cast<unsigned char>(*p), cleaning)) *p = '?';
}

void ReplaceUnsafeChars(std::string& text, unsigned cleaning) {
    // Unlike the char* form, this goes by the string's length, so a zero byte inside it also
    // becomes '?'.
    for (char& c : text)
        if (IsUnsafe(static_cast<unsigned char>(c), cleaning)) c = '?';
}

void CopyStringBounded(char* destination, const char* source, size_t size) {
    if (size == 0) return;
    if (source == nullptr) source = "";
    // strnlen looks at no more than size - 1 bytes, so a source without a terminating zero is not
    // read beyond them. The two buffers must not overlap.
    size_t length = strnlen(source, size - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

bool ParseBool(char* text) {
    for (char* p = text; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    // Only the first character counts for '1' and 'y', so "10" and "yellow" are true, while "one"
    // is false because "on" has to match whole.
    return text[0] == '1' || text[0] == 'y' || std::strcmp(text, "on") == 0 || std::strcmp(text, "true") == 0;
}

bool IsNumericText(const char* text) {
    const char* p = text;
    if (*p == '-') {
        ++p;
        if (*p == '\0') return false;
    }
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

// "a,,b," gives 2: a token is counted at its first character, not at its delimiter.
int CountTokens(const char* text, char delimiter) {
    int count = 0;
    bool inToken = false;
    for (const char* p = text; *p; ++p) {
        if (*p == delimiter) {
            inToken = false;
        } else if (!inToken) {
            inToken = true;
            ++count;
        }
    }
    return count;
}

int64_t ReadDecimal(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulate as a negative number so INT64_MIN is reachable.
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        // Tests before multiplying, because signed overflow is undefined. With value
        // -922337203685477580 a digit 8 still fits and gives exactly INT64_MIN; a digit 9
        // saturates, and the digits left are passed over.
        if (value < (INT64_MIN + digit) / 10) {
            value = INT64_MIN;
            while (p[1] >= '0' && p[1] <= '9') ++p;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    // INT64_MIN has no positive counterpart, so "9223372036854775808" without a sign gives
    // INT64_MAX.
    return value == INT64_MIN ? INT64_MAX : -value;
}

int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    // As a double this constant rounds up to 2^63, the first value that no longer fits, so the
    // test has to include equality.
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

std::string FormatText(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to fit the buffer, with its terminating zero.
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}
