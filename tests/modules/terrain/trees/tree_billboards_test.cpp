// The billboard quads: the 32-byte vertex in a real mesh, the corner values (a template wider
// than high included), the colour in gamma and linear space and with swapped channels, the quad
// indices and the mesh bounds.

#include "modules/terrain/trees/tree_billboards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/mesh/mesh.h"
#include "math/color_space.h"
#include "tests/render/renderers/mesh_renderer_test_support.h"

namespace {

// Builds small sets of trees in plain memory and checks the billboard quads made from them. The
// first tests call the corner and colour functions directly, with no mesh. The later ones run
// BuildBillboards on real meshes and read back the vertex layout, indices and bounds, including
// refills and a fill that fails. Prototype sizes, terrain position and terrain size are fixed
// here, so the expected numbers in the tests all follow from these values.
struct Forest {
    std::vector<TreePlacement> instances;
    TreeDrawPrototype prototype;
    Forest()
    {
        prototype.kind = TreeDrawPrototype::MeshTree;
        prototype.scale = Vector3f(2.0f, 3.0f, 2.0f);
        prototype.billboardWidth = 4.0f;
        prototype.billboardHeight = 10.0f;
        // A top of 11 with a height of 10 puts the picture's bottom at 1 and not at 0, so a lost
        // vertical offset shows up in the results.
        prototype.billboardTop = 11.0f;
    }
    // The array references accept exactly four bytes, which keeps the copies below within bounds.
    // The height fraction is fixed at 0.5, which places every tree at world height 2 + 0.5 * 10 =
    // 7.
    void Add(float x, float z, float width, float height, const uint8_t (&color)[4], const uint8_t (&light)[4])
    {
        TreePlacement tree;
        tree.position[0] = x;
        tree.position[1] = 0.5f;
        tree.position[2] = z;
        tree.widthScale = width;
        tree.heightScale = height;
        std::memcpy(tree.color, color, 4);
        std::memcpy(tree.lightmapColor, light, 4);
        instances.push_back(tree);
    }
    // The result points into this object's vector and prototype. Adding a tree can move the
    // vector's storage, so take a new source after every Add.
    TreeDrawSource Source()
    {
        TreeDrawSource source;
        source.instances = instances.data();
        source.instanceCount = uint32_t(instances.size());
        source.prototypes = &prototype;
        source.prototypeCount = 1;
        source.terrainPosition = Vector3f(1.0f, 2.0f, 3.0f);
        source.terrainSize = Vector3f(100.0f, 10.0f, 100.0f);
        return source;
    }
};

constexpr uint8_t White[4] = {255, 255, 255, 255};

TEST(TreeBillboards, CornersCarryThePositionTheStripAndTheOffsets)
{
    Forest forest;
    // The width 0.5 times the prototype's 2 gives sx = 1, and the height 2 times its 3 gives sy =
    // 6.
    forest.Add(0.5f, 0.25f, 0.5f, 2.0f, White, White);
    const TreeBillboards::AtlasRect rect{0.25f, 0.0f, 0.5f, 1.0f};
    TreeBillboardVertex quad[4];
    TreeBillboards::WriteQuad(forest.Source(), 0, rect, false, false, quad);
    // sx = 1, sy = 6, m = 10: hw = 2, hm = 5, the quad from (11 - 10) * 6 to 11 * 6.
    const float u[4] = {0.25f, 0.75f, 0.25f, 0.75f}, v[4] = {-5.0f, -5.0f, 5.0f, 5.0f};
    // Corners run bottom left, bottom right, top left, top right. The second value of texcoord0 is
    // the signed hm and not an atlas coordinate.
    const float s[4] = {-2.0f, 2.0f, -2.0f, 2.0f}, t[4] = {6.0f, 6.0f, 66.0f, 66.0f};
    for (int32_t corner = 0; corner < 4; ++corner) {
        // All four corners share the tree's own position, 1 + 0.5 * 100 = 51 in x; the quad gets
        // its extent only from the offsets in texcoord1.
        EXPECT_FLOAT_EQ(quad[corner].position[0], 51.0f);
        EXPECT_FLOAT_EQ(quad[corner].position[1], 7.0f);
        EXPECT_FLOAT_EQ(quad[corner].position[2], 28.0f);
        EXPECT_FLOAT_EQ(quad[corner].texcoord0[0], u[corner]) << corner;
        EXPECT_FLOAT_EQ(quad[corner].texcoord0[1], v[corner]) << corner;
        EXPECT_FLOAT_EQ(quad[corner].texcoord1[0], s[corner]) << corner;
        EXPECT_FLOAT_EQ(quad[corner].texcoord1[1], t[corner]) << corner;
    }
}

TEST(TreeBillboards, ATemplateWiderThanHighGivesASquareQuadAroundItsMiddle)
{
    Forest forest;
    forest.prototype.billboardWidth = 8.0f;
    forest.prototype.billboardHeight = 2.0f;
    forest.prototype.billboardTop = 5.0f;
    forest.Add(0.0f, 0.0f, 1.0f, 1.0f, White, White);
    TreeBillboardVertex quad[4];
    // The strip is left empty because only the offsets are checked, and they do not depend on it.
    TreeBillboards::WriteQuad(forest.Source(), 0, {}, false, false, quad);
    // sx = 2, sy = 3, m = W: W * sy high, centred on (T - H / 2) * sy = 12.
    const float bottom = quad[0].texcoord1[1], top = quad[2].texcoord1[1];
    // The quad is 24 high around 12, so it runs from 0 to 24.
    EXPECT_FLOAT_EQ(top - bottom, 8.0f * 3.0f);
    EXPECT_FLOAT_EQ((top + bottom) / 2.0f, 12.0f);
    // The quad is square only before scaling: 8 by 8 becomes 16 wide and 24 high under the two
    // different scales.
    EXPECT_FLOAT_EQ(quad[1].texcoord1[0] - quad[0].texcoord1[0], 8.0f * 2.0f);
}

TEST(TreeBillboards, InstanceColours)
{
    struct Case {
        uint8_t color[4];
        uint8_t light[4];
        bool linear;
        uint8_t expected[4];
    };
    // The second row also shows that alpha skips the curve: 128 stays 128 while the same value in
    // green falls to 55. In the last row the tree's colour is full, so the result equals the
    // lightmap colour.
    const Case cases[] = {
        {{255, 128, 0, 255}, {255, 255, 255, 255}, false, {255, 128, 0, 255}},
        // 128 / 255 = 0.50196 through the sRGB curve is 0.21586: 55.5 rounds to 55 by truncation.
        {{255, 128, 0, 128}, {255, 255, 255, 255}, true, {255, 55, 0, 128}},
        // The lightmap colour darkens every channel, alpha included.
        {{255, 255, 255, 255}, {128, 64, 0, 128}, false, {128, 64, 0, 128}},
    };
    for (const Case& c : cases) {
        TreePlacement tree;
        std::memcpy(tree.color, c.color, 4);
        std::memcpy(tree.lightmapColor, c.light, 4);
        uint8_t out[4];
        TreeBillboards::InstanceColor(tree, c.linear, out);
        // The bytes are compared as integers because gtest would otherwise print them as
        // characters.
        for (int32_t channel = 0; channel < 4; ++channel)
            EXPECT_EQ(int32_t(out[channel]), int32_t(c.expected[channel])) << channel;
    }
}

// Gives each test a mesh slot and guards two global settings, the vertex colour swap and the
// active colour space. Both are saved in SetUp and put back in TearDown, since a test that changes
// them would otherwise alter the tests that run after it.
class TreeBillboardMeshTest : public MeshRendererTest {
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        savedSwap = GetGraphicsCaps().needsSwappedVertexColors;
        savedSpace = ColorSpace::GetActive();
    }
    void TearDown() override
    {
        GetGraphicsCaps().needsSwappedVertexColors = savedSwap;
        ColorSpace::SetActive(savedSpace);
        NativeObject::Destroy(mesh);
        MeshRendererTest::TearDown();
    }
    Mesh* mesh = nullptr;
    uint8_t savedSwap = 0;
    int32_t savedSpace = 0;
};

