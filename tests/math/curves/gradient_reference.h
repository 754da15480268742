#pragma once
// Test helper: a scalar, one-time-at-a-time reading of the gradient evaluation and the
// packed interpolation, written from their definitions, to hold the SSE2 forms against.

#include <cmath>
#include <cstdint>

#include "math/curves/gradient.h"
#include "math/curves/packed_color_lerp.h"

namespace GradientReference {

// c0 + floor(((c1 - c0) * w + bias) / 256), modulo 256.
inline uint8_t LerpChannel(uint8_t c0, uint8_t c1, uint8_t weight)
{
    const int32_t step = static_cast<int32_t>(std::floor(((int32_t(c1) - int32_t(c0)) * int32_t(weight) + PackedLerpBias) / 256.0));
    return static_cast<uint8_t>((int32_t(c0) + step) & 0xFF);
}

inline ColorRGBA32 Lerp(ColorRGBA32 a, ColorRGBA32 b, uint8_t weight)
{
    return ColorRGBA32(LerpChannel(a.r, b.r, weight), LerpChannel(a.g, b.g, weight), LerpChannel(a.b, b.b, weight),
                       LerpChannel(a.a, b.a, weight));
}

// One kind of key at one time: the first key (from 1 in blend mode, 0 in fixed mode) whose
// time is not below the scaled, clamped time; blended from its predecessor, or the key
// itself once the blend fraction reaches 1.
inline ColorRGBA32 Pass(const Gradient& gradient, const uint16_t* times, int32_t count, bool blend, float time)
{
    const float scaled = time * 65535.0f + 0.5f;
    const float low = float(times[0]);
    const float high = float(times[count - 1]);
    const float t = scaled < low ? low : (scaled > high ? high : scaled);
    for (int32_t index = blend ? 1 : 0; index < count; ++index) {
        if (!(t <= float(times[index])))
            continue;
        if (!blend)
            return gradient.key[index];
        const float previous = float(times[index - 1]);
        const float span = std::fmax(float(times[index]) - previous, 1e-5f);
        const float fraction = (t - previous) / span;
        if (fraction >= 1.0f)
            return gradient.key[index];
        const float clamped = fraction < 0.0f ? 0.0f : fraction;
        return Lerp(gradient.key[index - 1], gradient.key[index], static_cast<uint8_t>(clamped * 255.0f));
    }
    return gradient.key[count - 1];
}

inline ColorRGBA32 Evaluate(const Gradient& gradient, float time, bool blend)
{
    const ColorRGBA32 color = Pass(gradient, gradient.colorTime, gradient.colorKeyCount, blend, time);
    const ColorRGBA32 alpha = Pass(gradient, gradient.alphaTime, gradient.alphaKeyCount, blend, time);
    return ColorRGBA32(color.r, color.g, color.b, alpha.a);
}

}  // namespace GradientReference
