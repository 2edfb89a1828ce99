// The HashTable class and FindHashTable in real script VMs with the real script host: tables
// filed under the script that made them, found by name, saved to and loaded from files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "api/script_api.h"
#include "script/hash_table.h"
#include "unit/api/script_eval.h"
#include "unit/file_text.h"
#include "unit/script/script_fixture.h"

namespace {

// The code is a std::string because two tests splice long names into it. The result is the text
// Eval gives: the type and the value, such as integer:12, or ERR: followed by the script error.
struct Case {
    std::string code;
    const char* result;
};

// The rows of a case table share one VM and its tables, so most tables read as a story: a row may
// rely on globals and values left by earlier rows, and moving one can change the results after it.
class HashTableClassTest : public ScriptTest {
protected:
    // The API goes in before a test body loads a script, so even code that runs during the load,
    // as in a.nut, can already call HashTable.
    void SetUp() override {
        ScriptTest::SetUp();
        InstallScriptApi();
    }
    void TearDown() override {
        ScriptTest::TearDown();
        // Tables made by top-level code belong to no script; the tests drop theirs here.
        for (const char* name : {"top", "top2"}) DeleteHashTable(LookupHashTable(name));
    }
    // The eval source comes first, since Eval runs its snippets through the loaded script. The
    // extra text is top-level code and runs once, during the load.
    CScript* LoadEval(const std::string& name, const std::string& extra = "") {
        return Load(name, std::string(EVAL_SCRIPT_SOURCE) + extra);
    }
    // EXPECT_EQ lets the remaining rows run after a mismatch. When several rows fail, look at the
    // first one: the later ones may only be missing what it should have left behind.
    void RunCases(CScript* script, const Case* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(Eval(script, cases[i].code), cases[i].result) << cases[i].code;
    }
};

}  // namespace

// Text that reads as a 64-bit integer comes back as one: "-0042" gives -42. A lone "-" and a
// twenty-digit number stay strings, and a float is kept as its text, 1.500000. An integer argument
// to Get is a position in key order, not a key: b is added before a, yet Get(0) gives a's value 1.
TEST_F(HashTableClassTest, ValuesAndTheirTypes) {
    CScript* s = LoadEval("values.nut");
    ASSERT_NE(s, nullptr);
    const Case cases[] = {
        {"h <- HashTable(\"v\"); return typeof h", "string:HashTable"},
        {"h.Add(\"k\", 12); return h.Get(\"k\")", "integer:12"},
        {"h.Add(\"k\", 1.5); return h.Get(\"k\")", "string:1.500000"},
        {"h.Add(\"k\", \"-\"); return h.Get(\"k\")", "string:-"},
        {"h.Add(\"k\", \"-0042\"); return h.Get(\"k\")", "integer:-42"},
        {"h.Add(\"k\", 4294967296 * 3); return h.Get(\"k\")", "integer:12884901888"},
        {"h.Add(\"k\", \"99999999999999999999\"); return h.Get(\"k\")", "string:99999999999999999999"},
        {"return h.Add(\"k\", null)", "ERR:Error in 'HashTable::Add()' - Invalid argument type"},
        {"return h.Add(\"k\", true)", "ERR:Error in 'HashTable::Add()' - Invalid argument type"},
        {"return h.Get(\"k\")", "string:99999999999999999999"},  // a refused Add changed nothing
        {"return h.Get(\"missing\")", "null"},
        {"return h.Get(1.0)", "bool:false"},
        {"return h.Get(null)", "bool:false"},
        {"h.Del(\"k\"); h.Del(\"missing\"); return h.Get(0)", "null"},  // both keys were present (empty)
        {"h.Add(\"b\", \"2\"); h.Add(\"a\", \"1\"); return h.Get(0) + \",\" + h.Get(1)", "string:1,2"},
        {"return h.Get(5)", "null"},
        {"return h.Del(\"never\")", "bool:true"},
    };
    RunCases(s, cases, sizeof(cases) / sizeof(cases[0]));
}

