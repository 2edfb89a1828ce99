/*
 * Pins the vector type's arithmetic, its tolerance in comparisons and its strict ordering, with
 * values that are easy to check by hand.
 */
#include "world/world_values.h"

#include <gtest/gtest.h>

TEST(WorldVector, ArithmeticAndComparisons) {
    CVector3 a(1.0f, 2.0f, 2.0f);
    CVector3 b(4.0f, 6.0f, 2.0f);
    // The result is the second argument minus the first: 4 - 1 = 3 and 6 - 2 = 4, so the distance
    // is 5.
    CVector3 d = VectorDifference(a, b);
    EXPECT_EQ(d.x, 3.0f);
    EXPECT_EQ(d.y, 4.0f);
    EXPECT_EQ(d.z, 0.0f);
    EXPECT_FLOAT_EQ(VectorDistance(a, b), 5.0f);
    EXPECT_FLOAT_EQ(a.Length(), 3.0f);
    EXPECT_TRUE((a * 2.0f) == CVector3(2.0f, 4.0f, 4.0f));
    EXPECT_TRUE((b / 2.0f) == CVector3(2.0f, 3.0f, 1.0f));
    EXPECT_TRUE(CVector3(1e-6f, -1e-6f, 0.0f).IsZero());
    EXPECT_FALSE(CVector3(1e-5f, 0.0f, 0.0f).IsZero());
    EXPECT_TRUE(CVector3(1.0f, 1.0f, 1.0f) == CVector3(1.0f + 5e-7f, 1.0f, 1.0f - 5e-7f));
    EXPECT_TRUE(CVector3(1.0f, 1.0f, 1.0f) != CVector3(1.001f, 1.0f, 1.0f));
    EXPECT_TRUE(CVector3(2.0f, 2.0f, 2.0f) > CVector3(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(CVector3(2.0f, 2.0f, 1.0f) > CVector3(1.0f, 1.0f, 1.0f));  // strictly, every component
}
