// The carving's copy of a source tile: parsing without linking, per-polygon vertices relative
// to the centre, the detail trees and the batched triangle queries over them.

#include <gtest/gtest.h>

#include <vector>

#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/carving/carve_source_mesh.h"
#include "modules/navigation/nav_mesh.h"

namespace {

// Keeps the size of each batch apart from the triangle indices, which are joined in order of
// arrival, so a test can check how a query was split as well as what it found.
class Recorder : public TriangleBatchCallback {
public:
    void ProcessTriangles(const CarveSourceMesh&, const CarveSourcePoly&, const int32_t* triangles,
                          int32_t count) override
    {
        batches.push_back(count);
        found.insert(found.end(), triangles, triangles + count);
    }
    std::vector<int32_t> batches;
    std::vector<int32_t> found;
};

// One polygon of count detail triangles, triangle i over x in [i * step, i * step + 1], z in
// [0, 1], at height i.
void OnePolygon(CarveSourceMesh& mesh, int32_t count, float step)
{
    // Triangle i owns vertices 3i to 3i + 2, and the fourth value pushed for it is 0. The indices
    // are 16 bits wide, so 3 * count has to stay within 65536.
    for (int32_t i = 0; i < count; ++i) {
        const float x = float(i) * step;
        mesh.vertices.PushBack(Vector3f(x, float(i), 0));
        mesh.vertices.PushBack(Vector3f(x, float(i), 1));
        mesh.vertices.PushBack(Vector3f(x + 1, float(i), 1));
        for (uint16_t v : {uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2), uint16_t(0)})
            mesh.detailTriangles.PushBack(v);
    }
    // The polygon sets no base offsets, so the helper fits a mesh that is still empty. BuildTrees
    // comes last because it works from the vertices, triangles and polygon stored before it.
    CarveSourcePoly poly;
    poly.vertCount = 3 * count;
    poly.triCount = count;
    mesh.polys.PushBack(poly);
    ASSERT_TRUE(mesh.BuildTrees());
}

TEST(CarveSourceMeshTest, ATileCopiesPerPolygonRelativeToTheCentre)
{
    // Tile (1, 0) of size 10 spans x 10 to 20 and z 0 to 10, so the centre (15, 0, 5) puts polygon
    // 0 at -5 to 0 on both axes. Each quad has its own four vertices, which is why polygon 1
    // starts at vertex 4.
    const std::vector<uint8_t> blob = NavTileBuilder::Build(NavTileBuilder::Grid(1, 0, 10.0f, 2));
    NavMeshTile tile;
    ASSERT_TRUE(ParseTileData(blob.data(), int32_t(blob.size()), tile));
    ASSERT_NE(tile.header, nullptr);
    CarveSourceMesh mesh;
    ASSERT_TRUE(mesh.Build(tile, Vector3f(15, 0, 5)));
    ASSERT_EQ(mesh.polys.Size(), 4u);
    EXPECT_EQ(mesh.polys[1].vertBase, 4);
    EXPECT_EQ(mesh.polys[1].vertCount, 4);
    EXPECT_EQ(mesh.polys[1].treeCount, 0);
    const MinMaxAABB bounds = mesh.GetPolyBounds(0);
    EXPECT_EQ(bounds.min, Vector3f(-5, 0, -5));
    EXPECT_EQ(bounds.max, Vector3f(0, 0, 0));

    std::vector<uint8_t> wrong = blob;
    // The tile was parsed successfully above, so the null header shows that a failed parse also
    // clears an earlier result.
    wrong[0] ^= 1;
    EXPECT_FALSE(ParseTileData(wrong.data(), int32_t(wrong.size()), tile));
    EXPECT_EQ(tile.header, nullptr);
    EXPECT_FALSE(ParseTileData(blob.data(), int32_t(blob.size()) - 4, tile)) << "no byte past the size";
}

TEST(CarveSourceMeshTest, OnlyPolygonsOfMoreThanSixTrianglesGetATree)
{
    struct Case {
        int32_t triangles;
        int32_t nodes;
    };
    // A tree over n triangles has 2n - 1 nodes: 13 for 7 and 79 for 40.
    for (const Case c : {Case{6, 0}, Case{7, 13}, Case{40, 79}}) {
        SCOPED_TRACE(c.triangles);
        CarveSourceMesh mesh;
        OnePolygon(mesh, c.triangles, 2.0f);
        EXPECT_EQ(mesh.polys[0].treeCount, c.nodes);
        if (c.nodes != 0) {
            EXPECT_EQ(mesh.treeNodes[0].index, -(c.nodes - 1)) << "the root spans the whole tree";
            Recorder all;
            // The box has no height at y = 0 while the triangles climb to y = count - 1, so
            // finding them all also shows that height is ignored.
            mesh.QueryPolyTriangles(mesh.polys[0], Vector3f(-1, 0, -1), Vector3f(1000, 0, 2), all);
            EXPECT_EQ(int32_t(all.found.size()), c.triangles);
        }
    }
}

TEST(CarveSourceMeshTest, QueriesTestOnlyXAndZAndReportInBatchesOf32)
{
    CarveSourceMesh spread;
    OnePolygon(spread, 10, 2.0f);
    struct Case {
        const char* what;
        Vector3f min, max;
        std::vector<int32_t> found;
    };
    // With a step of 2, triangle i covers x from 2i to 2i + 1. Triangle 3 ends at x = 7, and 5.2
    // to 5.8 falls in the gap between triangle 2, ending at 5, and triangle 3, starting at 6.
    const Case cases[] = {
        {"touching triangle 3's box at its edge x = 7", {7, 50, 0.5f}, {7.5f, 60, 0.6f}, {3}},
        {"between triangles", {5.2f, 0, 0}, {5.8f, 0, 1}, {}},
        {"beside the strip in z only", {0, 0, 1.1f}, {20, 20, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        spread.QueryPolyTriangles(spread.polys[0], c.min, c.max, recorder);
        EXPECT_EQ(recorder.found, c.found);
    }

    CarveSourceMesh stacked;
    // A step of 0 puts all 40 triangles over the same x and z, so one small box hits them all and
    // the last batch carries the remaining 8.
    OnePolygon(stacked, 40, 0.0f);
    Recorder recorder;
    stacked.QueryPolyTriangles(stacked.polys[0], Vector3f(0.2f, 0, 0.2f), Vector3f(0.4f, 0, 0.4f), recorder);
    EXPECT_EQ(recorder.batches, (std::vector<int32_t>{32, 8}));
}

}  // namespace
