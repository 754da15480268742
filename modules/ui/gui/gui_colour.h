#pragma once
// The colour arithmetic every GUI drawing shares: component-wise tints, and the halved alpha of
// whatever a disabled GUI draws.

#include "math/color.h"

// The factor of the alpha of everything a disabled GUI draws.
inline constexpr float GUIDisabledAlpha = 0.5f;

inline ColorRGBAf GUITint(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

inline ColorRGBAf GUIForEnabled(ColorRGBAf colour, bool enabled)
{
    if (!enabled)
        colour.a *= GUIDisabledAlpha;
    return colour;
}
