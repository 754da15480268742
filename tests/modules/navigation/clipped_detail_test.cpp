// The detail surface of cut pieces: new vertices snapped onto the source detail surface of a
// tile that is not flat, and the source triangles clipped to each piece so that together they
// cover it exactly, with their outline edges flagged.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/navigation/carving/carved_tile_rebuild.h"
#include "modules/navigation/carving/clipped_detail.h"
#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/nav_geometry.h"
#include "tests/modules/navigation/nav_test_support.h"

namespace {

// A saddle: every quad of the grid bends along its diagonal.
float Saddle(float x, float z) { return 0.02f * (x - 5.0f) * (z - 5.0f); }

// Shoelace area in the x/z plane. Starting j at the last point closes the outline, and the
// absolute value makes the winding irrelevant.
float Area2D(const Vector3f* points, int count)
{
    float area = 0.0f;
    for (int i = 0, j = count - 1; i < count; j = i++)
        area += points[j].x * points[i].z - points[i].x * points[j].z;
    return std::fabs(area) * 0.5f;
}

class ClippedDetailTest : public NavMeshTest {
protected:
    void SetUp() override
    {
        NavMeshTest::SetUp();
        source = NavTileBuilder::Build(NavTileBuilder::Grid(0, 0, 10.0f, 2, {}, &Saddle));
    }
    void TearDown() override
    {
        if (data != nullptr)
            NavFree(data);
        NavMeshTest::TearDown();
    }

    // A box turned 45 degrees about y, so that its corners stand inside the quads.
    static CarveShape TurnedBox(const Vector3f& centre, float halfSize)
    {
        CarveShape shape;
        shape.kind = CarveShape::Box;
        shape.centre = centre;
        shape.extents = Vector3f(halfSize, 1.0f, halfSize);
        const float c = std::sqrt(0.5f);
        shape.axisX = Vector3f(c, 0, -c);
        shape.axisY = Vector3f(0, 1, 0);
        shape.axisZ = Vector3f(c, 0, c);
        // The corners of the turned square lie half a diagonal from the centre, about 1.414 for a
        // half size of 1. The bounds need this reach, as the half size alone would leave the
        // corners outside.
        const float reach = halfSize * 2.0f * c;
        shape.bounds = MinMaxAABB(centre - Vector3f(reach, 1, reach), centre + Vector3f(reach, 1, reach));
        return shape;
    }

    // The height of the source surface at (x, z), from the source tile's detail triangles.
    bool SurfaceHeight(const Vector3f& at, float& height) const
    {
        // Reads the original bytes rather than the rebuilt tile, so the expected heights do not
        // depend on the code under test.
        const auto* header = reinterpret_cast<const NavTileHeader*>(source.data());
        const NavTileLayout layout = NavComputeTileLayout(*header);
        const auto* verts = reinterpret_cast<const Vector3f*>(source.data() + layout.verts);
        const auto* polys = reinterpret_cast<const NavPoly*>(source.data() + layout.polys);
        const auto* details = reinterpret_cast<const NavPolyDetail*>(source.data() + layout.detailMeshes);
        const auto* tris = reinterpret_cast<const NavDetailTri*>(source.data() + layout.detailTris);
        for (int32_t p = 0; p < header->polyCount; ++p)
            for (uint32_t t = 0; t < details[p].triCount; ++t) {
                // The detail indices are used directly as positions in the polygon's vertex list,
                // which holds because the source detail adds no vertices. Where triangles share an
                // edge, either gives the same height, so the first hit is enough.
                const NavDetailTri& tri = tris[details[p].triBase + t];
                if (ClosestHeightOnTriangle(at, verts[polys[p].verts[tri.verts[0]]], verts[polys[p].verts[tri.verts[1]]],
                                            verts[polys[p].verts[tri.verts[2]]], height))
                    return true;
            }
        return false;
    }

    std::vector<uint8_t> source;
    uint8_t* data = nullptr;
    int32_t size = 0;
};

TEST_F(ClippedDetailTest, CutPiecesLieOnTheSourceSurfaceAndTheirClippedDetailCoversThemExactly)
{
    // Centred in the first quad. Widened by 0.5 on each side, its corners reach about 2.12 from
    // the centre, less than the 2.5 to the quad's sides, so the cut stays within one quad but
    // crosses its diagonal.
    const std::vector<CarveShape> shapes = {TurnedBox(Vector3f(2.5f, 0, 2.5f), 1.0f)};
    ASSERT_EQ(RebuildCarvedTile(data, size, source.data(), int32_t(source.size()), 1, shapes.data(), 2.0f, 0.5f,
                                10.0f),
              CarveStatus::Rebuilt);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(NavCheckTileData(data, size), NavSuccess);
    const auto& header = *reinterpret_cast<const NavTileHeader*>(data);
    const NavTileLayout layout = NavComputeTileLayout(header);
    const auto* verts = reinterpret_cast<const Vector3f*>(data + layout.verts);
    const auto* polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    const auto* details = reinterpret_cast<const NavPolyDetail*>(data + layout.detailMeshes);
    const auto* detailVerts = reinterpret_cast<const Vector3f*>(data + layout.detailVerts);
    const auto* tris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);

