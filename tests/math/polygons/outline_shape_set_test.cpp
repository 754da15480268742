/*
 * Feeds hand-built outlines, and one set traced from a painted ring, through triangulation and
 * checks what comes out: shared vertices, covered points, areas, bounds and the automatic
 * tolerance. AddShape fills the set, Triangulate turns it into a vertex list plus index triples,
 * and MeshArea and Covers read those triples back. The two OutlineMeshWeld tests bypass the shapes
 * and hand positions and corner indices straight to the welding step. The 68 given to the arrays
 * is their label, not a size.
 */
#include "math/polygons/outline_shape_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/polygons/outline_mesh_weld.h"
#include "math/polygons/sprite_outline.h"
#include "tests/math/polygons/outline_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Fills path directly and leaves basePath empty, so the shape is used as given, without
// simplification.
void AddShape(OutlineShapeSet& set, const std::vector<std::pair<float, float>>& points, int32_t sign = '+')
{
    OutlineShape& shape = set.shapes.emplace_back();
    for (const auto& p : points)
        shape.path.PushBack(MakeOutlinePoint(p.first, p.second));
    shape.sign = sign;
    // Has to follow the points: the shape's bounds are taken from the path and clamped to the
    // image, here 0 to 100 on both axes.
    shape.SetImageSize(100, 100);
}

// Sums half the absolute cross product per triangle, so winding does not matter, but overlapping
// triangles would count twice.
double MeshArea(const DynamicArray<Vector2f>& vertices, const DynamicArray<uint16_t>& indices)
{
    double area = 0.0;
    // Adding 2 to t, not subtracting it from the unsigned size, keeps an empty index list from
    // wrapping around.
    for (uint32_t t = 0; t + 2 < indices.Size(); t += 3) {
        const Vector2f& a = vertices[indices[t]];
        const Vector2f& b = vertices[indices[t + 1]];
        const Vector2f& c = vertices[indices[t + 2]];
        area += std::fabs(0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)));
    }
    return area;
}

TEST(OutlineShapeSetTest, TrianglesSharingACornerReuseItsVertex)
{
    OutlineShapeSet set;
    AddShape(set, {{0, 0}, {10, 0}, {5, 5}});
    AddShape(set, {{5, 5}, {10, 10}, {0, 10}});
    DynamicArray<Vector2f> vertices(68);
    DynamicArray<uint16_t> indices(68);
    set.Triangulate(vertices, indices, false);
    EXPECT_EQ(indices.Size(), 6u);
    // Two triangles have 3 + 3 corners; (5, 5) is stored once, which leaves 5.
    EXPECT_EQ(vertices.Size(), 5u);
    EXPECT_EQ(vertices.Label(), 68);
}

TEST(OutlineShapeSetTest, CornersWithinTheWeldDistanceMerge)
{
    OutlineShapeSet set;
    // Half the weld distance on each axis puts the corners about 0.71 of that distance apart,
    // still inside it.
    const float nudge = OutlineConstants::WeldEpsilon * 0.5f;
    AddShape(set, {{0, 0}, {10, 0}, {5, 5}});
    AddShape(set, {{5 + nudge, 5 - nudge}, {10, 10}, {0, 10}});
    DynamicArray<Vector2f> vertices(68);
    DynamicArray<uint16_t> indices(68);
    set.Triangulate(vertices, indices, false);
    EXPECT_EQ(vertices.Size(), 5u);
}

TEST(OutlineShapeSetTest, NoShapesLeaveTheOutputsAlone)
{
    OutlineShapeSet set;
    DynamicArray<Vector2f> vertices(68);
    DynamicArray<uint16_t> indices(68);
    // Sentinel contents tell untouched outputs from cleared ones; with an empty set Triangulate
    // must not even resize them.
    vertices.PushBack({1, 2});
    indices.PushBack(7);
    set.Triangulate(vertices, indices, true);
    ASSERT_EQ(vertices.Size(), 1u);
    EXPECT_EQ(vertices[0], Vector2f(1, 2));
    EXPECT_EQ(indices[0], 7);
    OutlineRect rect;
    EXPECT_FALSE(set.Bounds(rect));
}

