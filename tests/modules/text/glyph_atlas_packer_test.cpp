/*
 * Drives the glyph packer with rectangles and checks the corners it returns. Hand-traced cases pin
 * the order in which blocks and corners are used, and a long random run checks rules that must
 * hold whatever order results. PlainPacker is a slow second implementation fed the same random
 * sizes in step with the real one, so a change to the packer's search or slides must keep landing
 * on the same pixel. The last test follows texture and block sizes through growth.
 */
#include "modules/text/glyph_atlas_packer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <utility>
#include <algorithm>
#include <vector>

namespace {

struct Placed {
    int32_t x, y;
    bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placed& at) { return out << "(" << at.x << ", " << at.y << ")"; }

Placed PlaceOrFail(GlyphAtlasPacker& packer, int32_t width, int32_t height)
{
    AtlasCorner at;
    EXPECT_TRUE(packer.Place(width, height, at)) << width << " x " << height;
    return {at.x, at.y};
}

bool Overlap(const AtlasRect& a, const AtlasRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(GlyphAtlasPacker, FontSize16FillsFourBlocksOf128RowByRow)
{
    GlyphAtlasPacker packer;
    packer.Restart(16);
    EXPECT_EQ(packer.BlockSize(), 128u);
    const std::vector<Placed> expected = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
    for (const Placed& at : expected)
        EXPECT_EQ(PlaceOrFail(packer, 128, 128), at);
    AtlasCorner at;
    EXPECT_FALSE(packer.Place(1, 1, at));
    EXPECT_EQ(packer.BlockIndex(), 3u);
}

TEST(GlyphAtlasPacker, ARectangleOffersItsRightAndLowerCornersNext)
{
    GlyphAtlasPacker packer;
    packer.Restart(32);  // one block of 256
    // A 10 x 12 glyph with padding 1 and spacing 0 needs 12 x 14.
    EXPECT_EQ(PlaceOrFail(packer, 12, 14), (Placed{0, 0}));
    ASSERT_EQ(packer.UsedRects().size(), 1u);
    EXPECT_EQ(packer.UsedRects()[0].width, 12);
    EXPECT_EQ(packer.UsedRects()[0].height, 14);
    // The corners come in the order x + y: (12, 0), then (0, 14).
    EXPECT_EQ(PlaceOrFail(packer, 12, 14), (Placed{12, 0}));
    EXPECT_EQ(PlaceOrFail(packer, 12, 14), (Placed{0, 14}));
    // A rectangle too wide for the block fits nowhere, in no block.
    AtlasCorner at;
    EXPECT_FALSE(packer.Place(257, 1, at));
    // The two rectangles of the top row end at x = 24, and 24 + 232 = 256 just reaches the side.
    // Starting at 23 hits the second one, -1 lies outside, and 250 + 7 = 257 runs past the side.
    EXPECT_TRUE(packer.IsRectFree({24, 0, 232, 14}));
    EXPECT_FALSE(packer.IsRectFree({23, 0, 10, 10}));
    EXPECT_FALSE(packer.IsRectFree({-1, 20, 1, 1}));
    EXPECT_FALSE(packer.IsRectFree({250, 20, 7, 1}));
}

TEST(GlyphAtlasPacker, GlyphsOfMixedSizesStayInsideTheirBlockApartAndSlidUp)
{
    std::mt19937 random(20261228);
    std::uniform_int_distribution<int32_t> side(1, 40);
    GlyphAtlasPacker packer;
    packer.Restart(32);
    std::vector<AtlasRect> placed;
    for (int32_t count = 0; count < 2000; ++count) {
        const int32_t width = side(random);
        const int32_t height = side(random);
        AtlasCorner at;
        if (!packer.Place(width, height, at))
            break;
        placed.push_back({at.x, at.y, width, height});
    }
    ASSERT_GT(placed.size(), 60u);  // about 256 x 256 / 20.5^2 would fit without waste
    for (size_t index = 0; index < placed.size(); ++index) {
        const AtlasRect& rect = placed[index];
        EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= 256 && rect.y + rect.height <= 256);
        bool blockedAbove = rect.y == 0;
        for (size_t other = 0; other < placed.size(); ++other) {
            if (other == index)
                continue;
            ASSERT_FALSE(Overlap(rect, placed[other])) << index << " and " << other;
            // Only rectangles placed earlier can have stopped the slide, so later ones do not
            // count. The left side is not checked, because sliding up comes last and may open room
            // to the left again.
            if (other < index && Overlap({rect.x, rect.y - 1, rect.width, rect.height}, placed[other]))
                blockedAbove = true;
        }
        EXPECT_TRUE(blockedAbove) << index << " could have slid up";
    }
}

// The packing as plainly stated: every free test against every placed rectangle, slides one
// pixel at a time. The packer's pixel rows and one-pass slides must place exactly as it does.
class PlainPacker {
public:
    explicit PlainPacker(int32_t side, int32_t blocks) : side(side), blocks(blocks) { Reset(); }

