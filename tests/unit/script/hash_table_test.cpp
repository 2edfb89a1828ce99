/*
 * Exercises a table of text pairs that can count numbers held as text, be walked by index and be
 * stored as a file of alternating key and value lines. The fixture moves into a temporary folder,
 * so the plain file names the tests use and the logs they read land there. Tables come from Make,
 * which records them for TearDown to delete; LoadText takes one through a load and returns its
 * pairs. Results are mostly judged by the table's Pairs, compared with a literal map or with a
 * std::map given the same changes. A file name has to be set before Save or Load can succeed.
 */
#include "script/hash_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "core/log.h"
#include "unit/file_text.h"

namespace {

using Pairs = std::map<std::string, std::string>;

// Each test in a temporary working folder with its own logs; every table made is deleted.
class HashTableStore : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X characters.
        char pattern[] = "/tmp/qf_hashtable_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        m_oldDir = cwd;
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
        SetLogPaths(m_dir + "/ServerLog.log", m_dir + "/ScriptLog.log");
        SetLogThreshold(1);
        // Tables are counted against this number at the end, so tables that existed before the
        // test do not disturb the check.
        m_countBefore = HashTableCount();
    }
    void TearDown() override {
        // Reading the ID needs a living table. A test that deletes a table itself must also take
        // it out of m_tables, as LoadText does.
        for (CHashTable* t : m_tables) DeleteHashTable(LookupHashTableById(t->Id()));
        EXPECT_EQ(HashTableCount(), m_countBefore);
        // The old working folder is restored before the temporary one is removed, so the process
        // is not left in a folder that no longer exists.
        EXPECT_EQ(chdir(m_oldDir.c_str()), 0);
        EXPECT_EQ(std::system(("rm -rf '" + m_dir + "'").c_str()), 0);
    }
    CHashTable* Make(const std::string& name) {
        CHashTable* t = CreateHashTable(name);
        m_tables.push_back(t);
        return t;
    }
    // Loads the text as a file into a fresh table and gives its pairs.
    Pairs LoadText(const std::string& text) {
        WriteFile("in.txt", text);
        CHashTable* t = Make("load");
        EXPECT_TRUE(t->SetFileName("in.txt"));
        EXPECT_TRUE(t->Load());
        // The pairs are copied before the table is deleted. Make added that table last, so
        // pop_back below removes the right entry.
        Pairs pairs = t->Pairs();
        DeleteHashTable(t);
        m_tables.pop_back();
        return pairs;
    }

    std::string m_dir;
    std::string m_oldDir;
    size_t m_countBefore = 0;
    std::vector<CHashTable*> m_tables;
};

}  // namespace

