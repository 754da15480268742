// The detail patch generator: the instance count of a cell (held to its budget), the reseeded
// and therefore order-free build, the channel sets, the tint and the device's colour order, the
// instance index offsets, the vertex limit and the bounds of camera-facing quads.

#include "modules/terrain/drawing/detail_patch_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "math/random.h"
#include "tests/modules/terrain/drawing/detail_drawing_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Cells whose dither threshold is at least 0.5 place exactly their density at a factor of 1;
// the others one fewer.
constexpr int32_t HighThresholdColumn = 1, HighThresholdRow = 0;  // Bayer 48
// A second cell that places its full density, so a test can fill two cells and still know the
// exact count.
constexpr int32_t OtherHighColumn = 0, OtherHighRow = 1;          // Bayer 32
constexpr int32_t LowThresholdColumn = 0, LowThresholdRow = 0;    // Bayer 0

// Gives the tests a small grid on the base fixture's terrain, a Build that goes through
// CreatePatchMesh and helpers that copy a mesh's bytes, indices and roots into vectors for
// comparing. Tests set the prototypes, then fill densities, then build. Single cells are chosen by
// dither threshold, so that the number of instances is known beforehand.
class DetailPatchMeshTest : public DetailDrawingTest {
protected:
    // A 4 x 4 grid of 8-cell patches.
    void SetUp() override
    {
        DetailDrawingTest::SetUp();
        // Makes 32 cells a side. The tests rely on it: patch (px, pz) starts at cell (px * 8, pz *
        // 8), and a cell spans 1 / 32 of the terrain.
        details().SetResolution(4, 8);
    }

    // Returns null when the patch has nothing to draw in this mode. The mesh stays owned by the
    // fixture, so a test can build as many as it likes and keep the pointers until TearDown.
    Mesh* Build(int32_t px, int32_t pz, DetailRenderMode mode, float factor = 1.0f)
    {
        Mesh* mesh = DetailPatchMesh::CreatePatchMesh(details(), data->heightmap, px, pz, data->heightmap.GetSize(),
                                                      mode, factor);
        built.push_back(mesh);
        return mesh;
    }
    void TearDown() override
    {
        for (Mesh* mesh : built)
            NativeObject::Destroy(mesh);
        DetailDrawingTest::TearDown();
    }

    static std::vector<uint8_t> VertexBytes(const Mesh& mesh)
    {
        const VertexData& vertices = mesh.GetVertexData();
        return std::vector<uint8_t>(vertices.data, vertices.data + vertices.dataSize);
    }
    static std::vector<uint32_t> Indices(const Mesh& mesh)
    {
        DynamicArray<uint32_t> indices(LabelTempThread);
        mesh.GetIndices(indices, 0);
        return std::vector<uint32_t>(indices.begin(), indices.end());
    }
    // Reads the second texture coordinate set, where a quad's vertices hold the place of their
    // root as a fraction of the terrain. A mesh without that set gives an empty list, so callers
    // check the size.
    static std::vector<Vector2f> Roots(const Mesh& mesh)
    {
        const StridedView view = mesh.GetTexCoordView(1);
        std::vector<Vector2f> roots;
        for (uint32_t v = 0; view.IsValid() && v < mesh.GetVertexCount(); ++v)
            roots.push_back(*view.At<Vector2f>(v));
        return roots;
    }

    std::vector<Mesh*> built;
};