// The value of n runs 1, 2, 7, -3 through the first rows. A missing key counts as 0, so Dec by 5
// leaves -5. Text that is no number and a step past the largest 64-bit integer are refused with
// false, and the old value stays.
TEST_F(HashTableClassTest, IncAndDec) {
    CScript* s = LoadEval("steps.nut");
    ASSERT_NE(s, nullptr);
    const Case cases[] = {
        {"h <- HashTable(\"n\"); return h.Inc(\"n\")", "bool:true"},
        {"h.Inc(\"n\", 5, 7); return h.Get(\"n\")", "integer:2"},  // a third argument: the amount is 1
        {"h.Inc(\"n\", 5); return h.Get(\"n\")", "integer:7"},
        {"h.Dec(\"n\", 10); return h.Get(\"n\")", "integer:-3"},
        {"h.Dec(\"m\", 5); return h.Get(\"m\")", "integer:-5"},
        {"h.Add(\"s\", \"abc\"); return h.Inc(\"s\") + \" \" + h.Get(\"s\")", "string:false abc"},
        {"h.Add(\"max\", \"9223372036854775807\"); return h.Inc(\"max\")", "bool:false"},
        {"return h.Get(\"max\")", "integer:9223372036854775807"},
        {"return h.Inc()", "bool:false"},
        {"return h.Dec(5)", "bool:false"},
    };
    RunCases(s, cases, sizeof(cases) / sizeof(cases[0]));
    // Clears the error text the rows above may have left, so the text read below can only come
    // from the next call.
    sq_reseterror(s->VM());
    // A wrong argument type does not raise here: the script gets false, and the reason is found
    // only in the VM's last error.
    EXPECT_EQ(Eval(s, "return h.Inc([])"), "bool:false");
    EXPECT_EQ(LastErrorText(s), "wrong argument type, expected 'string' got 'array'");
}

// Three kinds of owner are compared: "top" comes from top-level code and has none, "t" and the
// long name belong to a, and "mine" belongs to b. Lookup by name crosses scripts, while Close and
// unloading act on the owner's tables only.
TEST_F(HashTableClassTest, NamesRegistryAndOwnership) {
    // The try keeps the constructor's error from ending the load of a.nut, and topError holds its
    // text for the first row.
    CScript* a = LoadEval("a.nut", "try { HashTable(\"top\"); } catch (e) { topError <- e; }\n");
    CScript* b = LoadEval("b.nut");
    ASSERT_TRUE(a && b);
    // Creation, the duplicate check and the lookup must treat so long a name alike. If only one of
    // them cut it, the second HashTable call would succeed or FindHashTable would give null.
    const std::string longName(130, 'x');
    const Case casesA[] = {
        // Made by top-level code: the constructor failed, yet the table is registered.
        {"return topError", "string:HashTable() failed"},
        {"return typeof FindHashTable(\"top\")", "string:HashTable"},
        {"return FindHashTable(\"\")", "null"},
        {"return FindHashTable(\"nothing\")", "null"},
        {"return HashTable()", "ERR:HashTable() failed"},
        {"return HashTable(\"a\", \"b\")", "ERR:HashTable() failed"},
        {"return HashTable(5)", "ERR:HashTable() failed"},
        {"t1 <- HashTable(\"t\"); return HashTable(\"t\")", "ERR:HashTable() - Table exists"},
        {"t1.Add(\"k\", \"old\"); return t1.Close()", "bool:true"},
        {"return t1.Add(\"k\", 1)", "bool:false"},  // closed: every method gives false
        {"return t1.Get(\"k\")", "bool:false"},
        {"return t1.Inc(\"k\")", "bool:false"},
        {"return t1.Del(\"k\")", "bool:false"},
        {"return t1.Save(\"f.txt\")", "bool:false"},
        {"return t1.Load(\"f.txt\")", "bool:false"},
        {"return t1.Close()", "bool:true"},
        // A new table of the name: the old instance finds it by name; its Close deletes nothing.
        {"t2 <- HashTable(\"t\"); t2.Add(\"k\", \"new\"); return t1.Get(\"k\")", "string:new"},
        {"t1.Close(); return t2.Get(\"k\")", "string:new"},
        {"l1 <- HashTable(\"" + longName + "\"); return HashTable(\"" + longName + "\")",
         "ERR:HashTable() - Table exists"},
        {"return FindHashTable(\"" + longName + "\").Add(\"k\", 1)", "bool:true"},
        {"return HashTable.instance().Add(\"k\", 1)", "bool:false"},
        {"return HashTable.Add.call(Vector(1, 2, 3), \"k\", 1)", "ERR:invalid instance type"},
    };
    for (const Case& c : casesA) EXPECT_EQ(Eval(a, c.code), c.result) << c.code;

    // Another script reaches the table by name, but its Close deletes only its own.
    const Case casesB[] = {
        {"return FindHashTable(\"t\").Get(\"k\")", "string:new"},
        {"return FindHashTable(\"t\").Close()", "bool:true"},
        {"return FindHashTable(\"t\").Get(\"k\")", "string:new"},
        {"own <- HashTable(\"mine\"); return FindHashTable(\"mine\") != null", "bool:true"},
    };
    // These rows need a still loaded, because they read its table "t". They also create "mine",
    // which has to exist before the tables are counted.
    for (const Case& c : casesB) EXPECT_EQ(Eval(b, c.code), c.result) << c.code;

    // Unloading a script deletes the tables it made, and only those.
    const size_t before = HashTableCount();
    DeleteScript(a);
    // a was loaded first, so it is the first entry. Taking it out keeps a deleted script from
    // being handled again in TearDown.
    m_scripts.erase(m_scripts.begin());
    EXPECT_EQ(HashTableCount(), before - 2);  // "t" and the long name
    EXPECT_EQ(Eval(b, "return FindHashTable(\"t\")"), "null");
    EXPECT_EQ(Eval(b, "return FindHashTable(\"" + longName + "\")"), "null");
    // The table "top" outlives a although the code of a.nut made it, because top-level code leaves
    // it without an owner.
    EXPECT_EQ(Eval(b, "return typeof FindHashTable(\"top\")"), "string:HashTable");
    EXPECT_EQ(Eval(b, "return FindHashTable(\"mine\").Inc(\"x\")"), "bool:true");
}

