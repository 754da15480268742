// The run-time tile rebuild: when it cuts nothing, the layout of a rebuilt tile, its border
// codes and the detail of its new pieces, and that the mesh takes it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/navigation/carving/carve_source_mesh.h"
#include "modules/navigation/carving/carved_tile_rebuild.h"
#include "modules/navigation/nav_alloc.h"
#include "tests/modules/navigation/nav_test_support.h"

namespace {

// Holds a source tile of 8 x 8 quads, each 1.25 wide, over x 10 to 20 and z 20 to 30. The fixture
// owns the rebuilt block in data until a test hands it to the mesh.
class CarvedTileRebuildTest : public NavMeshTest {
protected:
    void SetUp() override
    {
        NavMeshTest::SetUp();
        NavTileBuilder::Tile floor = NavTileBuilder::Grid(1, 2, 10.0f, 8);
        // Polygon 5 gets flags that differ from 1 << 3 = 8, so a rebuild that merely copied the
        // source flags would be noticed. The tree is switched on below for a similar reason: the
        // rebuilt header must report no tree nodes.
        floor.polys[5].area = 3;
        floor.polys[5].flags = 0x40;
        floor.bvQuantFactor = 12.5f;
        floor.bvTree = true;
        source = NavTileBuilder::Build(floor);
    }
    static CarveShape Box(const Vector3f& centre, const Vector3f& extents)
    {
        CarveShape shape;
        shape.kind = CarveShape::Box;
        shape.centre = centre;
        shape.extents = extents;
        shape.bounds = MinMaxAABB(centre - extents, centre + extents);
        return shape;
    }
    // Writes the result into data and size, using an agent height of 2 and a radius of 0.5. A test
    // that gets a block should not call this again before releasing it, since TearDown frees just
    // the last pointer.
    CarveStatus Rebuild(const std::vector<CarveShape>& shapes)
    {
        return RebuildCarvedTile(data, size, source.data(), int32_t(source.size()), int32_t(shapes.size()),
                                 shapes.data(), 2.0f, 0.5f, 10.0f);
    }
    void TearDown() override
    {
        if (data != nullptr)
            NavFree(data);
        NavMeshTest::TearDown();
    }
    // Valid only while data is not null, so callers assert that first.
    const NavTileHeader& Header() const { return *reinterpret_cast<const NavTileHeader*>(data); }

    std::vector<uint8_t> source;
    uint8_t* data = nullptr;
    int32_t size = 0;
};

TEST_F(CarvedTileRebuildTest, NothingToCutLeavesTheSourceTile)
{
    EXPECT_EQ(Rebuild({}), CarveStatus::Uncut);
    EXPECT_EQ(data, nullptr);
    // The box spans y 5 to 7. Even lowered by the agent height of 2, its reach ends at y = 3,
    // above the floor at 0.
    EXPECT_EQ(Rebuild({Box(Vector3f(15, 6, 25), Vector3f(1, 1, 1))}), CarveStatus::Uncut) << "above the reach";
    EXPECT_EQ(Rebuild({Box(Vector3f(55, 0, 25), Vector3f(1, 1, 1))}), CarveStatus::Uncut) << "beside the tile";
    // The box below stands on the floor in the middle of the tile, so the damaged first byte is
    // what turns the answer into Failed instead of a cut.
    source[0] ^= 1;
    EXPECT_EQ(Rebuild({Box(Vector3f(15, 0, 25), Vector3f(1, 1, 1))}), CarveStatus::Failed);
    EXPECT_EQ(data, nullptr);
}

TEST_F(CarvedTileRebuildTest, ARebuiltTileKeepsTheSourceHeaderAndPassesTheMesh)
{
    // The box covers 14 to 16 in x and 24 to 26 in z. Widened by the radius of 0.5 it cuts 13.5 to
    // 16.5 and 23.5 to 26.5.
    ASSERT_EQ(Rebuild({Box(Vector3f(15, 0.5f, 25), Vector3f(1, 0.5f, 1))}), CarveStatus::Rebuilt);
    ASSERT_NE(data, nullptr);
    const NavTileHeader& header = Header();
    const NavTileHeader& original = *reinterpret_cast<const NavTileHeader*>(source.data());
    EXPECT_EQ(header.x, 1);
    EXPECT_EQ(header.y, 2);
    EXPECT_EQ(header.bvQuantFactor, 12.5f);
    EXPECT_EQ(header.bvNodeCount, 0);
    // The bounds stay those of the source even though part of the floor is gone.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(header.bmin[k], original.bmin[k]);
        EXPECT_EQ(header.bmax[k], original.bmax[k]);
    }
    // The sum has no term for tree nodes, in line with the node count of 0 checked above.
    EXPECT_EQ(int64_t(size), 72 + 12 * int64_t(header.vertCount) + 44 * int64_t(header.polyCount) +
                                 12 * int64_t(header.detailVertCount) + 8 * int64_t(header.detailTriCount));
    // The widened box touches quads 2 to 5 on each axis, 16 of the 64, so a much larger count
    // would mean that untouched quads were split as well.
    EXPECT_LT(header.polyCount, 64 + 16) << "only the polygons under the box were replaced";
    EXPECT_EQ(NavCheckTileData(data, size), NavSuccess);

