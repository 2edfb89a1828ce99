/*
 * Pins down the string hash, the string hash table and the small text helpers with inputs whose
 * results can be worked out by hand. The table is used through static functions that take a
 * pointer: each table test gets one from Create, passes it to every call and hands it to Destroy
 * at the end. The text helpers need no such setup; some only read their input, while others change
 * the caller's buffer in place and are given writable copies. No test depends on another's state.
 */
#include "core/containers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(Djb2, HandWorkedValues) {
    // 5381 * 33 + 'a' (97) = 177670; then * 33 + 'b' (98) = 5863208.
    EXPECT_EQ(HashDjb2(""), 5381u);
    EXPECT_EQ(HashDjb2("a"), 177670u);
    EXPECT_EQ(HashDjb2("ab"), 5863208u);
    // A byte of 0xC8 counts as -56: 177573 - 56 = 177517.
    EXPECT_EQ(HashDjb2("\xC8"), 177517u);
    // Wrap-around: 5381 * 33^7 and on stays in 32 bits (no trap, deterministic).
    EXPECT_EQ(HashDjb2("aaaaaaaaaa"), HashDjb2("aaaaaaaaaa"));
}

// Insert returns what was stored before, so 0 means the key is new and 1 that it was already
// there. Lookup and Remove return 1 for a key that is present and 0 for one that isn't.
TEST(StringHashTable, InsertLookupRemove) {
    CStringHashTable* t = CStringHashTable::Create();
    EXPECT_EQ(t->bucketCount, 100u);
    EXPECT_EQ(CStringHashTable::Lookup(t, "alpha"), 0);
    EXPECT_EQ(CStringHashTable::Insert(t, "alpha"), 0);
    EXPECT_EQ(CStringHashTable::Lookup(t, "alpha"), 1);
    EXPECT_EQ(CStringHashTable::Lookup(t, "Alpha"), 0);  // case-sensitive
    // Inserting again keeps one node and gives the previous value back.
    EXPECT_EQ(CStringHashTable::Insert(t, "alpha"), 1);
    EXPECT_EQ(t->count, 1);
    // The key is copied: changing the caller's text does not change the table.
    std::string key = "beta";
    CStringHashTable::Insert(t, key.c_str());
    key[0] = 'z';
    EXPECT_EQ(CStringHashTable::Lookup(t, "beta"), 1);
    // Removing an absent key must leave the count alone: "alpha" and "beta" are still the two
    // entries.
    EXPECT_EQ(CStringHashTable::Remove(t, "gamma"), 0);
    EXPECT_EQ(t->count, 2);
    // Saved before the removal, because the point is that Remove lowers the count but leaves this
    // figure stale. The exact float comparison works since the value is not recomputed.
    float load = t->load;
    EXPECT_EQ(CStringHashTable::Remove(t, "beta"), 1);
    EXPECT_EQ(t->count, 1);
    EXPECT_EQ(t->load, load);  // recomputed only on the next new key
    EXPECT_EQ(CStringHashTable::Lookup(t, "beta"), 0);
    // These bytes are negative as signed chars and enter the hash that way, so the key checks that
    // such text still lands in a usable bucket.
    CStringHashTable::Insert(t, "\xC8\xC9 high bytes");
    EXPECT_EQ(CStringHashTable::Lookup(t, "\xC8\xC9 high bytes"), 1);
    // Clear empties the table but keeps it and its buckets for further use; Destroy is still
    // needed afterwards.
    CStringHashTable::Clear(t);
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(t->bucketCount, 100u);
    EXPECT_EQ(CStringHashTable::Lookup(t, "alpha"), 0);
    CStringHashTable::Destroy(t);
}

// Growth needs a load above 0.75: 75 / 100 is exactly at the limit and stays, 76 / 100 grows. The
// new size is one and a half times the old, rounded down, plus one, so 100 becomes 151. Then 114 /
// 151 = 0.755 grows it again, to 227.
TEST(StringHashTable, GrowsAfterThe76thKey) {
    CStringHashTable* t = CStringHashTable::Create();
    // The temporary string lives until the end of the statement, so c_str() is valid during
    // Insert, and the table keeps its own copy.
    for (int i = 0; i < 75; ++i) CStringHashTable::Insert(t, ("key" + std::to_string(i)).c_str());
    EXPECT_EQ(t->bucketCount, 100u);
    CStringHashTable::Insert(t, "key75");
    EXPECT_EQ(t->bucketCount, 151u);
    for (int i = 76; i < 113; ++i) CStringHashTable::Insert(t, ("key" + std::to_string(i)).c_str());
    EXPECT_EQ(t->bucketCount, 151u);  // 113 / 151 = 0.748
    CStringHashTable::Insert(t, "key113");
    EXPECT_EQ(t->bucketCount, 227u);
    // Every key must still be found after two growths, since a key's bucket depends on the bucket
    // count.
    for (int i = 0; i <= 113; ++i) EXPECT_EQ(CStringHashTable::Lookup(t, ("key" + std::to_string(i)).c_str()), 1) << i;
    EXPECT_EQ(t->count, 114);
    CStringHashTable::Destroy(t);
}