TEST_F(DetailPatchMeshTest, ACellCountIsHeldToItsBudget)
{
    struct Case {
        int32_t c, r, budget;
        float factor;
        int32_t expected;
    };
    const float nan = std::nanf("");
    // At a factor of 0.5 the sum is 10 * 0.5 + 0.26 = 5.26, truncated to 5. The last four cases
    // need the result held between 0 and the budget: 200 * 1e30 does not fit an int32_t, so the
    // bound must apply before the conversion, and NaN, which fails every ordered comparison, must
    // end as 0.
    const Case cases[] = {
        {HighThresholdColumn, HighThresholdRow, 10, 1.0f, 10},  // 10 + 0.26, truncated
        {LowThresholdColumn, LowThresholdRow, 10, 1.0f, 9},     // 10 - 0.5
        {HighThresholdColumn, HighThresholdRow, 10, 0.5f, 5},
        {HighThresholdColumn, HighThresholdRow, 0, 1.0f, 0},
        {7, 7, 1, 0.0f, 0},  // the dither term alone (at most 0.5) never places one
        // A factor past 1 would ask for more than counting sized the buffers for.
        {HighThresholdColumn, HighThresholdRow, 10, 2.0f, 10},
        {LowThresholdColumn, LowThresholdRow, 200, 1e30f, 200},
        {LowThresholdColumn, LowThresholdRow, 10, -3.0f, 0},
        {LowThresholdColumn, LowThresholdRow, 10, nan, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetailPatchMesh::CellInstanceCount(c.c, c.r, c.budget, c.factor), c.expected)
            << c.c << ", " << c.r << ", " << c.budget << ", " << c.factor;
    // The table repeats every eight cells.
    EXPECT_EQ(DetailPatchMesh::DitherThreshold(9, 8), DetailPatchMesh::DitherThreshold(1, 0));
}

TEST_F(DetailPatchMeshTest, AFactorAboveOneNeitherCountsNorBuildsPastTheDensity)
{
    DetailPrototype quad = QuadPrototype();
    details().SetPrototypes(&quad, 1);
    // Column 8 + 1 is local column 1 of patch (1, 0). The cell places all 6 of its instances; a
    // factor of 3 taken literally would ask for 18.
    Fill(0, 8 + HighThresholdColumn, HighThresholdRow, 1, 1, 6);
    const DetailPatchGeometry counted =
        DetailPatchMesh::CountPatchGeometry(details(), 1, 0, DetailRenderMode::CameraFacingQuad, 3.0f);
    // Each quad takes four vertices and six indices.
    EXPECT_EQ(counted.vertices, 6u * 4u);
    EXPECT_EQ(counted.indices, 6u * 6u);
    Mesh* mesh = Build(1, 0, DetailRenderMode::CameraFacingQuad, 3.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 24u);
}

// Builds one patch, then two others, then the first again. Anything carried over from one build to
// the next, such as the state of the random generator, would show as different bytes.
TEST_F(DetailPatchMeshTest, APatchBuildsTheSameBytesTwiceAndAfterOtherPatches)
{
    DetailPrototype prototypes[2] = {QuadPrototype(), MeshPrototype(SevenVertexMesh(), DetailRenderMode::MeshOwnNormals)};
    details().SetPrototypes(prototypes, 2);
    Fill(0, 0, 0, 32, 32, 3);
    Fill(1, 0, 0, 32, 32, 2);
    for (DetailRenderMode mode : {DetailRenderMode::CameraFacingQuad, DetailRenderMode::MeshOwnNormals}) {
        Mesh* first = Build(2, 1, mode);
        ASSERT_NE(first, nullptr);
        Build(0, 0, mode);
        Build(3, 3, mode);
        Mesh* again = Build(2, 1, mode);
        EXPECT_EQ(VertexBytes(*first), VertexBytes(*again)) << int(mode);
        EXPECT_EQ(Indices(*first), Indices(*again)) << int(mode);
        // Another patch is another scatter.
        EXPECT_NE(VertexBytes(*first), VertexBytes(*Build(1, 2, mode))) << int(mode);
    }
}

// Compares the first cell's roots with and without a second filled cell, then recomputes the first
// root from the seed by hand.
TEST_F(DetailPatchMeshTest, CellsAreReseededOnTheirOwnAndAnEmptyCellDrawsNothing)
{
    DetailPrototype quad = QuadPrototype();
    details().SetPrototypes(&quad, 1);
    const int32_t px = 2, pz = 1;
    const int32_t cellX = px * 8 + HighThresholdColumn, cellY = pz * 8 + HighThresholdRow;
    Fill(0, cellX, cellY, 1, 1, 2);
    // Cell (5, 5) comes after cell (1, 0) in row order, so its instances follow and the first
    // eight vertices of both builds belong to the same cell.
    Fill(0, px * 8 + 5, pz * 8 + 5, 1, 1, 3);
    const std::vector<Vector2f> both = Roots(*Build(px, pz, DetailRenderMode::CameraFacingQuad));
    Fill(0, px * 8 + 5, pz * 8 + 5, 1, 1, 0);
    const std::vector<Vector2f> alone = Roots(*Build(px, pz, DetailRenderMode::CameraFacingQuad));
    // Two instances of four vertices. The size is asserted first because the loop and the checks
    // after it index into the list.
    ASSERT_EQ(alone.size(), 2u * 4u);
    for (size_t v = 0; v < alone.size(); ++v) {
        EXPECT_EQ(alone[v].x, both[v].x) << v;
        EXPECT_EQ(alone[v].y, both[v].y) << v;
    }
    // The cell's first draw comes from the seed (x * patchCount + z) * 1013 + k.
    RandomState random{};
    const uint32_t cell = uint32_t(HighThresholdRow * 8 + HighThresholdColumn);
    // With px = 2, pz = 1 and cell 1 the seed is (2 * 4 + 1) * 1013 + 1 = 9118. A change to this
    // formula moves every instance of every patch.
    Random::InitState(random, uint32_t(px * 4 + pz) * DetailPatchMesh::ReseedStride + cell);
    const float cellSize = 1.0f / 32.0f;
    // The first number drawn places the instance along x and the second along z, so these two
    // lines must keep their order. Here u lies between 0.53125 and 0.5625, and v between 0.25 and
    // 0.28125.
    const float u = float(HighThresholdColumn) * cellSize + float(px) / 4.0f + Random::NextFloat(random) * cellSize;
    const float v = float(HighThresholdRow) * cellSize + float(pz) / 4.0f + Random::NextFloat(random) * cellSize;
    EXPECT_FLOAT_EQ(alone[0].x, u);
    EXPECT_FLOAT_EQ(alone[0].y, v);

    // Nothing of the mode, or a factor of 0, gives no mesh at all.
    EXPECT_EQ(Build(px, pz, DetailRenderMode::MeshOwnNormals), nullptr);
    EXPECT_EQ(Build(px, pz, DetailRenderMode::CameraFacingQuad, 0.0f), nullptr);
    // Patch (0, 0) has prototypes but no densities.
    EXPECT_EQ(Build(0, 0, DetailRenderMode::CameraFacingQuad), nullptr);
}

TEST_F(DetailPatchMeshTest, QuadsAndMeshesTakeTheirChannelSetsAndQuadsCarryTheirCorners)
{
    DetailPrototype prototypes[2] = {QuadPrototype(), MeshPrototype(SevenVertexMesh(), DetailRenderMode::MeshTerrainNormals)};
    // Equal ends take the noise out of the size, so the corners below can be compared exactly.
    prototypes[0].minWidth = prototypes[0].maxWidth = 2.0f;
    prototypes[0].minHeight = prototypes[0].maxHeight = 3.0f;
    details().SetPrototypes(prototypes, 2);
    // Both layers fill the same cell, yet each build takes only the layer of its own mode: one
    // quad here, and the seven vertices of one mesh there.
    Fill(0, HighThresholdColumn, HighThresholdRow, 1, 1, 1);
    Fill(1, HighThresholdColumn, HighThresholdRow, 1, 1, 1);
    Mesh* quads = Build(0, 0, DetailRenderMode::CameraFacingQuad);
    Mesh* meshes = Build(0, 0, DetailRenderMode::MeshTerrainNormals);
    ASSERT_NE(quads, nullptr);
    ASSERT_NE(meshes, nullptr);
    EXPECT_EQ(quads->GetChannelMask(), DetailPatchMesh::QuadChannels);
    // The literal pins the channel set itself; the line above would still pass if the constant
    // changed together with the code.
    EXPECT_EQ(quads->GetChannelMask(), 0x9Fu);
    EXPECT_EQ(meshes->GetChannelMask(), 0x1Fu);
    EXPECT_EQ(meshes->GetVertexCount(), 7u);

    const StridedView positions = quads->GetPositionView();
    const StridedView tangents = quads->GetTangentView();
    ASSERT_TRUE(tangents.IsValid());
    // The corners run bottom left, top left, top right, bottom right. x is half the width of 2 to
    // either side and y the height above the root.
    const Vector4f corners[4] = {{-1, 0, 0, 0}, {-1, 3, 0, 0}, {1, 3, 0, 0}, {1, 0, 0, 0}};
    for (uint32_t k = 0; k < 4; ++k) {
        // All four vertices sit at the root; the tangent alone tells them apart.
        EXPECT_EQ(*positions.At<Vector3f>(k), *positions.At<Vector3f>(0));
        const Vector4f& tangent = *tangents.At<Vector4f>(k);
        EXPECT_EQ(tangent.x, corners[k].x);
        EXPECT_EQ(tangent.y, corners[k].y);
        EXPECT_EQ(tangent.z, 0.0f);
        EXPECT_EQ(tangent.w, 0.0f);
    }
    // The root stands on the slope: the height of its u across the terrain.
    const Vector3f root = *positions.At<Vector3f>(0);
    EXPECT_NEAR(root.y, root.x / SizeX * SizeY, 1e-3f);
    EXPECT_EQ(Indices(*quads), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
}

TEST_F(DetailPatchMeshTest, InstanceIndicesFollowTheVerticesOfEarlierInstancesAndLayers)
{
    // A triangle with texture coordinates, three vertices and three indices an instance.
    Mesh* triangle = MakeTriangleMesh();
    const float uvs[6] = {0, 0, 1, 0, 0, 1};
    ASSERT_TRUE(triangle->SetUVs(0, uvs, 2, 3));
    DetailPrototype prototypes[2] = {MeshPrototype(triangle, DetailRenderMode::MeshOwnNormals),
                                     MeshPrototype(SevenVertexMesh(), DetailRenderMode::MeshOwnNormals)};
    details().SetPrototypes(prototypes, 2);
    // Layer 0 gives 10 instances, which take up 30 vertices and 30 indices before layer 1 begins.
    Fill(0, HighThresholdColumn, HighThresholdRow, 1, 1, 10);
    Fill(1, HighThresholdColumn, HighThresholdRow, 1, 1, 50);
    // The second cell checks that the offsets run on across cells: both together place 100
    // instances, so 700 vertices and 1200 indices.
    Fill(1, OtherHighColumn, OtherHighRow, 1, 1, 50);
    Mesh* mesh = Build(0, 0, DetailRenderMode::MeshOwnNormals);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 10u * 3u + 700u);
    const std::vector<uint32_t> indices = Indices(*mesh);
    ASSERT_EQ(indices.size(), 10u * 3u + 1200u);
    const uint32_t prototype[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 0, 4, 6};
    // Instance j of layer 1 starts at index 30 + 12 * j and at vertex 30 + 7 * j. The first one of
    // the second cell, j = 50, has its indices from 630 on and adds 380 to each of the
    // prototype's.
    for (uint32_t j = 0; j < 100; ++j)
        for (uint32_t i = 0; i < 12; ++i)
            ASSERT_EQ(indices[30 + 12 * j + i], prototype[i] + 30 + 7 * j) << j << ", " << i;
}

TEST_F(DetailPatchMeshTest, TintingScalesEachByteAndABgraDeviceSwapsTheInstanceColour)
{
    struct Case {
        ColorRGBA32 source, tint, expected;
    };
    // Each byte becomes (source * (tint + 1)) >> 8. The added 1 makes a tint of 255 leave the
    // source unchanged, even for small values such as 1, while a tint of 0 still gives 0, as 255
    // >> 8 = 0. With a tint of 64, 160 * 65 >> 8 = 40.
    const Case cases[] = {
        {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {{255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{160, 160, 160, 0}, {128, 64, 255, 255}, {80, 40, 160, 0}},  // (160 * 129) >> 8 = 80
        {{1, 2, 3, 4}, {255, 255, 255, 255}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        ColorRGBA32 out[2];
        DetailPatchMesh::TintColors(&c.source, out, c.tint, 1, 1);
        EXPECT_EQ(out[1], c.expected) << int(c.source.r) << ", " << int(c.tint.r);
    }

    DetailPrototype quad = QuadPrototype();
    // With both noise colours equal, the noise value has no influence on the instance colour.
    quad.noiseHighColor = quad.noiseLowColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    details().SetPrototypes(&quad, 1);
    Fill(0, HighThresholdColumn, HighThresholdRow, 1, 1, 1);
    // The build reads this setting when it writes the colours, so it has to be set before each
    // Build.
    GetGraphicsCaps().needsSwappedVertexColors = 0;
    Mesh* plain = Build(0, 0, DetailRenderMode::CameraFacingQuad);
    GetGraphicsCaps().needsSwappedVertexColors = 1;
    Mesh* swapped = Build(0, 0, DetailRenderMode::CameraFacingQuad);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(swapped, nullptr);
    // Vertex 1 is a white top corner: it takes the instance colour as it is.
    EXPECT_EQ(*plain->GetColor32View().At<ColorRGBA32>(1), ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(*swapped->GetColor32View().At<ColorRGBA32>(1), ColorRGBA32(0, 128, 255, 255));
    // The bottom corner's grey and clear alpha multiply byte by byte either way.
    EXPECT_EQ(*swapped->GetColor32View().At<ColorRGBA32>(0), ColorRGBA32(0, 80, 160, 0));
    // The flag goes with the mesh and records that its colour bytes are in swapped order.
    EXPECT_NE(swapped->GetFlags() & MeshFlag::ColorsSwizzled, 0u);
    EXPECT_EQ(plain->GetFlags() & MeshFlag::ColorsSwizzled, 0u);
}

// Fills two layers to the largest density and works out by hand what the limit lets through, then
// checks counting and building separately.
TEST_F(DetailPatchMeshTest, APatchPastTheVertexLimitKeepsWhatFitsInLayerAndCellOrderWithOneWarningPerLayer)
{
    DetailPrototype prototypes[2] = {QuadPrototype(), QuadPrototype()};
    details().SetPrototypes(prototypes, 2);
    Fill(0, 0, 0, 8, 8, 255);
    Fill(1, 0, 0, 8, 8, 255);
    // What the budget leaves, cell by cell: a cell takes what remains once it runs short.
    uint32_t expected = 0;
    for (int32_t layer = 0; layer < 2; ++layer)
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c) {
                // Each vertex already placed lowers the budget of the cells after it. With 40
                // vertices left a cell may place 10 quads; a low threshold cell places 9 of them,
                // and the next cell gets the last 4 vertices as a budget of 1. The count never
                // passes the budget, so the unsigned subtraction cannot wrap.
                const int32_t budget = std::min(255, int32_t((DetailPatchMesh::MaxVertices - expected) / 4));
                expected += 4u * uint32_t(DetailPatchMesh::CellInstanceCount(c, r, budget, 1.0f));
            }
    ReportCapture reports;
    const DetailPatchGeometry counted =
        DetailPatchMesh::CountPatchGeometry(details(), 0, 0, DetailRenderMode::CameraFacingQuad, 1.0f);
    // Counting gives a capacity, which ends exactly at the limit. The build may place fewer
    // because of the dither, so its vertex count is compared with expected instead.
    EXPECT_EQ(counted.vertices, DetailPatchMesh::MaxVertices);
    EXPECT_EQ(reports.Count(), 2u);
    // Drops the reports made by counting, so that the next check sees only those raised during
    // Build.
    reports.Clear();
    Mesh* mesh = Build(0, 0, DetailRenderMode::CameraFacingQuad);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(mesh->GetVertexCount(), expected);
    EXPECT_LE(mesh->GetVertexCount(), DetailPatchMesh::MaxVertices);
    EXPECT_EQ(Indices(*mesh).size(), expected / 4u * 6u);
}

TEST_F(DetailPatchMeshTest, QuadBoundsEncloseTheTallestAndWidestQuadAroundEveryRoot)
{
    DetailPrototype quad = QuadPrototype();
    // Wide ranges for width and height, together with the noise, give quads of many sizes. Bounds
    // taken from the smallest or an average quad would fail below.
    quad.minWidth = 1.0f;
    quad.maxWidth = 5.0f;
    quad.minHeight = 0.5f;
    quad.maxHeight = 9.0f;
    quad.noiseSpread = 0.37f;
    details().SetPrototypes(&quad, 1);
    Fill(0, 0, 0, 8, 8, 4);
    Mesh* mesh = Build(0, 0, DetailRenderMode::CameraFacingQuad);
    ASSERT_NE(mesh, nullptr);
    const AABB box = mesh->GetBounds();
    const StridedView positions = mesh->GetPositionView();
    const StridedView tangents = mesh->GetTangentView();
    // Allows for rounding, since the box is stored as a centre and extents and the corners are
    // added up here.
    const float slack = 1e-4f;
    for (uint32_t v = 0; v < mesh->GetVertexCount(); ++v) {
        const Vector3f root = *positions.At<Vector3f>(v);
        // x is half the width to one side, at most 2.5, and y is 0 or the height, at most 9. The
        // box therefore has to reach 2.5 past a root along both x and z, though the stored
        // positions are the roots alone.
        const Vector4f corner = *tangents.At<Vector4f>(v);
        // The quad turns to face the camera: its corner may point along x or z.
        for (const Vector3f& point : {root + Vector3f(corner.x, corner.y, 0), root + Vector3f(0, corner.y, corner.x)}) {
            EXPECT_LE(std::fabs(point.x - box.center.x), box.extents.x + slack) << v;
            EXPECT_LE(std::fabs(point.y - box.center.y), box.extents.y + slack) << v;
            EXPECT_LE(std::fabs(point.z - box.center.z), box.extents.z + slack) << v;
        }
    }
}

}  // namespace
