// The carving's polygon soup: hulls that miss, cover or cut a corner of a polygon, hulls
// beyond the plane labels, and the clean-up of an unchanged soup.

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "modules/navigation/carving/nav_poly_mesh_builder.h"

namespace {

// The tile winding: (x0, z0) -> (x0, z1) -> (x1, z1) -> (x1, z0).
void AddSquare(NavPolyMeshBuilder& builder, float x0, float z0, float x1, float z1, int32_t source)
{
    // The new corners take the indices from the current vertex count on, so a second square gets 4
    // to 7 and shares no index with the first, even where the positions coincide.
    const uint16_t base = static_cast<uint16_t>(builder.GetVerts().Size());
    builder.AddVertex(Vector3f(x0, 0, z0));
    builder.AddVertex(Vector3f(x0, 0, z1));
    builder.AddVertex(Vector3f(x1, 0, z1));
    builder.AddVertex(Vector3f(x1, 0, z0));
    // The sums are computed as int, so each is cast back: braces do not allow the narrowing.
    const uint16_t indices[] = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3)};
    // A failed ASSERT returns from this helper alone; the calling test still runs on.
    ASSERT_TRUE(builder.AddPolygon(indices, 4, source));
}

// The box x0 <= x <= x1, -1 <= y <= 1, z0 <= z <= z1 over the listed sources.
void MakeBox(NavCarveHull& hull, float x0, float z0, float x1, float z1, std::initializer_list<int32_t> sources)
{
    // A point is inside where normal · p + distance <= 0 for all six planes. With x0 = 1.5 the
    // first plane gives 1.5 - x, so x = 2 yields -0.5 and is inside.
    const ClipPlane planes[] = {
        {{-1, 0, 0}, x0}, {{1, 0, 0}, -x1}, {{0, 0, -1}, z0}, {{0, 0, 1}, -z1}, {{0, -1, 0}, -1}, {{0, 1, 0}, -1},
    };
    for (const ClipPlane& plane : planes)
        hull.planes.PushBack(plane);
    // The hull lists source ids, not polygon indices: the corner test below lists 7 for the
    // polygon at index 0.
    for (int32_t source : sources)
        hull.polys.PushBack(source);
}

// Sums a triangle fan around the first vertex. The tile winding counts as positive, so the 2 x 2
// square gives (4 + 4) / 2 = 4, and a piece wound the other way would lower a total.
float Area2D(const NavPolyMeshBuilder& builder, const NavBuilderPoly& poly)
{
    const Vector3f& v0 = builder.GetVerts()[poly.verts[0]];
    float area = 0.0f;
    for (int32_t i = 2; i < poly.vertCount; ++i) {
        const Vector3f& a = builder.GetVerts()[poly.verts[i - 1]];
        const Vector3f& b = builder.GetVerts()[poly.verts[i]];
        area += (b.x - v0.x) * (a.z - v0.z) - (b.z - v0.z) * (a.x - v0.x);
    }
    return area * 0.5f;
}

TEST(NavPolyMeshBuilderTest, HullsThatMissOrCannotBeLabelledCutNothing)
{
    NavPolyMeshBuilder builder(0.01f);
    AddSquare(builder, 0, 0, 2, 2, 0);
    NavCarveHull listedButAway;
    MakeBox(listedButAway, 5, 5, 6, 6, {0});
    // This box does overlap the square but lists source 3, while the square has source 0.
    NavCarveHull notListed;
    MakeBox(notListed, 0.5f, 0.5f, 1.5f, 1.5f, {3});
    NavCarveHull tooManyPlanes;
    MakeBox(tooManyPlanes, 0.5f, 0.5f, 1.5f, 1.5f, {0});
    // The added plane y <= 2 is looser than the box's own y <= 1, so the shape stays the same and
    // the plane count alone makes the difference.
    while (tooManyPlanes.planes.Size() <= uint32_t(NavCarveHull::MaxPlanes))
        tooManyPlanes.planes.PushBack(ClipPlane{{0, 1, 0}, -2});
    // The three hulls run one after another on the same builder, so the square has to come through
    // each of them whole.
    for (const NavCarveHull* hull : {&listedButAway, &notListed, &tooManyPlanes}) {
        EXPECT_FALSE(builder.CarveHulls(hull, 1));
        ASSERT_EQ(builder.GetPolys().Size(), 1u);
        EXPECT_EQ(builder.GetPolys()[0].generated, 0);
    }
}

TEST(NavPolyMeshBuilderTest, AFullCoverRemovesThePolygon)
{
    NavPolyMeshBuilder builder(0.01f);
    AddSquare(builder, 0, 0, 2, 2, 0);
    AddSquare(builder, 2, 0, 4, 2, 1);
    NavCarveHull hull;
    // The box spans x -1 to 2 and z -1 to 3: it covers the first square and meets the second just
    // at x = 2, although both are listed.
    MakeBox(hull, -1, -1, 2, 3, {0, 1});
    EXPECT_TRUE(builder.CarveHulls(&hull, 1));
    ASSERT_EQ(builder.GetPolys().Size(), 1u) << "the second square only touches the box along an edge";
    // Sources run parallel to the polygons, so the survivor's source has moved to index 0 with it.
    EXPECT_EQ(builder.GetSources()[0], 1);
}

