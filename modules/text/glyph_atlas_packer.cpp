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

}  // namespace

bool GlyphAtlasPacker::IsRectFree(const AtlasRect& rect) const
{
    if (rect.x < 0 || rect.y < 0 || int64_t(rect.x) + rect.width > int64_t(blockSize) ||
        int64_t(rect.y) + rect.height > int64_t(blockSize))
        return false;
    for (const AtlasRect& used : usedRects) {
        if (used.x + used.width > rect.x && used.y + used.height > rect.y && used.x < rect.x + rect.width &&
            used.y < rect.y + rect.height)
            return false;
    }
    return true;
}

void GlyphAtlasPacker::ResetPlacement()
{
    usedRects.clear();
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
    while (IsRectFree({rect.x - 1, rect.y, width, height}))
        --rect.x;
    while (IsRectFree({rect.x, rect.y - 1, width, height}))
        --rect.y;
    usedRects.push_back(rect);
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
}

void GlyphAtlasPacker::Restart(uint32_t fontSize)
{
    ResetPlacement();
    blockIndex = 0;
    const uint64_t wanted = std::max<uint64_t>(blockSize, PowerOfTwoAtLeast(uint64_t(fontSize) * 8));
    blockSize = uint32_t(std::min<uint64_t>(textureWidth, wanted));
}

void GlyphAtlasPacker::SetTextureSize(uint32_t width, uint32_t height)
{
    textureWidth = std::max<uint32_t>(width, 1);
    textureHeight = std::max<uint32_t>(height, 1);
    blockSize = std::min(blockSize, textureWidth);
}
