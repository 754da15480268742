// Carve hulls: which source polygons an obstacle volume groups, which of them keep a surface
// inside it, and the prism each group cuts.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/carving/carve_hulls.h"
#include "modules/navigation/carving/obstacle_volume.h"
#include "modules/navigation/nav_mesh.h"

namespace {

constexpr float AgentHeight = 2.0f;
constexpr float AgentRadius = 0.5f;

class CarveHullsTest : public ::testing::Test {
protected:
    // A 6 x 6 tile of 2 x 2 cells whose middle column is a hole, centred on (3, 0, 3).
    void SetUp() override
    {
        blob = NavTileBuilder::Build(NavTileBuilder::Grid(0, 0, 6.0f, 3, {1, 4, 7}));
        ASSERT_TRUE(ParseTileData(blob.data(), int32_t(blob.size()), tile));
        ASSERT_TRUE(source.Build(tile, centre));
    }
    // An upright box obstacle at a height, with its volume and the volume's box.
    void Obstacle(const Vector3f& position, const Vector3f& extents)
    {
        shape.kind = CarveShape::Box;
        shape.centre = position;
        shape.extents = extents;
        shape.bounds = MinMaxAABB(position - extents, position + extents);
        ASSERT_TRUE(BuildBoxVolume(volume, shape, centre, AgentHeight, AgentRadius));
        const Vector3f widen(AgentRadius, 0, AgentRadius);
        box = MinMaxAABB(shape.bounds.min - centre - widen - Vector3f(0, AgentHeight, 0),
                         shape.bounds.max - centre + widen);
    }

    const Vector3f centre{3, 0, 3};
    std::vector<uint8_t> blob;
    NavMeshTile tile;
    CarveSourceMesh source;
    CarveShape shape;
    DynamicArray<ClipPlane> volume{LabelTempThread};
    MinMaxAABB box;
};

TEST_F(CarveHullsTest, PolygonsUnconnectedUnderOneObstacleGiveOneHullEach)
{
    Obstacle(Vector3f(3, 1, 3), Vector3f(2, 1, 0.4f));
    NavCarveHullList hulls;
    ASSERT_TRUE(FindCarveHulls(hulls, volume, box, source, tile));
    ASSERT_EQ(hulls.size(), 2u) << "the hole column parts the two sides";
    // Polygons 0, 2, 4 are the left column and 1, 3, 5 the right one (holes are not numbered).
    const std::vector<int32_t> left(hulls[0].polys.begin(), hulls[0].polys.end());
    const std::vector<int32_t> right(hulls[1].polys.begin(), hulls[1].polys.end());
    EXPECT_NE(std::find(left.begin(), left.end(), 2), left.end());
    EXPECT_NE(std::find(right.begin(), right.end(), 3), right.end());
    for (const NavCarveHull& hull : hulls) {
        for (int32_t p : hull.polys)
            EXPECT_EQ(p % 2, hull.polys[0] % 2) << "one column per hull";
        ASSERT_GE(hull.planes.Size(), 3u);
        for (const ClipPlane& plane : hull.planes)
            EXPECT_EQ(plane.normal.y, 0.0f) << "a vertical prism";
    }
    // The left hull's prism covers the surface under the box on that side, not the hole.
    auto inside = [](const NavCarveHull& hull, const Vector3f& p) {
        for (const ClipPlane& plane : hull.planes)
            if (plane.Distance(p) > 1e-5f)
                return false;
        return true;
    };
    EXPECT_TRUE(inside(hulls[0], Vector3f(-1.5f, 0, 0)));
    EXPECT_FALSE(inside(hulls[0], Vector3f(-0.5f, 0, 0))) << "the hole is no surface";
}

TEST_F(CarveHullsTest, AVolumeThatReachesNoSurfaceCutsNothing)
{
    // Standing 4 above the floor: one agent height below it is still above the floor.
    Obstacle(Vector3f(3, 5, 3), Vector3f(2, 1, 0.4f));
    box.min.y = -1.0f;  // a box that reaches the floor, as a coarse bound may
    NavCarveHullList hulls;
    ASSERT_TRUE(FindCarveHulls(hulls, volume, box, source, tile));
    for (const NavCarveHull& hull : hulls) {
        EXPECT_TRUE(hull.polys.Empty());
        EXPECT_TRUE(hull.planes.Empty());
    }

    // Far away from every polygon: no hull at all.
    Obstacle(Vector3f(30, 1, 30), Vector3f(1, 1, 1));
    NavCarveHullList none;
    EXPECT_FALSE(FindCarveHulls(none, volume, box, source, tile));
    EXPECT_TRUE(none.empty());
}

TEST_F(CarveHullsTest, TheHullsCutTheirPolygonsInTheBuilder)
{
    Obstacle(Vector3f(3, 1, 3), Vector3f(2, 1, 0.4f));
    NavCarveHullList hulls;
    ASSERT_TRUE(FindCarveHulls(hulls, volume, box, source, tile));
    NavPolyMeshBuilder builder(0.01f);
    for (int32_t v = 0; v < tile.header->vertCount; ++v)
        builder.AddVertex(tile.Vertex(uint32_t(v)) - centre);
    for (int32_t p = 0; p < tile.header->polyCount; ++p)
        ASSERT_TRUE(builder.AddPolygon(tile.polys[p].verts, tile.polys[p].vertCount, p));
    ASSERT_TRUE(builder.CarveHulls(hulls.data(), int32_t(hulls.size())));
    builder.Finalize();
    for (uint32_t p = 0; p < builder.GetPolys().Size(); ++p) {
        const NavBuilderPoly& poly = builder.GetPolys()[p];
        Vector3f mean;
        for (int32_t k = 0; k < poly.vertCount; ++k)
            mean += builder.GetVerts()[poly.verts[k]];
        mean = mean / float(poly.vertCount);
        EXPECT_FALSE(std::fabs(mean.z) < 0.85f && std::fabs(mean.x) > 1.0f && std::fabs(mean.x) < 2.45f)
            << "no piece left under the widened box: " << mean.x << ", " << mean.z;
    }
}

}  // namespace