    const NavTileLayout layout = NavComputeTileLayout(header);
    const auto* polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    const auto* verts = reinterpret_cast<const Vector3f*>(data + layout.verts);
    bool sawArea3 = false;
    for (int32_t p = 0; p < header.polyCount; ++p) {
        // Flags are derived from the area: area 3 gives 8, not the 0x40 set on the source polygon.
        EXPECT_EQ(polys[p].flags, 1u << polys[p].area) << p;
        sawArea3 = sawArea3 || polys[p].area == 3;
        Vector3f mean;
        for (int k = 0; k < polys[p].vertCount; ++k)
            mean += verts[polys[p].verts[k]];
        mean = mean / float(polys[p].vertCount);
        // The limit of 1.4 stays a little inside the widened half width of 1.5, so pieces that
        // touch the cut from outside do not count.
        EXPECT_FALSE(std::fabs(mean.x - 15) < 1.4f && std::fabs(mean.z - 25) < 1.4f) << "a piece under the box";
        for (int k = 0; k < polys[p].vertCount; ++k) {
            const Vector3f& a = verts[polys[p].verts[k]];
            const Vector3f& b = verts[polys[p].verts[(k + 1) % polys[p].vertCount]];
            const uint16_t code = polys[p].neis[k];
            // An edge with -1 is inside the tile and its code is not checked. Both ends must lie
            // on the same side, since a corner vertex belongs to two sides. The exact comparison
            // requires that cutting leaves border coordinates at exactly 10, 20 or 30.
            int expected = -1;
            if (a.x == 20 && b.x == 20)
                expected = 0x8000;
            else if (a.z == 30 && b.z == 30)
                expected = 0x8002;
            else if (a.x == 10 && b.x == 10)
                expected = 0x8004;
            else if (a.z == 20 && b.z == 20)
                expected = 0x8006;
            EXPECT_TRUE(expected == -1 || code == expected) << code;
        }
    }
    EXPECT_TRUE(sawArea3);

    // The mesh takes the block and frees it with the tile.
    NavPolyRef ref = 0;
    ASSERT_EQ(mesh->AddTile(data, size, 1, 1, &ref), NavSuccess);
    // After the successful AddTile the block belongs to the mesh, and TearDown would otherwise
    // free it a second time.
    data = nullptr;
}