TEST_F(HashTableStore, IncrementAndDecrementAreCheckedSixtyFourBitSteps) {
    struct Case {
        const char* start;  // null: the key is missing
        bool increment;
        int64_t amount;
        bool ok;
        const char* after;
    };
    // A missing key and an empty value count as 0. Otherwise the whole text has to be a decimal
    // number within 64 bits: "007" is accepted and becomes "8", while " 7" and "1.5" are refused.
    // A refused step leaves the old text as it was.
    const Case cases[] = {
        {nullptr, true, 5, true, "5"},
        {nullptr, false, 5, true, "-5"},
        {"", false, 2, true, "-2"},
        {"abc", true, 5, false, "abc"},
        {"-3", true, 5, true, "2"},
        {"-", true, 1, false, "-"},
        {"1.5", true, 1, false, "1.5"},
        {" 7", true, 1, false, " 7"},
        {"007", true, 1, true, "8"},
        {"4294967296", true, 1, true, "4294967297"},  // beyond 32 bits, all digits kept
        {"9223372036854775807", true, 1, false, "9223372036854775807"},
        {"9223372036854775806", true, 1, true, "9223372036854775807"},
        {"-9223372036854775808", false, 1, false, "-9223372036854775808"},
        {"-9223372036854775808", true, 1, true, "-9223372036854775807"},
        {"99999999999999999999", true, 1, false, "99999999999999999999"},  // no number
        {nullptr, false, INT64_MIN, false, ""},                            // -amount overflows
        {"0", true, INT64_MIN, true, "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        CHashTable* t = Make("steps");
        if (c.start) t->Add("k", c.start);
        EXPECT_EQ(c.increment ? t->Increment("k", c.amount) : t->Decrement("k", c.amount), c.ok)
            << (c.start ? c.start : "(missing)");
        // A missing key is inserted even when its step is refused, with an empty value; at() would
        // throw if it were still absent.
        EXPECT_EQ(t->Pairs().at("k"), c.after) << (c.start ? c.start : "(missing)");
    }
}

TEST_F(HashTableStore, GetInsertsAndIndexFollowsKeyOrder) {
    CHashTable* t = Make("order");
    t->Add("b", "2");
    t->Add("a", "1");
    t->Add("c", "3");
    t->Add("a", "one");  // replaced, not added
    EXPECT_EQ(t->Size(), 3u);
    EXPECT_EQ(t->GetValueAt(0), "one");
    EXPECT_EQ(t->GetValueAt(2), "3");
    EXPECT_EQ(t->GetValueAt(3), "");
    EXPECT_EQ(t->GetValueAt(-1), "");
    EXPECT_EQ(t->GetValue("missing"), "");
    EXPECT_EQ(t->Size(), 4u);  // Get inserted it
    // Removing returns true whether or not the key was there.
    EXPECT_TRUE(t->Remove("missing"));
    EXPECT_TRUE(t->Remove("never there"));
    EXPECT_EQ(t->Size(), 3u);
}

TEST_F(HashTableStore, IndexWalksStayRightWhilePairsComeAndGo) {
    // Index access keeps a cursor for walks; every change of the pairs must reset it.
    CHashTable* t = Make("walk");
    Pairs reference;
    // The fixed seed makes a failing step repeatable. Sixty possible keys over 3000 rounds mean
    // that keys are often replaced, removed and inserted again in the middle of a walk.
    std::mt19937 rng(7);
    int64_t walk = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "k" + std::to_string(rng() % 60);
        switch (rng() % 6) {
            case 0:
                t->Add(key, "v" + std::to_string(i));
                reference[key] = "v" + std::to_string(i);
                break;
            case 1:
                t->Remove(key);
                reference.erase(key);
                break;
            case 2:
                t->GetValue(key);
                // Reading a missing key inserts it with an empty value, and operator[] does the
                // same to the reference.
                reference[key];
                break;
            case 3:
                if (t->Increment(key, 1)) reference[key] = t->Pairs().at(key);
                // Increment refuses values such as "v12", which then stay as they are, and inserts
                // a missing key. This line covers an insertion without a successful step and
                // changes nothing for a key already present.
                reference[key];
                break;
            default: {
                // Mostly the next index of a walk, sometimes a jump.
                walk = rng() % 4 == 0 ? static_cast<int64_t>(rng() % 70) : walk + 1;
                // An index equal to the size is kept, so the walk also asks for the position just
                // past the end and expects "". Larger ones go back to 0.
                if (walk > static_cast<int64_t>(reference.size())) walk = 0;
                const std::string expected =
                    walk < static_cast<int64_t>(reference.size()) ? std::next(reference.begin(), walk)->second : "";
                ASSERT_EQ(t->GetValueAt(walk), expected) << "step " << i << " index " << walk;
                // The same index asked for twice must give the same value, so a read may not leave
                // the cursor one pair further on.
                ASSERT_EQ(t->GetValueAt(walk), expected) << "step " << i << " again";
            }
        }
    }
    EXPECT_EQ(t->Pairs(), reference);
}

