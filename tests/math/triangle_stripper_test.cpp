/*
 * Triangle lists are turned into strips, and the result is checked both against exact vertex
 * sequences and by decoding the strip back into triangles. The one-call function is used for most
 * cases, while the stripper class is driven directly, Init before Compute, to see refusals and the
 * choice of index width. The remaining tests cover a radix sorter, whose order carries over from
 * one sort to the next, and a growing word array that can be collapsed into one contiguous block.
 */
#include "math/triangle_stripper.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "math/chunked_array.h"
#include "math/radix_sorter.h"

namespace {

// A failed build is reported but does not stop the test; the strip is copied into a std::vector so
// that it can be compared and printed.
std::vector<uint32_t> Strip(const std::vector<uint32_t>& indices)
{
    DynamicArray<uint32_t> strip(LabelNewDelete);
    EXPECT_TRUE(BuildTriangleStrip(indices.data(), uint32_t(indices.size()), strip));
    return std::vector<uint32_t>(strip.begin(), strip.end());
}

// The triangles a strip draws, as sorted vertex triples with their winding: the triple
// rotated so that its smallest vertex comes first; degenerate ones left out.
std::multiset<std::vector<uint32_t>> DrawnTriangles(const std::vector<uint32_t>& strip)
{
    std::multiset<std::vector<uint32_t>> drawn;
    // Winding alternates along a strip, so odd positions swap their first two vertices. For {3, 2,
    // 1, 0} this gives (3, 2, 1) and then (1, 2, 0), which rotate to (1, 3, 2) and (0, 1, 2).
    for (size_t i = 2; i < strip.size(); ++i) {
        std::vector<uint32_t> t = (i % 2 == 0) ? std::vector<uint32_t>{strip[i - 2], strip[i - 1], strip[i]}
                                               : std::vector<uint32_t>{strip[i - 1], strip[i - 2], strip[i]};
        // Triangles with a repeated vertex only join strips and cover no area. Dropping them also
        // guarantees that the rotation below ends, since it needs a unique smallest vertex.
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            continue;
        // Rotating keeps the winding, which sorting the three vertices would lose.
        while (t[0] > t[1] || t[0] > t[2])
            t = {t[1], t[2], t[0]};
        drawn.insert(t);
    }
    return drawn;
}

TEST(TriangleStripperTest, KnownStrips)
{
    struct Case {
        std::vector<uint32_t> indices;
        std::vector<uint32_t> strip;
    };
    // In the third case two separate triangles are joined by repeated vertices. The join has
    // enough repeats to put (5, 3, 4) at the even position 8; one vertex fewer would put it at 7
    // and flip its winding.
    const Case cases[] = {
        {{0, 1, 2}, {2, 0, 1}},
        {{0, 1, 2, 2, 1, 3}, {3, 2, 1, 0}},
        {{0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        // Trailing indices that do not make a whole triangle are ignored.
        {{0, 1, 2, 7}, {2, 0, 1}},
        {{0, 1, 2, 2, 1, 3, 9, 9}, {3, 2, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Strip(c.indices), c.strip) << c.indices.size() << " indices";
}

TEST(TriangleStripperTest, GridStripDrawsEveryTriangleOnceWithItsWinding)
{
    // A 6 x 4 grid of quads, two counter-clockwise triangles each.
    constexpr uint32_t Columns = 6;
    constexpr uint32_t Rows = 4;
    std::vector<uint32_t> indices;
    std::multiset<std::vector<uint32_t>> expected;
    for (uint32_t y = 0; y < Rows; ++y) {
        for (uint32_t x = 0; x < Columns; ++x) {
            // A row has Columns + 1 = 7 vertices, so the first quad gives the triangles (0, 1, 8)
            // and (0, 8, 7).
            const uint32_t v = y * (Columns + 1) + x;
            const uint32_t quad[6] = {v, v + 1, v + Columns + 2, v, v + Columns + 2, v + Columns + 1};
            indices.insert(indices.end(), quad, quad + 6);
            for (int t = 0; t < 2; ++t) {
                std::vector<uint32_t> triangle(quad + 3 * t, quad + 3 * t + 3);
                // The same rotation as in DrawnTriangles makes both sets comparable, and a
                // multiset also exposes a triangle drawn twice.
                while (triangle[0] > triangle[1] || triangle[0] > triangle[2])
                    triangle = {triangle[1], triangle[2], triangle[0]};
                expected.insert(triangle);
            }
        }
    }
    const std::vector<uint32_t> strip = Strip(indices);
    EXPECT_EQ(DrawnTriangles(strip), expected);
    // The plain list has 6 * 4 * 6 = 144 indices, so the strip must save something even with its
    // joining vertices.
    EXPECT_LT(strip.size(), indices.size());
}

TEST(TriangleStripperTest, RefusedInput)
{
    DynamicArray<uint32_t> strip(LabelNewDelete);
    // The old element shows that a refused build empties the output rather than leaving earlier
    // contents.
    strip.PushBack(42);
    const uint32_t indices[] = {0, 1, 2};
    EXPECT_FALSE(BuildTriangleStrip(indices, 0, strip));
    EXPECT_EQ(strip.Size(), 0u);
    // Two indices make no whole triangle, so this counts as empty input.
    EXPECT_FALSE(BuildTriangleStrip(indices, 2, strip));

    // Three triangles on the edge 0-1.
    const uint32_t fan[] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    TriangleStripper stripper;
    StripInput input;
    input.triangleCount = 3;
    input.indices32 = fan;
    EXPECT_FALSE(stripper.Init(input));
    StripResult result;
    // Compute must also refuse after a failed Init.
    EXPECT_FALSE(stripper.Compute(result));
    EXPECT_FALSE(BuildTriangleStrip(fan, 9, strip));

    // More triangles than a neighbour link can name; refused before any index is read.
    input.triangleCount = StripAdjacency::MaxTriangleCount + 1;
    // The index pointer still refers to the nine entries of fan, so the count has to be checked
    // before the indices are walked.
    EXPECT_FALSE(stripper.Init(input));
}

TEST(TriangleStripperTest, SixteenBitIndicesWinOverThirtyTwoBitOnes)
{
    // The shorter array is the two-triangle case from KnownStrips; a strip built from the wide
    // array would contain 7 to 12 instead.
    const uint16_t small[] = {0, 1, 2, 2, 1, 3};
    const uint32_t wide[] = {7, 8, 9, 10, 11, 12};
    TriangleStripper stripper;
    StripInput input;
    input.triangleCount = 2;
    input.indices16 = small;
    input.indices32 = wide;
    ASSERT_TRUE(stripper.Init(input));
    StripResult result;
    ASSERT_TRUE(stripper.Compute(result));
    ASSERT_EQ(result.stripCount, 1u);
    EXPECT_EQ(std::vector<uint32_t>(result.stripVertices, result.stripVertices + result.stripLengths[0]),
              (std::vector<uint32_t>{3, 2, 1, 0}));
}

TEST(RadixSorterTest, SortsSignedAndUnsignedAndChains)
{
    RadixSorter sorter;
    const uint32_t signedKeys[] = {uint32_t(-1), 2, uint32_t(-3)};
    ASSERT_TRUE(sorter.Sort(signedKeys, 3, true));
    // Ranks lists key indices in sorted order, not the position of each key: -3 is at index 2, -1
    // at 0 and 2 at 1. Read as unsigned, the two negative keys become the largest and move to the
    // end.
    EXPECT_EQ(std::vector<uint32_t>(sorter.Ranks(), sorter.Ranks() + 3), (std::vector<uint32_t>{2, 0, 1}));

    RadixSorter unsignedSorter;
    ASSERT_TRUE(unsignedSorter.Sort(signedKeys, 3, false));
    EXPECT_EQ(std::vector<uint32_t>(unsignedSorter.Ranks(), unsignedSorter.Ranks() + 3),
              (std::vector<uint32_t>{1, 2, 0}));

    // Chained: the second sort is the more significant key, the first breaks ties.
    RadixSorter chained;
    // The first sort orders the indices 3, 1, 2, 0. The second keeps that order within equal keys,
    // so 0x100 yields 2, 0 and 0x200 yields 3, 1.
    const uint32_t minor[] = {3, 1, 2, 0};
    const uint32_t major[] = {0x100, 0x200, 0x100, 0x200};
    ASSERT_TRUE(chained.Sort(minor, 4, false));
    ASSERT_TRUE(chained.Sort(major, 4, false));
    EXPECT_EQ(std::vector<uint32_t>(chained.Ranks(), chained.Ranks() + 4), (std::vector<uint32_t>{2, 0, 3, 1}));
}

TEST(RadixSorterTest, SortedKeysKeepTheOrder)
{
    RadixSorter sorter;
    // The last key has its top bit set, so it belongs at the end only because the sort is
    // unsigned.
    const uint32_t keys[] = {5, 5, 9, 100000, 0x80000000u};
    ASSERT_TRUE(sorter.Sort(keys, 5, false));
    EXPECT_EQ(std::vector<uint32_t>(sorter.Ranks(), sorter.Ranks() + 5), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    // Equal keys: stable, nothing moves.
    const uint32_t equal[] = {7, 7, 7, 7, 7};
    ASSERT_TRUE(sorter.Sort(equal, 5, true));
    EXPECT_EQ(std::vector<uint32_t>(sorter.Ranks(), sorter.Ranks() + 5), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST(RadixSorterTest, AnotherCountStartsAFreshOrder)
{
    RadixSorter sorter;
    // This sort leaves the ranks 4, 3, 2, 1, 0. Carrying them into a sort of two keys would index
    // past the end, so a changed count has to restart from the natural order.
    const uint32_t five[] = {4, 3, 2, 1, 0};
    ASSERT_TRUE(sorter.Sort(five, 5, false));
    const uint32_t two[] = {1, 0};
    ASSERT_TRUE(sorter.Sort(two, 2, false));
    EXPECT_EQ(std::vector<uint32_t>(sorter.Ranks(), sorter.Ranks() + 2), (std::vector<uint32_t>{1, 0}));
}

TEST(ChunkedArrayTest, StoresAcrossDoublingBlocksAndCollapsesInOrder)
{
    ChunkedArray array;
    EXPECT_EQ(array.Collapse(), nullptr);
    // The blocks hold 1024 and 2048 words, so the last 10 of the 3082 land in a third block and
    // Collapse has to join three pieces.
    constexpr uint32_t Count = 1024 + 2048 + 10;  // past the first two blocks
    for (uint32_t i = 0; i < Count; ++i)
        ASSERT_TRUE(array.Store(i * 3));
    const uint32_t* words = array.Collapse();
    ASSERT_NE(words, nullptr);
    for (uint32_t i = 0; i < Count; ++i)
        ASSERT_EQ(words[i], i * 3) << i;
    std::vector<uint32_t> own(Count);
    // Given a buffer, Collapse fills it and returns it; the caller must provide room for all
    // stored words.
    EXPECT_EQ(array.Collapse(own.data()), own.data());
    EXPECT_EQ(own[Count - 1], (Count - 1) * 3);
}

}  // namespace
