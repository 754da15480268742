// The proximity grid: bounds clipping, duplicates, spiral order and truncation, the full pool,
// and far or non-finite positions that must neither wrap nor run away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/proximity_grid.h"

namespace {

class ProximityGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NavTileBuilder::InstallCountingHooks();
        grid = ProximityGrid::Create();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->Init(64));
        grid->Clear(1.0f, 1.0f);
    }
    void TearDown() override
    {
        ProximityGrid::Destroy(grid);
        EXPECT_EQ(NavTileBuilder::GetCounters().live, 0);
        NavSetAllocHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    std::vector<uint16_t> Query(float minX, float minZ, float maxX, float maxZ, int maxIds = 32) const
    {
        std::vector<uint16_t> ids(size_t(maxIds) + 1, 0xBEEF);
        const int n = grid->QueryItems(minX, minZ, maxX, maxZ, ids.data(), maxIds);
        EXPECT_EQ(ids[size_t(maxIds)], 0xBEEF) << "nothing written past maxIds";
        ids.resize(size_t(n));
        return ids;
    }
    // One item per unit cell, id = the cell's place in a 5 x 5 block from (0, 0).
    void FillBlock()
    {
        for (int z = 0; z < 5; ++z)
            for (int x = 0; x < 5; ++x)
                grid->AddItem(uint16_t(z * 5 + x), float(x) + 0.25f, float(z) + 0.25f, float(x) + 0.75f,
                              float(z) + 0.75f);
    }

    ProximityGrid* grid = nullptr;
};

}  // namespace

// Items: one per unit cell of a 5 x 5 block (id = z * 5 + x).
TEST_F(ProximityGridTest, QueryCases)
{
    FillBlock();
    struct Case {
        const char* name;
        float minX, minZ, maxX, maxZ;
        int maxIds;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {"wholly outside the bounds", 10.0f, 10.0f, 12.0f, 12.0f, 32, {}},
        {"outside on the low side", -4.0f, 0.0f, -1.0f, 4.0f, 32, {}},
        {"maxIds 1 keeps the centre cell", 0.0f, 0.0f, 4.9f, 4.9f, 1, {12}},
        // Box x 1..2, z 1..3: centre (1, 2), side 3; spiral offsets (0,0) (1,0) (1,1) (0,1)
        // (-1,1) (-1,0) (-1,-1) (0,-1) (1,-1); the three x = 0 cells are visited and ignored.
        {"a 2 x 3 box walks a 3 x 3 spiral", 1.5f, 1.5f, 2.5f, 3.5f, 32, {11, 12, 17, 16, 6, 7}},
        {"a single cell", 3.5f, 3.5f, 3.6f, 3.6f, 32, {18}},
        {"zero maxIds", 0.0f, 0.0f, 4.9f, 4.9f, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Query(c.minX, c.minZ, c.maxX, c.maxZ, c.maxIds), c.expected) << c.name;
}

TEST_F(ProximityGridTest, AnIdAddedTwiceIsDeduplicatedOnlyByMultiCellQueries)
{
    grid->AddItem(7, 0.2f, 0.2f, 1.8f, 0.8f);  // cells (0,0) and (1,0)
    grid->AddItem(7, 0.5f, 0.5f, 0.6f, 0.6f);  // cell (0,0) again
    EXPECT_EQ(Query(0.0f, 0.0f, 1.9f, 0.9f), std::vector<uint16_t>{7});
    EXPECT_EQ(Query(0.1f, 0.1f, 0.9f, 0.9f), (std::vector<uint16_t>{7, 7}));
}

// Items spanning several cells meet the walk once per cell; small and large buffers (which
// take different duplicate tests) must agree on order and keep each id once.
TEST_F(ProximityGridTest, OverlappingItemsComeOnceInTheSameOrderForAnyBufferSize)
{
    ASSERT_TRUE(grid->Init(4000));
    grid->Clear(1.0f, 1.0f);
    std::vector<uint16_t> overlapping;
    for (int i = 0; i < 400; ++i) {
        const float x = float((i * 37) % 40), z = float((i * 11) % 40);
        const float w = float(1 + i % 3), h = float(1 + (i / 3) % 3);
        grid->AddItem(uint16_t(i), x + 0.1f, z + 0.1f, x + w - 0.1f, z + h - 0.1f);
        // Candidates come by cell: the item's cells x .. x + w - 1 against the query's 10 .. 30.
        if (x <= 30.0f && x + w - 1.0f >= 10.0f && z <= 30.0f && z + h - 1.0f >= 10.0f)
            overlapping.push_back(uint16_t(i));
    }
    const std::vector<uint16_t> all = Query(10.0f, 10.0f, 30.0f, 30.0f, 400);
    std::vector<uint16_t> sorted = all;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, overlapping);
    for (const int maxIds : {1, 7, 64, 256}) {
        const std::vector<uint16_t> some = Query(10.0f, 10.0f, 30.0f, 30.0f, maxIds);
        ASSERT_EQ(some.size(), std::min(size_t(maxIds), all.size())) << maxIds;
        EXPECT_TRUE(std::equal(some.begin(), some.end(), all.begin())) << maxIds;
    }
}