    // Corners are tried from resume to the end, then from the start. If none fits, the block is
    // given up for good and the next one starts empty, so a rectangle larger than a block uses up
    // the remaining blocks before it fails.
    bool Place(int32_t width, int32_t height, AtlasCorner& at)
    {
        for (;;) {
            // A key (x + y, x) gives its corner back as x = second and y = first - second: (14, 0)
            // is the corner (0, 14).
            auto found = std::find_if(resume, corners.end(), [&](const auto& c) { return Free({c.second, c.first - c.second, width, height}); });
            if (found == corners.end() && resume != corners.begin())
                found = std::find_if(corners.begin(), corners.end(), [&](const auto& c) { return Free({c.second, c.first - c.second, width, height}); });
            if (found != corners.end()) {
                AtlasRect rect{found->second, found->first - found->second, width, height};
                // Left first, then up: swapping the loops can end on another pixel. Free refuses
                // negative coordinates, which ends both.
                while (Free({rect.x - 1, rect.y, width, height}))
                    --rect.x;
                while (Free({rect.x, rect.y - 1, width, height}))
                    --rect.y;
                used.push_back(rect);
                // erase returns the next corner, and the inserts below leave that iterator valid.
                // A new corner sorting before it is met only after the search wraps round.
                resume = corners.erase(found);
                // A corner on the block's far side has no room and is dropped. With width 0 the
                // rectangle's own corner goes back in.
                if (rect.x + width < side)
                    corners.insert({rect.x + width + rect.y, rect.x + width});
                if (rect.y + height < side)
                    corners.insert({rect.x + rect.y + height, rect.x});
                // Blocks lie side by side in one row, which matches the packer only for a texture
                // one block high, such as the 256 x 128 used below.
                at = {block * side + rect.x, rect.y};
                return true;
            }
            if (block + 1 >= blocks)
                return false;
            ++block;
            Reset();
        }
    }

private:
    bool Free(const AtlasRect& r) const
    {
        if (r.x < 0 || r.y < 0 || r.x + r.width > side || r.y + r.height > side)
            return false;
        // Strict comparisons let rectangles touch. An empty one still blocks what straddles it: in
        // shared rows, width 0 at x = 5 stops a rectangle from 0 to 10 but not one from 5 to 10.
        for (const AtlasRect& u : used)
            if (u.x + u.width > r.x && u.y + u.height > r.y && u.x < r.x + r.width && u.y < r.y + r.height)
                return false;
        return true;
    }
    void Reset()
    {
        used.clear();
        corners = {{0, 0}};
        // Assigning corners invalidates the old iterator, so resume is taken afresh afterwards.
        resume = corners.begin();
    }

    int32_t side, blocks, block = 0;
    std::vector<AtlasRect> used;
    std::set<std::pair<int32_t, int32_t>> corners;  // (x + y, x): the packer's order
    std::set<std::pair<int32_t, int32_t>>::iterator resume;
};

TEST(GlyphAtlasPacker, PlacesExactlyAsThePlainPackingDoesThinAndEmptyRectanglesIncluded)
{
    std::mt19937 random(7);
    for (const int32_t smallest : {0, 1}) {
        std::uniform_int_distribution<int32_t> side(smallest, 24);
        GlyphAtlasPacker packer;
        packer.SetTextureSize(256, 128);
        packer.Restart(16);  // two blocks of 128
        PlainPacker plain(128, 2);
        for (int32_t count = 0; count < 600; ++count) {
            const int32_t width = side(random);
            const int32_t height = side(random);
            AtlasCorner fast;
            AtlasCorner slow;
            const bool placed = packer.Place(width, height, fast);
            ASSERT_EQ(placed, plain.Place(width, height, slow)) << count;
            if (!placed)
                break;
            ASSERT_EQ((Placed{fast.x, fast.y}), (Placed{slow.x, slow.y})) << count << ": " << width << " x " << height;
        }
    }
}

TEST(GlyphAtlasPacker, GrowthDoublesTheShorterSideAndTheBlockFollowsTheGlyph)
{
    GlyphAtlasPacker packer;
    packer.Restart(16);
    packer.Grow(0);
    EXPECT_EQ(packer.TextureWidth(), 256u);
    EXPECT_EQ(packer.TextureHeight(), 512u);
    EXPECT_EQ(packer.BlockSize(), 128u);
    packer.Grow(40);  // 4 x 40 rounds up to 256
    EXPECT_EQ(packer.TextureWidth(), 512u);
    EXPECT_EQ(packer.TextureHeight(), 512u);
    EXPECT_EQ(packer.BlockSize(), 256u);
    packer.Grow(1000);  // never wider than the texture
    EXPECT_EQ(packer.TextureHeight(), 1024u);
    EXPECT_EQ(packer.BlockSize(), 512u);

    packer.SetTextureSize(256, 512);
    packer.Restart(16);
    EXPECT_EQ(packer.BlockSize(), 256u);  // a reset never shrinks the block
    // At 256 wide the texture holds one block per row, so block 1 starts the second row.
    const AtlasCorner second = packer.BlockOrigin(1);
    EXPECT_EQ(second.x, 0);
    EXPECT_EQ(second.y, 256);
}

}  // namespace