TEST(NavPolyMeshBuilderTest, ACornerCutLeavesConvexWeldedPiecesOfTheSquare)
{
    NavPolyMeshBuilder builder(0.01f);
    AddSquare(builder, 0, 0, 2, 2, 7);
    NavCarveHull hull;
    // The box overlaps the square in x and z from 1.5 to 2, which removes 0.5 x 0.5 = 0.25.
    MakeBox(hull, 1.5f, 1.5f, 3, 3, {7});
    ASSERT_TRUE(builder.CarveHulls(&hull, 1));
    builder.Finalize();
    const auto& polys = builder.GetPolys();
    // An L shape is not convex, so one polygon cannot hold it; the exact number of pieces is left
    // open.
    ASSERT_GE(polys.Size(), 2u);
    float area = 0.0f;
    for (uint32_t p = 0; p < polys.Size(); ++p) {
        const NavBuilderPoly& poly = polys[p];
        SCOPED_TRACE(p);
        EXPECT_LE(poly.vertCount, NavBuilderPoly::MaxVerts);
        EXPECT_EQ(poly.generated, 1);
        EXPECT_EQ(builder.GetSources()[p], 7);
        std::vector<Vector3f> points;
        for (int32_t k = 0; k < poly.vertCount; ++k) {
            const Vector3f& v = builder.GetVerts()[poly.verts[k]];
            points.push_back(v);
            // Corners on the cut's outline, such as (1.5, 1.5) or (1.5, 2), pass, because both
            // coordinates must exceed 1.5 to count as inside.
            EXPECT_FALSE(v.x > 1.5f + 1e-5f && v.z > 1.5f + 1e-5f) << "no vertex inside the cut";
        }
        EXPECT_TRUE(NavPolyMeshBuilder::IsStrictlyConvex(points.data(), poly.vertCount));
        area += Area2D(builder, poly);
    }
    // Overlapping pieces would push the sum above 3.75 and a gap would pull it below.
    EXPECT_NEAR(area, 4.0f - 0.25f, 1e-4f);
    // The L-shaped outline has six corners, each welded into one vertex.
    EXPECT_EQ(builder.GetVerts().Size(), 6u);
    // The pieces are joined across their shared edges.
    int32_t joined = 0;
    // A shared edge is counted once from either side. Pieces joined in a chain have one shared
    // edge fewer than pieces, so three pieces give 4.
    for (const NavBuilderPoly& poly : polys)
        for (int32_t k = 0; k < poly.vertCount; ++k)
            joined += poly.neis[k] != 0 ? 1 : 0;
    EXPECT_EQ(joined, int32_t(polys.Size() - 1) * 2);
}

TEST(NavPolyMeshBuilderTest, FinalizeKeepsAnUnchangedSoupAndJoinsItsEdges)
{
    NavPolyMeshBuilder builder(0.01f);
    AddSquare(builder, 0, 0, 1, 1, 0);
    // The second square shares the first one's vertices (1, 0) and (1, 1).
    builder.AddVertex(Vector3f(2, 0, 1));
    builder.AddVertex(Vector3f(2, 0, 0));
    // The first edge runs 3 -> 2, against the first square's 2 -> 3; with equal winding,
    // neighbours traverse their common edge in opposite directions.
    const uint16_t second[] = {3, 2, 4, 5};
    ASSERT_TRUE(builder.AddPolygon(second, 4, 1));
    builder.Finalize();
    ASSERT_EQ(builder.GetPolys().Size(), 2u);
    EXPECT_EQ(builder.GetVerts().Size(), 6u);
    const NavBuilderPoly& a = builder.GetPolys()[0];
    const NavBuilderPoly& b = builder.GetPolys()[1];
    // An entry holds the neighbour's index plus one, with 0 for none: 2 means polygon 1. Entry k
    // belongs to the edge from vertex k to the next.
    EXPECT_EQ(a.neis[2], 2) << "the first square's edge (1, 1) -> (1, 0)";
    EXPECT_EQ(b.neis[0], 1);
    for (int32_t k : {0, 1, 3})
        EXPECT_EQ(a.neis[k], 0) << k;
}

TEST(NavPolyMeshBuilderTest, SliversCollapseAndTheirShortEdgesWeld)
{
    NavPolyMeshBuilder builder(0.01f);
    AddSquare(builder, 0, 0, 2, 2, 0);
    // A needle along the square's edge z = 0, thinner than the tolerance.
    builder.AddVertex(Vector3f(2, 0, 0.001f));
    builder.AddVertex(Vector3f(4, 0, 0));
    // Vertices 3 and 4 lie 0.001 apart, below the 0.01 tolerance. Once they weld, two distinct
    // corners are left, too few for a polygon.
    const uint16_t needle[] = {3, 4, 5};
    ASSERT_TRUE(builder.AddPolygon(needle, 3, 1));
    builder.Finalize();
    ASSERT_EQ(builder.GetPolys().Size(), 1u);
    EXPECT_EQ(builder.GetSources()[0], 0);
    EXPECT_EQ(builder.GetVerts().Size(), 4u) << "the needle's vertices are no longer used";
}

}  // namespace
