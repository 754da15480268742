#pragma once
// Test helper: RGBA8 regions painted from a predicate on the pixel coordinates.

#include <cstdint>
#include <functional>
#include <vector>

struct TestImage {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;

    TestImage(int32_t w, int32_t h, const std::function<bool(int32_t, int32_t)>& opaque)
        : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0)
    {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] = opaque(x, y) ? 255 : 0;
    }
};

// A square ring: solid within [outerFrom, outerTo] in both axes, except [holeFrom, holeTo].
inline TestImage Ring(int32_t size, int32_t outerFrom, int32_t outerTo, int32_t holeFrom, int32_t holeTo)
{
    return TestImage(size, size, [=](int32_t x, int32_t y) {
        const bool outer = x >= outerFrom && x <= outerTo && y >= outerFrom && y <= outerTo;
        const bool hole = x >= holeFrom && x <= holeTo && y >= holeFrom && y <= holeTo;
        return outer && !hole;
    });
}
