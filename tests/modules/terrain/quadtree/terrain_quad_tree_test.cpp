// The patch quadtree: the 16 stitched triangulations and their strips, the node array, the
// level choice against the camera and the pixel error, balancing within and across terrains,
// and the edge masks of border leaves.

#include "modules/terrain/quadtree/terrain_quad_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/mesh/mesh_indices.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/quadtree/terrain_patch_index_cache.h"
#include "tests/support/engine_test_libraries.h"

namespace {

// Decodes each index as 17 * i + j on the patch's 17 x 17 vertex grid and returns twice the
// triangle's signed area. The sign gives the winding, and zero means a degenerate triangle. For
// (0, 1, 17) the corners are (0,0), (0,1) and (1,0), so the result is 0 * 0 - 1 * 1 = -1, the
// winding the tests expect.
int32_t Orientation(uint32_t a, uint32_t b, uint32_t c)
{
    const int32_t ia = int32_t(a / 17), ja = int32_t(a % 17), ib = int32_t(b / 17), jb = int32_t(b % 17);
    const int32_t ic = int32_t(c / 17), jc = int32_t(c % 17);
    return (ib - ia) * (jc - ja) - (ic - ia) * (jb - ja);
}

TEST(TerrainPatchIndexCache, EveryMaskHasItsTriangleCountOneWindingAndOneStrip)
{
    for (int32_t mask = 0; mask < TerrainPatchIndexCache::EdgeMaskCount; ++mask) {
        SCOPED_TRACE(mask);
        // A clear bit marks a stitched side. Mask 5 has bits 0 and 2 set, so two sides are
        // stitched.
        const int32_t clearBits = 4 - __builtin_popcount(uint32_t(mask));
        DynamicArray<uint32_t> triangles(Label68);
        TerrainPatchIndexCache::BuildTriangles(mask, triangles);
        // The full grid is 16 x 16 quads of two triangles, 512 in all, and each stitched side
        // takes away eight. Mask 15 gives 1536 indices and mask 0 gives 3 * 480 = 1440.
        ASSERT_EQ(triangles.Size(), uint32_t(3 * (512 - 8 * clearBits)));
        double area = 0.0;
        std::vector<int32_t> used(289, 0);
        for (uint32_t t = 0; t < triangles.Size(); t += 3) {
            const int32_t o = Orientation(triangles[t], triangles[t + 1], triangles[t + 2]);
            ASSERT_LT(o, 0) << "triangle " << t / 3;
            // The orientation has just been checked to be negative, so this adds a positive area.
            // The sums are multiples of one half, which a double holds exactly, so the total can
            // be compared with 16 * 16 without a tolerance.
            area += -0.5 * o;
            for (uint32_t k = 0; k < 3; ++k)
                used[triangles[t + k]] = 1;
        }
        EXPECT_EQ(area, 256.0) << "the triangles tile the patch";
        for (int32_t side = 0; side < 4; ++side) {
            if ((mask >> side & 1) != 0)
                continue;
            // A neighbour one level coarser has vertices only at the even positions of the shared
            // side, so using an odd one here could open a crack. For side 1 and k = 3 the vertex
            // is 17 * 16 + 3 = 275.
            for (int32_t k = 1; k < 16; k += 2) {
                const int32_t i = side == 0 ? 0 : side == 1 ? 16 : k, j = side == 2 ? 16 : side == 3 ? 0 : k;
                EXPECT_EQ(used[size_t(17 * i + j)], 0) << "odd vertex of a stitched side";
            }
        }
        const TerrainPatchIndexCache::Strip strip = TerrainPatchIndexCache::GetStrip(mask);
        ASSERT_GT(strip.count, 0u);
        DynamicArray<uint32_t> expanded(Label68);
        ASSERT_TRUE(StripToTriangles(strip.indices, strip.count, expanded));
        ASSERT_EQ(expanded.Size(), triangles.Size());
        // The strict comparison also rejects zero-area triangles, so none of the strip's joins may
        // survive the expansion, and every triangle must keep the winding of the list form.
        for (uint32_t t = 0; t < expanded.Size(); t += 3)
            ASSERT_LT(Orientation(expanded[t], expanded[t + 1], expanded[t + 2]), 0);
    }
    // The masks use four bits, so 16 and -1 lie just past either end of the range and must give an
    // empty strip.
    EXPECT_EQ(TerrainPatchIndexCache::GetStrip(16).count, 0u);
    EXPECT_EQ(TerrainPatchIndexCache::GetStrip(-1).count, 0u);
}

class TerrainQuadTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary terrain;
        terrain.registerClasses = [] { TerrainData::RegisterClass(); };
        options.libraries = {SerializeTestLibrary(), terrain};
        startup.Start(EngineTestStage::ClassesInitialised, std::move(options));
    }
    void TearDown() override
    {
        // The trees are locals of the test bodies and are already gone here. The data objects must
        // go while the engine libraries are still running, so this comes before the stop.
        for (TerrainData* data : made)
            NativeObject::Destroy(data);
        startup.Stop();
    }
    // A 129-sample terrain (levels 3) of rough heights, 128 x 40 x 128 world units.
    ObjectRef Rough(uint32_t seed, int32_t resolution = 129)
    {
        auto* data =
            static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made.push_back(data);
        data->heightmap.SetResolution(resolution);
        const int32_t w = data->heightmap.GetWidth();
        // One unit between samples: 129 samples span 128 units and 33 span 32. The width is read
        // back from the heightmap after the resolution is set, so size and height count follow
        // what it really holds.
        data->heightmap.SetSize(Vector3f(float(w - 1), 40.0f, float(w - 1)));
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> height(0.0f, 1.0f);
        std::vector<float> values(size_t(w) * size_t(w));
        for (float& v : values)
            v = height(random);
        data->heightmap.SetHeights(0, 0, w, w, values.data(), false);
        return ObjectRef{data->GetInstanceId()};
    }
    static TerrainLodView View(const Vector3f& position) { return {position, 60.0f, 1080.0f}; }

    // The level of the leaf over each finest cell, n0 x n0, row y, column x.
    static std::vector<int32_t> LeafLevels(const TerrainQuadTree& tree)
    {
        // With a top level of 3 this is 8 cells a side.
        const int32_t n0 = 1 << tree.MaxLevel();
        std::vector<int32_t> levels(size_t(n0 * n0), -1);
        for (const TerrainQuadTreeNode& node : tree.Nodes()) {
            if (node.state != TerrainQuadTreeNode::Leaf)
                continue;
            // A leaf of level 2 at (1, 0) has a span of 4 and fills columns 4 to 7 of rows 0 to 3.
            // Cells start at -1, so a second write shows an overlap and a leftover -1 shows a
            // hole.
            const int32_t span = 1 << node.level;
            for (int32_t y = node.y * span; y < (node.y + 1) * span; ++y)
                for (int32_t x = node.x * span; x < (node.x + 1) * span; ++x) {
                    EXPECT_EQ(levels[size_t(y * n0 + x)], -1) << "leaves overlap";
                    levels[size_t(y * n0 + x)] = node.level;
                }
        }
        for (int32_t level : levels)
            EXPECT_GE(level, 0) << "leaves cover the terrain";
        return levels;
    }
    // Compares each cell with its right and next-row neighbours only, which visits every adjacent
    // pair once. Cells that touch at a corner are not compared, and the width doubles as the row
    // stride.
    static int32_t LargestStep(const std::vector<int32_t>& levels, int32_t width, int32_t height)
    {
        int32_t largest = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const int32_t here = levels[size_t(y * width + x)];
                if (x + 1 < width)
                    largest = std::max(largest, std::abs(here - levels[size_t(y * width + x + 1)]));
                if (y + 1 < height)
                    largest = std::max(largest, std::abs(here - levels[size_t((y + 1) * width + x)]));
            }
        return largest;
    }

    EngineTestStartup startup;
    std::vector<TerrainData*> made;
};

}  // namespace

