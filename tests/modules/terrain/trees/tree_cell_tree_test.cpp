// The cell tree: building and splitting over the mesh-tree instances, the spot that cannot be
// split, insertions up to twice the leaf size, the split plane's own side, the view regions and
// the far-to-near quad order of a far cell.

#include "modules/terrain/trees/tree_cell_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "modules/terrain/trees/tree_billboards.h"

namespace {

// A terrain of 1000 x 100 x 1000 at (10, 0, 20) with a mesh-tree prototype (box 2 x 8 x 2 over
// the pivot) and an unusable one.
struct Forest {
    std::vector<TreePlacement> instances;
    TreeDrawPrototype prototypes[2];
    Forest()
    {
        prototypes[0].kind = TreeDrawPrototype::MeshTree;
        prototypes[0].centre = Vector3f(0.0f, 4.0f, 0.0f);
        prototypes[0].extents = Vector3f(1.0f, 4.0f, 1.0f);
    }
    void Add(float x, float z, int32_t prototype = 0, float width = 1.0f, float height = 1.0f)
    {
        TreePlacement tree;
        tree.position[0] = x;
        tree.position[2] = z;
        tree.widthScale = width;
        tree.heightScale = height;
        tree.prototypeIndex = prototype;
        instances.push_back(tree);
    }
    TreeDrawSource Source()
    {
        TreeDrawSource source;
        source.instances = instances.data();
        source.instanceCount = uint32_t(instances.size());
        source.prototypes = prototypes;
        source.prototypeCount = 2;
        source.terrainPosition = Vector3f(10.0f, 0.0f, 20.0f);
        source.terrainSize = Vector3f(1000.0f, 100.0f, 1000.0f);
        return source;
    }
};

void CollectLeaves(const TreeCell* node, std::vector<const TreeCell*>& out)
{
    if (node == nullptr)
        return;
    if (node->IsLeaf())
        out.push_back(node);
    CollectLeaves(node->first, out);
    CollectLeaves(node->second, out);
}

struct CellTree {
    TreeCell* root = nullptr;
    ~CellTree() { TreeCell::Destroy(root); }
};

TEST(TreeCellTree, NoMeshTreesGiveNoRoot)
{
    Forest forest;
    forest.Add(0.5f, 0.5f, 1);
    forest.Add(0.5f, 0.5f, 5);
    EXPECT_EQ(TreeCell::BuildTree(forest.Source(), 500), nullptr);
}

TEST(TreeCellTree, SplitsAlongTheLongerSideUntilLeavesHoldTheLeafSize)
{
    Forest forest;
    // 40 x 10 trees across x in [0, 0.8), z in [0, 0.2): x is the longer side.
    for (int32_t i = 0; i < 400; ++i)
        forest.Add(float(i % 40) * 0.02f, float(i / 40) * 0.02f);
    forest.Add(0.5f, 0.5f, 1);
    CellTree tree{TreeCell::BuildTree(forest.Source(), 100)};
    ASSERT_NE(tree.root, nullptr);
    EXPECT_FALSE(tree.root->IsLeaf());
    EXPECT_EQ(tree.root->planeNormal, Vector3f(1.0f, 0.0f, 0.0f));
    std::vector<const TreeCell*> leaves;
    CollectLeaves(tree.root, leaves);
    std::vector<int32_t> seen(401, 0);
    for (const TreeCell* leaf : leaves) {
        EXPECT_LE(leaf->instances.Size(), 100u);
        for (int32_t index : leaf->instances)
            seen[size_t(index)] += 1;
    }
    for (int32_t i = 0; i < 400; ++i)
        EXPECT_EQ(seen[size_t(i)], 1) << i;
    EXPECT_EQ(seen[400], 0) << "the unusable prototype's tree is in no cell";
    // The root's box holds every tree's box: x from 10 - 1 to 10 + 780 + 1, y from 0 to 8.
    EXPECT_FLOAT_EQ(tree.root->bounds.min.x, 9.0f);
    EXPECT_FLOAT_EQ(tree.root->bounds.max.x, 791.0f);
    EXPECT_FLOAT_EQ(tree.root->bounds.max.y, 8.0f);
}

TEST(TreeCellTree, OneSpotStaysOneLeafAndAFullLeafRefusesTheNextTree)
{
    Forest forest;
    for (int32_t i = 0; i < 501; ++i)
        forest.Add(0.25f, 0.25f);
    CellTree tree{TreeCell::BuildTree(forest.Source(), 500)};
    ASSERT_NE(tree.root, nullptr);
    EXPECT_TRUE(tree.root->IsLeaf());
    EXPECT_EQ(tree.root->instances.Size(), 501u);
    while (forest.instances.size() < 1000) {
        forest.Add(0.25f, 0.25f);
        ASSERT_TRUE(TreeCell::InsertLast(*tree.root, forest.Source(), 500));
    }
    EXPECT_EQ(tree.root->instances.Size(), 1000u);
    forest.Add(0.25f, 0.25f);
    EXPECT_FALSE(TreeCell::InsertLast(*tree.root, forest.Source(), 500));
    EXPECT_EQ(tree.root->instances.Size(), 1000u);
}

TEST(TreeCellTree, InsertionOnTheSplitPlaneGoesToTheSecondChildAndDropsItsMesh)
{
    Forest forest;
    forest.Add(0.1f, 0.5f);
    forest.Add(0.3f, 0.5f);
    CellTree tree{TreeCell::BuildTree(forest.Source(), 1)};
    ASSERT_NE(tree.root, nullptr);
    ASSERT_FALSE(tree.root->IsLeaf());
    // The plane halves the pivots' box: x = 10 + 200.
    EXPECT_FLOAT_EQ(tree.root->Side(Vector3f(210.0f, 0.0f, 0.0f)), 0.0f);
    TreeCell& second = *tree.root->second;
    ASSERT_TRUE(second.IsLeaf());
    EXPECT_EQ(second.instances[0], 0);
    second.inUse = 1;
    second.storedRegion = 3;
    forest.Add(0.2f, 0.9f);
    ASSERT_TRUE(TreeCell::InsertLast(*tree.root, forest.Source(), 1));
    ASSERT_EQ(second.instances.Size(), 2u);
    EXPECT_EQ(second.instances[1], 2);
    EXPECT_EQ(second.inUse, 0);
    EXPECT_EQ(second.storedRegion, -1);
    EXPECT_EQ(tree.root->first->instances.Size(), 1u);
    // Both the root and the leaf grew to the new tree's box (z up to 20 + 900 + 1).
    EXPECT_FLOAT_EQ(tree.root->bounds.max.z, 921.0f);
    EXPECT_FLOAT_EQ(second.bounds.max.z, 921.0f);
}

TEST(TreeCellTree, BoundsOfNoInstanceSitOnTheTerrainPosition)
{
    Forest forest;
    const TreeDrawSource source = forest.Source();
    for (const MinMaxAABB& box :
         {TreeCell::ComputeBounds(source, nullptr, 0), TreeCell::ComputePivotBounds(source, nullptr, 0)}) {
        EXPECT_EQ(box.min, source.terrainPosition);
        EXPECT_EQ(box.max, source.terrainPosition);
    }
}

TEST(TreeCellTree, ViewRegions)
{
    const MinMaxAABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 5.0f, 10.0f));
    struct Case {
        float x, z;
        int32_t region;
    };
    const Case cases[] = {
        {-1.0f, 20.0f, 0}, {5.0f, 20.0f, 1}, {11.0f, 20.0f, 2}, {-1.0f, 5.0f, 3},  {5.0f, 5.0f, 4},
        {11.0f, 5.0f, 5},  {-1.0f, -1.0f, 6}, {5.0f, -1.0f, 7}, {11.0f, -1.0f, 8},
        // Exactly on max.x is column 1 (strictly beyond max.x for column 2), on min.x column 0.
        {10.0f, 5.0f, 4},  {0.0f, 5.0f, 3},  {5.0f, 10.0f, 4}, {5.0f, 0.0f, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TreeCell::ViewRegion(box, Vector3f(c.x, 100.0f, c.z)), c.region) << c.x << ", " << c.z;
}