    // This covers the polygon vertices, including those that cutting created; the detail vertices
    // are checked with their triangles below.
    for (int32_t v = 0; v < header.vertCount; ++v) {
        float height = 0.0f;
        ASSERT_TRUE(SurfaceHeight(verts[v], height)) << v;
        EXPECT_NEAR(verts[v].y, height, 1e-4f) << "vertex " << v << " at " << verts[v].x << ", " << verts[v].z;
    }

    int32_t clipped = 0;
    for (int32_t p = 0; p < header.polyCount; ++p) {
        const NavPoly& poly = polys[p];
        const int n = poly.vertCount;
        if (details[p].vertCount == 0)
            continue;  // a fan or the source's own detail
        ++clipped;
        // Copying the outline relies on a polygon having at most six vertices.
        Vector3f outline[6];
        for (int k = 0; k < n; ++k)
            outline[k] = verts[poly.verts[k]];
        float covered = 0.0f;
        for (uint32_t t = 0; t < details[p].triCount; ++t) {
            const NavDetailTri& tri = tris[details[p].triBase + t];
            Vector3f corners[3];
            for (int c = 0; c < 3; ++c) {
                // Detail indices below n name the polygon's own vertices, and those from n on
                // count from the polygon's first detail vertex. With n = 5, index 7 is its detail
                // vertex 2. A smaller index would make the subtraction below read the wrong
                // vertex.
                ASSERT_GE(tri.verts[c], n) << "clipped detail points past the polygon's own vertices";
                corners[c] = detailVerts[details[p].vertBase + tri.verts[c] - uint32_t(n)];
                float height = 0.0f;
                ASSERT_TRUE(SurfaceHeight(corners[c], height));
                EXPECT_NEAR(corners[c].y, height, 1e-4f);
            }
            covered += Area2D(corners, 3);
            // The centroid lies strictly within its triangle, so the inside test does not depend
            // on how points on the outline are treated.
            const Vector3f centroid = (corners[0] + corners[1] + corners[2]) / 3.0f;
            EXPECT_TRUE(PointInConvexPoly2D(centroid, outline, n)) << "polygon " << p;
            // An edge is flagged exactly when it runs along the outline.
            for (int e = 0; e < 3; ++e) {
                const Vector3f mid = (corners[e] + corners[(e + 1) % 3]) * 0.5f;
                // The masks are combined with AND because both ends must lie on the same outline
                // edge. Ends on edges 0 and 1 give 0x1 and 0x2, which share no bit, so the chord
                // between them counts as an inner edge.
                const uint8_t ends =
                    uint8_t(ComputeEdgeMask(corners[e], outline, n) & ComputeEdgeMask(corners[(e + 1) % 3], outline, n));
                EXPECT_EQ((tri.flags >> (2 * e)) & 1, ends != 0 ? 1 : 0) << "polygon " << p << " edge " << e;
                if (ends != 0) {
                    EXPECT_NE(ComputeEdgeMask(mid, outline, n), 0) << "a flagged edge lies on the outline";
                }
            }
        }
        // A gap between the clipped triangles would make the sum too small and an overlap too
        // large.
        EXPECT_NEAR(covered, Area2D(outline, n), 1e-3f) << "polygon " << p;
    }
    // Without this the loop could skip every polygon and the test would pass without checking any
    // clipped detail.
    EXPECT_GT(clipped, 0);
}

TEST_F(ClippedDetailTest, EdgeMasksNameTheEdgesAPointLiesOn)
{
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    struct Case {
        Vector3f point;
        uint8_t mask;
    };
    // Bit k stands for the edge from vertex k to the next one, and edge 3 runs back to vertex 0
    // along z = 0. The last point is 0.005 away from that edge and still counts as on it, so the
    // test has a tolerance.
    const Case cases[] = {
        {Vector3f(0, 0, 0.5f), 0x1},  // edge 0 only
        {Vector3f(0, 0, 1), 0x3},     // the corner of edges 0 and 1
        {Vector3f(1, 0, 0), 0xC},     // the corner of edges 2 and 3, the last edge included
        {Vector3f(0.5f, 0, 0.5f), 0}, // inside
        {Vector3f(0.5f, 0, 0.005f), 0x8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeEdgeMask(c.point, square, 4), c.mask) << c.point.x << ", " << c.point.z;
}

}  // namespace
