/*
 * Calls the helpers behind the script value classes directly, with no VM, and checks how they
 * narrow numbers, then checks the table of script constants. The narrowing tests pin the results
 * for values outside the target range, where a plain C++ conversion could give something else or
 * be undefined. The constant tests look up each table entry by its own name and compare a sample
 * with fixed values.
 */
#include "api/value_classes.h"
#include "core/containers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "api/constants.h"

TEST(ValueClassRecords, ColourKeepsLowBytes) {
    Colour c = MakeColour(300, -1, 2);
    EXPECT_EQ(c.r, 44);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 2);
    EXPECT_EQ(c.a, 255);
}

TEST(ValueClassRecords, VectorScreenGoesThroughSixteenBits) {
    // Both inputs exceed the signed 16-bit maximum of 32767 and wrap by 65536: 70000 - 65536 =
    // 4464 and 40000 - 65536 = -25536. Values already in range, such as -1 and 32767 below, pass
    // unchanged.
    VectorScreen v = MakeVectorScreen(70000, 40000);
    EXPECT_EQ(v.x, 4464);
    EXPECT_EQ(v.y, -25536);
    EXPECT_EQ(v.z, 0);
    v = MakeVectorScreen(-1, 32767);
    EXPECT_EQ(v.x, -1);
    EXPECT_EQ(v.y, 32767);
}

TEST(ValueClassRecords, TruncationTowardZeroAndSaturation) {
    EXPECT_EQ(TruncateToInt64(1.9), 1);
    EXPECT_EQ(TruncateToInt64(-1.9), -1);
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these inputs
    // need results of their own: 0 for NaN and the nearest 64-bit limit for the rest.
    EXPECT_EQ(TruncateToInt64(std::nan("")), 0);
    EXPECT_EQ(TruncateToInt64(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TruncateToInt64(-1e300), std::numeric_limits<int64_t>::min());
}

TEST(ScriptConstants, TableHasEveryNameOnceWithItsValue) {
    // The count is fixed here, so adding or removing a constant means changing this number too.
    EXPECT_EQ(g_scriptConstantCount, 260u);
    for (size_t i = 0; i < g_scriptConstantCount; ++i) {
        // Addresses are compared, not values. If two entries shared a name, the lookup would
        // return the same entry for both, and the check would fail for the other one.
        EXPECT_EQ(FindScriptConstant(g_scriptConstants[i].name), &g_scriptConstants[i])
            << "duplicate " << g_scriptConstants[i].name;
    }
    struct {
        const char* name;
        int value;
    } sample[] = {
        {"PARTREASON_DISCONNECTED", 0},
        {"PARTREASON_CRASHED", 4},
        {"BANTYPE_QFID", 3},
        {"VEHADDON_BOATCANNON", 4},
        {"DOOR_DRIVERREAR", 16},
        {"HANDLING_REARLIGHTS", 26},
        {"BODYPART_HEAD", 6},
        {"WEAPONINFO_MODELID", 13},
        {"MAX_PLAYERS", 128},
        {"MAX_VEHICLES", 2500},
        {"MAX_SPRITES", 1000},
        {"INVALID_TRAIN_ID", 255},
        {"WEP_FALL", 21},
        {"VEH_LANDSTALKER", 90},
        {"VEH_GHOST", 150},
        {"SURFACE_WET_WET", 24},
        {"KEY_ONFOOT_AIM", 1024},
        {"KEY_INCAR_LOOKLEFT", 8192},
        {"BLIP_AMMU", 20},
        {"PORTLAND_HIDEOUT_GARAGE", 1},
        {"DONALD_LOVES_STASH_GARAGE", 26},
    };
    for (const auto& s : sample) {
        const ScriptConstant* c = FindScriptConstant(s.name);
        ASSERT_NE(c, nullptr) << s.name;
        EXPECT_EQ(c->value, s.value) << s.name;
    }
    EXPECT_EQ(FindScriptConstant("max_players"), nullptr);  // names are case-sensitive
}
