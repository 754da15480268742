#include "modules/text/glyph_atlas_packer.h"

#include <algorithm>
#include <iterator>

namespace {

// The power of two at or above value; 0 for 0. Values beyond 2^31 answer 2^32 and are then
// held to the texture width by the callers.
uint64_t PowerOfTwoAtLeast(uint64_t value)
{
    if (value == 0)
        return 0;
    uint64_t power = 1;
    while (power < value)
        power <<= 1;
    return power;
}

// The free test of a placed rectangle against another, as the packer defines it: sides
// without area still overlap what they cross.
bool Overlap(const AtlasRect& used, const AtlasRect& rect)
{
    return used.x + used.width > rect.x && used.y + used.height > rect.y && used.x < rect.x + rect.width &&
           used.y < rect.y + rect.height;
}

}  // namespace

bool GlyphAtlasPacker::RowRangeUsed(uint32_t row, uint32_t x, uint32_t width) const
{
    const uint64_t* words = usedPixels.data() + size_t(row) * WordsPerRow();
    const uint32_t end = x + width;
    for (uint32_t at = x; at < end;) {
        const uint32_t bit = at & 63;
        const uint32_t count = std::min<uint32_t>(64 - bit, end - at);
        const uint64_t mask = (count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1)) << bit;
        if ((words[at >> 6] & mask) != 0)
            return true;
        at += count;
    }
    return false;
}

bool GlyphAtlasPacker::IsRectFree(const AtlasRect& rect) const
{
    if (rect.x < 0 || rect.y < 0 || int64_t(rect.x) + rect.width > int64_t(blockSize) ||
        int64_t(rect.y) + rect.height > int64_t(blockSize))
        return false;
    const bool hasArea = rect.width > 0 && rect.height > 0;
    for (const AtlasRect& used : hasArea ? usedWithoutArea : usedRects) {
        if (Overlap(used, rect))
            return false;
    }
    if (!hasArea)
        return true;
    for (int32_t row = rect.y; row < rect.y + rect.height; ++row) {
        if (RowRangeUsed(uint32_t(row), uint32_t(rect.x), uint32_t(rect.width)))
            return false;
    }
    return true;
}

void GlyphAtlasPacker::MarkUsed(const AtlasRect& rect)
{
    usedRects.push_back(rect);
    if (rect.width <= 0 || rect.height <= 0)
        usedWithoutArea.push_back(rect);
    else
        MarkPixels(rect);
}

void GlyphAtlasPacker::MarkPixels(const AtlasRect& rect)
{
    // Clipped to the block: after the block shrank, a rectangle may reach past it.
    const uint32_t words = WordsPerRow();
    const int32_t side = int32_t(blockSize);
    const int32_t first = std::max(rect.x, 0);
    const int32_t end = std::min(rect.x + rect.width, side);
    for (int32_t row = std::max(rect.y, 0); row < std::min(rect.y + rect.height, side); ++row) {
        uint64_t* line = usedPixels.data() + size_t(row) * words;
        for (int32_t at = first; at < end;) {
            const int32_t bit = at & 63;
            const int32_t count = std::min(64 - bit, end - at);
            line[at >> 6] |= (count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1)) << bit;
            at += count;
        }
    }
}

int32_t GlyphAtlasPacker::LastUsedBefore(uint32_t row, int32_t x) const
{
    const uint64_t* words = usedPixels.data() + size_t(row) * WordsPerRow();
    for (int32_t word = (x - 1) >> 6; word >= 0; --word) {
        const int32_t bitsBelow = std::min(64, x - word * 64);
        const uint64_t mask = bitsBelow == 64 ? ~uint64_t(0) : ((uint64_t(1) << bitsBelow) - 1);
        const uint64_t used = words[word] & mask;
        if (used != 0)
            return word * 64 + 63 - __builtin_clzll(used);
    }
    return -1;
}

void GlyphAtlasPacker::RebuildPixels()
{
    usedPixels.assign(size_t(blockSize) * WordsPerRow(), 0);
    for (const AtlasRect& used : usedRects) {
        if (used.width > 0 && used.height > 0)
            MarkPixels(used);
    }
}

// A placed rectangle that the free one does not overlap blocks its slide from the side it lies
// on: the first step that would overlap it is onto its far edge minus one, unless both are
// so thin (a side of 1 against one of 0) that no whole position overlaps. Rectangles with area
// are read from the pixel rows: the last used pixel left of a free rectangle in its rows is
// the far edge of the nearest one in its way.
int32_t GlyphAtlasPacker::LeftmostFreeX(const AtlasRect& rect) const
{
    int32_t left = 0;
    const bool hasArea = rect.width > 0 && rect.height > 0;
    for (const AtlasRect& used : hasArea ? usedWithoutArea : usedRects) {
        const bool acrossRows = used.y + used.height > rect.y && used.y < rect.y + rect.height;
        if (acrossRows && used.x + used.width <= rect.x && used.width + rect.width > 1)
            left = std::max(left, used.x + used.width);
    }
    if (hasArea) {
        for (int32_t row = rect.y; row < rect.y + rect.height; ++row)
            left = std::max(left, LastUsedBefore(uint32_t(row), rect.x) + 1);
    }
    return left;
}