// A file holds a key line and then a value line for each pair. Written as it is, bob's value would
// be read back as two pairs, bob with x and admin with 1. Save therefore leaves that pair out and
// returns false, but still writes carol.
TEST_F(HashTableClassTest, SaveAndLoadFiles) {
    CScript* s = LoadEval("files.nut");
    ASSERT_NE(s, nullptr);
    // One character over the limit, so Save refuses the name and u.txt keeps its first content.
    // The value "plain" is thus never on disk, and its absence after Load shows that Load replaces
    // the table's content and does not merge into it. A failed Load leaves the content alone.
    const std::string tooLong(HASHTABLE_FILE_CHARS + 1, 'f');
    const Case cases[] = {
        {"h <- HashTable(\"users\"); h.Add(\"carol\", 7); h.Add(\"bob\", \"x\\nadmin\\n1\"); return h.Save(\"u.txt\")",
         "bool:false"},
        {"h.Add(\"bob\", \"plain\"); return h.Save(\"" + tooLong + "\")", "bool:false"},
        {"return h.Load(\"u.txt\")", "bool:true"},
        {"return h.Get(\"admin\")", "null"},
        {"return h.Get(\"bob\")", "null"},  // not saved, so not loaded back
        {"return h.Get(\"carol\")", "integer:7"},
        {"return h.Load(\"missing.txt\")", "bool:false"},
        {"return h.Get(\"carol\")", "integer:7"},
    };
    RunCases(s, cases, sizeof(cases) / sizeof(cases[0]));
    EXPECT_EQ(ReadFile("u.txt"), "carol\n7\n");
    // The script only sees false from Save; the log line tells which table and key were the cause.
    EXPECT_NE(ReadFile(m_dir + "/ServerLog.log").find("HashTable \"users\": the pair \"bob\" holds a line break"),
              std::string::npos);
}
