// The order and shares of shadow caster drawing: the sort key's packing, two-sided casters after
// one-sided ones, the depth quantisation, and how casters and cube faces are split over jobs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "render/shadows/shadow_render_split.h"
#include "render/shadows/shadow_sort_keys.h"

namespace {

// From the lowest bit up, the key holds the depth in 16 bits, the item word in 8, the order in 16,
// the material in 23 and the two-sided flag in bit 63. Comparing two keys as integers thus
// compares the flag first and the depth last.
TEST(ShadowRenderOrderTest, SortKeysPackTheirFields)
{
    struct Case {
        uint32_t depth, itemWord, order, material;
        bool twoSided;
        uint64_t key;
    };
    // Oversized values are masked to their field so that they cannot spill into the next one:
    // depth 0x1FFFF keeps 0xFFFF, item word 0x1AB keeps 0xAB, and material 0xFF800001 keeps its
    // low 23 bits, 1.
    const Case cases[] = {
        {0, 0, 0, 0, false, 0},
        {0xFFFF, 0, 0, 0, false, 0xFFFFull},
        {0x1FFFF, 0, 0, 0, false, 0xFFFFull},
        {0, 0x1AB, 0, 0, false, 0xABull << 16},
        {0, 0, 0xFFFF, 0, false, 0xFFFFull << 24},
        {0, 0, 0x18001, 0, false, 0x8001ull << 24},
        {0, 0, 0, 0x7FFFFF, false, 0x7FFFFFull << 40},
        {0, 0, 0, 0xFF800001, false, 1ull << 40},
        {0, 0, 0, 0, true, 1ull << 63},
        {0x1234, 0x56, 0x789A, 0x123456, true,
         (1ull << 63) | (0x123456ull << 40) | (0x789Aull << 24) | (0x56ull << 16) | 0x1234ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeShadowSortKey(c.depth, c.itemWord, c.order, c.material, c.twoSided), c.key)
            << std::hex << c.depth << " " << c.itemWord << " " << c.order << " " << c.material;

    // An index of all ones must come back whole and leave the caster index beside it untouched.
    const uint64_t value = MakeShadowSortValue(7, 0xFFFFFFFFu);
    EXPECT_EQ(ShadowSortCasterIndex(value), 7u);
    EXPECT_EQ(ShadowSortDrawItemIndex(value), 0xFFFFFFFFu);
}

TEST(ShadowRenderOrderTest, TwoSidedCastersSortAfterOneSidedOnesAndMaterialsRunTogether)
{
    // Item 1 has the largest depth, order and material a one-sided key can hold, and still has to
    // come before both two-sided items. The values number the items, so they tell after sorting
    // which is which.
    std::vector<ShadowSortItem> items = {
        {MakeShadowSortKey(10, 0, 0, 1, true), 0},      {MakeShadowSortKey(65535, 0, 0xFFFF, 0x7FFFFF, false), 1},
        {MakeShadowSortKey(5, 0, 0, 2, false), 2},      {MakeShadowSortKey(0, 0, 0, 1, true), 3},
        {MakeShadowSortKey(20, 0, 0, 2, false), 4},     {MakeShadowSortKey(1, 0, 0, 1, false), 5},
    };
    SortShadowItems(items.data(), int32_t(items.size()));
    std::vector<uint64_t> order;
    for (const ShadowSortItem& item : items)
        order.push_back(item.value);
    // Material 1 (item 5) precedes material 2, whose items 2 and 4 go by depth, 5 before 20. After
    // item 1 come the two-sided items, 3 at depth 0 and 0 at depth 10.
    EXPECT_EQ(order, (std::vector<uint64_t>{5, 2, 4, 1, 3, 0}));
    // Items 2 and 4 share their pass bits, so they form one run of a material; the step from item
    // 1 to item 3 changes them.
    EXPECT_EQ(items[1].key & ShadowSortKeyBits::PassBits, items[2].key & ShadowSortKeyBits::PassBits);
    EXPECT_NE(items[3].key & ShadowSortKeyBits::PassBits, items[4].key & ShadowSortKeyBits::PassBits);
}

// Maps of many casters take the digit passes: the order equals a comparison sort's, whether the
// keys differ in a few bytes (a real map's, where the shared bytes are skipped) or in all of them.
TEST(ShadowRenderOrderTest, ManyItemsSortAsAComparisonSortWouldWhicheverBytesDiffer)
{
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937_64 random(20261230u);
    const struct {
        const char* what;
        uint64_t varyingBits;
        int32_t count;
    } cases[] = {
        {"depth and material vary", 0xFFFFull | (0x1Full << ShadowSortKeyBits::MaterialShift), 10'000},
        {"every bit varies", ~0ull, 3'000},
        {"only the two-sided bit varies", 1ull << ShadowSortKeyBits::TwoSidedShift, 500},
        {"every key equal", 0ull, 300},
    };
    for (const auto& c : cases) {
        std::vector<ShadowSortItem> items(size_t(c.count));
        // The mask limits which bits are random, and the constant order value gives the narrower
        // rows a non-zero byte shared by all their keys. The value is the input position, which
        // exposes any reordering of equal keys.
        for (size_t index = 0; index < items.size(); ++index)
            items[index] = {(random() & c.varyingBits) | (0x5Aull << ShadowSortKeyBits::SortingOrderShift), index};
        std::vector<ShadowSortItem> expected = items;
        // The reference is a stable sort because values are compared as well as keys; an unstable
        // one could order equal keys differently from SortShadowItems.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const ShadowSortItem& a, const ShadowSortItem& b) { return a.key < b.key; });
        SortShadowItems(items.data(), int32_t(items.size()));
        bool same = true;
        // Stops at the first mismatch and reports once per case, instead of up to 10,000 times.
        for (size_t index = 0; index < items.size() && same; ++index)
            same = items[index].key == expected[index].key && items[index].value == expected[index].value;
        EXPECT_TRUE(same) << c.what;
    }
}

TEST(ShadowRenderOrderTest, DepthIsClampedAndTruncatedTo16Bits)
{
    EXPECT_EQ(QuantizeShadowDepth(-3.0f), 0u);
    EXPECT_EQ(QuantizeShadowDepth(0.0f), 0u);
    // 0.5 * 65535 is 32767.5, and the fraction is cut off, not rounded up.
    EXPECT_EQ(QuantizeShadowDepth(0.5f), 32767u);
    EXPECT_EQ(QuantizeShadowDepth(1.0f), 65535u);
    EXPECT_EQ(QuantizeShadowDepth(9.0f), 65535u);
    // NaN needs a defined result, since converting it to an integer is undefined in C++; it counts
    // as the nearest depth, 0.
    EXPECT_EQ(QuantizeShadowDepth(std::nanf("")), 0u);
}

TEST(ShadowRenderOrderTest, CastersAndFacesAreSharedAmongJobs)
{
    // Six shares are enough for the largest split used here, one job per cube face.
    ShadowRenderShare shares[6];
    EXPECT_EQ(SplitShadowRenderJobs(false, 200, 2, shares), 0);
    EXPECT_EQ(shares[0].firstEntry, 0);
    EXPECT_EQ(shares[0].entryCount, 100);
    EXPECT_EQ(shares[1].firstEntry, 100);
    EXPECT_EQ(shares[1].entryCount, 100);

    // 203 / 4 is 50, so the shares start at 0, 50, 100 and 150, and the last one also takes the
    // remainder: 50 + 3 = 53.
    SplitShadowRenderJobs(false, 203, 4, shares);
    EXPECT_EQ(shares[3].firstEntry, 150);
    EXPECT_EQ(shares[3].entryCount, 53);

    // For a point light the faces are divided and the entries are not: every share starts at entry
    // 0 and covers all 50.
    EXPECT_EQ(SplitShadowRenderJobs(true, 50, 3, shares), 2);
    const int32_t faces[3][2] = {{0, 1}, {2, 3}, {4, 5}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shares[i].firstFace, faces[i][0]) << i;
        EXPECT_EQ(shares[i].lastFace, faces[i][1]) << i;
        EXPECT_EQ(shares[i].firstEntry, 0) << i;
        EXPECT_EQ(shares[i].entryCount, 50) << i;
    }
    EXPECT_EQ(SplitShadowRenderJobs(true, 50, 6, shares), 1);
    EXPECT_EQ(shares[5].firstFace, 5);
    // Six faces do not divide evenly by four, yet the last share must still end at face 5, or the
    // final faces would go undrawn.
    SplitShadowRenderJobs(true, 50, 4, shares);
    EXPECT_EQ(shares[3].lastFace, 5);
}

}  // namespace
