#include "math/color_space.h"

#include <atomic>
#include <cmath>

namespace {
std::atomic<int32_t> activeColorSpace{ColorSpace::NoProjectSettings};

// Exponent of gamma values above 1.
constexpr float OverRangeGammaExponent = 2.2f;
}  // namespace

int32_t ColorSpace::GetActive()
{
    return activeColorSpace.load(std::memory_order_relaxed);
}

void ColorSpace::SetActive(int32_t space)
{
    activeColorSpace.store(space, std::memory_order_relaxed);
}

float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, OverRangeGammaExponent);
}

float LinearToGamma(float c)
{
    // Nothing is darker than black: a negative channel (an over-driven subtraction) encodes
    // as 0 rather than as a negative gamma value.
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return c * 12.92f;
    if (c < 1.0f)
        return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 1.0f / OverRangeGammaExponent);
}

ColorRGBAf GammaToActiveColorSpace(const ColorRGBAf& color)
{
    if (ColorSpace::GetActive() != ColorSpace::Linear)
        return color;
    return ColorRGBAf(GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a);
}
