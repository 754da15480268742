// Obstacle shape geometry: band slices of boxes and capsules, hulls, simplification, offsets,
// disc penetration, the box edge table and the enclosing boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/navigation/nav_geometry.h"
#include "modules/navigation/obstacle_shapes.h"

namespace {

using ObstacleShapeTuning::MaxSlicePoints;

// The 8 corners of an axis-aligned box.
std::vector<Vector3f> BoxCorners(const Vector3f& centre, const Vector3f& half)
{
    std::vector<Vector3f> corners(8);
    const float h[3] = {half.x, half.y, half.z};
    OrientedBoxCorners(corners.data(), centre, h, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    return corners;
}

std::vector<Vector2f> Hull(std::vector<Vector2f> points)
{
    std::vector<Vector2f> hull(points.size() + 1);
    hull.resize(size_t(ConvexHull2D(hull.data(), points.data(), int(points.size()))));
    return hull;
}

bool Same(const Vector2f& a, const Vector2f& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

TEST(ObstacleShapesTest, BoxSlicesTakeOnlyWhatLiesStrictlyInsideTheBand)
{
    struct Case {
        const char* name;
        Vector3f centre, half;
        float yMin, yMax;
        int points;
    };
    const Case cases[] = {
        {"wholly above the band", {0, 5, 0}, {1, 1, 1}, 0.0f, 2.0f, 0},
        {"corners exactly on both planes, edges ending on them", {0, 1, 0}, {1, 1, 1}, 0.0f, 2.0f, 0},
        {"top corners inside, vertical edges cross yMin", {0, 1, 0}, {1, 1, 1}, 1.0f, 3.0f, 8},
        {"the band cuts through the middle", {0, 1, 0}, {1, 1, 1}, 0.5f, 1.5f, 8},
    };
    for (const Case& c : cases) {
        const std::vector<Vector3f> corners = BoxCorners(c.centre, c.half);
        Vector2f points[MaxSlicePoints];
        EXPECT_EQ(SliceBoxCorners(points, corners.data(), 8, c.yMin, c.yMax), c.points) << c.name;
        float segments[4 * MaxSlicePoints];
        const int outline = BoxSliceSegments(segments, points, corners.data(), c.yMin, c.yMax, 0.5f);
        float depth = -1.0f;
        const bool touches = BoxSlicePenetration(depth, corners.data(), Vector3f(0, 0, 0), 0.5f, c.yMin, c.yMax);
        if (c.points == 0) {
            EXPECT_EQ(outline, 0) << c.name;
            EXPECT_FALSE(touches) << c.name;
            EXPECT_EQ(depth, 0.0f) << c.name;
        } else {
            EXPECT_EQ(outline, 4) << c.name;
            EXPECT_TRUE(touches) << c.name;
            EXPECT_FLOAT_EQ(depth, 1.5f) << c.name << ": the centre lies 1 inside its nearest edge";
            // Every pushed-out segment lies 1.5 from the centre, outward.
            for (int k = 0; k < outline; ++k) {
                const float mx = (segments[4 * k] + segments[4 * k + 2]) * 0.5f;
                const float mz = (segments[4 * k + 1] + segments[4 * k + 3]) * 0.5f;
                EXPECT_FLOAT_EQ(std::fabs(mx) + std::fabs(mz), 1.5f) << c.name << " segment " << k;
            }
        }
    }
    Vector2f points[MaxSlicePoints];
    EXPECT_EQ(SliceBoxCorners(points, BoxCorners({0, 1, 0}, {1, 1, 1}).data(), 7, 0.5f, 1.5f), 0)
        << "anything but 8 corners gives nothing";
}

TEST(ObstacleShapesTest, CapsuleSlices)
{
    const float r = 0.5f;
    float segment[4] = {9, 9, 9, 9};
    float radius = -1.0f;

    // Upright, segment from y 2 to 4, band up to 1.8: the lower end sphere reaches 0.3 in.
    EXPECT_EQ(SliceCapsule(segment, radius, {0, 3, 0}, {r, 1.5f, r}, {0, 1, 0}, 0.0f, 1.8f), 1);
    EXPECT_FLOAT_EQ(radius, std::sqrt(r * r - 0.2f * 0.2f));
    EXPECT_EQ(segment[0], 0.0f);
    EXPECT_EQ(segment[1], 0.0f);

    // The same capsule tilted (axis (0.6, 0.8, 0)) gives a segment from its lower end.
    EXPECT_EQ(SliceCapsule(segment, radius, {0, 3, 0}, {r, 1.5f, r}, {0.6f, 0.8f, 0}, 0.0f, 2.0f), 2);
    EXPECT_FLOAT_EQ(segment[0], -0.6f);
    EXPECT_FLOAT_EQ(segment[2], -0.6f + 1.2f * ((0.2f * r + 0.2f) / 1.6f));
    // Pointing down is the same capsule.
    float flipped[4] = {};
    float flippedRadius = 0.0f;
    EXPECT_EQ(SliceCapsule(flipped, flippedRadius, {0, 3, 0}, {r, 1.5f, r}, {-0.6f, -0.8f, 0}, 0.0f, 2.0f), 2);
    EXPECT_FLOAT_EQ(flipped[0], segment[0]);
    EXPECT_FLOAT_EQ(flipped[2], segment[2]);

    // Out of reach above and below.
    EXPECT_EQ(SliceCapsule(segment, radius, {0, 3, 0}, {r, 1.5f, r}, {0, 1, 0}, 0.0f, 1.0f), 0);
    EXPECT_EQ(SliceCapsule(segment, radius, {0, -3, 0}, {r, 1.5f, r}, {0, 1, 0}, 0.0f, 1.0f), 0);

    // ey <= r + T0 is a sphere: no cylinder part, both ends equal.
    float h = -1.0f;
    SplitCapsuleExtents(radius, h, {r, r + 0.5f * ObstacleShapeTuning::CylinderLengthThreshold, r});
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(radius, r);
    EXPECT_EQ(SliceCapsule(segment, radius, {1, 0.2f, 2}, {r, r, r}, {0.6f, 0.8f, 0}, 0.0f, 2.0f), 2);
    EXPECT_EQ(segment[0], segment[2]);
    EXPECT_EQ(segment[1], segment[3]);
    EXPECT_EQ(radius, r);

    // An agent disc beside an upright capsule through the band overlaps it by 0.2.
    float depth = 0.0f;
    EXPECT_TRUE(CapsuleSlicePenetration(depth, {0, 0, 0}, {r, 1.5f, r}, {0, 1, 0}, {0.8f, 0, 0}, 0.5f, 0.0f, 2.0f));
    EXPECT_NEAR(depth, 0.2f, 1e-6f);
    EXPECT_FALSE(CapsuleSlicePenetration(depth, {0, 0, 0}, {r, 1.5f, r}, {0, 1, 0}, {1.2f, 0, 0}, 0.5f, 0.0f, 2.0f));
}

TEST(ObstacleShapesTest, HullsSimplificationAndOffsets)
{
    // Collinear points: the two extremes; one point: nothing; two: both.
    std::vector<Vector2f> hull = Hull({{2, 2}, {0, 0}, {3, 3}, {1, 1}});
    ASSERT_EQ(hull.size(), 2u);
    EXPECT_TRUE(Same(hull[0], {0, 0}) && Same(hull[1], {3, 3}));
    EXPECT_TRUE(Hull({{1, 1}}).empty());
    EXPECT_TRUE(Hull({}).empty());
    EXPECT_EQ(Hull({{1, 1}, {0, 0}}).size(), 2u);

    // A square with duplicates and an interior point: four corners, oriented so that the left
    // normal of every edge points out.
    hull = Hull({{0, 0}, {1, 1}, {0, 1}, {1, 0}, {0.5f, 0.5f}, {1, 1}});
    ASSERT_EQ(hull.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Vector2f& a = hull[i];
        const Vector2f& b = hull[(i + 1) % 4];
        const Vector2f& c = hull[(i + 2) % 4];
        EXPECT_GT((b.y - a.y) * (c.x - a.x) - (c.y - a.y) * (b.x - a.x), 0.0f);
    }

    // A flat triangle ends as 2 points, never fewer.
    Vector2f flat[3] = {{0, 0}, {1, 0.001f}, {2, 0}};
    int count = 3;
    SimplifyPolygon2D(flat, count, 0.01f);
    EXPECT_EQ(count, 2);
    SimplifyPolygon2D(flat, count, 100.0f);
    EXPECT_EQ(count, 2);
    Vector2f square[4] = {hull[0], hull[1], hull[2], hull[3]};
    count = 4;
    SimplifyPolygon2D(square, count, 0.01f);
    EXPECT_EQ(count, 4);

    // Square corners are not bevelled: each moves out diagonally to the offset edges' corner.
    Vector2f offset[8];
    ASSERT_EQ(OffsetConvexPolygon2D(offset, square, 4, 0.5f), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(std::fabs(offset[i].x - 0.5f), 1.0f) << i;
        EXPECT_FLOAT_EQ(std::fabs(offset[i].y - 0.5f), 1.0f) << i;
    }
    // A sharp corner is bevelled into two points.
    Vector2f spike[4];
    std::vector<Vector2f> sharp = Hull({{0, 0}, {10, 0.5f}, {0, 1}, {-0.2f, 0.5f}});
    ASSERT_EQ(sharp.size(), 4u);
    std::copy(sharp.begin(), sharp.end(), spike);
    EXPECT_EQ(OffsetConvexPolygon2D(offset, spike, 4, 0.1f), 5) << "only the spike's tip is bevelled";
}

TEST(ObstacleShapesTest, DiscPenetrationOfAPolygon)
{
    const std::vector<Vector2f> square = Hull({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    struct Case {
        Vector2f point;
        bool touches;
        float depth;
    };
    const Case cases[] = {
        {{0.5f, 0}, true, 0.5f + 0.5f},   // inside: distance to the wedge's edge plus the radius
        {{0.9f, 0.1f}, true, 0.1f + 0.5f}, // deeper near the edge is shallower
        {{0, 0.25f}, true, 0.75f + 0.5f},
        {{1.2f, 0}, true, 0.3f},  // outside, within the radius
        {{2, 0}, false, 0.0f},
    };
    for (const Case& c : cases) {
        float depth = -1.0f;
        EXPECT_EQ(PolygonDiscPenetration(depth, square.data(), 4, c.point, 0.5f), c.touches) << c.point.x;
        EXPECT_NEAR(depth, c.depth, 1e-6f) << c.point.x << ", " << c.point.y;
    }
    float depth = -1.0f;
    EXPECT_FALSE(PolygonDiscPenetration(depth, square.data(), 0, {0, 0}, 0.5f));
    EXPECT_EQ(depth, 0.0f);
}

TEST(ObstacleShapesTest, BoxEdgeTableAndEnclosingBoxes)
{
    const int expected[12][2] = {{1, 0}, {3, 1}, {2, 3}, {0, 2}, {5, 4}, {7, 5},
                                 {6, 7}, {4, 6}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};
    for (int k = 0; k < 12; ++k) {
        int a = -1, b = -1;
        EXPECT_TRUE(GetBoxEdge(k, a, b));
        EXPECT_EQ(a, expected[k][0]) << k;
        EXPECT_EQ(b, expected[k][1]) << k;
    }
    int a = 0, b = 0;
    EXPECT_FALSE(GetBoxEdge(12, a, b));
    EXPECT_FALSE(GetBoxEdge(-1, a, b));
    EXPECT_EQ(a, -1);

    // Turned 45 degrees about y.
    const float c = std::sqrt(0.5f);
    const Vector3f x(c, 0, -c), y(0, 1, 0), z(c, 0, c);
    Vector3f out;
    BoxAABBExtents(out, {1, 2, 3}, x, y, z);
    EXPECT_EQ(out.x, 1.0f * c + 2.0f * 0.0f + 3.0f * c);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.z, 1.0f * c + 2.0f * 0.0f + 3.0f * c);
    CapsuleAABBExtents(out, {0.5f, 2.0f, 0.5f}, x, y, z);
    EXPECT_EQ(out.x, 0.5f);
    EXPECT_EQ(out.y, 1.5f + 0.5f);
    EXPECT_EQ(out.z, 0.5f);
    // The capsule laid along x' (its axis turned 45 degrees in xz) reaches |Y.i| * h + r.
    CapsuleAABBExtents(out, {0.5f, 2.0f, 0.5f}, y, x, z);
    EXPECT_EQ(out.x, c * 1.5f + 0.5f);
    EXPECT_EQ(out.y, 0.5f);
    EXPECT_EQ(out.z, c * 1.5f + 0.5f);
}