TEST_F(TreeBillboardMeshTest, TheMeshHoldsThe32ByteVerticesTheQuadIndicesAndTheBounds)
{
    Forest forest;
    const uint8_t orange[4] = {255, 128, 0, 255};
    forest.Add(0.5f, 0.25f, 0.5f, 2.0f, orange, White);
    forest.Add(0.1f, 0.9f, 1.0f, 1.0f, White, White);
    GetGraphicsCaps().needsSwappedVertexColors = 1;
    // Gamma space leaves the orange's green at 128, so the expected bytes differ from the input
    // only by the swap.
    ColorSpace::SetActive(ColorSpace::Gamma);
    mesh = Mesh::CreateRuntime();
    ASSERT_NE(mesh, nullptr);
    // Reversed on purpose: quads must follow this list and not the order in which the trees are
    // stored.
    const int32_t list[2] = {1, 0};
    const TreeBillboards::AtlasRect rect{0.25f, 0.0f, 0.5f, 1.0f};
    TreeBillboards::BuildBillboards(*mesh, forest.Source(), list, 2, &rect, 1, true);
    ASSERT_EQ(mesh->GetVertexCount(), 8u);
    EXPECT_EQ(mesh->GetChannelMask(), TreeBillboards::ChannelMask);
    const StridedView positions = mesh->GetPositionView();
    // 32 bytes are 12 of position, 4 of colour and two texture coordinates of 8 each, which gives
    // the offsets 12, 16 and 24 below.
    ASSERT_EQ(positions.stride, 32u);
    EXPECT_EQ(mesh->GetColor32View().data, positions.data + 12);
    EXPECT_EQ(mesh->GetTexCoordView(0).data, positions.data + 16);
    EXPECT_EQ(mesh->GetTexCoordView(1).data, positions.data + 24);
    // List order: the second instance's quad first; the first's colour swapped to b, g, r, a.
    TreeBillboardVertex vertices[8];
    // One copy of all eight vertices works because they are interleaved in a single block with the
    // stride just checked.
    std::memcpy(vertices, positions.data, sizeof(vertices));
    EXPECT_FLOAT_EQ(vertices[0].position[0], 11.0f);
    EXPECT_FLOAT_EQ(vertices[4].position[0], 51.0f);
    const uint8_t swapped[4] = {0, 128, 255, 255};
    EXPECT_EQ(std::memcmp(vertices[4].color, swapped, 4), 0);
    EXPECT_NE(mesh->GetFlags() & MeshFlag::ColorsSwizzled, 0u);

    // Each quad is two triangles that share the edge between corners 1 and 2, and the second quad
    // repeats the pattern with 4 added.
    std::vector<uint16_t> indices(mesh->GetSubMeshIndexData(0), mesh->GetSubMeshIndexData(0) + 12);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));

    // The union of (position.y + (T - H / 2) * sy) boxes: the first tree's top at 7 + 6 * 6 + 30.
    const AABB& bounds = mesh->GetBounds();
    // 36 is the middle, (11 - 5) * 6, and 30 is half the height, 10 * 6 / 2. The second tree
    // reaches only 7 + 18 + 15 = 40, so the first sets the top.
    EXPECT_FLOAT_EQ(bounds.center.y + bounds.extents.y, 7.0f + 36.0f + 30.0f);
    // The left edge comes from the second tree, at x = 11 with half a width of 4 * 2 / 2 = 4; the
    // first tree's left edge is at 49.
    EXPECT_FLOAT_EQ(bounds.center.x - bounds.extents.x, 11.0f - 4.0f);
}

