// The object table and the motion bookkeeping, with chosen times.
#include "world/object_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Feeds the refusal cases below. NaN compares false with everything, so a plain range check on
// speed or distance can let it through.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

class ObjectPoolTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseAllObjects(); }
};

}  // namespace

// Fills all 5000 slots, IDs 0 to 4999, then opens one gap in the middle to show that the free slot
// search returns to it.
TEST_F(ObjectPoolTest, TableFillsLowestFirstAndReusesFreedIds) {
    EXPECT_EQ(LookupObject(5000), nullptr);
    for (size_t i = 0; i < MAX_OBJECTS; ++i) {
        CObjectPool* o = AllocateObject();
        ASSERT_NE(o, nullptr) << i;
        ASSERT_EQ(o->GetId(), i);
    }
    EXPECT_EQ(AllocateObject(), nullptr);
    EXPECT_EQ(ObjectCount(), MAX_OBJECTS);
    // With no slot free the search returns the table size, one past the last ID, so callers must
    // compare it with MAX_OBJECTS before using it as an index.
    EXPECT_EQ(FindFreeObjectSlot(), MAX_OBJECTS);
    EXPECT_EQ(LookupObject(5000), nullptr);
    ASSERT_NE(LookupObject(4999), nullptr);

    CObjectPool* freed = LookupObject(17);
    EXPECT_TRUE(DeleteObject(freed));
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_EQ(LookupObject(17), nullptr);
    EXPECT_EQ(FindFreeObjectSlot(), 17u);
    CObjectPool* again = AllocateObject();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetId(), 17u);
    // A reused slot starts from the start values.
    EXPECT_EQ(again->m_model, 0);
    EXPECT_EQ(again->m_virtualWorld, 0);
    EXPECT_EQ(again->m_moveDuration, 0u);
    EXPECT_FALSE(again->IsMoving(0));

    ReleaseAllObjects();
    EXPECT_EQ(ObjectCount(), 0u);
    EXPECT_EQ(LookupObject(0), nullptr);
}

// The position field holds the target from the moment the move starts, and the origin field keeps
// where it began. Anything that needs the place on the way must work it out from origin, target
// and elapsed time, as StopMovement does.
TEST_F(ObjectPoolTest, MoveLastsDistanceOverSpeedAndStopsWhereItIs) {
    CObjectPool* o = AllocateObject();
    ASSERT_NE(o, nullptr);
    o->m_position = CVector3(10.0f, 0.0f, 0.0f);
    const uint64_t t0 = 100000;
    // 30-40-0 from the start: 50 units.
    ASSERT_TRUE(o->MoveTo(CVector3(40.0f, 40.0f, 0.0f), 10.0f, t0));
    // 50 units at 10 units per second take 5 s, stored as milliseconds.
    EXPECT_EQ(o->m_moveDuration, 5000u);
    EXPECT_EQ(o->m_moveStart, t0);
    EXPECT_FLOAT_EQ(o->m_moveOrigin.x, 10.0f);
    EXPECT_FLOAT_EQ(o->m_position.x, 40.0f);  // the target at once
    EXPECT_FLOAT_EQ(o->m_position.y, 40.0f);

    // Another move while this one runs changes nothing.
    EXPECT_FALSE(o->MoveTo(CVector3(0.0f, 0.0f, 0.0f), 1.0f, t0 + 2000));
    EXPECT_EQ(o->m_moveDuration, 5000u);
    EXPECT_FLOAT_EQ(o->m_position.x, 40.0f);

    // The end is exclusive: at exactly start + duration the move is over.
    EXPECT_TRUE(o->IsMoving(t0 + 4999));
    EXPECT_FALSE(o->IsMoving(t0 + 5000));

    // 2000 of 5000 ms: 40 % of the way.
    ASSERT_TRUE(o->StopMovement(t0 + 2000));
    // From the origin (10, 0): 10 + 0.4 * 30 = 22 and 0 + 0.4 * 40 = 16.
    EXPECT_FLOAT_EQ(o->m_position.x, 22.0f);
    EXPECT_FLOAT_EQ(o->m_position.y, 16.0f);
    EXPECT_FLOAT_EQ(o->m_position.z, 0.0f);
    // Stopping clears duration and start, which is why a second stop at the same time finds
    // nothing to do and returns false.
    EXPECT_EQ(o->m_moveDuration, 0u);
    EXPECT_EQ(o->m_moveStart, 0u);
    EXPECT_FALSE(o->StopMovement(t0 + 2000));

    // A move that has run its course leaves the object at its target.
    ASSERT_TRUE(o->MoveTo(CVector3(22.0f, 16.0f, 10.0f), 5.0f, t0 + 3000));
    // 10 units along z at 5 units per second, so the move started at t0 + 3000 ends at t0 + 5000,
    // the time of the stop below.
    EXPECT_EQ(o->m_moveDuration, 2000u);
    EXPECT_FALSE(o->StopMovement(t0 + 5000));
    EXPECT_FLOAT_EQ(o->m_position.z, 10.0f);
}