TEST(OutlineShapeSetTest, DegenerateShapesGiveAnEmptyMesh)
{
    OutlineShapeSet set;
    AddShape(set, {{0, 0}, {5, 5}, {10, 10}});  // collinear: nothing left to tessellate
    DynamicArray<Vector2f> vertices(68);
    DynamicArray<uint16_t> indices(68);
    // This stale vertex has to vanish: once the set holds a shape the outputs are replaced, even
    // when no triangle results. An empty set, by contrast, leaves them as they were.
    vertices.PushBack({1, 2});
    set.Triangulate(vertices, indices, false);
    EXPECT_EQ(vertices.Size(), 0u);
    EXPECT_EQ(indices.Size(), 0u);
}

// Tests the point against the three edges of each triangle by the sign of a cross product. Equal
// signs mean inside, for either winding.
bool Covers(const DynamicArray<Vector2f>& vertices, const DynamicArray<uint16_t>& indices, float x, float y)
{
    for (uint32_t t = 0; t + 2 < indices.Size(); t += 3) {
        const Vector2f& a = vertices[indices[t]];
        const Vector2f& b = vertices[indices[t + 1]];
        const Vector2f& c = vertices[indices[t + 2]];
        const float d1 = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        const float d2 = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
        const float d3 = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
        // Zero counts as inside, so a point on an edge shared by two triangles is covered and
        // cannot slip between them.
        if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0))
            return true;
    }
    return false;
}

TEST(OutlineShapeSetTest, HolesAreCutOutOnlyWhenTraced)
{
    // A 10 x 10 pixel hole; the dilation and the first pass shrink it to about 4 x 4.
    const TestImage image = Ring(20, 1, 18, 5, 14);
    double areas[2] = {};
    for (bool detectHoles : {true, false}) {
        OutlineShapeSet set;
        SpriteOutline::Generate(set, image.pixels.data(), 20, 20, 0.0f, 0, detectHoles, 1, 1.0f,
                                OutlineSimplifyMode::AreaPreservingRemoval);
        DynamicArray<Vector2f> vertices(68);
        DynamicArray<uint16_t> indices(68);
        set.Triangulate(vertices, indices, true);
        ASSERT_GT(indices.Size(), 0u);
        // (10, 10) is the middle of the hole, covered only when the hole was not traced; (2.5, 10)
        // lies in the ring's left wall and is covered both times.
        EXPECT_EQ(Covers(vertices, indices, 10.0f, 10.0f), !detectHoles);
        EXPECT_TRUE(Covers(vertices, indices, 2.5f, 10.0f));
        for (const Vector2f& vertex : vertices) {
            EXPECT_EQ(vertex.x, std::floor(vertex.x));
            EXPECT_EQ(vertex.y, std::floor(vertex.y));
        }
        // Slot 0 holds the mesh with the hole cut out, slot 1 the filled one, so the later
        // difference is the hole's area, about 4 x 4 = 16.
        areas[detectHoles ? 0 : 1] = MeshArea(vertices, indices);
    }
    EXPECT_NEAR(areas[1] - areas[0], 16.0, 4.0);
}

TEST(OutlineShapeSetTest, BoundsSpanEveryShape)
{
    OutlineShapeSet set;
    AddShape(set, {{10, 20}, {30, 20}, {30, 40}});
    AddShape(set, {{5, 25}, {15, 25}, {15, 60}});
    OutlineRect rect;
    // The left and bottom extremes come from the second shape, the right and top ones from the
    // first: x runs 5 to 30 and y 20 to 60, giving a size of 25 x 40.
    ASSERT_TRUE(set.Bounds(rect));
    EXPECT_EQ(rect.x, 5.0f);
    EXPECT_EQ(rect.y, 20.0f);
    EXPECT_EQ(rect.width, 25.0f);
    EXPECT_EQ(rect.height, 40.0f);
}

TEST(OutlineShapeSetTest, AutoToleranceWeighsAreaAgainstPoints)
{
    OutlineShapeSet set;
    EXPECT_EQ(set.AutoTolerance(100.0f), 0.0f);  // no points to weigh against
    AddShape(set, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5f}, {0, 0.25f}});  // 4 + 2 = 6 points: weight 4
    AddShape(set, {{0, 0}, {1, 0}, {1, 1}}, '-');                            // weight 2
    EXPECT_FLOAT_EQ(set.AutoTolerance(0.0f), 1.0f);
    // The area is divided by the summed weights, 600 / (4 + 2) = 100, before scaling. Zero area
    // therefore gives the full 1, and a huge area stops at 0 instead of going negative.
    EXPECT_FLOAT_EQ(set.AutoTolerance(600.0f), 1.0f - OutlineConstants::AutoToleranceScale * 100.0f);
    EXPECT_EQ(set.AutoTolerance(1.0e9f), 0.0f);
}

