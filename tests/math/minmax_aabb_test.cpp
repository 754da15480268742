#include "math/minmax_aabb.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

const MinMaxAABB Unit(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));

}  // namespace

TEST(MinMaxAABB, IntersectsInclusivelyAndRefusesASeparationOnAnyAxis)
{
    struct Case {
        MinMaxAABB other;
        bool intersects;
    };
    const Case cases[] = {
        {{{1.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 1.0f}}, true},     // shared face
        {{{1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}}, true},     // shared corner
        {{{0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f}}, true},  // inside
        {{{1.01f, 0.0f, 0.0f}, {2.0f, 1.0f, 1.0f}}, false},   // other.min > max on x
        {{{0.0f, -2.0f, 0.0f}, {1.0f, -0.01f, 1.0f}}, false}, // min > other.max on y
        {{{0.0f, 0.0f, 1.5f}, {1.0f, 1.0f, 2.5f}}, false},    // apart on z
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Unit.Intersects(c.other), c.intersects) << c.other.min.x << " " << c.other.min.y;
        EXPECT_EQ(c.other.Intersects(Unit), c.intersects);
    }
}

TEST(MinMaxAABB, IntersectionIsTheOverlapAndLeavesTheOutputAloneWhenApart)
{
    const MinMaxAABB other(Vector3f(0.5f, -1.0f, 0.25f), Vector3f(3.0f, 0.5f, 0.75f));
    MinMaxAABB overlap;
    ASSERT_TRUE(Unit.Intersection(other, overlap));
    EXPECT_EQ(overlap.min, Vector3f(0.5f, 0.0f, 0.25f));
    EXPECT_EQ(overlap.max, Vector3f(1.0f, 0.5f, 0.75f));

    // Touching boxes overlap in a flat box.
    MinMaxAABB flat;
    ASSERT_TRUE(Unit.Intersection(MinMaxAABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(2.0f, 1.0f, 1.0f)), flat));
    EXPECT_EQ(flat.min.x, 1.0f);
    EXPECT_EQ(flat.max.x, 1.0f);

    const MinMaxAABB sentinel(Vector3f(7.0f, 7.0f, 7.0f), Vector3f(8.0f, 8.0f, 8.0f));
    MinMaxAABB untouched = sentinel;
    EXPECT_FALSE(Unit.Intersection(MinMaxAABB(Vector3f(2.0f, 0.0f, 0.0f), Vector3f(3.0f, 1.0f, 1.0f)), untouched));
    EXPECT_EQ(untouched.min, sentinel.min);
    EXPECT_EQ(untouched.max, sentinel.max);

    // The output may be one of the inputs.
    MinMaxAABB inPlace = Unit;
    ASSERT_TRUE(inPlace.Intersection(other, inPlace));
    EXPECT_EQ(inPlace.min, overlap.min);
    EXPECT_EQ(inPlace.max, overlap.max);
}

TEST(MinMaxAABB, EncapsulateGrowsEachAxisAndANaNCoordinateLeavesItsAxis)
{
    // An empty box takes the first point as its whole box.
    MinMaxAABB box(Maths::InfinityVector, -Maths::InfinityVector);
    box.Encapsulate(Vector3f(1.0f, -2.0f, 3.0f));
    EXPECT_EQ(box.min, Vector3f(1.0f, -2.0f, 3.0f));
    EXPECT_EQ(box.max, Vector3f(1.0f, -2.0f, 3.0f));

    struct Case {
        Vector3f point;
        Vector3f min;
        Vector3f max;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},       // inside: unchanged
        {{-1.0f, 2.0f, 0.5f}, {-1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 1.0f}},     // below on x, above on y
        {{nan, 5.0f, -3.0f}, {0.0f, 0.0f, -3.0f}, {1.0f, 5.0f, 1.0f}},      // NaN x: that axis stays
        {{-0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},      // -0 is not below 0
    };
    for (const Case& c : cases) {
        MinMaxAABB grown = Unit;
        grown.Encapsulate(c.point);
        EXPECT_EQ(grown.min, c.min) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_EQ(grown.max, c.max) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
    MinMaxAABB zero = Unit;
    zero.Encapsulate(Vector3f(-0.0f, 0.5f, 0.5f));
    EXPECT_FALSE(std::signbit(zero.min.x));
}

TEST(MinMaxAABB, EncapsulateAABBGrowsByBothCornersOfTheOtherBox)
{
    MinMaxAABB box = Unit;
    box.EncapsulateAABB(AABB(Vector3f(2.0f, 0.5f, 0.5f), Vector3f(0.5f, 0.25f, 2.0f)));
    EXPECT_EQ(box.min, Vector3f(0.0f, 0.0f, -1.5f));
    EXPECT_EQ(box.max, Vector3f(2.5f, 1.0f, 2.5f));

    MinMaxAABB empty(Maths::InfinityVector, -Maths::InfinityVector);
    empty.EncapsulateAABB(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(empty.min, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(empty.max, Vector3f(1.0f, 2.0f, 3.0f));
}

TEST(MinMaxAABB, ToAABBIsTheCentreAndHalfSizes)
{
    const AABB box = MinMaxAABB(Vector3f(-1.0f, 2.0f, 0.25f), Vector3f(3.0f, 2.0f, 1.0f)).ToAABB();
    EXPECT_EQ(box.center, Vector3f(1.0f, 2.0f, 0.625f));
    EXPECT_EQ(box.extents, Vector3f(2.0f, 0.0f, 0.375f));

    // A box across the whole float range: the span overflows to infinity as a float sum does,
    // and the centre of a symmetric span is 0.
    const AABB wide = MinMaxAABB(Vector3f(-FLT_MAX, -FLT_MAX, 1.0f), Vector3f(FLT_MAX, FLT_MAX, 1.0f)).ToAABB();
    EXPECT_EQ(wide.center, Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(std::isinf(wide.extents.x));
    EXPECT_EQ(wide.extents.z, 0.0f);
}
