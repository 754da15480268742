// Coverage: the bit layout of a block, the pool's two ends, growing and merging rectangles,
// and the rasteriser against a brute-force reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "modules/visibility/coverage.h"

namespace {

using namespace Visibility;

// Checks coverage masks from the bottom up: bit positions, the block pool, rectangles that own or
// share masks, and the portal rasteriser. This fixture gives each test its own pool plus a fully
// set mask array for Init, and turns block pointers back into indices so that placement can be
// compared. RasterFixture builds on it with an empty 64 x 64 pixel target and a full source.
// Random quads then go through the rasteriser, and the result is compared with a slow
// separating-axis test, with the other raster path and with a masked source.
struct PoolFixture {
    std::unique_ptr<CoverageBlockPool> pool{new CoverageBlockPool};
    uint32_t full[CoverageMaskCount];
    PoolFixture()
    {
        for (uint32_t& mask : full)
            mask = 0xFFFFFFFFu;
        pool->Init(full);
    }
    int32_t Index(const void* block) const
    {
        // The byte distance from the first block divided by the block size gives the index. It
        // means nothing for a null pointer, so a failed allocation is compared with nullptr
        // directly.
        return static_cast<int32_t>((static_cast<const uint8_t*>(block) - pool->blocks[0]) / CoverageBlockBytes);
    }
    bool BitmapClear() const
    {
        for (const uint32_t word : pool->bitmap)
            if (word != 0)
                return false;
        return true;
    }
};

TEST(CoverageTest, PixelsMapToTheirBitsOfTheBlockMask)
{
    // These values fit a block of 8 x 4 pixels stored as two 4 x 4 halves: (x & 3) + 4 * (y & 3),
    // plus 16 in the right half. Pixel (5, 2) gives 1 + 8 + 16 = 25.
    EXPECT_EQ(CoverageBit(5, 2), 25);
    EXPECT_EQ(CoverageBit(3, 3), 15);
    EXPECT_EQ(CoverageBit(7, 0), 19);
    EXPECT_EQ(CoverageBit(8 + 5, 4 + 2), 25) << "the same place in every block";
}

TEST(CoverageTest, ShortLivedBlocksStackFromTheTopAndLeaveTheBitmapAlone)
{
    PoolFixture fixture;
    CoverageBlockPool& pool = *fixture.pool;
    // The top mark moves down from 1024 by the length of each request: 1024 - 3 = 1021, then 1021
    // - 5 = 1016.
    void* a = pool.Alloc(3, true);
    void* b = pool.Alloc(5, true);
    EXPECT_EQ(fixture.Index(a), 1021);
    EXPECT_EQ(fixture.Index(b), 1016);
    EXPECT_TRUE(fixture.BitmapClear());
    void* longLived = pool.Alloc(2, false);
    EXPECT_EQ(fixture.Index(longLived), 0);
    EXPECT_EQ(pool.low, 2);
    pool.Free(b, 5);
    EXPECT_EQ(pool.top, 1016) << "short-lived memory above the low mark is not freed one by one";
    // Bits 0 and 1 belong to the long-lived pair, which freeing the short-lived run has to leave
    // marked as used.
    EXPECT_EQ(pool.bitmap[0], 3u);
    pool.top = CoverageBlockCount;
    EXPECT_EQ(fixture.Index(pool.Alloc(1, true)), 1023) << "resetting the top mark returned them all";
    // Long-lived blocks do go back one by one: their bits are cleared, and the low mark falls back
    // to 0 as nothing is left below it.
    pool.Free(longLived, 2);
    EXPECT_TRUE(fixture.BitmapClear());
    EXPECT_EQ(pool.low, 0);
}

TEST(CoverageTest, FreeRunsAreFoundBelowTheTopMarkUpToItsLastWord)
{
    PoolFixture fixture;
    CoverageBlockPool& pool = *fixture.pool;
    // A top mark of 64 limits the search to the first two bitmap words, where a set bit means a
    // used block.
    pool.top = 64;
    pool.bitmap[0] = 0xFFFFFFFFu;
    // Blocks 32 to 47 are used and 48 to 63 are free, a run of exactly 16. A run of 17 would have
    // to cross the top mark, so it is not found even though the next word is empty.
    pool.bitmap[1] = 0x0000FFFFu;
    EXPECT_EQ(pool.FindFreeRun(16), 48) << "the run reaches its length at the end of the last word";
    EXPECT_EQ(pool.FindFreeRun(17), -1);
    // Two gaps of eight remain, at blocks 40 and 56, and the search returns the lower one.
    pool.bitmap[1] = 0x00FF00FFu;
    EXPECT_EQ(pool.FindFreeRun(8), 40);

    // Allocation through the search: the blocks below the low mark are used, apart from a gap.
    PoolFixture second;
    CoverageBlockPool& full = *second.pool;
    for (uint32_t& word : full.bitmap)
        word = 0xFFFFFFFFu;
    // With the low mark at the very end there is no fresh space between the two marks, so the
    // request can be met only from the gap found in the bitmap.
    full.low = CoverageBlockCount;
    // Blocks 100 to 119 are bits 4 to 23 of word 3. The request for 20 uses up the gap, so the
    // next request, even for one block, returns null.
    for (int32_t block = 100; block < 120; ++block)
        full.bitmap[block / 32] &= ~(1u << (block % 32));
    void* run = full.Alloc(20, false);
    EXPECT_EQ(second.Index(run), 100);
    EXPECT_EQ(full.Alloc(1, false), nullptr);
}

uint32_t* Masks(CoverageRect& rect) { return rect.masks; }

TEST(CoverageTest, GrowWidensFullCoverageKeepsEqualRectanglesAndMovesMasks)
{
    PoolFixture fixture;
    CoverageBlockPool& pool = *fixture.pool;
    {
        // A rectangle that shares the pool's full coverage owns no masks. Growing it just widens
        // the bounds, and false tells the caller that the shared masks are still in use.
        CoverageRect rect;
        rect.x0 = 1, rect.y0 = 1, rect.x1 = 2, rect.y1 = 2;
        rect.masks = pool.fullCoverage;
        const uint8_t wider[4] = {0, 0, 4, 4};
        EXPECT_FALSE(CoverageRect::Grow(pool, rect, wider, false));
        EXPECT_EQ(rect.x0, 0);
        EXPECT_EQ(rect.x1, 4);
        EXPECT_EQ(rect.masks, pool.fullCoverage);
    }
    {
        CoverageRect rect;
        const uint8_t own[4] = {2, 3, 4, 5};
        ASSERT_TRUE(CoverageRect::Allocate(pool, rect, own, false));
        const int32_t low = pool.low, top = pool.top;
        EXPECT_TRUE(CoverageRect::Grow(pool, rect, own, false));
        EXPECT_EQ(pool.low, low);
        EXPECT_EQ(pool.top, top) << "nothing allocated";
        CoverageRect::Release(pool, rect);
    }
    {
        // A 2 x 2 rectangle at (3, 4) grows to the left and the top: (1, 2) to (5, 6).
        CoverageRect rect;
        // The other rectangle ends at (4, 5), short of this one's (5, 6), so the result takes its
        // low corner from one and its high corner from the other.
        const uint8_t own[4] = {3, 4, 5, 6};
        ASSERT_TRUE(CoverageRect::Allocate(pool, rect, own, false));
        const uint32_t values[4] = {0x11, 0x22, 0x33, 0x44};
        std::memcpy(Masks(rect), values, sizeof(values));
        const uint8_t towards[4] = {1, 2, 4, 5};
        EXPECT_TRUE(CoverageRect::Grow(pool, rect, towards, false));
        EXPECT_EQ(rect.x0, 1);
        EXPECT_EQ(rect.y0, 2);
        EXPECT_EQ(rect.x1, 5);
        EXPECT_EQ(rect.y1, 6);
        // The old masks were written row by row with a width of 2, so block (4, 5) must still hold
        // values[1 * 2 + 1] = 0x44 although the rectangle is now 4 wide. Blocks gained by growing
        // must read 0, since leftover bits there would count as coverage.
        for (int32_t by = 2; by < 6; ++by)
            for (int32_t bx = 1; bx < 5; ++bx) {
                uint32_t expected = 0;
                if (bx >= 3 && by >= 4)
                    expected = values[(by - 4) * 2 + (bx - 3)];
                EXPECT_EQ(rect.MaskAt(bx, by), expected) << bx << ", " << by;
            }
        CoverageRect::Release(pool, rect);
        EXPECT_EQ(rect.masks, nullptr);
    }
}

TEST(CoverageTest, MergeReportsWhetherAnyBitWasNew)
{
    PoolFixture fixture;
    CoverageBlockPool& pool = *fixture.pool;
    CoverageRect target, source;
    const uint8_t big[4] = {0, 0, 4, 4};
    const uint8_t small[4] = {1, 1, 3, 2};
    ASSERT_TRUE(CoverageRect::Allocate(pool, target, big, false));
    // The masks are cleared here so that leftover bits cannot pass for coverage that was already
    // present.
    std::memset(target.masks, 0, sizeof(uint32_t) * 16);
    ASSERT_TRUE(CoverageRect::Allocate(pool, source, small, true));
    // The source is two blocks wide and one high from (1, 1), so its first mask lands on block (1,
    // 1) and its second on (2, 1).
    source.masks[0] = 0x0F;
    source.masks[1] = 0xF0000000u;
    EXPECT_TRUE(CoverageRect::Merge(target, source, pool));
    EXPECT_EQ(target.MaskAt(1, 1), 0x0Fu);
    EXPECT_EQ(target.MaskAt(2, 1), 0xF0000000u);
    EXPECT_FALSE(CoverageRect::Merge(target, source, pool)) << "nothing new the second time";
    const int32_t pixels[4] = {8, 4, 9, 5};
    EXPECT_TRUE(CoverageRect::TestRect(target, pixels)) << "pixel (8, 4) is bit 0 of block (1, 1)";
    // Pixels 12 to 15 are the right half of block (1, 1), bits 16 to 31, while only bits 0 to 3
    // are set. The test therefore has to look at bits, not just at whether the block has any.
    const int32_t empty[4] = {12, 4, 16, 8};
    EXPECT_FALSE(CoverageRect::TestRect(target, empty));
}

// Whether the pixel square [x, x + 1] x [y, y + 1] meets the convex quad (touching counts).
bool SquareMeetsQuad(double x, double y, const double qx[4], const double qy[4])
{
    double low = qx[0], high = qx[0], lowY = qy[0], highY = qy[0];
    for (int k = 1; k < 4; ++k) {
        low = std::min(low, qx[k]);
        high = std::max(high, qx[k]);
        lowY = std::min(lowY, qy[k]);
        highY = std::max(highY, qy[k]);
    }
    if (high < x || low > x + 1 || highY < y || lowY > y + 1)
        return false;
    for (int k = 0; k < 4; ++k) {
        // The normal needs no unit length, since both intervals scale with it. An edge of zero
        // length gives a zero normal and equal intervals, so it cannot separate anything.
        const double nx = qy[(k + 1) % 4] - qy[k];
        const double ny = qx[k] - qx[(k + 1) % 4];
        double quadMin = 1e300, quadMax = -1e300;
        for (int j = 0; j < 4; ++j) {
            const double p = nx * qx[j] + ny * qy[j];
            quadMin = std::min(quadMin, p);
            quadMax = std::max(quadMax, p);
        }
        double squareMin = 1e300, squareMax = -1e300;
        for (int c = 0; c < 4; ++c) {
            // Bit 0 of c picks the x side and bit 1 the y side, which visits the four corners of
            // the square.
            const double p = nx * (x + (c & 1)) + ny * (y + (c >> 1));
            squareMin = std::min(squareMin, p);
            squareMax = std::max(squareMax, p);
        }
        if (squareMax < quadMin || squareMin > quadMax)
            return false;
    }
    return true;
}

// The base constructor runs first, so the pool is ready when the target is allocated. The target
// spans 8 x 16 blocks of 8 x 4 pixels and is cleared. The source only borrows the pool's full
// masks, so it has nothing to release.
struct RasterFixture : PoolFixture {
    CoverageRect target;
    CoverageRect source;
    RasterFixture()
    {
        const uint8_t screen[4] = {0, 0, 8, 16};
        CoverageRect::Allocate(*pool, target, screen, false);
        std::memset(target.masks, 0, sizeof(uint32_t) * CoverageMaskCount);
        source.x1 = 8;
        source.y1 = 16;
        source.masks = pool->fullCoverage;
    }
    bool Pixel(int32_t x, int32_t y) const { return (target.MaskAt(x / 8, y / 4) >> CoverageBit(x, y)) & 1u; }
};

// Sorted angles on an axis-aligned ellipse put the vertices in order round a convex outline, which
// the reference test requires. Half the quads are reversed so that both windings occur, and the
// centres reach beyond the screen on each side.
ProjectedQuad RandomQuad(std::mt19937& random, double qx[4], double qy[4])
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float cx = unit(random) * 80.0f - 8.0f, cy = unit(random) * 80.0f - 8.0f;
    const float radius = 0.2f + unit(random) * unit(random) * 30.0f;
    float angles[4];
    for (float& angle : angles)
        angle = unit(random) * 6.2831853f;
    std::sort(angles, angles + 4);
    ProjectedQuad quad;
    const bool reverse = random() % 2 == 0;
    const float squash = 0.3f + unit(random);
    for (int k = 0; k < 4; ++k) {
        const int i = reverse ? 3 - k : k;
        const float x = cx + radius * std::cos(angles[i]);
        const float y = cy + radius * std::sin(angles[i]) * squash;
        const float w = 0.5f + unit(random) * 3.0f;
        // Vertices are stored multiplied by a positive w, so the rasteriser has to divide. The
        // reference positions are divided back out of the stored floats and thus include their
        // rounding.
        quad.vertices[k][0] = x * w;
        quad.vertices[k][1] = y * w;
        quad.vertices[k][2] = w;
        qx[k] = double(quad.vertices[k][0]) / quad.vertices[k][2];
        qy[k] = double(quad.vertices[k][1]) / quad.vertices[k][2];
    }
    return quad;
}