TEST(OutlineMeshWeldTest, AVertexBeyondTheIndexLimitIsRefused)
{
    const float positions[] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Two triangles share corners 1 and 2, so six corners need four vertices.
    const int32_t corners[] = {0, 1, 2, 2, 1, 3};
    DynamicArray<Vector2f> vertices(68);
    DynamicArray<uint16_t> indices(68);
    EXPECT_TRUE(OutlineMeshWeld::WeldCorners(positions, corners, 6, 4, vertices, indices));
    EXPECT_EQ(vertices.Size(), 4u);
    // Welding adds to whatever the arrays hold, so the second run needs them emptied to start from
    // no vertices.
    vertices.Resize(0);
    indices.Resize(0);
    // With a limit of 3, corners 0, 1 and 2 fill the list, 2 and 1 are reused, and corner 3 is
    // refused. The vertices made so far stay behind, so a caller must discard them itself.
    EXPECT_FALSE(OutlineMeshWeld::WeldCorners(positions, corners, 6, 3, vertices, indices));
    EXPECT_EQ(vertices.Size(), 3u);
}

TEST(OutlineMeshWeldTest, MatchesTheFirstVertexInOrderAmongSeveralNearOnes)
{
    // Vertices 0 and 1 both lie within the weld distance of the corner; the earlier one wins,
    // even though vertex 1 is closer and in the corner's own cell.
    const float e = OutlineConstants::WeldEpsilon;
    DynamicArray<Vector2f> vertices(68);
    vertices.PushBack({0.0f, 0.0f});
    vertices.PushBack({1.4f * e, 0.0f});
    DynamicArray<uint16_t> indices(68);
    // The first corner is 0.9 e from vertex 0 and 0.5 e from vertex 1. The second is far from both
    // and becomes vertex 2; the third lies 0.5 e from that and reuses it.
    const float positions[] = {0.9f * e, 0.0f, 5.0f, 5.0f, 5.0f + 0.5f * e, 5.0f};
    const int32_t corners[] = {0, 1, 2};
    ASSERT_TRUE(OutlineMeshWeld::WeldCorners(positions, corners, 3, 100, vertices, indices));
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 2);
    EXPECT_EQ(indices[2], 2);
    EXPECT_EQ(vertices.Size(), 3u);
}

TEST(OutlineShapeSetTest, MeshTooLargeForSixteenBitIndicesIsReportedAndEmpty)
{
    // A staircase of 66,002 corners: every corner is its own vertex, and the tessellator
    // sweeps it quickly.
    OutlineShapeSet set;
    OutlineShape& shape = set.shapes.emplace_back();
    // Two corners per step plus the closing two make 2 x 33000 + 2 = 66,002, more than the 65,536
    // values a 16-bit index can hold.
    constexpr int Steps = 33000;
    for (int i = 0; i < Steps; ++i) {
        shape.path.PushBack(MakeOutlinePoint(float(i), float(i)));
        shape.path.PushBack(MakeOutlinePoint(float(i + 1), float(i)));
    }
    shape.path.PushBack(MakeOutlinePoint(float(Steps), float(Steps)));
    shape.path.PushBack(MakeOutlinePoint(0.0f, float(Steps)));
    shape.SetImageSize(Steps, Steps);
    DynamicArray<Vector2f> vertices(68);
    DynamicArray<uint16_t> indices(68);
    vertices.PushBack({1, 2});
    // Must exist before Triangulate runs in order to catch its report.
    ReportCapture capture;
    set.Triangulate(vertices, indices, false);
    EXPECT_EQ(capture.CountContaining({"16-bit"}), 1u);
    // Neither the partly built mesh nor the vertex put in beforehand may remain after the failure.
    EXPECT_EQ(vertices.Size(), 0u);
    EXPECT_EQ(indices.Size(), 0u);
}

}  // namespace