TEST_F(TerrainQuadTreeTest, TheNodeArrayHoldsEveryLevelWithTheRootLast)
{
    TerrainQuadTree tree(Rough(1), Vector3f(10.0f, 0.0f, 20.0f));
    ASSERT_EQ(tree.MaxLevel(), 3);
    ASSERT_EQ(tree.Nodes().size(), size_t(TerrainQuadTree::NodeIndex(0, 0, 3, 3) + 1));
    EXPECT_EQ(tree.Nodes().size(), size_t(64 + 16 + 4 + 1));
    const TerrainQuadTreeNode& root = tree.Nodes().back();
    EXPECT_EQ(root.level, 3);
    EXPECT_EQ(root.bounds.center.x, 10.0f + 64.0f) << "bounds carry the terrain position";
    const TerrainQuadTreeNode& node = tree.Nodes()[size_t(tree.NodeIndex(2, 1, 1))];
    EXPECT_EQ(node.x, 2);
    EXPECT_EQ(node.y, 1);
    EXPECT_EQ(node.level, 1);
}

TEST_F(TerrainQuadTreeTest, TheLodLimitBoundsTheChoice)
{
    TerrainQuadTree tree(Rough(2), Vector3f());
    const struct {
        int32_t maxLod;
        int32_t limit;
    } cases[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 3}, {9, 3}};
    // Limits outside the tree's levels are clamped: -1 becomes 0 and 9 becomes the root's level,
    // 3.
    for (const auto& c : cases) {
        tree.UpdateLOD(View(Vector3f(64.0f, 10.0f, 64.0f)), c.maxLod, 0.5f, 1000.0f);
        EXPECT_EQ(tree.LodLimit(), c.limit) << c.maxLod;
        for (const TerrainQuadTreeNode& node : tree.Nodes()) {
            if (node.state == TerrainQuadTreeNode::Leaf) {
                EXPECT_GE(node.level, c.limit);
            }
        }
    }
    tree.UpdateLOD(View(Vector3f(64.0f, 10.0f, 64.0f)), 9, 0.5f, 1000.0f);
    EXPECT_EQ(tree.Nodes().back().state, TerrainQuadTreeNode::Leaf) << "the root alone";
}