TEST(CoverageTest, RasterisedPortalsCoverEveryPixelTheQuadTouches)
{
    std::mt19937 random(5);
    int32_t covered = 0;
    for (int trial = 0; trial < 400; ++trial) {
        RasterFixture fixture;
        double qx[4], qy[4];
        const ProjectedQuad quad = RandomQuad(random, qx, qy);
        // The low sides fall in 0 to 19 and the high sides in 44 to 64, so the rectangle is not
        // empty and stays on the screen.
        const int32_t clip[4] = {static_cast<int32_t>(random() % 20), static_cast<int32_t>(random() % 20),
                                 44 + static_cast<int32_t>(random() % 21), 44 + static_cast<int32_t>(random() % 21)};
        RasterisePortal(fixture.target, clip, quad, fixture.source, *fixture.pool);
        for (int32_t y = clip[1]; y < clip[3]; ++y)
            for (int32_t x = clip[0]; x < clip[2]; ++x)
                if (SquareMeetsQuad(x, y, qx, qy)) {
                    ASSERT_TRUE(fixture.Pixel(x, y)) << "trial " << trial << " pixel " << x << ", " << y;
                    ++covered;
                }
    }
    // Without this count the loop would also pass if no quad met the clip rectangle.
    EXPECT_GT(covered, 10000) << "the quads reach the screen";
}

