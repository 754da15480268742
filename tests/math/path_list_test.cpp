/*
 * Checks the ways a PathList gets its paths: the default square, a path set by index, an ellipse,
 * raw points and a generator function passed in by the caller. Each test builds its own list and
 * reads it back through GetPath, often through Points, which lets one expectation compare a path's
 * size, order and exact coordinates. The sprite outline test also relies on lastCall, a global
 * that FakeGenerator overwrites on each call.
 */
#include "math/path_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/report_capture.h"

namespace {

std::vector<Vector2f> Points(const Path2D& path) { return std::vector<Vector2f>(path.begin(), path.end()); }

TEST(PathListTest, NewListHoldsTheDefaultSquare)
{
    PathList list;
    ASSERT_EQ(list.PathCount(), 1u);
    EXPECT_EQ(Points(list.GetPath(0)), (std::vector<Vector2f>{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}));
    EXPECT_EQ(list.GetPath(0).Label(), Label35);
}

TEST(PathListTest, SetPathGrowsAnEmptyListOnlyAtIndexZero)
{
    Path2D triangle(Label68);
    for (const Vector2f& p : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)})
        triangle.PushBack(p);

    PathList list;
    // A new list already holds the default square, so without Clear the SetPath below would
    // replace a path instead of growing the list.
    list.Clear();
    list.SetPath(0, triangle);
    ASSERT_EQ(list.PathCount(), 1u);
    EXPECT_EQ(list.GetPath(0).Label(), Label68);
    EXPECT_EQ(Points(list.GetPath(0)), Points(triangle));

    // Copying a path onto itself keeps it.
    list.SetPath(0, list.GetPath(0));
    EXPECT_EQ(Points(list.GetPath(0)), Points(triangle));
}

TEST(PathListTest, SetPathOutOfRangeReportsAndChangesNothing)
{
    Path2D point(Label68);
    point.PushBack({5, 5});
    // Index 1 equals the path count of a new list, so it shows that a list which already has a
    // path does not grow through SetPath.
    for (int32_t index : {1, -1, 7}) {
        PathList list;
        ReportCapture capture;
        list.SetPath(index, point);
        EXPECT_EQ(capture.CountContaining({"out of range"}), 1u) << index;
        ASSERT_EQ(list.PathCount(), 1u);
        // Four points are the default square; the rejected path has only one.
        EXPECT_EQ(list.GetPath(0).Size(), 4u);
    }
    PathList empty;
    empty.Clear();
    ReportCapture capture;
    empty.SetPath(1, point);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(empty.PathCount(), 0u);
}

TEST(PathListTest, EllipseStartsAtTheTopAndTurnsClockwise)
{
    PathList list;
    list.MakeEllipse(4, {1.0f, 2.0f}, {0.0f, 0.0f});
    ASSERT_EQ(list.PathCount(), 1u);
    // The points follow centre + (rx sin a, ry cos a) with a = 2 pi k / 4, so k = 1 gives (1, 0)
    // and k = 2 gives (0, -2).
    const Vector2f expected[4] = {{0, 2}, {1, 0}, {0, -2}, {-1, 0}};
    ASSERT_EQ(list.GetPath(0).Size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(list.GetPath(0)[k].x, expected[k].x, 1e-6f) << k;
        EXPECT_NEAR(list.GetPath(0)[k].y, expected[k].y, 1e-6f) << k;
    }
    list.MakeEllipse(3, {1.0f, 1.0f}, {10.0f, -5.0f});
    EXPECT_NEAR(list.GetPath(0)[0].x, 10.0f, 1e-6f);
    EXPECT_NEAR(list.GetPath(0)[0].y, -4.0f, 1e-6f);
}

TEST(PathListTest, SanitizeZeroesOnlyNonFinitePoints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One bad coordinate zeroes the whole point: {nan, 1} becomes {0, 0}, not {0, 1}. The largest
    // float is still finite and has to survive.
    const Vector2f points[] = {{nan, 1.0f}, {1.0f, inf}, {-inf, -inf}, {2.0f, 3.0f}, {std::numeric_limits<float>::max(), 0.0f}};
    PathList list;
    list.SetSinglePath(points, 5);
    list.SanitizePoints();
    EXPECT_EQ(Points(list.GetPath(0)), (std::vector<Vector2f>{{0, 0}, {0, 0}, {0, 0}, {2, 3},
                                                              {std::numeric_limits<float>::max(), 0}}));
}

// The sprite code's generator, faked: two paths, and a record of the settings it was given.
struct GeneratorCall {
    const void* sprite = nullptr;
    float detail = 0.0f;
    uint8_t alphaTolerance = 0;
    bool holeDetection = false;
    // Starts at a value the test does not expect, so a generator that is never called cannot pass
    // for one that received an empty list.
    uint32_t pathsBefore = 99;
    int32_t reserved = -1;
} lastCall;

void FakeGenerator(const void* sprite, float detail, uint8_t alphaTolerance, bool holeDetection, PathList& out,
                   int32_t reserved)
{
    lastCall = {sprite, detail, alphaTolerance, holeDetection, out.PathCount(), reserved};
    out.AddPath().PushBack({1.0f, 2.0f});
    Path2D& second = out.AddPath();
    second.PushBack({3.0f, 4.0f});
    second.PushBack({5.0f, 6.0f});
}

TEST(PathListTest, SpriteOutlineIsClearedFilledAndOffset)
{
    const int sprite = 0;
    PathList list;
    list.SetFromSpriteOutline(FakeGenerator, &sprite, 0.25f, 12, true, {0.0f, 0.0f});
    EXPECT_EQ(lastCall.sprite, &sprite);
    EXPECT_EQ(lastCall.detail, 0.25f);
    EXPECT_EQ(lastCall.alphaTolerance, 12);
    EXPECT_TRUE(lastCall.holeDetection);
    EXPECT_EQ(lastCall.pathsBefore, 0u);
    EXPECT_EQ(lastCall.reserved, 0);
    ASSERT_EQ(list.PathCount(), 2u);
    EXPECT_EQ(Points(list.GetPath(1)), (std::vector<Vector2f>{{3, 4}, {5, 6}}));

    // The list still holds two paths here, so a count of 2 afterwards shows that they were dropped
    // first. The offset is added to each generated point: (1, 2) + (0.5, -1) = (1.5, 1).
    list.SetFromSpriteOutline(FakeGenerator, &sprite, 0.25f, 12, false, {0.5f, -1.0f});
    ASSERT_EQ(list.PathCount(), 2u);
    EXPECT_EQ(Points(list.GetPath(0)), (std::vector<Vector2f>{{1.5f, 1.0f}}));
    EXPECT_EQ(Points(list.GetPath(1)), (std::vector<Vector2f>{{3.5f, 3.0f}, {5.5f, 5.0f}}));
}

}  // namespace
