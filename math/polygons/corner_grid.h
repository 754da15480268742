#pragma once
// CornerGrid: one bit per pixel corner of a region, set where a solid pixel touches it.
// A grid of a width x height pixel region has (width + 1) x (height + 1) corners; bit index
// = y * width + x with width in corners. Reads outside the grid answer false.

#include <cstdint>

#include "core/containers/dynamic_bit_array.h"

class CornerGrid {
public:
    CornerGrid();

    // Rebuilds the grid from width x height RGBA8 pixels (rows top to bottom, alpha in the
    // fourth byte): a pixel is solid when its alpha is above alphaThreshold; a positive
    // dilation first widens the solid set to every pixel within that city-block distance.
    // A region without pixels, or too large for 32-bit corner indices, gives an empty grid.
    void FromAlpha(const uint8_t* pixels, int32_t pixelWidth, int32_t pixelHeight, uint8_t alphaThreshold,
                   int32_t dilation);
    void Clear();

    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool Get(int32_t x, int32_t y) const { return Inside(x, y) && bits[Index(x, y)]; }
    void Set(int32_t x, int32_t y, bool value)
    {
        if (Inside(x, y))
            bits.BitAt(Index(x, y)).Assign(value);
    }
    void Toggle(int32_t x, int32_t y) { Set(x, y, !Get(x, y)); }
    // Toggles the corners of row y from column from up to, not including, column to; columns
    // outside the grid are skipped.
    void ToggleRange(int32_t y, int32_t from, int32_t to);

    // The first set corner at or after bit index from, in row-major order; false when none.
    bool FindFirstSet(uint32_t from, int32_t& x, int32_t& y) const;

private:
    // The word array itself: DynamicBitArray offers single-bit writes only, and building or
    // parity-filling a grid a bit at a time costs several times a pass over the pixels.
    uint32_t* Words() { return const_cast<uint32_t*>(bits.Words()); }
    // ORs bitCount bits of source into the grid from bit index offset on.
    void OrBits(uint32_t offset, const uint32_t* source, uint32_t bitCount);

    uint32_t Index(int32_t x, int32_t y) const { return uint32_t(y) * uint32_t(width) + uint32_t(x); }

    int32_t width = 0;
    int32_t height = 0;
    DynamicBitArray bits;
};
