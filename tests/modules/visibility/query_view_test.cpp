// The query view: the job grid and split rectangles, the flags and bounds it derives from the
// camera, frustum corners, clipped bounds, and the four plane-list tests against a scalar
// loop of the same rules.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "modules/visibility/query_view.h"

namespace {

using namespace Visibility;

// Looks down -z from the origin: near 1, far 3, a quarter turn wide; clip depth in [0, w].
constexpr float Perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.5f, -1.5f, 0, 0, -1, 0};
// Identity: the fourth row keeps w at 1 wherever a point lies, while the perspective matrix has w
// = -z. The view volume is then x and y in [-1, 1] and z in [0, 1].
constexpr float Orthographic[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Builds a camera at the origin in depth mode 0. Each entry of extra must hold at least four
// floats, because a whole plane is copied from it without looking at its size.
CameraDesc Camera(const float matrix[16], const std::vector<std::vector<float>>& extra = {})
{
    CameraDesc camera;
    camera.Construct();
    const float position[3] = {0, 0, 0};
    camera.SetMatrix(matrix, position, 0, 1);
    float planes[MaxExtraPlanes][4] = {};
    for (size_t i = 0; i < extra.size() && i < MaxExtraPlanes; ++i)
        std::memcpy(planes[i], extra[i].data(), sizeof(planes[i]));
    camera.SetExtraPlanes(planes, static_cast<int32_t>(extra.size()));
    return camera;
}

TEST(QueryViewTest, ChooseSplitGridGivesTheLeastWastefulGrid)
{
    // Entry count - 1 holds columns, then rows. The product may exceed the count: 5 jobs get 3 by
    // 2 with one cell left over, and 10 get 4 by 3 with two left over.
    const int32_t expected[16][2] = {{1, 1}, {2, 1}, {3, 1}, {2, 2}, {3, 2}, {3, 2}, {4, 2}, {4, 2},
                                     {3, 3}, {4, 3}, {4, 3}, {4, 3}, {4, 4}, {4, 4}, {4, 4}, {4, 4}};
    for (int32_t count = 1; count <= 16; ++count) {
        int32_t columns = 0, rows = 0;
        ChooseSplitGrid(count, columns, rows);
        EXPECT_EQ(columns, expected[count - 1][0]) << count;
        EXPECT_EQ(rows, expected[count - 1][1]) << count;
    }
}

TEST(QueryViewTest, JobsTakeTheirSplitRectanglesDownTheColumns)
{
    const CameraDesc camera = Camera(Perspective);
    struct Case {
        int32_t count, index;
        // Start x, start y, end x, end y in the 64 by 64 view.
        int32_t rect[4];
    };
    // Five and six jobs both use 3 columns by 2 rows, with column edges at 0, 32, 48 and 64. Jobs
    // are numbered down a column first, so job 4 is column 4 / 2 = 2, row 4 % 2 = 0. With five
    // jobs the cell below job 4 stays empty, and job 3 widens from 32..48 to 32..64 to cover it.
    const Case cases[] = {
        {6, 0, {0, 0, 32, 32}},
        {6, 4, {48, 0, 64, 32}},
        {5, 4, {48, 0, 64, 32}},   // no neighbour below it: still one column
        {5, 2, {32, 0, 48, 32}},   // job 4 is to its right: one column
        {5, 3, {32, 32, 64, 64}},  // takes the empty grid cell to its right
        {1, 0, {0, 0, 64, 64}},
    };
    for (const Case& c : cases) {
        QueryView view;
        view.Init(camera, 0.0f, c.index, c.count, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(view.splitRect[i], c.rect[i]) << "count " << c.count << " job " << c.index << " side " << i;
    }
}

TEST(QueryViewTest, FlagsAndBoundsFollowTheCamera)
{
    QueryView orthographic;
    orthographic.Init(Camera(Orthographic), 0.0f, 0, 1, 0);
    EXPECT_EQ(orthographic.orthographic, 1);
    QueryView perspective;
    perspective.Init(Camera(Perspective), 0.0f, 0, 1, 0);
    EXPECT_EQ(perspective.orthographic, 0);
    EXPECT_EQ(perspective.nearFar, 1);
    // At the far distance of 3 the view reaches 3 to each side, so the minimum x is -3; the near
    // plane at z = -1 gives the maximum z.
    EXPECT_EQ(perspective.boundsMinimum[0], -3.0f) << "the far corners bound the view";
    EXPECT_EQ(perspective.boundsMaximum[2], -1.0f);

    QueryView margin;
    margin.Init(Camera(Perspective), 0.5f, 0, 1, 0);
    EXPECT_EQ(margin.hasMargin, 1);
    // A margin opens the bounds to the ViewUnbounded limits instead of widening them by 0.5.
    EXPECT_EQ(margin.boundsMinimum[0], -ViewUnbounded);
    EXPECT_EQ(margin.boundsMaximum[1], ViewUnbounded);

    // Dropping the planes leaves the bounds as the only test that can reject a box.
    margin.planeCount = 0;
    const float low[4] = {5, 5, 5, 1};
    const float high[4] = {6, 6, 6, 1};
    EXPECT_TRUE(margin.BoxInFrustum(low, high)) << "no plane rejects and the box is inside the bounds";
    // Open bounds are still finite: y and z fit, but x starts at 2e30, past the limit, so the box
    // is rejected.
    const float far[4] = {2e30f, 0, 0, 1};
    const float farHigh[4] = {3e30f, 1, 1, 1};
    EXPECT_FALSE(margin.BoxInFrustum(far, farHigh));
}

TEST(QueryViewTest, FrustumCornersOfASymmetricPerspectiveView)
{
    QueryView view;
    view.Init(Camera(Perspective), 0.0f, 0, 1, 0);
    // The index works as bits: 4 selects the far plane, 2 negative x and 1 negative y. Corner 5 is
    // therefore far, positive x, negative y: (3, -3, -3).
    const float expected[8][3] = {{1, 1, -1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, -1},
                                  {3, 3, -3}, {3, -3, -3}, {-3, 3, -3}, {-3, -3, -3}};
    for (int32_t i = 0; i < 8; ++i) {
        const Vector3f corner = view.FrustumCorner(i);
        EXPECT_FLOAT_EQ(corner.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(corner.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(corner.z, expected[i][2]) << i;
    }
    Vector3f near[4];
    view.NearCorners(near);
    // NearCorners has its own order: its entry 2 is (-1, -1), which FrustumCorner returns for
    // index 3.
    EXPECT_FLOAT_EQ(near[2].x, -1.0f);
    EXPECT_FLOAT_EQ(near[2].y, -1.0f);
}

TEST(QueryViewTest, ClipBoxBoundsOfABoxAcrossASidePlaneIsItsInsidePart)
{
    // The orthographic view is x and y in [-1, 1], z in [0, 1]; the margin keeps the bounds open.
    QueryView view;
    view.Init(Camera(Orthographic), 0.25f, 0, 1, 0);
    const float low[4] = {0.5f, -0.5f, 0.25f, 1};
    const float high[4] = {1.5f, 0.5f, 0.75f, 1};
    float clippedLow[4], clippedHigh[4];
    view.ClipBoxBounds(low, high, nullptr, clippedLow, clippedHigh);
    const float expectedLow[3] = {0.5f, -0.5f, 0.25f};
    // Only x is cut, from 1.5 to the side plane at 1. The margin of 0.25 does not move that plane
    // outward.
    const float expectedHigh[3] = {1.0f, 0.5f, 0.75f};
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(clippedLow[a], expectedLow[a]) << a;
        EXPECT_FLOAT_EQ(clippedHigh[a], expectedHigh[a]) << a;
    }
    const float outsideLow[4] = {2, 2, 2, 1};
    const float outsideHigh[4] = {3, 3, 3, 1};
    view.ClipBoxBounds(outsideLow, outsideHigh, nullptr, clippedLow, clippedHigh);
    // An empty result is marked by a minimum above the maximum, so callers must compare the two
    // before using the bounds.
    EXPECT_GT(clippedLow[0], clippedHigh[0]) << "nothing inside: the empty box";
}

// The tests' rules one plane at a time, the sum taken in the same order.
float ScalarDistance(const QueryView& view, int32_t plane, const float* low, const float* high, bool pVertex)
{
    // With pVertex the corner farthest along the plane's normal is taken, otherwise the nearest.
    // For plane (1, 0, 0, 1) and x from -2 to 0 these give 1 and -1: the box crosses the plane.
    // Lane 3 is 1 in both corners, so it adds the plane's offset.
    const float* p = view.testPlanes[plane];
    float sum = 0.0f;
    for (int lane = 0; lane < 4; ++lane) {
        const bool positive = p[lane] > 0.0f;
        const float corner = positive == pVertex ? high[lane] : low[lane];
        sum = lane == 0 ? p[0] * corner : sum + p[lane] * corner;
    }
    return sum;
}

TEST(QueryViewTest, PlaneListTestsAgreeWithAScalarLoopForEveryGrouping)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // With the six frustum planes this makes 6, 7, 9 and 22 planes, and subsets of 3, 4, 5 and 11,
    // so the counts leave different remainders when divided by four.
    for (const int32_t extra : {0, 1, 3, 16}) {
        std::vector<std::vector<float>> planes;
        for (int32_t i = 0; i < extra; ++i)
            planes.push_back({unit(random), unit(random), unit(random), unit(random) * 2.0f});
        QueryView view;
        // The margin opens the bounds, so BoxInFrustum depends on the planes alone, as the scalar
        // loop does.
        view.Init(Camera(Perspective, planes), 0.1f, 0, 1, 0);
        ASSERT_EQ(view.planeCount, 6 + extra);
        PlaneList subset;
        // Every second plane from the last down: the descending order shows that listed planes
        // keep the subset's order.
        for (int32_t i = view.planeCount - 1; i >= 0; i -= 2)
            subset.indices[subset.count++] = i;
        for (int trial = 0; trial < 2000; ++trial) {
            float low[4], high[4];
            for (int a = 0; a < 3; ++a) {
                const float centre = unit(random) * 4.0f;
                const float half = (unit(random) + 1.0f) * 1.5f;
                low[a] = centre - half;
                high[a] = centre + half;
            }
            low[3] = high[3] = 1.0f;
            bool inFrustum = true;
            float insideMinimum = ViewUnbounded;
            std::vector<int32_t> outside;
            for (int32_t i = 0; i < view.planeCount; ++i)
                inFrustum = inFrustum && !(ScalarDistance(view, i, low, high, true) < 0.0f);
            for (int32_t k = 0; k < subset.count; ++k) {
                const float d = ScalarDistance(view, subset.indices[k], low, high, false);
                insideMinimum = d < insideMinimum ? d : insideMinimum;
                // A distance of exactly 0 lists the plane as outside, yet BoxInsideFrustum still
                // accepts the box, since it fails only below 0.
                if (d <= 0.0f)
                    outside.push_back(subset.indices[k]);
            }
            ASSERT_EQ(view.BoxInFrustum(low, high), inFrustum) << extra << " extra planes, box " << trial;
            ASSERT_EQ(view.BoxInsideFrustum(low, high, &subset), !(insideMinimum < 0.0f)) << extra;
            PlaneList listed;
            ASSERT_EQ(view.ListPlanesOutside(low, high, listed, &subset), !outside.empty()) << extra;
            ASSERT_EQ(std::vector<int32_t>(listed.indices, listed.indices + listed.count), outside) << extra;
        }
    }
}

TEST(QueryViewTest, TheDepthModeAndPositionComeFromTheCameraAndTheNearPlaneFacesAwayFromIt)
{
    CameraDesc camera = Camera(Perspective);
    const float position[3] = {0, 0, 0};
    // Replaces the matrix set by the helper with the same one in depth mode 1.
    camera.SetMatrix(Perspective, position, 1, 1);
    QueryView view;
    view.Init(camera, 0.0f, 0, 1, 0);
    EXPECT_EQ(view.depthMode, 1);
    EXPECT_EQ(view.mirrored, 1) << "its determinant is -0.75";
    // Depth mode 1 turns row 2 into (row 2 + row 3) / 2: z <= -0.6 is in front.
    EXPECT_FLOAT_EQ(view.nearPlane[2], -1.0f);
}

}  // namespace