TEST(CoverageTest, RasterisationIsMaskedByTheSourceAndTheSameOnBothPaths)
{
    std::mt19937 random(11);
    for (int trial = 0; trial < 200; ++trial) {
        double qx[4], qy[4];
        const ProjectedQuad quad = RandomQuad(random, qx, qy);
        const int32_t clip[4] = {0, 0, 64, 64};
        RasterFixture halfBlocks, rows;
        RasterisePortalWith(halfBlocks.target, clip, quad, halfBlocks.source, *halfBlocks.pool, RasterPath::HalfBlocks);
        RasterisePortalWith(rows.target, clip, quad, rows.source, *rows.pool, RasterPath::Rows);
        ASSERT_EQ(std::memcmp(halfBlocks.target.masks, rows.target.masks, sizeof(uint32_t) * CoverageMaskCount), 0)
            << trial;

        RasterFixture masked;
        uint32_t checker[CoverageMaskCount];
        for (uint32_t& mask : checker)
            mask = 0x5A5A5A5Au;
        masked.source.masks = checker;
        RasterisePortal(masked.target, clip, quad, masked.source, *masked.pool);
        // Both runs use the same quad and clip, so masking must equal the unmasked result ANDed
        // with the pattern: a full block becomes 0x5A5A5A5A, an empty one stays 0.
        for (int32_t i = 0; i < CoverageMaskCount; ++i)
            ASSERT_EQ(masked.target.masks[i], halfBlocks.target.masks[i] & 0x5A5A5A5Au) << trial;
    }
    // A quad with a vertex behind the camera plane covers the whole clip rectangle.
    RasterFixture behind;
    ProjectedQuad quad = {{{10, 10, 1}, {20, 10, 1}, {20, 20, -1}, {10, 20, 1}}};
    // Pixels 8 to 15 by 8 to 11 are exactly block (8 / 8, 8 / 4) = (1, 2), so one full mask proves
    // the whole rectangle was covered.
    const int32_t clip[4] = {8, 8, 16, 12};
    EXPECT_TRUE(RasterisePortal(behind.target, clip, quad, behind.source, *behind.pool));
    EXPECT_EQ(behind.target.MaskAt(1, 2), 0xFFFFFFFFu);
    EXPECT_FALSE(RasterisePortal(behind.target, clip, quad, behind.source, *behind.pool)) << "no new bits";
}

TEST(CoverageTest, FaceRasterDataProjectsFaceCornersThroughTheClipMatrix)
{
    QueryView view;
    view.Construct();  // identity: pixel x = 32 x + 32
    FaceRasterData faces[6];
    PrepareFaceRasterData(view, faces);
    // Face of axis z (faces 4, 5): u is x, v is y.
    const ProjectedQuad quad = ProjectFaceQuad(faces[4], 0.0f, -0.5f, 0.5f, -0.25f, 0.25f);
    // 32 * -0.5 + 32 = 16 and 32 * -0.25 + 32 = 24. Vertex 2 is the opposite corner, with u at its
    // upper end: 32 * 0.5 + 32 = 48.
    EXPECT_FLOAT_EQ(quad.vertices[0][0], 16.0f);
    EXPECT_FLOAT_EQ(quad.vertices[0][1], 24.0f);
    EXPECT_FLOAT_EQ(quad.vertices[2][0], 48.0f);
    EXPECT_FLOAT_EQ(quad.vertices[2][2], 1.0f);
    // Face of axis x (faces 0, 1): u is y, v is z, the plane coordinate is x.
    const ProjectedQuad side = ProjectFaceQuad(faces[1], 0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(side.vertices[0][0], 48.0f);
}

}  // namespace
