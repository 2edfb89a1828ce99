// The script data store and its natives as scripts see them in a real VM.
#include <gtest/gtest.h>

#include <string>

#include "api/native_registry.h"
#include "api/script_api.h"
#include "script/binding.h"
#include "script/script_data.h"
#include "script_vm_fixture.h"

namespace {

using Case = SSnippetCase;

// The data store is process-wide and outlives the VM, so it is emptied before the API is installed
// and again after the VM is detached. Without the first release, data left by an earlier test
// would upset the exact count checked below.
class ScriptDataTest : public NativesVMTest {
protected:
    void SetUp() override {
        ReleaseAllScriptData();
        NativesVMTest::SetUp();
    }
    void TearDown() override {
        NativesVMTest::TearDown();
        ReleaseAllScriptData();
    }
};

}  // namespace

TEST_F(ScriptDataTest, NativesStoreTextAndNumbers) {
    const std::string longName(130, 'n');
    // Both calls pass all 130 characters, and the name must be cut the same way each time: the
    // second call has to overwrite the first one's datum with 2 instead of making another.
    const std::string setLong =
        "return SetScriptData(\"" + longName + "\", 1) && SetScriptData(\"" + longName + "\", 2)";
    const std::string getLong = "return GetScriptData(\"" + longName + "\")";
    // The cases share one store and run in order, so later ones build on what earlier ones left.
    // "n" starts at 7 and goes 10, 11, 10, 9: a step counts when it is a number and the sole
    // argument after the name, so (5, 9) and ("x") both step by 1. Numeric text comes back as an
    // integer, "-12" + 1 giving -11, but 5.0 comes back as the string "5.000000", since a float
    // would read "5" here. A failed step leaves the value alone.
    const Case cases[] = {
        {"SetScriptData(\"a\", 5); local v = GetScriptData(\"a\"); return typeof v + \" \" + v", true, "integer 5",
         nullptr},
        {"SetScriptData(\"a\", 5.0); return GetScriptData(\"a\")", true, "5.000000", nullptr},
        {"SetScriptData(\"a\", \"-12\"); return GetScriptData(\"a\") + 1", true, "-11", nullptr},
        {"SetScriptData(\"a\", \"12a\"); return GetScriptData(\"a\")", true, "12a", nullptr},
        {"SetScriptData(\"a\", \"\"); return typeof GetScriptData(\"a\")", true, "string", nullptr},
        {"return SetScriptData(\"b\", true)", true, "false", nullptr},
        {"return GetScriptData(\"b\")", true, "null", nullptr},
        {"return GetScriptData(\"A\")", true, "null", nullptr},  // names keep their letter case
        {"SetScriptData(\"n\", 7); return IncScriptData(\"n\", 3) + \" \" + GetScriptData(\"n\")", true, "true 10",
         nullptr},
        {"return IncScriptData(\"n\") + \" \" + GetScriptData(\"n\")", true, "true 11", nullptr},
        {"return DecScriptData(\"n\", 5, 9) + \" \" + GetScriptData(\"n\")", true, "true 10", nullptr},  // step 1
        {"return DecScriptData(\"n\", \"x\") + \" \" + GetScriptData(\"n\")", true, "true 9", nullptr},
        {"SetScriptData(\"s\", \"abc\"); return IncScriptData(\"s\") + \" \" + GetScriptData(\"s\")", true, "false abc",
         nullptr},
        {"return IncScriptData(\"missing\")", true, "false", nullptr},
        {"return IncScriptData()", true, "false", nullptr},
        {"return IncScriptData(5)", true, "false", "wrong argument type, expected 'string' got '5'"},
        // 64-bit numbers, checked: beyond the range the text is no number.
        {"SetScriptData(\"big\", \"9223372036854775807\"); return IncScriptData(\"big\") + \" \" + "
         "GetScriptData(\"big\")",
         true, "false 9223372036854775807", nullptr},
        {"SetScriptData(\"big\", \"-9223372036854775808\"); return DecScriptData(\"big\")", true, "false", nullptr},
        {"SetScriptData(\"big\", \"9223372036854775808\"); local v = GetScriptData(\"big\"); return typeof v + \" \" + "
         "v",
         true, "string 9223372036854775808", nullptr},
        {"SetScriptData(\"big\", 4000000000); return GetScriptData(\"big\")", true, "4000000000", nullptr},
        {setLong.c_str(), true, "true", nullptr},
        {getLong.c_str(), true, "2", nullptr},
        {"return DelScriptData(\"a\") + \" \" + DelScriptData(\"a\")", true, "true false", nullptr},
    };
    RunCases(cases, sizeof(cases) / sizeof(cases[0]));
    // The 130-character name made one datum, cut to 127.
    const CScriptDatum* datum = FindScriptDatum(std::string(127, 'n'));
    ASSERT_NE(datum, nullptr);
    EXPECT_EQ(std::string(datum->value), "2");
    EXPECT_EQ(ScriptDataCount(), 4u);  // n, s, big and the long name
}

TEST(ScriptDataStoreTest, SlotsHintAndNames) {
    ReleaseAllScriptData();
    CScriptDatum* made[10];
    // In an empty store ids follow the order of creation, so made[i] sits in slot i.
    for (int i = 0; i < 10; ++i) made[i] = CreateScriptDatum(("d" + std::to_string(i)).c_str(), "v");
    EXPECT_EQ(made[9]->id, 9u);
    EXPECT_TRUE(DeleteScriptDatum(made[3]));
    // Slot 3 is free by now, so there is nothing to delete and the call reports false.
    EXPECT_FALSE(DeleteScriptDatum(LookupScriptDatum(3)));
    // The freed slot 3 is taken again before the untouched slot 10.
    CScriptDatum* again = CreateScriptDatum("d3", "w");
    EXPECT_EQ(again->id, 3u);
    EXPECT_EQ(FindScriptDatum("d3"), again);
    EXPECT_EQ(FindScriptDatum("D3"), nullptr);
    // Two data of one name: the first in slot order answers, and the second once it is gone.
    CScriptDatum* twin = CreateScriptDatum("d5", "twin");
    // A second "d5" was not refused. Slots 0 to 9 were all taken again, so the twin sits after
    // slot 5 and stays hidden from a search by name until made[5] is deleted.
    EXPECT_EQ(FindScriptDatum("d5"), made[5]);
    EXPECT_TRUE(DeleteScriptDatum(made[5]));
    EXPECT_EQ(FindScriptDatum("d5"), twin);
    EXPECT_EQ(LookupScriptDatum(65535), nullptr);
    ReleaseAllScriptData();
    EXPECT_EQ(ScriptDataCount(), 0u);
    EXPECT_EQ(FindScriptDatum("d3"), nullptr);
}

TEST(ScriptDataStoreTest, TheSlotAfterTheLastCannotBeTaken) {
    ReleaseAllScriptData();
    // Fills the store to the brim; the name is the slot number, which lets the lookup of "65534"
    // below check name and id together.
    for (size_t i = 0; i < MAX_SCRIPT_DATA; ++i) ASSERT_NE(CreateScriptDatum(std::to_string(i).c_str(), ""), nullptr);
    // With no slot left, the hint equals the slot count, an index that belongs to no slot, and the
    // next creation must give null instead of writing there.
    EXPECT_EQ(ScriptDataHint(), MAX_SCRIPT_DATA);
    EXPECT_EQ(CreateScriptDatum("one more", ""), nullptr);
    EXPECT_EQ(FindScriptDatum("65534")->id, 65534u);
    ReleaseAllScriptData();
}
