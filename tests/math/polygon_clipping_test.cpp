#include "math/polygon_clipping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/aabb.h"
#include "math/math_constants.h"
#include "tests/math/math_expectations.h"

namespace {

// Keeps the half space x >= 0.
const Plane KeepPositiveX(1.0f, 0.0f, 0.0f, 0.0f);

// Keeps x <= 1 - 1e-4: of a regular polygon of radius 1 about the origin with 254 or more
// vertices, only vertex 0 at (1, 0, 0) lies behind it.
const Plane CutsOffVertexZero(-1.0f, 0.0f, 0.0f, 1.0f - 1e-4f);

// A regular polygon of count vertices of radius 1 around (centerX, 0, 0) in the z = 0 plane.
std::vector<Vector3f> RegularPolygon(int count, float centerX)
{
    std::vector<Vector3f> vertices;
    for (int i = 0; i < count; ++i) {
        const float angle = 2.0f * Maths::Pi * float(i) / float(count);
        vertices.emplace_back(centerX + std::cos(angle), std::sin(angle), 0.0f);
    }
    return vertices;
}

struct ClipOutput {
    Vector3f vertices[MaxPolygonVertexCount];
    uint8_t count = 99;
    Vector3f newPoints[MaxPolygonVertexCount];
    int newPointCount = 0;

    PolygonClipResult Clip(const std::vector<Vector3f>& polygon, const Plane& plane,
                           int outCapacity = MaxPolygonVertexCount, int newPointCapacity = MaxPolygonVertexCount)
    {
        return ClipPolygonByPlaneChecked(int(polygon.size()), polygon.data(), plane, count, vertices, outCapacity,
                                         newPointCount, newPoints, newPointCapacity);
    }
};

}  // namespace