TEST_F(ProximityGridTest, AFullPoolKeepsItsEntriesAndDropsTheRest)
{
    ASSERT_TRUE(grid->Init(3));
    grid->Clear(1.0f, 1.0f);
    grid->AddItem(1, 0.5f, 0.5f, 0.5f, 0.5f);
    grid->AddItem(2, 1.5f, 0.5f, 3.5f, 0.5f);  // three cells, only two fit
    grid->AddItem(3, 5.5f, 0.5f, 5.5f, 0.5f);  // nothing left
    EXPECT_EQ(grid->PoolCount(), 3);
    EXPECT_EQ(Query(0.5f, 0.5f, 0.5f, 0.5f), std::vector<uint16_t>{1});
    EXPECT_EQ(Query(2.5f, 0.5f, 2.5f, 0.5f), std::vector<uint16_t>{2});
    EXPECT_TRUE(Query(3.5f, 0.5f, 3.5f, 0.5f).empty());
    EXPECT_TRUE(Query(5.5f, 0.5f, 5.5f, 0.5f).empty());
}

TEST_F(ProximityGridTest, AnEmptyGridAnswersNothingAtOnce)
{
    // The bounds are still reversed: an unguarded spiral would run about 10^10 steps.
    EXPECT_TRUE(Query(-1.0e6f, -1.0e6f, 1.0e6f, 1.0e6f).empty());
    EXPECT_TRUE(Query(0.0f, 0.0f, 0.5f, 0.5f).empty());
}

TEST_F(ProximityGridTest, FarAndNonFiniteCoordinatesClampInsteadOfWrapping)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ProximityGrid::CellOf(1.0e9f, 1.0f), ProximityGrid::CellLimit);
    EXPECT_EQ(ProximityGrid::CellOf(-1.0e9f, 1.0f), -ProximityGrid::CellLimit - 1);
    EXPECT_EQ(ProximityGrid::CellOf(inf, 1.0f), ProximityGrid::CellLimit);
    EXPECT_EQ(ProximityGrid::CellOf(-inf, 1.0f), -ProximityGrid::CellLimit - 1);
    EXPECT_EQ(ProximityGrid::CellOf(nan, 1.0f), -ProximityGrid::CellLimit - 1);
    EXPECT_EQ(ProximityGrid::CellOf(-0.5f, 1.0f), -1);

    // 65536.5 would wrap to cell 0 in 16 bits; clamped, it stays apart from the origin.
    grid->AddItem(1, 65536.5f, 0.5f, 65536.5f, 0.5f);
    grid->AddItem(2, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(Query(0.5f, 0.5f, 0.5f, 0.5f), std::vector<uint16_t>{2});
    EXPECT_EQ(Query(40000.0f, 0.5f, 70000.0f, 0.5f), std::vector<uint16_t>{1});
    // A non-finite box lands in the corner cell of the clamp, found again by the same box.
    grid->AddItem(3, -inf, nan, -inf, nan);
    EXPECT_EQ(Query(-inf, -inf, -1.0e9f, -1.0e9f), std::vector<uint16_t>{3});
}
