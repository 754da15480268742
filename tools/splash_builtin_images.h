#pragma once
// The pixels of the built-in textures the start-up splash draws with, as the sample writer
// stores them among the built-in resources and the splash tests compare against: the engine
// logo (a light bar with a dark middle, four times as wide as high, drawn point-filtered) and
// the plain white texture. Build tooling and tests only.

#include <cstdint>
#include <vector>

#include "math/color.h"

namespace SplashBuiltinImages {

inline constexpr int32_t EngineLogoWidth = 32;
inline constexpr int32_t EngineLogoHeight = 8;
inline constexpr int32_t WhiteSize = 4;

inline ColorRGBA32 EngineLogoPixel(int32_t x, int32_t)
{
    return x >= 12 && x < 20 ? ColorRGBA32{60, 60, 60, 255} : ColorRGBA32{255, 255, 255, 255};
}

// Rows from the bottom, as SetPixels32 takes them.
inline std::vector<ColorRGBA32> EngineLogoPixels()
{
    std::vector<ColorRGBA32> pixels;
    for (int32_t y = 0; y < EngineLogoHeight; ++y)
        for (int32_t x = 0; x < EngineLogoWidth; ++x)
            pixels.push_back(EngineLogoPixel(x, y));
    return pixels;
}

inline std::vector<ColorRGBA32> WhitePixels()
{
    return std::vector<ColorRGBA32>(size_t(WhiteSize * WhiteSize), ColorRGBA32{255, 255, 255, 255});
}

}  // namespace SplashBuiltinImages
