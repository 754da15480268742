#include "math/polygons/corner_grid.h"

#include "core/containers/dynamic_array.h"
#include "math/polygons/outline_point.h"

CornerGrid::CornerGrid() : bits(OutlineConstants::Label) {}

void CornerGrid::Clear()
{
    width = 0;
    height = 0;
    bits.Resize(0, false);
}

void CornerGrid::FromAlpha(const uint8_t* pixels, int32_t pixelWidth, int32_t pixelHeight, uint8_t alphaThreshold,
                           int32_t dilation)
{
    Clear();
    if (pixels == nullptr || pixelWidth <= 0 || pixelHeight <= 0)
        return;
    const uint64_t cornerCount = uint64_t(pixelWidth + 1) * uint64_t(pixelHeight + 1);
    const uint64_t pixelCount = uint64_t(pixelWidth) * uint64_t(pixelHeight);
    if (cornerCount > 0xFFFFFFFFull)
        return;

    auto solid = [&](uint64_t pixel) { return pixels[pixel * 4 + 3] > alphaThreshold; };

    // City-block distance to the nearest solid pixel, one word per pixel, only while dilating.
    DynamicArray<uint32_t> distance(LabelTempArray);
    if (dilation > 0) {
        if (!distance.Resize(uint32_t(pixelCount)))
            return;
        const uint32_t far = uint32_t(pixelWidth) + uint32_t(pixelHeight);
        for (uint64_t p = 0; p < pixelCount; ++p)
            distance[uint32_t(p)] = solid(p) ? 0u : far;
        for (int32_t y = 0; y < pixelHeight; ++y)
            for (int32_t x = 0; x < pixelWidth; ++x) {
                uint32_t& d = distance[uint32_t(y) * uint32_t(pixelWidth) + uint32_t(x)];
                if (y > 0 && distance[uint32_t(y - 1) * uint32_t(pixelWidth) + uint32_t(x)] + 1 < d)
                    d = distance[uint32_t(y - 1) * uint32_t(pixelWidth) + uint32_t(x)] + 1;
                if (x > 0 && distance[uint32_t(y) * uint32_t(pixelWidth) + uint32_t(x - 1)] + 1 < d)
                    d = distance[uint32_t(y) * uint32_t(pixelWidth) + uint32_t(x - 1)] + 1;
            }
        for (int32_t y = pixelHeight - 1; y >= 0; --y)
            for (int32_t x = pixelWidth - 1; x >= 0; --x) {
                uint32_t& d = distance[uint32_t(y) * uint32_t(pixelWidth) + uint32_t(x)];
                if (y + 1 < pixelHeight && distance[uint32_t(y + 1) * uint32_t(pixelWidth) + uint32_t(x)] + 1 < d)
                    d = distance[uint32_t(y + 1) * uint32_t(pixelWidth) + uint32_t(x)] + 1;
                if (x + 1 < pixelWidth && distance[uint32_t(y) * uint32_t(pixelWidth) + uint32_t(x + 1)] + 1 < d)
                    d = distance[uint32_t(y) * uint32_t(pixelWidth) + uint32_t(x + 1)] + 1;
            }
    }

    bits.Resize(uint32_t(cornerCount), false);
    if (bits.BitCount() != cornerCount)
        return;
    width = pixelWidth + 1;
    height = pixelHeight + 1;
    for (int32_t y = 0; y < pixelHeight; ++y)
        for (int32_t x = 0; x < pixelWidth; ++x) {
            const uint64_t p = uint64_t(y) * uint64_t(pixelWidth) + uint64_t(x);
            const bool isSolid = dilation > 0 ? distance[uint32_t(p)] <= uint32_t(dilation) : solid(p);
            if (!isSolid)
                continue;
            Set(x, y, true);
            Set(x + 1, y, true);
            Set(x, y + 1, true);
            Set(x + 1, y + 1, true);
        }
}

bool CornerGrid::FindFirstSet(uint32_t from, int32_t& x, int32_t& y) const
{
    const uint32_t bitCount = bits.BitCount();
    if (from >= bitCount)
        return false;
    const uint32_t* words = bits.Words();
    uint32_t wordIndex = from / 32;
    uint32_t word = words[wordIndex] & (~0u << (from & 31));
    while (word == 0) {
        if (++wordIndex >= bits.WordCount())
            return false;
        word = words[wordIndex];
    }
    const uint32_t index = wordIndex * 32 + uint32_t(__builtin_ctz(word));
    x = int32_t(index % uint32_t(width));
    y = int32_t(index / uint32_t(width));
    return true;
}
