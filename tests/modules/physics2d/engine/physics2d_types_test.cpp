/*
 * Checks the motion sweep and the bounding box by value, with exact comparison where a number is
 * stored or picked and a tolerance where it goes through trigonometry or division.
 */
#include "modules/physics2d/engine/physics2d_types.h"

#include <gtest/gtest.h>

#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

TEST(Sweep2D, AdvanceThenTransformAtZeroMatchesTheOldSweepAtAlpha)
{
    Sweep2D sweep;
    sweep.localCenter = {0.5f, -0.25f};
    sweep.c0 = {1.0f, 2.0f};
    sweep.c = {4.0f, -1.0f};
    sweep.a0 = 0.3f;
    sweep.a = 1.7f;
    for (float alpha : {0.0f, 0.25f, 0.6f, 0.9f}) {
        Sweep2D advanced = sweep;
        const Transform2D expected = sweep.TransformAt(alpha);
        // Advancing moves the start of the sweep to alpha, so fraction 0 of the copy must give the
        // pose that the untouched sweep has at alpha.
        advanced.Advance(alpha);
        EXPECT_EQ(advanced.startFraction, alpha);
        const Transform2D actual = advanced.TransformAt(0.0f);
        ExpectNear2D(actual.position, expected.position, 1e-5f);
        EXPECT_NEAR(actual.rotation.s, expected.rotation.s, 1e-5f);
        EXPECT_NEAR(actual.rotation.c, expected.rotation.c, 1e-5f);
    }
}

TEST(Sweep2D, NormalizeShiftsBothAnglesByWholeTurns)
{
    const float turn = Physics2DFullTurn;
    for (float a0 : {-7.0f, -0.1f, 0.0f, 3.0f, 13.0f}) {
        Sweep2D sweep;
        sweep.a0 = a0;
        sweep.a = a0 + 0.5f;
        sweep.Normalize();
        EXPECT_GE(sweep.a0, 0.0f);
        EXPECT_LT(sweep.a0, turn);
        EXPECT_NEAR(sweep.a - sweep.a0, 0.5f, 1e-5f);
        // Both angles must shift by the same number of whole turns, or the rotation swept between
        // them would change. For -7 the start becomes about 5.566, and (-7 - 5.566) / 6.283 is -2.
        const float turns = (a0 - sweep.a0) / turn;
        EXPECT_NEAR(turns, std::round(turns), 1e-4f);
    }
}

TEST(AABB2D, TouchingOverlapsContainmentIsInclusiveUnionIsComponentwise)
{
    const AABB2D a{{0.0f, 0.0f}, {1.0f, 1.0f}};
    const AABB2D touching{{1.0f, 0.5f}, {2.0f, 2.0f}};
    // A gap of 0.001 on x alone separates the boxes, although their y ranges overlap.
    const AABB2D apart{{1.001f, 0.0f}, {2.0f, 1.0f}};
    EXPECT_TRUE(Overlaps(a, touching));
    EXPECT_TRUE(Overlaps(touching, a));
    EXPECT_FALSE(Overlaps(a, apart));
    EXPECT_TRUE(a.Contains(a));
    EXPECT_TRUE(a.Contains({{0.0f, 0.2f}, {1.0f, 0.8f}}));
    EXPECT_FALSE(a.Contains({{0.0f, 0.2f}, {1.01f, 0.8f}}));
    AABB2D out;
    AABB2D::Union({{-1.0f, 2.0f}, {0.0f, 3.0f}}, {{0.5f, -1.0f}, {0.7f, 2.5f}}, out);
    EXPECT_EQ(out.lower, Vector2f(-1.0f, -1.0f));
    EXPECT_EQ(out.upper, Vector2f(0.7f, 3.0f));
}

}  // namespace
