// Rank counting over the tree codes: the directory's three levels against a brute-force
// count, and child positions in a breadth-first tree.

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "modules/visibility/tile_tree_index.h"

namespace {

using namespace Visibility;

// Packs one code per node into 32-bit words together with their rank directory, then compares rank
// queries on the packed form with a plain running count over the same codes. The description
// handed to the queries points into the words of its own EncodedTree, so it is valid only while
// that object lives. The first test checks the counts, and the second checks that they lead to the
// right children.
struct EncodedTree {
    std::vector<uint32_t> words;
    TreeDescription tree;

    explicit EncodedTree(const std::vector<uint8_t>& codes)
        : words(RankDirectoryLayoutFor(static_cast<uint32_t>(codes.size())).totalWords)
    {
        WriteTreeCodes(codes.data(), static_cast<uint32_t>(codes.size()), words.data());
        tree.codes = reinterpret_cast<const uint8_t*>(words.data());
        tree.nodeCount = static_cast<uint32_t>(codes.size());
    }
};

TEST(TileTreeIndexTest, RankAndChildBaseMatchABruteForceCountAcrossEveryDirectoryLevel)
{
    // More than 65536 positions, so the last boundary tested below has codes on both sides.
    constexpr uint32_t Count = 70000;
    std::mt19937 random(41);
    std::vector<uint8_t> codes(Count);
    for (uint8_t& code : codes)
        code = static_cast<uint8_t>(random() % 4);
    const EncodedTree encoded(codes);
    uint32_t inner = 0;
    for (uint32_t i = 0; i < Count; ++i) {
        // At this point inner covers positions 0 to i - 1, which is what RankBefore must return;
        // it is asked only at multiples of 16.
        if (i % 16 == 0) {
            ASSERT_EQ(TileTreeIndex::RankBefore(encoded.tree, i), inner) << "position " << i;
        }
        ASSERT_EQ(TreeCode(encoded.tree, i), codes[i]);
        if (codes[i] != TreeLeafCode)
            ++inner;
        // ChildBase includes position i itself, so it is compared after the count has moved on.
        ASSERT_EQ(TileTreeIndex::ChildBase(encoded.tree, i), inner) << "position " << i;
    }
    // The last position of a 16, 256 or 65536 group and the first of the next.
    for (const uint32_t boundary : {15u, 16u, 255u, 256u, 65535u, 65536u}) {
        uint32_t expected = 0;
        for (uint32_t i = 0; i <= boundary; ++i)
            expected += codes[i] != TreeLeafCode ? 1 : 0;
        EXPECT_EQ(TileTreeIndex::ChildBase(encoded.tree, boundary), expected) << boundary;
    }
}

TEST(TileTreeIndexTest, ChildrenOfInnerNodeIAreAtTwiceTheRankLessOneAndTwiceTheRank)
{
    // A random tree grown breadth first, with its children recorded as it grows.
    std::mt19937 random(7);
    std::vector<uint8_t> codes{0};
    std::vector<std::pair<uint32_t, uint32_t>> children(1);
    std::deque<uint32_t> open{0};
    while (!open.empty()) {
        const uint32_t node = open.front();
        open.pop_front();
        if (codes[node] == TreeLeafCode)
            continue;
        const uint32_t lower = static_cast<uint32_t>(codes.size());
        for (int side = 0; side < 2; ++side) {
            // From 3000 codes on only leaves are added, so the queue drains and the loop ends.
            const bool inner = codes.size() < 3000 && random() % 3 != 0;
            codes.push_back(inner ? static_cast<uint8_t>(random() % 3) : TreeLeafCode);
            children.emplace_back();
            open.push_back(static_cast<uint32_t>(codes.size() - 1));
        }
        children[node] = {lower, lower + 1};
    }
    const EncodedTree encoded(codes);
    uint32_t inner = 0;
    for (uint32_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == TreeLeafCode)
            continue;
        ++inner;
        // The root gives k = 1 and children 1 and 2; the second inner node gives k = 2 and
        // children 3 and 4.
        const uint32_t k = TileTreeIndex::ChildBase(encoded.tree, i);
        EXPECT_EQ(2 * k - 1, children[i].first) << i;
        EXPECT_EQ(2 * k, children[i].second) << i;
    }
    // Each inner node adds two nodes to the single root.
    EXPECT_EQ(2 * inner + 1, codes.size());
}

}  // namespace
