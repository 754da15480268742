/*
 * Tests the dynamic tree that stores enlarged boxes for the broad phase: pool growth, moves, box
 * queries and ray casts, then a long random run. Callbacks steer the searches through their return
 * values. CheckSubtree is the shared soundness check; it recurses from the root and recomputes
 * boxes, heights and parent links from the children.
 */
#include "modules/physics2d/engine/box_tree2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "tests/modules/physics2d/engine/physics2d_test_support.h"

namespace {

// Takes a centre and half sizes, so the defaults give a 1 × 1 box.
AABB2D Box(float x, float y, float hx = 0.5f, float hy = 0.5f) { return {{x - hx, y - hy}, {x + hx, y + hy}}; }

// Walks the tree: every internal box is its children's union, every height 1 + the larger
// child height, and parent links agree. Answers the number of leaves reached.
int32_t CheckSubtree(const BoxTree2D& tree, int32_t id)
{
    const BoxTreeNode2D& node = tree.Node(id);
    if (node.IsLeaf()) {
        EXPECT_EQ(node.height, 0);
        return 1;
    }
    const BoxTreeNode2D& c1 = tree.Node(node.child1);
    const BoxTreeNode2D& c2 = tree.Node(node.child2);
    EXPECT_EQ(c1.parent, id);
    EXPECT_EQ(c2.parent, id);
    EXPECT_EQ(node.height, 1 + std::max(c1.height, c2.height));
    const AABB2D expected = AABB2D::Union(c1.box, c2.box);
    // Exact comparison is fine here, because the union is built from the same stored floats
    // without rounding.
    EXPECT_EQ(node.box.lower, expected.lower);
    EXPECT_EQ(node.box.upper, expected.upper);
    return CheckSubtree(tree, node.child1) + CheckSubtree(tree, node.child2);
}

TEST(BoxTree2D, NinthProxyDoublesThePoolAndKeepsIds)
{
    BoxTree2D tree;
    EXPECT_EQ(tree.NodeCapacity(), 16);
    std::vector<int32_t> ids;
    std::vector<AABB2D> boxes;
    for (int32_t i = 0; i < 8; ++i) {
        // The small integers serve only as recognisable pointer values and are not dereferenced;
        // starting at 1 keeps them distinct from null.
        ids.push_back(tree.InsertProxy(Box(2.0f * i, 0.0f), reinterpret_cast<void*>(static_cast<intptr_t>(i + 1))));
        boxes.push_back(tree.FatBox(ids.back()));
    }
    EXPECT_EQ(tree.NodeCount(), 15);
    EXPECT_EQ(tree.NodeCapacity(), 16);
    // A tree with n leaves has 2n − 1 nodes: eight need 15 and fit in 16, while the ninth needs 17
    // and forces the pool to grow. Ids handed out earlier must still find their data afterwards.
    tree.InsertProxy(Box(20.0f, 0.0f), nullptr);
    EXPECT_EQ(tree.NodeCount(), 17);
    EXPECT_EQ(tree.NodeCapacity(), 32);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(tree.UserData(ids[i]), reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
        EXPECT_EQ(tree.FatBox(ids[i]).lower, boxes[i].lower);
    }
    EXPECT_EQ(CheckSubtree(tree, tree.Root()), 9);
}

TEST(BoxTree2D, MoveInsideTheFatBoxIsFreeAndAMoveOutsideExtendsAlongTheDisplacement)
{
    BoxTree2D tree;
    const int32_t id = tree.InsertProxy(Box(0.0f, 0.0f), nullptr);
    const AABB2D fat = tree.FatBox(id);
    EXPECT_NEAR(fat.lower.x, -0.5f - BoxTreeMargin, 1e-6f);
    // False means that the enlarged box still covers the new one, so the tree was left as it was.
    EXPECT_FALSE(tree.MoveProxy(id, Box(0.05f, -0.05f), {0.05f, -0.05f}));
    EXPECT_EQ(tree.FatBox(id).lower, fat.lower);

    // Moving right and down stretches only the leading sides, the right and the bottom. The left
    // and the top get just the margin.
    const Vector2f d{1.0f, -2.0f};
    ASSERT_TRUE(tree.MoveProxy(id, Box(1.0f, -2.0f), d));
    const AABB2D moved = tree.FatBox(id);
    EXPECT_NEAR(moved.lower.x, 0.5f - BoxTreeMargin, 1e-6f);
    EXPECT_NEAR(moved.upper.x, 1.5f + BoxTreeMargin + DisplacementMultiplier * d.x, 1e-6f);
    EXPECT_NEAR(moved.lower.y, -2.5f - BoxTreeMargin + DisplacementMultiplier * d.y, 1e-6f);
    EXPECT_NEAR(moved.upper.y, -1.5f + BoxTreeMargin, 1e-6f);
}

TEST(BoxTree2D, QueryReportsTouchingLeavesAndStopsWhenAsked)
{
    BoxTree2D tree;
    const int32_t a = tree.InsertProxy(Box(0.0f, 0.0f), nullptr);
    tree.InsertProxy(Box(10.0f, 0.0f), nullptr);
    tree.InsertProxy(Box(20.0f, 0.0f), nullptr);
    const float edge = tree.FatBox(a).upper.x;
    std::vector<int32_t> found;
    // The query starts exactly on the right edge of the first enlarged box, so it is found only if
    // touching counts as overlap.
    tree.Query([&](int32_t id) { found.push_back(id); return true; }, {{edge, -1.0f}, {edge + 1.0f, 1.0f}});
    EXPECT_EQ(found, std::vector<int32_t>{a});

    int32_t visits = 0;
    // All three boxes lie in this range, yet returning false ends the search after the first.
    tree.Query([&](int32_t) { ++visits; return false; }, {{-100.0f, -100.0f}, {100.0f, 100.0f}});
    EXPECT_EQ(visits, 1);
}

TEST(BoxTree2D, RayCastAnswersSteerTheTraversal)
{
    BoxTree2D tree;
    std::set<int32_t> onLine;
    for (int32_t i = 0; i < 10; ++i)
        onLine.insert(tree.InsertProxy(Box(2.0f * i + 1.0f, 0.0f), nullptr));
    tree.InsertProxy(Box(5.0f, 5.0f), nullptr);  // off the ray
    const RayQuery2D query{{-1.0f, 0.0f}, {30.0f, 0.0f}, 1.0f};

    std::set<int32_t> visited;
    // A negative answer ignores the box and leaves the ray at full length, so each box on the line
    // is visited.
    tree.CastRay([&](const RayQuery2D&, int32_t id) { visited.insert(id); return -1.0f; }, query);
    EXPECT_EQ(visited, onLine);

    int32_t count = 0;
    // An answer of 0 ends the cast at once.
    tree.CastRay([&](const RayQuery2D&, int32_t) { ++count; return 0.0f; }, query);
    EXPECT_EQ(count, 1);

    // Clipping at the first box visited leaves only leaves before that point.
    std::vector<float> maxFractions;
    tree.CastRay(
        [&](const RayQuery2D& input, int32_t id) {
            maxFractions.push_back(input.maxFraction);
            const float x = tree.FatBox(id).lower.x;
            // A positive answer shortens the ray to that fraction. For the box centred at x = 7,
            // this is (6.5 − margin + 1) / 31.
            return (x - input.p1.x) / (input.p2.x - input.p1.x);
        },
        query);
    ASSERT_FALSE(maxFractions.empty());
    for (size_t i = 1; i < maxFractions.size(); ++i)
        EXPECT_LE(maxFractions[i], maxFractions[i - 1]);
}

TEST(BoxTree2D, RandomInsertsMovesAndRemovalsKeepTheTreeSoundAndShallow)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> position(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.1f, 2.0f);
    std::uniform_real_distribution<float> step(-3.0f, 3.0f);
    BoxTree2D tree;
    std::vector<int32_t> live;
    // Indexed by proxy id. At most 10000 inserts can happen, and a tree of 10000 leaves has 19999
    // nodes.
    std::vector<AABB2D> boxes(20000);
    for (int32_t op = 0; op < 10000; ++op) {
        const int choice = static_cast<int>(random() % 10);
        // Half of the steps insert, three in ten move and two in ten remove, so the tree tends to
        // grow. Inserting below two leaves means that a removal leaves at least one, and the root
        // stays valid.
        if (choice < 5 || live.size() < 2) {
            const AABB2D box = Box(position(random), position(random), size(random), size(random));
            const int32_t id = tree.InsertProxy(box, nullptr);
            ASSERT_GE(id, 0);
            boxes[id] = box;
            live.push_back(id);
        } else if (choice < 8) {
            const int32_t id = live[random() % live.size()];
            const Vector2f d{step(random), step(random)};
            AABB2D box{boxes[id].lower + d, boxes[id].upper + d};
            // The result is ignored because the enlarged box must contain the new one whether or
            // not the leaf was reinserted.
            tree.MoveProxy(id, box, d);
            EXPECT_TRUE(tree.FatBox(id).Contains(box));
            boxes[id] = box;
        } else {
            const size_t k = random() % live.size();
            tree.RemoveProxy(live[k]);
            live[k] = live.back();
            live.pop_back();
        }
        if (op % 500 == 0 || op == 9999) {
            ASSERT_EQ(CheckSubtree(tree, tree.Root()), static_cast<int32_t>(live.size()));
            EXPECT_EQ(tree.NodeCount(), 2 * static_cast<int32_t>(live.size()) - 1);
            // For a single leaf the bound would be 3 × log2(1) = 0, which its height of 0 does not
            // stay below.
            if (live.size() >= 2) {
                EXPECT_LT(tree.Height(), 3.0 * std::log2(static_cast<double>(live.size())));
            }
        }
    }
}

}  // namespace