TEST(TreeCellTree, FarCellQuadsRunFromTheFarSideTowardsTheCamera)
{
    Forest forest;
    // Quad order in the list: x = 0.3, 0.1, 0.2 on one row, then one tree further in z.
    forest.Add(0.3f, 0.5f);
    forest.Add(0.1f, 0.5f);
    forest.Add(0.2f, 0.5f);
    forest.Add(0.2f, 0.7f);
    CellTree tree{TreeCell::BuildTree(forest.Source(), 500)};
    ASSERT_NE(tree.root, nullptr);
    const TreeDrawSource source = forest.Source();
    auto quadOrder = [&](int32_t region) {
        DynamicArray<uint16_t> indices(LabelTempThread);
        TreeCell::OrderBillboards(*tree.root, source, region, indices);
        std::vector<int32_t> quads;
        for (uint32_t i = 0; i < indices.Size(); i += 6) {
            const uint16_t q = uint16_t(indices[i] / 4);
            // Every quad is 4q, 4q+1, 4q+2, 4q+2, 4q+1, 4q+3.
            const uint16_t expected[6] = {uint16_t(4 * q),     uint16_t(4 * q + 1), uint16_t(4 * q + 2),
                                          uint16_t(4 * q + 2), uint16_t(4 * q + 1), uint16_t(4 * q + 3)};
            for (int32_t k = 0; k < 6; ++k)
                EXPECT_EQ(indices[i + uint32_t(k)], expected[k]);
            quads.push_back(q);
        }
        return quads;
    };
    // Camera on the low-x side (region 3): the largest x first; on the high-x side the smallest.
    const std::vector<int32_t> fromLowX = quadOrder(3);
    EXPECT_EQ(fromLowX.front(), 0);
    EXPECT_EQ(fromLowX.back(), 1);
    const std::vector<int32_t> fromHighX = quadOrder(5);
    EXPECT_EQ(fromHighX.front(), 1);
    EXPECT_EQ(fromHighX.back(), 0);
    // Camera beyond max.z (region 1): the smallest z first, the z = 0.7 tree, nearest, last.
    EXPECT_EQ(quadOrder(1).back(), 3);
    EXPECT_EQ(quadOrder(7).front(), 3);
    // Over the cell: list order.
    EXPECT_EQ(quadOrder(4), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(TreeCellTree, ALeafOverAMeshOfQuadsOrdersOnlyWhatOneMeshHolds)
{
    // 16400 trees on one spot: the leaf cannot be split and holds them all.
    Forest forest;
    for (int32_t i = 0; i < 16400; ++i)
        forest.Add(0.5f, 0.5f);
    CellTree tree;
    tree.root = TreeCell::BuildTree(forest.Source(), 500);
    ASSERT_NE(tree.root, nullptr);
    ASSERT_TRUE(tree.root->IsLeaf());
    ASSERT_EQ(tree.root->instances.Size(), 16400u);
    for (int32_t region : {4, 7}) {
        DynamicArray<uint16_t> indices(LabelTempThread);
        TreeCell::OrderBillboards(*tree.root, forest.Source(), region, indices);
        ASSERT_EQ(indices.Size(), 6u * TreeBillboards::MaxQuadsPerMesh) << region;
        // Each of the mesh's quads once, none wrapped onto another.
        std::vector<uint8_t> seen(TreeBillboards::MaxQuadsPerMesh, 0);
        for (uint32_t i = 0; i < indices.Size(); i += 6)
            seen[indices[i] / 4] += 1;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), uint8_t(1)), int32_t(TreeBillboards::MaxQuadsPerMesh)) << region;
    }
}

}  // namespace
