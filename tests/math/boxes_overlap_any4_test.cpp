/*
 * Checks a test of four boxes at once, stored as lanes of centres and half-sizes, against a list
 * of ordinary boxes. One overlap between any lane and any listed box makes the answer true, and
 * touching faces count.
 */
#include "math/boxes_overlap_any4.h"

#include <gtest/gtest.h>

namespace {

// Four unit-half-size boxes on the x axis at x = 0, 10, 20, 30.
BoxLanes4 Centres()
{
    // The braces zero y and z, so only x needs filling.
    BoxLanes4 lanes{};
    for (int k = 0; k < 4; ++k)
        lanes.x[k] = 10.0f * float(k);
    return lanes;
}

BoxLanes4 Extents()
{
    BoxLanes4 lanes{};
    for (int k = 0; k < 4; ++k)
        lanes.x[k] = lanes.y[k] = lanes.z[k] = 1.0f;
    return lanes;
}

TEST(BoxesOverlapAny4Test, OverlapCases)
{
    struct Case {
        const char* name;
        AABB box;
        bool overlaps;
    };
    // Boxes overlap when every axis distance is at most the sum of the half-sizes. The fourth-box
    // case has distances 1, 0.5 and 0.5 against 1.25.
    const Case cases[] = {
        {"faces touch exactly on x", {{2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, true},
        {"faces touch exactly on y", {{0.0f, -2.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, true},
        {"a hair apart on z", {{0.0f, 0.0f, 2.001f}, {1.0f, 1.0f, 1.0f}}, false},
        {"only the fourth box", {{31.0f, 0.5f, -0.5f}, {0.25f, 0.25f, 0.25f}}, true},
        {"between the boxes", {{5.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, false},
        {"overlaps in x and y, not z", {{20.0f, 0.0f, 5.0f}, {1.0f, 1.0f, 1.0f}}, false},
    };
    const BoxLanes4 centres = Centres();
    const BoxLanes4 extents = Extents();
    for (const Case& c : cases)
        EXPECT_EQ(BoxesOverlapAny4(centres, extents, &c.box, 1), c.overlaps) << c.name;
}

TEST(BoxesOverlapAny4Test, AnyListedBoxDecides)
{
    const AABB boxes[] = {
        {{5.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
        {{15.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
        {{30.0f, 1.5f, 0.0f}, {0.5f, 0.5f, 0.5f}},
    };
    // The first two boxes sit midway between lanes. The third touches the lane at x = 30, as 1.5 =
    // 1 + 0.5 on y, and counts only once the count reaches it.
    EXPECT_FALSE(BoxesOverlapAny4(Centres(), Extents(), boxes, 2));
    EXPECT_TRUE(BoxesOverlapAny4(Centres(), Extents(), boxes, 3));
}

TEST(BoxesOverlapAny4Test, CountZeroIsFalseWithoutReadingTheList)
{
    EXPECT_FALSE(BoxesOverlapAny4(Centres(), Extents(), nullptr, 0));
}

}  // namespace