TEST_F(HashTableStore, SaveWritesNonEmptyPairsInKeyOrder) {
    CHashTable* t = Make("save");
    t->Add("zeta", "last");
    t->Add("alpha", "first");
    t->Add("empty value", "");
    t->Add("", "empty key");
    t->GetValue("read only");  // inserted empty by the read: still not saved
    t->Add("Beta", "capital sorts first");
    ASSERT_TRUE(t->SetFileName("out.txt"));
    EXPECT_TRUE(t->Save());
    // Keys are ordered by their bytes, which puts "Beta" before "alpha". The pairs with an empty
    // key or an empty value are left out; a blank line where a key is due would be skipped on
    // loading and shift the pairing.
    EXPECT_EQ(ReadFile("out.txt"), "Beta\ncapital sorts first\nalpha\nfirst\nzeta\nlast\n");

    // Loading it back leaves the unsaved keys absent.
    ASSERT_TRUE(t->Load());
    EXPECT_EQ(t->Pairs(), (Pairs{{"Beta", "capital sorts first"}, {"alpha", "first"}, {"zeta", "last"}}));
}

TEST_F(HashTableStore, SaveRefusesPairsThatWouldReadBackAsOthers) {
    CHashTable* t = Make("users");
    // Written as it stands, this pair would fill the four lines bob, x, admin, 1 and load as two
    // pairs, adding a key "admin" that nobody set.
    t->Add("bob", "x\nadmin\n1");
    t->Add("carol", "fine");
    // A carriage return at the end of a key would join the line feed after it and be dropped as
    // part of the line end, so the key would come back as "dave".
    t->Add("dave\r", "cr in key");
    t->Add("erin", "a\r\nb");
    ASSERT_TRUE(t->SetFileName("users.txt"));
    // False means that at least one pair was left out, not that nothing was written.
    EXPECT_FALSE(t->Save());
    EXPECT_EQ(ReadFile("users.txt"), "carol\nfine\n");  // the others are written

    const std::string log = ReadFile(m_dir + "/ServerLog.log");
    EXPECT_NE(log.find("[WARNING] HashTable \"users\": the pair \"bob\" holds a line break, not saved"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("the pair \"dave?\""), std::string::npos) << log;  // shown printable

    ASSERT_TRUE(t->Load());
    EXPECT_EQ(t->Pairs(), (Pairs{{"carol", "fine"}}));
}

TEST_F(HashTableStore, LoadReadsWholeLines) {
    // The lines of 5000 characters have to come through whole. Were a line split, its rest would
    // be taken for the next key or value and the pair "next" at the end would show it.
    const std::string k127(127, 'k'), v511(511, 'v'), k5000(5000, 'K'), v5000(5000, 'V');
    struct Case {
        const char* name;
        std::string text;
        Pairs pairs;
    };
    const Case cases[] = {
        {"plain", "a\n1\nb\n2\n", {{"a", "1"}, {"b", "2"}}},
        {"CR LF twin", "a\r\n1\r\nb\r\n2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"blank lines between pairs", "a\n1\n\n\r\n\nb\n2\n", {{"a", "1"}, {"b", "2"}}},
        {"empty value line", "a\n\nb\n2\n", {{"a", ""}, {"b", "2"}}},
        {"key without a value at the end", "a\n1\nlonely\n", {{"a", "1"}}},
        {"key without a value or line feed", "a\n1\nlonely", {{"a", "1"}}},
        {"last value without line feed", "a\n1\nb\n2", {{"a", "1"}, {"b", "2"}}},
        {"later pair replaces", "a\n1\na\n2\n", {{"a", "2"}}},
        {"a lone CR inside stays", "a\rb\nx\ry\n", {{"a\rb", "x\ry"}}},
        {"a CR without LF at the end stays", "a\n1\r", {{"a", "1\r"}}},
        {"empty file", "", {}},
        {"long lines",
         k127 + "\n" + v511 + "\n" + k5000 + "\n" + v5000 + "\nnext\npair\n",
         {{k127, v511}, {k5000, v5000}, {"next", "pair"}}},
    };
    // A blank line is skipped where a key is due, but after a key it is the value: "a", blank,
    // "b", "2" gives a = "" and b = "2". A key at the end of the file with no line after it is
    // dropped.
    for (const Case& c : cases) EXPECT_EQ(LoadText(c.text), c.pairs) << c.name;
}

TEST_F(HashTableStore, LongKeysAndValuesRoundTrip) {
    CHashTable* t = Make("long");
    for (size_t n : {127u, 511u, 5000u}) t->Add(std::string(n, 'k'), std::string(n, 'v'));
    t->Add("zz next", "intact");
    const Pairs saved = t->Pairs();
    ASSERT_TRUE(t->SetFileName("long.txt"));
    ASSERT_TRUE(t->Save());
    t->Add("extra", "dropped by the load");
    ASSERT_TRUE(t->Load());
    // The load replaces the pairs and does not add to them, so "extra" is gone.
    EXPECT_EQ(t->Pairs(), saved);
}

TEST_F(HashTableStore, FileFailuresLeaveTheTableAsItWas) {
    CHashTable* t = Make("files");
    t->Add("kept", "1");
    EXPECT_FALSE(t->Load());  // no file name yet
    EXPECT_FALSE(t->Save());
    ASSERT_TRUE(t->SetFileName("does-not-exist.txt"));
    EXPECT_FALSE(t->Load());
    // Opening a folder for reading can succeed on Linux and fail only at the first read, so it is
    // tried apart from the missing file.
    ASSERT_EQ(mkdir("folder", 0700), 0);
    ASSERT_TRUE(t->SetFileName("folder"));
    EXPECT_FALSE(t->Load());
    EXPECT_FALSE(t->Save());
    ASSERT_TRUE(t->SetFileName("no-such-folder/file.txt"));
    EXPECT_FALSE(t->Save());
    // None of the failed loads emptied the table first: the pair from the start is still there.
    EXPECT_EQ(t->Pairs(), (Pairs{{"kept", "1"}}));

    // A name too long for a file name is refused, not cut into a shorter one.
    EXPECT_TRUE(t->SetFileName(std::string(HASHTABLE_FILE_CHARS, 'f')));
    EXPECT_FALSE(t->SetFileName(std::string(HASHTABLE_FILE_CHARS + 1, 'g')));
    // The refused name leaves the earlier one in force.
    EXPECT_EQ(t->FileName(), std::string(HASHTABLE_FILE_CHARS, 'f'));
}

TEST_F(HashTableStore, RegistryLeadsToTheLatestTableOfAName) {
    CHashTable* first = Make("t");
    CHashTable* second = Make("t");
    EXPECT_NE(first->Id(), second->Id());
    EXPECT_EQ(LookupHashTable("t"), second);
    DeleteHashTable(first);
    // The table is deleted already, so its pointer has to leave m_tables before TearDown reads the
    // IDs.
    m_tables.erase(m_tables.begin());
    EXPECT_EQ(LookupHashTable("t"), nullptr);  // deleting either leaves the name leading nowhere
    // The second table still exists and is reached by its ID, though its name no longer leads to
    // it.
    EXPECT_EQ(LookupHashTableById(second->Id()), second);

    // Names are cut before they are compared.
    const std::string longName(130, 'n');
    CHashTable* cut = Make(longName);
    EXPECT_EQ(cut->Name().size(), HASHTABLE_NAME_CHARS);
    EXPECT_EQ(LookupHashTable(longName), cut);
    // Both the stored name and the one looked up are cut to 127 characters, so 130 and 127 find
    // the same table, while 126 is a different name.
    EXPECT_EQ(LookupHashTable(longName.substr(0, 127)), cut);
    EXPECT_EQ(LookupHashTable(longName.substr(0, 126)), nullptr);
    EXPECT_EQ(LookupHashTable("T"), nullptr);
}
