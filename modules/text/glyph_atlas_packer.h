#pragma once
// The glyph atlas's packer. The texture is cut into square blocks of blockSize, numbered row by
// row and filled one at a time, in block coordinates. A rectangle goes at the first free corner
// candidate (ascending x + y, then x), searched from where the last placement stopped and then
// once more from the first; it then slides left and up while it stays free, and its right and
// lower corners join the candidates when they lie inside the block. When no candidate of the
// block fits, the next block starts empty; after the last block the placement fails.
//
// The packer keeps the atlas's recorded size and block size; the font owns the texture and
// calls Restart after it cleared it.

#include <cstdint>
#include <set>
#include <vector>

#include "core/memory/stl_allocator.h"

struct AtlasRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct AtlasCorner {
    int32_t x = 0;
    int32_t y = 0;
};

class GlyphAtlasPacker {
public:
    GlyphAtlasPacker() { ResetPlacement(); }

    uint32_t TextureWidth() const { return textureWidth; }
    uint32_t TextureHeight() const { return textureHeight; }
    uint32_t BlockSize() const { return blockSize; }
    uint32_t BlockIndex() const { return blockIndex; }
    const std::vector<AtlasRect, StlAllocator<AtlasRect, Label34>>& UsedRects() const { return usedRects; }

    // Places a width x height rectangle (spacing and padding included) and answers its texture
    // position; false when no block has room left.
    bool Place(int32_t width, int32_t height, AtlasCorner& texturePosition);
    // Inside the current block and clear of every rectangle placed in it.
    bool IsRectFree(const AtlasRect& rect) const;
    // The current block empty again, with the one candidate (0, 0).
    void ResetPlacement();
    // Doubles the shorter side (the height when they are equal); the block size grows to the
    // power of two at or above 4 x glyphPixelSize (0 keeps it), never beyond the width.
    void Grow(uint32_t glyphPixelSize);
    // After a clear: placement from block 0, the block size at least the power of two at or
    // above 8 x fontSize, never beyond the width.
    void Restart(uint32_t fontSize);
    void SetTextureSize(uint32_t width, uint32_t height);
    // Back to the sizes of an earlier state after a growth that the texture did not follow;
    // the placements of the current block stay.
    void RestoreSize(uint32_t width, uint32_t height, uint32_t block);
    // Where block number block starts in the texture.
    AtlasCorner BlockOrigin(uint32_t block) const;

private:
    struct CornerOrder {
        bool operator()(const AtlasCorner& a, const AtlasCorner& b) const
        {
            const int64_t sumA = int64_t(a.x) + a.y;
            const int64_t sumB = int64_t(b.x) + b.y;
            return sumA != sumB ? sumA < sumB : a.x < b.x;
        }
    };
    using Candidates = std::set<AtlasCorner, CornerOrder, StlAllocator<AtlasCorner, Label34>>;

    // The first candidate where a width x height rectangle is free, or end.
    Candidates::iterator Search(int32_t width, int32_t height);
    // Where a free rectangle stops sliding toward x = 0, then toward y = 0, one pixel at a time:
    // at the nearest edge of a placed rectangle in its way, found in one pass.
    int32_t LeftmostFreeX(const AtlasRect& rect) const;
    int32_t TopmostFreeY(const AtlasRect& rect) const;
    void MarkUsed(const AtlasRect& rect);
    void MarkPixels(const AtlasRect& rect);
    // The pixel bits again from the placed rectangles, after the block size changed.
    void RebuildPixels();

    // One bit per pixel of the current block, rows of whole words: the free test reads the
    // rows a rectangle covers instead of every rectangle placed. Rectangles without area cover
    // no pixel; they are tested from their list.
    uint32_t WordsPerRow() const { return (blockSize + 63) / 64; }
    bool RowRangeUsed(uint32_t row, uint32_t x, uint32_t width) const;
    // The column of the row's last used pixel left of x, or -1.
    int32_t LastUsedBefore(uint32_t row, int32_t x) const;

    uint32_t textureWidth = 256;
    uint32_t textureHeight = 256;
    uint32_t blockSize = 1;
    uint32_t blockIndex = 0;
    std::vector<AtlasRect, StlAllocator<AtlasRect, Label34>> usedRects;
    std::vector<uint64_t, StlAllocator<uint64_t, Label34>> usedPixels;
    std::vector<AtlasRect, StlAllocator<AtlasRect, Label34>> usedWithoutArea;
    Candidates candidates;
    Candidates::iterator placeIterator;
};
