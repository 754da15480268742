/*
 * Converts a setting's two colours between packed bytes and the floats a transfer carries.
 */
#include "modules/particles/min_max_gradient.h"

namespace {
ColorRGBAf ToFloats(ColorRGBA32 color)
{
    constexpr float Scale = 1.0f / 255.0f;
    return ColorRGBAf(float(color.r) * Scale, float(color.g) * Scale, float(color.b) * Scale, float(color.a) * Scale);
}
}  // namespace

void MinMaxGradient::TakeStoredColors()
{
    storedMinColor = ToFloats(minColor);
    storedMaxColor = ToFloats(maxColor);
}

void MinMaxGradient::AfterRead()
{
    // Fields leaves the float forms filled for either stored version, so one repacking serves
    // both.
    minColor = PackColor(storedMinColor);
    maxColor = PackColor(storedMaxColor);
}
