// Detail densities: layers added and removed with their cells, clamping, dirty marks, and
// rectangles past the grid, which must neither read nor write outside their arrays.

#include "modules/terrain/data/detail_database.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/terrain/data/terrain_change_flags.h"
#include "tests/support/report_capture.h"

namespace {

// Owner that keeps the change masks and a copy of every patch's dirty flag as it stood during the
// latest notification. The copy is needed because the flags are already cleared by the time the
// writing call returns.
class Meadow : public TerrainDataOwner {
public:
    Meadow()
    {
        DetailPrototype prototypes[3];
        details.SetPrototypes(prototypes, 3);
        details.SetResolution(2, 8);
        // Drops what the set-up announced, so masks holds just what the test itself causes.
        masks.clear();
    }
    void NotifyUsers(uint32_t changeMask) override
    {
        masks.push_back(changeMask);
        // Rebuilt on each notification, row by row: patch (px, pz) sits at pz * PatchCount() + px.
        dirtyAtNotify.clear();
        for (int32_t pz = 0; pz < details.PatchCount(); ++pz)
            for (int32_t px = 0; px < details.PatchCount(); ++px)
                dirtyAtNotify.push_back(details.IsPatchDirty(px, pz));
    }
    void NotifyTreeInstanceChanged(int32_t) override {}
    int32_t OwnerInstanceId() const override { return 3; }
    const char* OwnerName() const override { return "Meadow"; }

    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t prototype, int32_t value)
    {
        std::vector<int32_t> values(size_t(w * h), value);
        details.SetDensities(x, y, w, h, prototype, values.data());
    }

    // Declared before details, whose initialiser takes its address.
    TreeDatabase trees{this, nullptr};
    DetailDatabase details{this, &trees};
    std::vector<uint32_t> masks;
    std::vector<bool> dirtyAtNotify;
};

TEST(DetailDatabase, StartsWithTheFixedGeneratorState)
{
    // The state is read after the fixture has set prototypes and resolution, so neither may
    // advance it.
    Meadow m;
    EXPECT_EQ(m.details.random[0], 0u);
    EXPECT_EQ(m.details.random[1], 1u);
    EXPECT_EQ(m.details.random[2], 0x6c078966u);
    EXPECT_EQ(m.details.random[3], 0x714acb3fu);
}

TEST(DetailDatabase, ZerosRemoveALayerOnlyWhereEveryCellIsEmpty)
{
    Meadow m;
    m.Fill(0, 0, 16, 16, 1, 5);
    EXPECT_EQ(m.details.GetUsedPrototypes(0, 0, 16, 16, nullptr), 1);
    m.Fill(0, 0, 12, 16, 1, 0);  // patches x 0 wholly, x 1 partly
    // Columns 0 to 11 were zeroed: patch x 0 (cells 0 to 7) lost its layer, while patch x 1 still
    // holds 5 in cells 12 to 15.
    EXPECT_TRUE(m.details.IsPatchEmpty(0, 0));
    EXPECT_TRUE(m.details.IsPatchEmpty(0, 1));
    EXPECT_FALSE(m.details.IsPatchEmpty(1, 0));
    int32_t used[3] = {-1, -1, -1};
    EXPECT_EQ(m.details.GetUsedPrototypes(0, 0, 16, 16, used), 1);
    EXPECT_EQ(used[0], 1);
    EXPECT_EQ(m.masks.back(), TerrainChangeFlags::DetailsChanged);
}

TEST(DetailDatabase, ValuesClampAndRewritingMarksNothingDirty)
{
    Meadow m;
    std::vector<int32_t> values = {-4, 300, 7, 255};
    m.details.SetDensities(0, 0, 2, 2, 0, values.data());
    std::vector<int32_t> out(4, -1);
    m.details.GetDensities(0, 0, 2, 2, 0, out.data());
    EXPECT_EQ(out, (std::vector<int32_t>{0, 255, 7, 255}));
    EXPECT_TRUE(m.dirtyAtNotify[0]);
    std::vector<int32_t> same = {0, 255, 7, 255};
    m.details.SetDensities(0, 0, 2, 2, 0, same.data());
    // Without a second notification the copy would still hold the first write's true at [0], so
    // this also shows that rewriting equal values does notify, with no patch marked.
    for (bool dirty : m.dirtyAtNotify)
        EXPECT_FALSE(dirty);
    EXPECT_FALSE(m.details.IsPatchDirty(0, 0)) << "cleared after the notification";
}

TEST(DetailDatabase, RectanglesPastTheGridTouchOnlyTheCellsInside)
{
    Meadow m;
    // 2 patches of 8 cells: x 100 lies past the grid; the unguarded form read values[-85].
    std::vector<int32_t> one = {9};
    m.details.SetDensities(100, 0, 1, 1, 0, one.data());
    EXPECT_EQ(m.details.GetUsedPrototypes(0, 0, 16, 16, nullptr), 0);
    m.details.SetDensities(-5, -5, 1, 1, 0, one.data());
    EXPECT_EQ(m.details.GetUsedPrototypes(0, 0, 16, 16, nullptr), 0);
    // Straddling the far corner: only cell (15, 15) is inside.
    m.Fill(15, 15, 4, 4, 2, 6);
    std::vector<int32_t> out(16 * 16, -1);
    m.details.GetDensities(0, 0, 16, 16, 2, out.data());
    EXPECT_EQ(out[15 * 16 + 15], 6);
    // Cell (14, 15) shares patch (1, 1) with the written cell, so its layer exists and reads 0
    // instead of keeping the -1 fill.
    EXPECT_EQ(out[15 * 16 + 14], 0);
    EXPECT_EQ(out[0], -1) << "patches without the layer are not written";
    std::vector<int32_t> wide(20 * 20, -1);
    m.details.GetDensities(-2, -2, 20, 20, 2, wide.data());
    // The rectangle starts at -2, so cell (15, 15) lands in row 17, column 17 of the 20-wide
    // output.
    EXPECT_EQ(wide[(15 + 2) * 20 + 15 + 2], 6);
    EXPECT_EQ(wide[0], -1);
}

TEST(DetailDatabase, UnusedPrototypesBadIndicesAndAnEmptyGrid)
{
    Meadow m;
    std::vector<int32_t> out(4, -1);
    m.details.GetDensities(0, 0, 2, 2, 1, out.data());
    EXPECT_EQ(out, std::vector<int32_t>(4, -1));
    ReportCapture reports;
    // Three prototypes exist, so 3 is the first index past the end and -1 the last before the
    // start; each write reports once.
    m.Fill(0, 0, 1, 1, 3, 1);
    m.Fill(0, 0, 1, 1, -1, 1);
    EXPECT_EQ(reports.CountContaining({"detail prototype"}), 2u);
    m.details.SetResolution(0, 8);
    EXPECT_EQ(m.details.GetUsedPrototypes(0, 0, 1, 1, nullptr), 0);
    m.details.GetDensities(0, 0, 2, 2, 0, out.data());
    // With zero patches the query and the read each report once, and the query still returns 0.
    EXPECT_EQ(reports.CountContaining({"no detail patches"}), 2u);
}

}  // namespace