TEST_F(ObjectPoolTest, RotationStopsWrappedIntoOneTurn) {
    CObjectPool* o = AllocateObject();
    ASSERT_NE(o, nullptr);
    o->m_rotation = CVector3(0.0f, 0.0f, 350.0f);
    // The target is taken as given, not wrapped: 350 to 370 is 20 degrees forward, at 10 per
    // second 2 s. Wrapping 370 to 10 first would turn it into 340 degrees backwards.
    ASSERT_TRUE(o->RotateTo(CVector3(0.0f, 0.0f, 370.0f), 10.0f, 1000));
    EXPECT_EQ(o->m_rotateDuration, 2000u);
    EXPECT_FALSE(o->RotateTo(CVector3(0.0f, 0.0f, 0.0f), 10.0f, 1500));
    EXPECT_TRUE(o->IsRotating(2999));
    EXPECT_FALSE(o->IsRotating(3000));
    // Half-way is 360, wrapped to 0.
    const CVector3 preview = o->RotationAt(2000);
    EXPECT_FLOAT_EQ(preview.z, 0.0f);
    ASSERT_TRUE(o->StopRotation(2000));
    EXPECT_FLOAT_EQ(o->m_rotation.z, 0.0f);
    EXPECT_FALSE(o->StopRotation(2000));
    // A negative speed turns for as long as its magnitude says.
    ASSERT_TRUE(o->RotateTo(CVector3(0.0f, 90.0f, 0.0f), -45.0f, 5000));
    EXPECT_EQ(o->m_rotateDuration, 2000u);
    // A tiny negative angle reached on the way is 0, never 360.
    o->m_rotation = CVector3(0.0f, 0.0f, -0.00001f);
    // Adding 360 to -0.00001 rounds to exactly 360 in float, because neighbouring floats there are
    // about 0.00003 apart. The wrap therefore has to deal with the upper edge after the addition.
    o->m_rotateOrigin = CVector3(0.0f, 0.0f, -0.00001f);
    ASSERT_TRUE(o->StopRotation(5500));
    EXPECT_GE(o->m_rotation.z, 0.0f);
    EXPECT_LT(o->m_rotation.z, 360.0f);
}

TEST_F(ObjectPoolTest, MotionsWithoutAFiniteDurationAreRefused) {
    struct Case {
        const char* label;
        CVector3 target;
        float speed;
        bool accepted;
        uint64_t duration;
    };
    // What counts is the resulting duration, not the inputs alone. Infinite speed gives 0 ms and
    // is accepted, while 1e30 units at 1e-30 per second is too long to store and is refused. One
    // unit at speed 3 takes 333.3 ms, cut to 333.
    const Case cases[] = {
        {"speed 0", CVector3(10.0f, 0.0f, 0.0f), 0.0f, false, 0},
        {"speed -0", CVector3(10.0f, 0.0f, 0.0f), -0.0f, false, 0},
        {"speed NaN", CVector3(10.0f, 0.0f, 0.0f), NaN, false, 0},
        {"NaN target", CVector3(NaN, 0.0f, 0.0f), 1.0f, false, 0},
        {"overflowing duration", CVector3(1e30f, 0.0f, 0.0f), 1e-30f, false, 0},
        {"infinite target", CVector3(INFINITY, 0.0f, 0.0f), 1.0f, false, 0},
        {"no distance", CVector3(0.0f, 0.0f, 0.0f), 3.0f, true, 0},
        {"truncated", CVector3(1.0f, 0.0f, 0.0f), 3.0f, true, 333},
        {"infinite speed", CVector3(1.0f, 0.0f, 0.0f), INFINITY, true, 0},
    };
    for (const Case& c : cases) {
        // A fresh object per case puts both motions at the zero origin, so the same target and
        // speed must give the same duration for moving and for rotating.
        CObjectPool* o = AllocateObject();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->MoveTo(c.target, c.speed, 10), c.accepted) << c.label;
        EXPECT_EQ(o->RotateTo(c.target, c.speed, 10), c.accepted) << c.label;
        EXPECT_EQ(o->m_moveDuration, c.duration) << c.label;
        EXPECT_EQ(o->m_rotateDuration, c.duration) << c.label;
        // A refusal must come before anything is stored: the position stays at the origin and no
        // start time is set.
        if (!c.accepted) {
            EXPECT_FLOAT_EQ(o->m_position.x, 0.0f) << c.label;
            EXPECT_EQ(o->m_moveStart, 0u) << c.label;
        }
        DeleteObject(o);
    }
}

TEST_F(ObjectPoolTest, LongMotionDoesNotWrapRoundTheClock) {
    CObjectPool* o = AllocateObject();
    ASSERT_NE(o, nullptr);
    // About 1.8e19 ms from a start at 2^63: start + duration would wrap to a time long past.
    const uint64_t start = uint64_t(1) << 63;
    // 1.8e13 units at 0.001 per second is 1.8e16 s, or 1.8e19 ms, just below the 64-bit limit of
    // about 1.84e19. Comparing the elapsed time with the duration avoids the sum that would wrap.
    ASSERT_TRUE(o->MoveTo(CVector3(1.8e13f, 0.0f, 0.0f), 1e-3f, start));
    EXPECT_GT(o->m_moveDuration, UINT64_MAX - start);
    EXPECT_TRUE(o->IsMoving(start + 1000));
    // One second in, the object has covered about 0.001 units, so it must still be near the origin
    // and not behind it.
    ASSERT_TRUE(o->StopMovement(start + 1000));
    EXPECT_GE(o->m_position.x, 0.0f);
}