TEST_F(TerrainQuadTreeTest, ACameraInsideANodeSplitsItDownToTheLimit)
{
    TerrainQuadTree tree(Rough(3), Vector3f());
    // Inside the bounds of the finest node at (0, 0), with a huge pixel error: nothing else
    // splits, but every node on the way down holds the camera (distance 0).
    tree.UpdateLOD(View(Vector3f(4.0f, 20.0f, 4.0f)), 0, 1e9f, 0.0f);
    EXPECT_EQ(tree.Nodes()[size_t(tree.NodeIndex(0, 0, 0))].state, TerrainQuadTreeNode::Leaf);
    EXPECT_EQ(tree.Nodes()[size_t(tree.NodeIndex(0, 0, 1))].state, TerrainQuadTreeNode::Split);
    EXPECT_EQ(tree.Nodes().back().state, TerrainQuadTreeNode::Split);
    // The same camera with a limit of 1 stops one level earlier. The node was split by the call
    // before, so this also shows that an update can turn a split node back into a leaf.
    tree.UpdateLOD(View(Vector3f(4.0f, 20.0f, 4.0f)), 1, 1e9f, 0.0f);
    EXPECT_EQ(tree.Nodes()[size_t(tree.NodeIndex(0, 0, 1))].state, TerrainQuadTreeNode::Leaf);
}

TEST_F(TerrainQuadTreeTest, BalancingLeavesAdjacentLeavesAtMostOneLevelApart)
{
    TerrainQuadTree tree(Rough(4), Vector3f());
    // A camera at a corner: fine leaves there, coarse ones far away. The pixel errors are
    // those at which the choice alone leaves steps of two levels or more.
    int32_t unbalanced = 0;
    for (float pixelError = 50.0f; pixelError < 5000.0f; pixelError *= 1.25f) {
        tree.UpdateLOD(View(Vector3f(0.5f, 1.0f, 0.5f)), 0, pixelError, 50.0f);
        // A choice that is already balanced would pass without testing anything, so only uneven
        // ones count. The check after the loop makes sure there was at least one.
        if (LargestStep(LeafLevels(tree), 8, 8) <= 1)
            continue;
        ++unbalanced;
        tree.BalanceAll();
        EXPECT_LE(LargestStep(LeafLevels(tree), 8, 8), 1) << pixelError;
    }
    EXPECT_GT(unbalanced, 0) << "the fixture needs an unbalanced choice";
}