TEST_F(TreeBillboardMeshTest, ARefillKeepsTheQuadIndicesInStepWithTheQuadCount)
{
    Forest forest;
    for (int32_t i = 0; i < 3; ++i)
        forest.Add(0.1f * float(i), 0.5f, 1.0f, 1.0f, White, White);
    mesh = Mesh::CreateRuntime();
    ASSERT_NE(mesh, nullptr);
    const int32_t list[3] = {0, 1, 2};
    const TreeBillboards::AtlasRect rect{0.0f, 0.0f, 1.0f, 1.0f};
    // One mesh goes through a first fill, a refill of equal size, a shrink, a growth and another
    // equal refill. Indices kept from an earlier count would show up as a wrong length or wrong
    // values.
    for (uint32_t count : {2u, 2u, 1u, 3u, 3u}) {
        ASSERT_TRUE(TreeBillboards::BuildBillboards(*mesh, forest.Source(), list, count, &rect, 1, true));
        ASSERT_EQ(mesh->GetSubMesh(0).indexCount, 6 * count) << count;
        std::vector<uint16_t> expected(6 * count);
        TreeBillboards::WriteQuadIndices(expected.data(), count);
        // Read again after each fill, because a refill may move the index data.
        const uint16_t* held = mesh->GetSubMeshIndexData(0);
        EXPECT_EQ(std::vector<uint16_t>(held, held + 6 * count), expected) << count;
    }
}

TEST_F(TreeBillboardMeshTest, AFillThatCannotCompleteLeavesTheMeshEmpty)
{
    Forest forest;
    forest.Add(0.5f, 0.25f, 1.0f, 1.0f, White, White);
    forest.Add(0.1f, 0.9f, 1.0f, 1.0f, White, White);
    // The billboard channels, but colours as floats: the byte colours cannot be written.
    mesh = Mesh::CreateRuntime();
    ASSERT_NE(mesh, nullptr);
    const std::vector<Vector3f> positions(8, Vector3f(1.0f, 2.0f, 3.0f));
    const std::vector<ColorRGBAf> colors(8, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f});
    const std::vector<float> uvs(16, 0.25f);
    // Eight vertices are just what two quads need, so neither the vertex count nor the channel
    // mask tells this mesh apart from a usable one; only the colour format does.
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 8));
    ASSERT_TRUE(mesh->SetColors(colors.data(), 8));
    ASSERT_TRUE(mesh->SetUVs(0, uvs.data(), 2, 8));
    ASSERT_TRUE(mesh->SetUVs(1, uvs.data(), 2, 8));
    ASSERT_EQ(mesh->GetChannelMask(), TreeBillboards::ChannelMask);
    const int32_t list[2] = {0, 1};
    const TreeBillboards::AtlasRect rect{0.0f, 0.0f, 1.0f, 1.0f};
    EXPECT_FALSE(TreeBillboards::BuildBillboards(*mesh, forest.Source(), list, 2, &rect, 1, true));
    // The eight old vertices must be gone too, so that a failed fill cannot leave stale geometry
    // to be drawn.
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
}

TEST(TreeBillboards, BatchesOf16384Quads)
{
    // The count rounds up, and no quads need no batch. 16384 quads have 65536 vertices, exactly as
    // many as 16-bit indices can address, so one quad more starts a second batch.
    EXPECT_EQ(TreeBillboards::BatchCount(0), 0u);
    EXPECT_EQ(TreeBillboards::BatchCount(16384), 1u);
    EXPECT_EQ(TreeBillboards::BatchCount(16385), 2u);
}

}  // namespace