// ParseBool lowers the text in place as well as judging it, so each row checks both. A trailing
// character spoils a word: "onx" and "true " are false.
TEST(TextHelpers, ParseBoolTable) {
    struct Case {
        const char* text;
        bool value;
        const char* lowered;
    };
    const Case cases[] = {
        {"Yes", true, "yes"},      {"ON", true, "on"},        {"On", true, "on"},     {"1", true, "1"},
        {"10", true, "10"},        {"y", true, "y"},          {"TRUE", true, "true"}, {"off", false, "off"},
        {"no", false, "no"},       {"0", false, "0"},         {"", false, ""},        {"onx", false, "onx"},
        {"true ", false, "true "}, {"False", false, "false"},
    };
    for (const Case& c : cases) {
        // A copy is needed because ParseBool writes to its argument, and a string literal must not
        // be modified.
        std::string text = c.text;
        EXPECT_EQ(ParseBool(text.data()), c.value) << c.text;
        EXPECT_EQ(text, c.lowered);
    }
}

TEST(TextHelpers, NumericTokensAndCopies) {
    EXPECT_TRUE(IsNumericText("-12"));
    EXPECT_TRUE(IsNumericText("007"));
    // Empty text counts as numeric but a lone "-" does not, so a caller that needs a digit has to
    // test for empty text itself.
    EXPECT_TRUE(IsNumericText(""));
    EXPECT_FALSE(IsNumericText("-"));
    EXPECT_FALSE(IsNumericText("1.5"));
    EXPECT_FALSE(IsNumericText("12a"));
    EXPECT_FALSE(IsNumericText(" 1"));
    EXPECT_FALSE(IsNumericText("+1"));

    // Only non-empty pieces count, so doubled, leading and trailing separators add nothing.
    EXPECT_EQ(CountTokens("a,,b", ','), 2);
    EXPECT_EQ(CountTokens(",a,b,", ','), 2);
    EXPECT_EQ(CountTokens("", ','), 0);
    EXPECT_EQ(CountTokens(",,,", ','), 0);
    EXPECT_EQ(CountTokens("one", ','), 1);

    char buffer[5];
    // The size includes the terminator: 5 bytes hold "abcd" and the zero. A null source gives an
    // empty string.
    CopyStringBounded(buffer, "abcdefgh", sizeof(buffer));
    EXPECT_STREQ(buffer, "abcd");
    CopyStringBounded(buffer, nullptr, sizeof(buffer));
    EXPECT_STREQ(buffer, "");
    CopyStringBounded(buffer, "ab", sizeof(buffer));
    EXPECT_STREQ(buffer, "ab");
    EXPECT_TRUE(StringsEqual("abc", "abc"));
    EXPECT_FALSE(StringsEqual("abc", "ABC"));

    // Leading blanks and one sign are accepted and reading stops at the first non-digit; with no
    // digits the result is 0. Values out of range are clamped to the nearest 64-bit limit instead
    // of wrapping.
    EXPECT_EQ(ReadDecimal("  42xyz"), 42);
    EXPECT_EQ(ReadDecimal("-7"), -7);
    EXPECT_EQ(ReadDecimal("+7"), 7);
    EXPECT_EQ(ReadDecimal("x1"), 0);
    EXPECT_EQ(ReadDecimal(""), 0);
    EXPECT_EQ(ReadDecimal("99999999999999999999999"), INT64_MAX);
    EXPECT_EQ(ReadDecimal("-99999999999999999999999"), INT64_MIN);
    EXPECT_EQ(ReadDecimal("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ReadDecimal("9223372036854775807"), INT64_MAX);
}

// Both variants of the one cleaner, on a std::string and on a C string.
TEST(TextHelpers, ReplaceUnsafeCharsTable) {
    struct SCase {
        unsigned cleaning;
        std::string in, out;
    };
    // The two modes differ at the edges: names lose bytes above 0x7F and "%" but keep 0x7F itself,
    // while printing does the reverse. Both replace control characters, one "?" for each, so the
    // length doesn't change.
    const SCase cases[] = {
        {CLEAN_FOR_NAME, "a\tb", "a?b"},   {CLEAN_FOR_NAME, "\xC8", "?"},     {CLEAN_FOR_NAME, "100%", "100?"},
        {CLEAN_FOR_NAME, "\x7F", "\x7F"},  {CLEAN_FOR_NAME, " ~", " ~"},      {CLEAN_FOR_NAME, "\x1F\n", "??"},
        {CLEAN_FOR_NAME, "", ""},          {CLEAN_FOR_PRINT, "a\tb", "a?b"},  {CLEAN_FOR_PRINT, "\x7F", "?"},
        {CLEAN_FOR_PRINT, "\xC8", "\xC8"}, {CLEAN_FOR_PRINT, "100%", "100%"},
    };
    for (const SCase& c : cases) {
        std::string s = c.in;
        ReplaceUnsafeChars(s, c.cleaning);
        EXPECT_EQ(s, c.out);
        // The vector gives the C string variant a writable buffer, and the added zero marks where
        // it ends.
        std::vector<char> buffer(c.in.begin(), c.in.end());
        buffer.push_back('\0');
        ReplaceUnsafeChars(buffer.data(), c.cleaning);
        EXPECT_STREQ(buffer.data(), c.out.c_str());
    }
}