int32_t GlyphAtlasPacker::TopmostFreeY(const AtlasRect& rect) const
{
    int32_t top = 0;
    const bool hasArea = rect.width > 0 && rect.height > 0;
    for (const AtlasRect& used : hasArea ? usedWithoutArea : usedRects) {
        const bool acrossColumns = used.x + used.width > rect.x && used.x < rect.x + rect.width;
        if (acrossColumns && used.y + used.height <= rect.y && used.height + rect.height > 1)
            top = std::max(top, used.y + used.height);
    }
    if (hasArea) {
        // Rows upward from the rectangle: the first one used within its columns stops it.
        for (int32_t row = rect.y - 1; row >= top; --row) {
            if (RowRangeUsed(uint32_t(row), uint32_t(rect.x), uint32_t(rect.width)))
                return std::max(top, row + 1);
        }
    }
    return top;
}

void GlyphAtlasPacker::ResetPlacement()
{
    usedRects.clear();
    usedWithoutArea.clear();
    usedPixels.assign(size_t(blockSize) * WordsPerRow(), 0);
    candidates.clear();
    placeIterator = candidates.insert(AtlasCorner{0, 0}).first;
}

GlyphAtlasPacker::Candidates::iterator GlyphAtlasPacker::Search(int32_t width, int32_t height)
{
    const auto fits = [&](const AtlasCorner& corner) { return IsRectFree({corner.x, corner.y, width, height}); };
    const auto found = std::find_if(placeIterator, candidates.end(), fits);
    if (found != candidates.end() || placeIterator == candidates.begin())
        return found;
    // The candidates before the resume point, once; those after it were tried.
    const auto before = std::find_if(candidates.begin(), placeIterator, fits);
    return before != placeIterator ? before : candidates.end();
}

bool GlyphAtlasPacker::Place(int32_t width, int32_t height, AtlasCorner& texturePosition)
{
    if (width < 0 || height < 0)
        return false;
    Candidates::iterator found = Search(width, height);
    while (found == candidates.end()) {
        const uint64_t blocks = uint64_t(textureHeight / blockSize) * uint64_t(textureWidth / blockSize);
        if (uint64_t(blockIndex) + 1 >= blocks)
            return false;
        ++blockIndex;
        ResetPlacement();
        found = Search(width, height);
    }
    AtlasRect rect{found->x, found->y, width, height};
    rect.x = LeftmostFreeX(rect);
    rect.y = TopmostFreeY(rect);
    MarkUsed(rect);
    placeIterator = std::next(found);
    candidates.erase(found);
    if (int64_t(rect.x) + width < int64_t(blockSize))
        candidates.insert(AtlasCorner{rect.x + width, rect.y});
    if (int64_t(rect.y) + height < int64_t(blockSize))
        candidates.insert(AtlasCorner{rect.x, rect.y + height});
    const AtlasCorner origin = BlockOrigin(blockIndex);
    texturePosition = AtlasCorner{origin.x + rect.x, origin.y + rect.y};
    return true;
}

AtlasCorner GlyphAtlasPacker::BlockOrigin(uint32_t block) const
{
    const uint64_t along = uint64_t(block) * blockSize;
    return AtlasCorner{int32_t(along % textureWidth), int32_t(uint64_t(blockSize) * (along / textureWidth))};
}

void GlyphAtlasPacker::Grow(uint32_t glyphPixelSize)
{
    if (textureWidth < textureHeight)
        textureWidth *= 2;
    else
        textureHeight *= 2;
    const uint64_t wanted = std::max<uint64_t>(blockSize, PowerOfTwoAtLeast(uint64_t(glyphPixelSize) * 4));
    blockSize = uint32_t(std::min<uint64_t>(textureWidth, wanted));
    RebuildPixels();
}

void GlyphAtlasPacker::Restart(uint32_t fontSize)
{
    blockIndex = 0;
    const uint64_t wanted = std::max<uint64_t>(blockSize, PowerOfTwoAtLeast(uint64_t(fontSize) * 8));
    blockSize = uint32_t(std::min<uint64_t>(textureWidth, wanted));
    ResetPlacement();
}

void GlyphAtlasPacker::RestoreSize(uint32_t width, uint32_t height, uint32_t block)
{
    textureWidth = std::max<uint32_t>(width, 1);
    textureHeight = std::max<uint32_t>(height, 1);
    blockSize = std::min(std::max<uint32_t>(block, 1), textureWidth);
    RebuildPixels();
}

void GlyphAtlasPacker::SetTextureSize(uint32_t width, uint32_t height)
{
    textureWidth = std::max<uint32_t>(width, 1);
    textureHeight = std::max<uint32_t>(height, 1);
    blockSize = std::min(blockSize, textureWidth);
    RebuildPixels();
}
