/*
 * Checks the order of deferred items, first through the comparison of two items and then through
 * the sort. An item refers to its render node by index, so some keys are read from the item and
 * others from the fixture's nodes, which the sort state points to. The first test lets one key at
 * a time decide, mostly with a later key set to say the opposite; the second sorts larger lists
 * and asks the same comparison about neighbours.
 */
#include "render/deferred/deferred_item_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "render/render_node.h"

namespace {

class DeferredItemOrderTest : public ::testing::Test {
protected:
    void SetUp() override { nodes.resize(4); }

    RenderPassItem Item(int32_t node)
    {
        RenderPassItem item;
        item.nodeIndex = node;
        return item;
    }

    // The state holds the bare address of the node array, so it has to be made again after the
    // nodes are resized or assigned.
    DeferredSortState State(bool byDistance) const { return DeferredSortState{byDistance, nodes.data()}; }

    std::vector<RenderNode> nodes;
};

TEST_F(DeferredItemOrderTest, EachKeyDecidesInItsTurn)
{
    // Node 0 and 1 differ in what each case sets; the earlier keys tie.
    struct Case {
        const char* key;
        void (*arrange)(std::vector<RenderNode>&, RenderPassItem&, RenderPassItem&);
        bool byDistance;
    };
    const Case cases[] = {
        {"sorting layer and order",
         [](std::vector<RenderNode>& n, RenderPassItem& a, RenderPassItem& b) {
             n[0].sortKey = 1;
             n[1].sortKey = 2;
             a.renderQueue = 3000;  // a later key that would say otherwise
             b.renderQueue = 1000;
         },
         false},
        {"render queue",
         [](std::vector<RenderNode>&, RenderPassItem& a, RenderPassItem& b) {
             // Read as an unsigned 16-bit number, -5 would be 65531 and put a last.
             a.renderQueue = -5;  // signed
             b.renderQueue = 10;
             a.materialKey = 9;
             b.materialKey = 1;
         },
         false},
        {"combined geometry first",
         [](std::vector<RenderNode>& n, RenderPassItem& a, RenderPassItem& b) {
             // Only node 0 is batched; the sort keys alone would put b first, 100 against -100.
             n[0].staticBatch = StaticBatchInfo{0, 1};
             a.sortKey = -100.0f;
             b.sortKey = 100.0f;
         },
         false},
        {"distance bucket",
         [](std::vector<RenderNode>& n, RenderPassItem& a, RenderPassItem& b) {
             // By distance 1 goes before 1000, the reverse of the last key, where the larger sort
             // key leads.
             a.sortKey = 1.0f;
             b.sortKey = 1000.0f;
             n[0].lightmapIndices[0] = 7;  // the lightmap key would say otherwise
             n[1].lightmapIndices[0] = 1;
         },
         true},
        {"lightmap word",
         [](std::vector<RenderNode>& n, RenderPassItem& a, RenderPassItem& b) {
             n[0].lightmapIndices[1] = 1;
             n[1].lightmapIndices[1] = 2;
             a.materialKey = 9;
             b.materialKey = 1;
         },
         false},
        {"material key, signed",
         [](std::vector<RenderNode>&, RenderPassItem& a, RenderPassItem& b) {
             // As an unsigned 32-bit number -3 would be 4294967293 and lose to 2.
             a.materialKey = -3;
             b.materialKey = 2;
             a.sortOrder = 0;
             b.sortOrder = 9;
         },
         false},
        {"sort order descending",
         [](std::vector<RenderNode>&, RenderPassItem& a, RenderPassItem& b) {
             a.sortOrder = 9;
             b.sortOrder = 2;
             a.sortKey = 0.0f;
             b.sortKey = 5.0f;
         },
         false},
        {"larger sort key first",
         [](std::vector<RenderNode>&, RenderPassItem& a, RenderPassItem& b) {
             a.sortKey = 5.0f;
             b.sortKey = 4.0f;
         },
         false},
    };
    for (const Case& test : cases) {
        // Fresh nodes for each case, or keys set by an earlier one would still decide.
        nodes.assign(4, RenderNode{});
        RenderPassItem a = Item(0);
        RenderPassItem b = Item(1);
        test.arrange(nodes, a, b);
        EXPECT_TRUE(DeferredItemLess(State(test.byDistance), a, b)) << test.key;
        // The swapped call has to be false as well, since a sort needs a strict order.
        EXPECT_FALSE(DeferredItemLess(State(test.byDistance), b, a)) << test.key;
    }
    // Without sort-by-distance the bucket takes no part.
    RenderPassItem near = Item(0);
    RenderPassItem far = Item(1);
    // A bucket would put far first, 1 against 1000; the lightmap index, 1 against 7, puts near
    // first.
    near.sortKey = 1000.0f;
    far.sortKey = 1.0f;
    nodes.assign(4, RenderNode{});
    nodes[0].lightmapIndices[0] = 1;
    nodes[1].lightmapIndices[0] = 7;
    EXPECT_TRUE(DeferredItemLess(State(false), near, far));
}

TEST_F(DeferredItemOrderTest, SortedRangesOfEverySizeKeepTheOrderBetweenNeighbours)
{
    // The fixed seed gives the same lists on each run, so a failure can be repeated.
    std::mt19937 random(20261230);
    nodes.assign(16, RenderNode{});
    for (size_t node = 0; node < nodes.size(); ++node) {
        // The small ranges make many items tie on the early keys, so that the later ones get to
        // decide.
        nodes[node].sortKey = uint32_t(random() % 3);
        nodes[node].lightmapIndices[0] = uint16_t(random() % 4);
        if (node % 5 == 0)
            nodes[node].staticBatch = StaticBatchInfo{uint16_t(node), 1};
    }
    auto randomItems = [&](size_t count) {
        std::vector<RenderPassItem> items(count);
        for (RenderPassItem& item : items) {
            item.nodeIndex = int32_t(random() % nodes.size());
            item.renderQueue = int16_t(2000 + random() % 3);
            item.materialKey = int32_t(random() % 5) - 2;
            item.sortOrder = uint32_t(random() % 4);
            item.sortKey = float(random() % 1000) * 0.25f;
        }
        return items;
    };
    // Below the insertion limit, past the ninther limit, and many equal keys (the budget of a
    // range runs out on repeated partitions of ties and the rest is heap-sorted).
    std::vector<std::vector<RenderPassItem>> lists = {randomItems(20), randomItems(500), randomItems(5000)};
    std::vector<RenderPassItem> ties(3000, Item(0));
    for (size_t index = 0; index < ties.size(); index += 2)
        ties[index].sortKey = 1.0f;
    lists.push_back(ties);
    // Sorted descending by the order already: every partition is lopsided.
    std::vector<RenderPassItem> reversed = randomItems(2000);
    SortDeferredItems(reversed.data(), reversed.data() + reversed.size(), State(true));
    std::reverse(reversed.begin(), reversed.end());
    lists.push_back(reversed);
    for (std::vector<RenderPassItem>& items : lists) {
        for (bool byDistance : {false, true}) {
            // A copy is sorted, so that both settings of the distance switch start from the same
            // list.
            std::vector<RenderPassItem> sorted = items;
            SortDeferredItems(sorted.data(), sorted.data() + sorted.size(), State(byDistance));
            // Equal neighbours are allowed, so the check is that no item belongs before its
            // predecessor, not that each predecessor is less.
            for (size_t index = 1; index < sorted.size(); ++index)
                ASSERT_FALSE(DeferredItemLess(State(byDistance), sorted[index], sorted[index - 1]))
                    << items.size() << " items, at " << index;
        }
    }
}

}  // namespace
