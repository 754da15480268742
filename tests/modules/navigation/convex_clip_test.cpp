// Convex clipping and vertex welding: the three answers of a one-plane clip with vertices on
// the plane, clipping by a plane list, polygons past the in-place distance store, edge planes
// and both weld grids.

#include <gtest/gtest.h>

#include <vector>

#include "modules/navigation/carving/carve_tuning.h"
#include "modules/navigation/carving/convex_clip.h"
#include "modules/navigation/carving/weld_grid.h"

namespace {

DynamicArray<Vector3f> Polygon(std::initializer_list<Vector3f> points)
{
    DynamicArray<Vector3f> polygon(LabelTempThread);
    for (const Vector3f& p : points)
        polygon.PushBack(p);
    return polygon;
}

// Copies the points in order, so comparisons also fix the vertex a clipped polygon starts with.
std::vector<Vector3f> Points(const DynamicArray<Vector3f>& polygon) { return {polygon.begin(), polygon.end()}; }

// x <= 1 is inside.
const ClipPlane XAtOne{{1, 0, 0}, -1.0f};

// The answer is -1 when the polygon is wholly inside, 1 when it is wholly outside and 0 when a
// clipped polygon was written. Callers may read the output only after 0.
TEST(ConvexClipTest, OnePlaneAnswersInsideOutsideOrThePartInside)
{
    struct Case {
        const char* what;
        std::vector<Vector3f> polygon;
        int32_t result;
        std::vector<Vector3f> clipped;  // for result 0
    };
    // Points on the plane count as inside. A polygon touching it from outside with one vertex
    // therefore gives 0 and a single point, so 0 does not promise a polygon with area. In the last
    // case the edge from (2, 0, 1) back to (0, 0, 0) crosses x = 1 halfway, which puts (1, 0, 0.5)
    // first.
    const Case cases[] = {
        {"inside, touching with one vertex", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, -1, {}},
        {"outside but one vertex on the plane", {{1, 0, 0}, {2, 0, 0}, {2, 0, 1}}, 0, {{1, 0, 0}}},
        {"entirely outside", {{1.5f, 0, 0}, {2, 0, 0}, {2, 0, 1}}, 1, {}},
        // The walk starts with the edge from the last vertex to the first.
        {"straddling", {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}}, 0, {{0, 0, 0}, {1, 0, 0}, {1, 0, 2}, {0, 0, 2}}},
        {"an edge along the plane",
         {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {2, 0, 1}},
         0,
         {{1, 0, 0.5f}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DynamicArray<Vector3f> polygon(LabelTempThread);
        for (const Vector3f& p : c.polygon)
            polygon.PushBack(p);
        // Starts with a marker point, which shows that a clip replaces the old contents and that
        // the other answers leave them alone.
        DynamicArray<Vector3f> out = Polygon({{9, 9, 9}});
        EXPECT_EQ(ClipPolygonByPlane(XAtOne, polygon, out), c.result);
        if (c.result == 0)
            EXPECT_EQ(Points(out), c.clipped);
        else
            EXPECT_EQ(Points(out), std::vector<Vector3f>{Vector3f(9, 9, 9)}) << "the output is not touched";
    }
}

TEST(ConvexClipTest, APlaneListClipsInOrderAndStopsAtTheFirstEmptyResult)
{
    const ClipPlane planes[] = {
        XAtOne,
        {{0, 0, 1}, -1.0f},   // z <= 1
        {{-1, 0, 0}, -5.0f},  // x >= 5: nothing is left
        {{1, 0, 0}, 10.0f},   // never reached
    };
    DynamicArray<Vector3f> square = Polygon({{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}});
    DynamicArray<Vector3f> scratch(LabelTempThread);
    // The first plane leaves (0,0,0), (1,0,0), (1,0,2), (0,0,2). The second starts with the edge
    // from (0,0,2) to (0,0,0), so its crossing (0,0,1) comes first. The result ends up in square
    // itself.
    ClipPolygonByPlanes(square, planes, 2, scratch);
    EXPECT_EQ(Points(square), (std::vector<Vector3f>{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}));
    ClipPolygonByPlanes(square, planes, 4, scratch);
    EXPECT_TRUE(square.Empty());
}

TEST(ConvexClipTest, PolygonsLargerThanTheInPlaceStoreClipWhole)
{
    // A 40-gon round the origin, half of it beyond x = 0.
    DynamicArray<Vector3f> polygon(LabelTempThread);
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        // The offset of 0.01 turns the polygon slightly so that no vertex falls on the plane x =
        // 0. Vertices 10 to 29 are then inside.
        const float a = 6.2831853f * float(i) / float(n) + 0.01f;
        polygon.PushBack(Vector3f(std::cos(a), 0, std::sin(a)));
    }
    // Should the in-place store grow to 40 or more, this fails instead of letting the test quietly
    // miss the larger path.
    ASSERT_GT(int(polygon.Size()), CarveTuning::InlineClipVertices);
    DynamicArray<Vector3f> out(LabelTempThread);
    ASSERT_EQ(ClipPolygonByPlane(ClipPlane{{1, 0, 0}, 0.0f}, polygon, out), 0);
    EXPECT_EQ(out.Size(), 22u) << "twenty vertices with x <= 0 and the two crossings";
    for (const Vector3f& p : out)
        EXPECT_LE(p.x, 1e-6f);
}

TEST(ConvexClipTest, EdgePlanesBoundThePrismOverTheirPolygon)
{
    // Ordered so that each edge's left normal (-dz, dx) points outward.
    DynamicArray<Vector3f> square = Polygon({{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}});
    DynamicArray<ClipPlane> planes(LabelTempThread);
    ASSERT_EQ(BuildEdgePlanes(planes, square), 4);
    for (const ClipPlane& plane : planes) {
        EXPECT_EQ(plane.normal.y, 0.0f);
        EXPECT_LE(plane.Distance(Vector3f(1, 7, 1)), 0.0f) << "the centre at any height is inside";
    }
    // Edge 0 runs along x = 0 towards larger z, so its outward normal points to smaller x.
    EXPECT_GT(planes[0].Distance(Vector3f(-1, 0, 1)), 0.0f);

    // The first two points differ only in height, so dx and dz are both 0 and there is no normal
    // to scale to unit length. The list is reused, and planes[0] must now belong to this polygon.
    DynamicArray<Vector3f> degenerate = Polygon({{1, 0, 1}, {1, 5, 1}, {3, 0, 1}});
    ASSERT_EQ(BuildEdgePlanes(planes, degenerate), 3);
    EXPECT_EQ(planes[0].normal, CarveTuning::FallbackPlaneNormal) << "a vertical edge has no direction in the plane";
}

// The rules both grid types have to meet. The grid appends to the vertices array it was given, and
// the returned indices are positions in it.
template <class Grid>
void ExpectWelding()
{
    // 0.25 and 1.25 have exact float values, so the second vertex is exactly one tolerance away
    // and tests the strict comparison without rounding.
    const float t = 0.25f;
    DynamicArray<Vector3f> vertices(LabelTempThread);
    Grid grid(vertices, t);
    EXPECT_EQ(grid.FindOrAdd(Vector3f(1, 0, 1)), 0);
    EXPECT_EQ(grid.FindOrAdd(Vector3f(1 + t, 0, 1)), 1) << "exactly one tolerance apart: two vertices";
    EXPECT_EQ(grid.FindOrAdd(Vector3f(1.1f, 0, 1)), 0) << "closer to the first";
    EXPECT_EQ(grid.FindOrAdd(Vector3f(1.16f, 0, 1)), 1) << "closer to the second";
    // Two vertices equally near: the first added wins.
    EXPECT_EQ(grid.Add(Vector3f(5, 0, 5)), 2);
    // Add appends without looking for a near vertex, which is how two vertices can share a
    // position here.
    EXPECT_EQ(grid.Add(Vector3f(5, 0, 5)), 3);
    EXPECT_EQ(grid.FindOrAdd(Vector3f(5.01f, 0, 5)), 2);
    // Across a cell border.
    const float border = t * CarveTuning::WeldCellFactor * 7.0f;
    // The two points are 0.02 apart but in neighbouring cells, so a lookup that searched only its
    // own cell would add a sixth vertex.
    EXPECT_EQ(grid.FindOrAdd(Vector3f(border - 0.01f, 0, 0)), 4);
    EXPECT_EQ(grid.FindOrAdd(Vector3f(border + 0.01f, 0, 0)), 4);
    EXPECT_EQ(vertices.Size(), 5u);
}

TEST(ConvexClipTest, BothWeldGridsMergeOnlyVerticesCloserThanTheTolerance)
{
    ExpectWelding<WeldGrid64>();
    ExpectWelding<NavVertexWeldGrid>();
}

TEST(ConvexClipTest, VerticesSharingABucketAreToldApartByDistance)
{
    // Cells 64 apart in x fall into one of 64 buckets.
    const float t = 0.1f;
    const float cell = t * CarveTuning::WeldCellFactor;
    DynamicArray<Vector3f> vertices(LabelTempThread);
    WeldGrid64 grid(vertices, t);
    // The half cell keeps both points away from cell borders. They fall in cells 0 and 64, and 64
    // modulo 64 is 0, so they meet in the same bucket.
    const Vector3f a(cell * 0.5f, 0, 0);
    const Vector3f b(cell * (64.0f + 0.5f), 0, 0);
    EXPECT_EQ(grid.FindOrAdd(a), 0);
    EXPECT_EQ(grid.FindOrAdd(b), 1);
    // Looking up both points again once the bucket is shared shows that neither hides the other.
    EXPECT_EQ(grid.FindOrAdd(b), 1);
    EXPECT_EQ(grid.FindOrAdd(a), 0);
}

}  // namespace