TEST_F(CarvedTileRebuildTest, NewPiecesGetAFanWithTheirOutlineFlagged)
{
    ASSERT_EQ(Rebuild({Box(Vector3f(15, 0.5f, 25), Vector3f(1, 0.5f, 1))}), CarveStatus::Rebuilt);
    ASSERT_NE(data, nullptr);
    const NavTileHeader& header = Header();
    const NavTileLayout layout = NavComputeTileLayout(header);
    const auto* polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    const auto* details = reinterpret_cast<const NavPolyDetail*>(data + layout.detailMeshes);
    const auto* tris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);
    int32_t fans = 0;
    for (int32_t p = 0; p < header.polyCount; ++p) {
        const int n = polys[p].vertCount;
        // The source floor's own detail carries no edge flags; the new pieces' fans do.
        if (tris[details[p].triBase].flags == 0)
            continue;
        // A fan round vertex 0 needs n - 2 triangles and no detail vertices of its own; a pentagon
        // gives (0,1,2), (0,2,3) and (0,3,4).
        ASSERT_EQ(details[p].triCount, n - 2);
        EXPECT_EQ(details[p].vertCount, 0);
        for (int j = 2; j < n; ++j) {
            const NavDetailTri& tri = tris[details[p].triBase + uint32_t(j - 2)];
            EXPECT_EQ(tri.verts[0], 0);
            EXPECT_EQ(tri.verts[1], j - 1);
            EXPECT_EQ(tri.verts[2], j);
            // Each edge has two flag bits. The middle edge is always on the outline (4), while the
            // edges from and to vertex 0 are so only in the first triangle (1) and the last (16).
            // A quad therefore gets 5 and 20, and a single triangle 21.
            EXPECT_EQ(tri.flags, 4 | (j == 2 ? 1 : 0) | (j == n - 1 ? 16 : 0));
        }
        ++fans;
    }
    EXPECT_GT(fans, 0);
    EXPECT_LT(fans, header.polyCount) << "the floor away from the box keeps its source detail";
}

TEST_F(CarvedTileRebuildTest, ACoverOfTheWholeTileLeavesNoBlock)
{
    // The box spans 8 to 22 and 18 to 32, past every side of the tile. The status is still
    // Rebuilt, so a caller has to tell an empty result from Uncut by the status, not by the null
    // pointer.
    EXPECT_EQ(Rebuild({Box(Vector3f(15, 0.5f, 25), Vector3f(7, 0.5f, 7))}), CarveStatus::Rebuilt);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
}

}  // namespace

TEST_F(CarvedTileRebuildTest, OnASlopeTheCutFollowsTheFootprintOnTheSlope)
{
    // The tile rises 0.5 per unit of x; the box rests on the slope at (15, 25), its base level
    // with the surface under its centre. Every part of the widened footprint lies within the
    // volume's reach in height, from 1.25 below to 1.25 above the centre's surface.
    const auto slope = [](float x, float) { return 0.5f * (x - 10.0f); };
    // Heights run from 0 at x = 10 to 5 at x = 20. Under the widened footprint, x 13.5 to 16.5,
    // the surface rises from 1.75 to 3.25.
    source = NavTileBuilder::Build(NavTileBuilder::Grid(1, 2, 10.0f, 8, {}, slope));
    const float ground = slope(15.0f, 25.0f);
    ASSERT_EQ(Rebuild({Box(Vector3f(15, ground + 0.5f, 25), Vector3f(1, 0.5f, 1))}), CarveStatus::Rebuilt);
    ASSERT_NE(data, nullptr);
    NavMeshTile tile;
    ASSERT_TRUE(ParseTileData(data, size, tile));
    float kept = 0.0f;
    for (int32_t p = 0; p < tile.header->polyCount; ++p) {
        const NavPoly& poly = tile.polys[p];
        Vector3f mean;
        float twiceArea = 0.0f;
        for (int k = 0; k < poly.vertCount; ++k) {
            const Vector3f v = tile.Vertex(poly.verts[k]);
            const Vector3f next = tile.Vertex(poly.verts[(k + 1) % poly.vertCount]);
            EXPECT_NEAR(v.y, slope(v.x, v.z), 1e-3f) << "every vertex stays on the slope";
            mean += v;
            // Sums the shoelace terms in x and z, so the slope does not enlarge the area. The sign
            // depends on the winding, hence the absolute value below.
            twiceArea += v.z * next.x - v.x * next.z;
        }
        mean = mean / float(poly.vertCount);
        EXPECT_FALSE(std::fabs(mean.x - 15.0f) < 1.5f && std::fabs(mean.z - 25.0f) < 1.5f)
            << "a piece inside the widened footprint at " << mean.x << ", " << mean.z;
        kept += std::fabs(twiceArea) * 0.5f;
    }
    // Exactly the footprint widened by the agent radius (3 x 3) is gone, uphill and downhill.
    EXPECT_NEAR(kept, 100.0f - 9.0f, 0.05f);
}