TEST(ClipPolygonByPlane, APolygonWhollyInFrontComesBackFromItsSecondVertex)
{
    const std::vector<Vector3f> triangle = {{1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    ClipOutput out;
    out.newPointCount = 1;  // one point already in the list
    ASSERT_TRUE(ClipPolygonByPlane(3, triangle.data(), KeepPositiveX, out.count, out.vertices, MaxPolygonVertexCount,
                                   out.newPointCount, out.newPoints, MaxPolygonVertexCount));
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(out.vertices[0], triangle[1]);
    EXPECT_EQ(out.vertices[1], triangle[2]);
    EXPECT_EQ(out.vertices[2], triangle[0]);
    EXPECT_EQ(out.newPointCount, 1);

    // A vertex on the plane is in front.
    const std::vector<Vector3f> touching = {{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    EXPECT_EQ(out.Clip(touching, KeepPositiveX), PolygonClipResult::Clipped);
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(out.newPointCount, 1);
}

TEST(ClipPolygonByPlane, APolygonWhollyBehindOrTooSmallIsEmpty)
{
    const std::vector<Vector3f> behind = {{-1.0f, 0.0f, 0.0f}, {-2.0f, 0.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
    ClipOutput out;
    EXPECT_FALSE(ClipPolygonByPlane(3, behind.data(), KeepPositiveX, out.count, out.vertices, MaxPolygonVertexCount,
                                    out.newPointCount, out.newPoints, MaxPolygonVertexCount));
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.newPointCount, 0);

    const std::vector<Vector3f> segment = {{1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}};
    out.count = 99;
    EXPECT_EQ(out.Clip(segment, KeepPositiveX), PolygonClipResult::Empty);
    EXPECT_EQ(out.count, 0);
}

TEST(ClipPolygonByPlane, ASquareCutThroughItsMiddleGainsTwoNewPoints)
{
    const std::vector<Vector3f> square = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
    ClipOutput out;
    out.newPoints[0] = Vector3f(5.0f, 5.0f, 5.0f);
    out.newPointCount = 1;
    ASSERT_EQ(out.Clip(square, KeepPositiveX), PolygonClipResult::Clipped);
    ASSERT_EQ(out.count, 4);
    // Edge 0-1 enters the front: its crossing, then vertex 1; 1-2 keeps 2; 2-3 leaves: its crossing.
    EXPECT_TRUE(VectorNear(out.vertices[0], Vector3f(0.0f, -1.0f, 0.0f)));
    EXPECT_EQ(out.vertices[1], square[1]);
    EXPECT_EQ(out.vertices[2], square[2]);
    EXPECT_TRUE(VectorNear(out.vertices[3], Vector3f(0.0f, 1.0f, 0.0f)));
    ASSERT_EQ(out.newPointCount, 3);
    EXPECT_EQ(out.newPoints[0], Vector3f(5.0f, 5.0f, 5.0f));
    EXPECT_EQ(out.newPoints[1], out.vertices[0]);
    EXPECT_EQ(out.newPoints[2], out.vertices[3]);

    // Without a new-point list the clip is the same and collects nothing.
    uint8_t count = 0;
    Vector3f vertices[8];
    int untouched = 7;
    EXPECT_TRUE(ClipPolygonByPlane(4, square.data(), KeepPositiveX, count, vertices, 8, untouched, nullptr, 0));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(untouched, 7);
}

TEST(ClipPolygonByPlane, RefusesWhatDoesNotFitAndWritesNoCounts)
{
    const std::vector<Vector3f> square = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
    ClipOutput out;
    EXPECT_EQ(out.Clip(square, KeepPositiveX, 3), PolygonClipResult::Refused);  // needs 4 vertices
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.newPointCount, 0);

    out.newPointCount = 4;
    EXPECT_EQ(out.Clip(square, KeepPositiveX, MaxPolygonVertexCount, 5), PolygonClipResult::Refused);  // room for 1
    EXPECT_EQ(out.newPointCount, 4);
    uint8_t count = 99;
    int newPointCount = 4;
    EXPECT_FALSE(ClipPolygonByPlane(4, square.data(), KeepPositiveX, count, out.vertices, 3, newPointCount,
                                    out.newPoints, MaxPolygonVertexCount));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(newPointCount, 4);

    // A new-point count outside its own list is refused before anything is written.
    out.newPointCount = -1;
    EXPECT_EQ(out.Clip(square, KeepPositiveX), PolygonClipResult::Refused);
    EXPECT_EQ(out.newPointCount, -1);

    // Counts are bytes: a 255-gon that loses one vertex to the plane gains two crossings,
    // 256 vertices.
    out.newPointCount = 0;
    EXPECT_EQ(out.Clip(RegularPolygon(255, 0.0f), CutsOffVertexZero), PolygonClipResult::Refused);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.newPointCount, 0);
    EXPECT_EQ(out.Clip(RegularPolygon(254, 0.0f), CutsOffVertexZero), PolygonClipResult::Clipped);
    EXPECT_EQ(out.count, 255);
    EXPECT_EQ(out.Clip(RegularPolygon(256, 0.0f), KeepPositiveX), PolygonClipResult::Refused);
}

TEST(ClipAndProjectBounds, GrowsTheBoxByTheClippedProjectedVerticesAndClampsToTheScreen)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    const Plane nearPlane(0.0f, 0.0f, -1.0f, -1.0f);  // keeps z <= -1: what lies before the camera

    // A quad at z = -10 spanning x in [-5, 5], y in [-2.5, 2.5], beside a quad wholly behind
    // the camera that the near plane removes.
    const Vector3f vertices[] = {
        {-5.0f, -2.5f, -10.0f}, {5.0f, -2.5f, -10.0f}, {5.0f, 2.5f, -10.0f}, {-5.0f, 2.5f, -10.0f},
        {-50.0f, -50.0f, 5.0f}, {50.0f, -50.0f, 5.0f}, {50.0f, 50.0f, 5.0f},
    };
    const uint8_t counts[] = {4, 3};
    MinMaxAABB bounds(Maths::InfinityVector, -Maths::InfinityVector);
    ASSERT_TRUE(ClipAndProjectBounds(vertices, counts, 2, nearPlane, projection, bounds));
    EXPECT_TRUE(VectorNear(bounds.min, Vector3f(-0.5f, -0.25f, bounds.min.z)));
    EXPECT_TRUE(VectorNear(bounds.max, Vector3f(0.5f, 0.25f, bounds.max.z)));
    EXPECT_EQ(bounds.min.z, bounds.max.z);  // one depth

    // A volume larger than the screen: x and y end exactly at -1 and +1, z is left alone.
    const Vector3f wide[] = {{-50.0f, -50.0f, -2.0f}, {50.0f, -50.0f, -2.0f}, {50.0f, 50.0f, -20.0f},
                             {-50.0f, 50.0f, -20.0f}};
    const uint8_t wideCount[] = {4};
    MinMaxAABB screen(Maths::InfinityVector, -Maths::InfinityVector);
    ASSERT_TRUE(ClipAndProjectBounds(wide, wideCount, 1, nearPlane, projection, screen));
    EXPECT_EQ(screen.min.x, -1.0f);
    EXPECT_EQ(screen.min.y, -1.0f);
    EXPECT_EQ(screen.max.x, 1.0f);
    EXPECT_EQ(screen.max.y, 1.0f);
    EXPECT_LT(screen.min.z, screen.max.z);
    EXPECT_LE(screen.max.z, 1.0f);
}

TEST(ClipAndProjectBounds, ARefusedClipLeavesTheBoxAsItCame)
{
    const std::vector<Vector3f> large = RegularPolygon(255, 0.0f);
    const uint8_t counts[] = {255};
    const MinMaxAABB start(Vector3f(0.1f, 0.2f, 0.3f), Vector3f(0.4f, 0.5f, 0.6f));
    MinMaxAABB bounds = start;
    EXPECT_FALSE(ClipAndProjectBounds(large.data(), counts, 1, CutsOffVertexZero, Matrix4x4f(), bounds));
    EXPECT_EQ(bounds.min, start.min);
    EXPECT_EQ(bounds.max, start.max);
}
