/*
 * Checks an axis-aligned box held as a centre and half-sizes: corner order, overlap, containment,
 * nearest point and finiteness. Expected results are worked out by hand, and the overlap and
 * containment tests share one constant box, so no test depends on another having run. Where two
 * functions answer related questions, such as the strict and inclusive overlap or the two distance
 * calls, the same inputs go through both.
 */
#include "math/aabb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/math/math_expectations.h"

namespace {

// The second argument is the half-size, so this box spans -1 to 1 on each axis and is 2 wide.
const AABB UnitBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));

}  // namespace

TEST(AABB, CornersFollowTheBitNumbering)
{
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 1.0f, 2.0f));
    Vector3f corners[8];
    box.GetCorners(corners);
    EXPECT_EQ(corners[0], Vector3f(0.5f, 1.0f, 1.0f));  // centre - extents
    EXPECT_EQ(corners[7], Vector3f(1.5f, 3.0f, 5.0f));  // centre + extents
    EXPECT_EQ(corners[1], Vector3f(1.5f, 1.0f, 1.0f));  // bit 0: +x
    EXPECT_EQ(corners[2], Vector3f(0.5f, 3.0f, 1.0f));  // bit 1: +y
    EXPECT_EQ(corners[5], Vector3f(1.5f, 1.0f, 5.0f));  // bits 0 and 2: +x, +z
}

TEST(AABB, OverlapIsStrictUnlessInclusive)
{
    // Only the centre varies, since the other box also has half-size 1. The two touch when their
    // centres are 1 + 1 = 2 apart on an axis, and 2.01 on z already parts them.
    struct Case {
        Vector3f otherCenter;
        bool strict;
        bool inclusive;
    };
    const Case cases[] = {
        {{2.0f, 0.0f, 0.0f}, false, true},    // faces touch on x
        {{0.0f, -2.0f, 0.0f}, false, true},   // faces touch on y
        {{2.0f, 2.0f, 2.0f}, false, true},    // corners touch
        {{1.5f, 0.5f, -1.0f}, true, true},    // overlap
        {{0.0f, 0.0f, 2.01f}, false, false},  // apart on z only
    };
    for (const Case& c : cases) {
        const AABB other(c.otherCenter, Vector3f(1.0f, 1.0f, 1.0f));
        EXPECT_EQ(IntersectAABB(UnitBox, other), c.strict) << c.otherCenter.x << " " << c.otherCenter.y;
        // Swapping the operands must not change the answer.
        EXPECT_EQ(IntersectAABB(other, UnitBox), c.strict);
        EXPECT_EQ(IntersectAABBInclusive(UnitBox, other), c.inclusive);
    }
}

TEST(AABB, ContainsPointsOnItsFacesAndIsInsideIncludesSharedFaces)
{
    EXPECT_TRUE(UnitBox.Contains(Vector3f(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(UnitBox.Contains(Vector3f(-1.0f, 1.0f, -1.0f)));  // a corner
    EXPECT_TRUE(UnitBox.Contains(Vector3f(0.2f, -0.3f, 0.9f)));
    EXPECT_FALSE(UnitBox.Contains(Vector3f(0.0f, 1.0001f, 0.0f)));
    EXPECT_FALSE(UnitBox.Contains(Vector3f(0.0f, 0.0f, -1.0001f)));

    EXPECT_TRUE(AABB(Vector3f(0.5f, 0.0f, 0.0f), Vector3f(0.5f, 1.0f, 1.0f)).IsInside(UnitBox));  // shares 5 faces
    EXPECT_TRUE(UnitBox.IsInside(UnitBox));
    // This box spans 0.1 to 1.1 on x, so it overlaps UnitBox but sticks out by 0.1.
    EXPECT_FALSE(AABB(Vector3f(0.6f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)).IsInside(UnitBox));
    EXPECT_FALSE(UnitBox.IsInside(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f))));
}

TEST(AABB, ClosestPointAndSquaredDistanceAgree)
{
    // Spans x 0 to 2, y -2 to 2 and z -1.5 to -0.5. The nearest point is the query clamped to
    // these ranges axis by axis.
    const AABB box(Vector3f(1.0f, 0.0f, -1.0f), Vector3f(1.0f, 2.0f, 0.5f));
    struct Case {
        Vector3f point;
        Vector3f closest;
        float sqrDistance;
    };
    const Case cases[] = {
        {{1.5f, -1.0f, -1.2f}, {1.5f, -1.0f, -1.2f}, 0.0f},  // inside: itself and 0
        {{2.0f, 2.0f, -0.5f}, {2.0f, 2.0f, -0.5f}, 0.0f},    // on a corner
        {{4.0f, 1.0f, -1.0f}, {2.0f, 1.0f, -1.0f}, 4.0f},    // beyond +x
        {{1.0f, -5.0f, -1.0f}, {1.0f, -2.0f, -1.0f}, 9.0f},  // beyond -y
        {{-1.0f, 3.0f, 1.5f}, {0.0f, 2.0f, -0.5f}, 1.0f + 1.0f + 4.0f},  // corner region
    };
    for (const Case& c : cases) {
        Vector3f closest;
        // A squared distance can't be negative, so an output left unwritten fails the comparison.
        float sqrDistance = -1.0f;
        AABB::ClosestPoint(c.point, box, closest, sqrDistance);
        EXPECT_EQ(closest, c.closest) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_FLOAT_EQ(sqrDistance, c.sqrDistance);
        EXPECT_FLOAT_EQ(AABB::SqrDistanceToPoint(c.point, box), c.sqrDistance);
    }
}

TEST(AABB, IsFiniteFailsOnAnyInfinityOrNaNAmongTheSixFloats)
{
    EXPECT_TRUE(AABB(Vector3f(1, -2, 3), Vector3f(0, 4, 5)).IsFinite());
    const float bad[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (const float value : bad) {
        for (int component = 0; component < 6; ++component) {
            float floats[6] = {1, 2, 3, 4, 5, 6};
            // Exactly one float is bad per box, three in the centre and three in the extents, so
            // skipping any component would let one of the boxes pass as finite.
            floats[component] = value;
            const AABB box(Vector3f(floats[0], floats[1], floats[2]), Vector3f(floats[3], floats[4], floats[5]));
            EXPECT_FALSE(box.IsFinite()) << "component " << component << " value " << value;
        }
    }
}