TEST_F(TerrainQuadTreeTest, BalancingCrossesIntoANeighbourTerrain)
{
    TerrainQuadTree west(Rough(5), Vector3f());
    TerrainQuadTree east(Rough(6), Vector3f(128.0f, 0.0f, 0.0f));
    // The third argument is the neighbour at +x and the first the one at -x. The link is set on
    // both trees, as each looks across the border through its own pointers.
    west.SetNeighbors(nullptr, nullptr, &east, nullptr);
    east.SetNeighbors(&west, nullptr, nullptr, nullptr);
    // The camera at the west terrain's east edge: fine leaves there, coarse ones in the east.
    const TerrainLodView view = View(Vector3f(127.5f, 1.0f, 64.0f));
    east.UpdateLOD(view, 0, 1e9f, 0.0f);  // the east terrain alone would draw its root
    west.UpdateLOD(view, 0, 40.0f, 0.0f);
    // Both level choices come before any balancing, because balancing the west can split nodes in
    // the east and a later update there would choose its levels again.
    west.BalanceAll();
    east.BalanceAll();
    const std::vector<int32_t> a = LeafLevels(west), b = LeafLevels(east);
    std::vector<int32_t> joined;
    for (int32_t y = 0; y < 8; ++y) {
        // Each joined row is eight west cells followed by eight east cells, so columns 7 and 8
        // meet at the border and the step check covers it.
        joined.insert(joined.end(), a.begin() + y * 8, a.begin() + y * 8 + 8);
        joined.insert(joined.end(), b.begin() + y * 8, b.begin() + y * 8 + 8);
    }
    EXPECT_LE(LargestStep(joined, 16, 8), 1);
    EXPECT_NE(east.Nodes().back().state, TerrainQuadTreeNode::Leaf) << "the east root was split for its neighbour";
}

TEST_F(TerrainQuadTreeTest, BorderLeavesWithoutNeighboursKeepTheirOuterSidesUnstitched)
{
    TerrainQuadTree tree(Rough(7), Vector3f());
    tree.UpdateLOD(View(Vector3f(64.0f, 1.0f, 64.0f)), 0, 40.0f, 0.0f);
    tree.BalanceAll();
    for (const TerrainQuadTreeNode& node : tree.Nodes()) {
        if (node.state != TerrainQuadTreeNode::Leaf)
            continue;
        // Nodes per side at this level: a level 1 leaf under a top level of 3 gives 4, so its last
        // column is 3. The root gives 1 and touches all four borders.
        const int32_t n = 1 << (tree.MaxLevel() - node.level);
        const int32_t mask = tree.EdgeMask(node);
        if (node.x == 0) {
            // Bits 0 to 3 stand for the sides at -x, +x, +y and -y. A set bit leaves the side
            // unstitched, as it must be where there is no coarser leaf to meet.
            EXPECT_NE(mask & 1, 0);
        }
        if (node.x == n - 1) {
            EXPECT_NE(mask & 2, 0);
        }
        if (node.y == n - 1) {
            EXPECT_NE(mask & 4, 0);
        }
        if (node.y == 0) {
            EXPECT_NE(mask & 8, 0);
        }
    }
    // A neighbour of another size: lookups past this terrain's levels find nothing there.
    TerrainQuadTree small(Rough(8, 33), Vector3f(128.0f, 0.0f, 0.0f));
    tree.SetNeighbors(nullptr, nullptr, &small, nullptr);
    // Column 8 is one past this terrain's columns 0 to 7, so the lookup goes on into the
    // neighbour's first column. Row 1 exists in its 2 x 2 finest patches.
    EXPECT_NE(tree.FindNode(8, 1, 0), nullptr);
    EXPECT_EQ(tree.FindNode(8, 5, 0), nullptr) << "row 5 lies past the neighbour's 2 x 2 finest patches";
    EXPECT_EQ(tree.FindNode(2, 0, 2), nullptr) << "level 2 is above the neighbour's root";
    // This position is outside on both axes, and only lookups straight across one side are
    // answered.
    EXPECT_EQ(tree.FindNode(8, -1, 0), nullptr) << "no corner lookups";
}
