#include "math/minmax_aabb.h"

#include <gtest/gtest.h>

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
