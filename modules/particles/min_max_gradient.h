#pragma once
// MinMaxGradient: a colour particle setting. By mode: one colour (0), a gradient over the
// curve position (1), a random blend of two colours (2) or of two gradients (3), and for any
// other value a random colour picked from maxGradient by the particle's random value.
//
// The four-wide evaluators produce packed colours directly, one member per combination of
// the two gradients' evaluation modes (fixed or blended), so a pass picks its member once.
// They are pure functions and run in particle jobs.
//
// Stored form (version 2): `maxGradient`, `minGradient`, `minColor` and `maxColor` as float
// colours (each channel byte / 255; read back rounded and clamped to a byte), `mode` (u16),
// alignment to 4. A read by name of a version-1 node takes the two colours packed as they
// stand. The float colours live beside the packed ones only while a transfer runs.

#include <cstdint>
#include <xmmintrin.h>

#include "math/color.h"
#include "math/curves/gradient.h"

struct MinMaxGradient {
    enum Mode : uint16_t { Color = 0, SingleGradient = 1, TwoColors = 2, TwoGradients = 3, RandomColor = 4 };
    // Random values become blend weights trunc(WeightScale * r), at most 255.
    static constexpr float WeightScale = 256.0f;

    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor{255, 255, 255, 255};
    ColorRGBA32 maxColor{255, 255, 255, 255};
    uint16_t mode = Color;

    static constexpr const char* TypeName = "MinMaxGradient";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 2 * Gradient::MinimumStreamSize + 2 * 16 + 4;
    static constexpr int32_t LastPackedColorVersion = 1;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("maxGradient", maxGradient);
        visitor.Record("minGradient", minGradient);
        if (visitor.StoredVersionAtMost(LastPackedColorVersion)) {
            visitor.Record("minColor", minColor);
            visitor.Record("maxColor", maxColor);
            TakeStoredColors();
        } else {
            visitor.Record("minColor", storedMinColor);
            visitor.Record("maxColor", storedMaxColor);
        }
        visitor.UInt16("mode", mode);
        visitor.Align();
    }
    // A read starts from the current colours, so that a colour the data lacks keeps them.
    void BeforeRead() { TakeStoredColors(); }
    template <class Query>
    void BeforeWrite(Query&)
    {
        TakeStoredColors();
    }
    void AfterRead();

    // Four colours for four times and four random values in [0, 1); answer out.
    ColorRGBA32* Evaluate4Blend(ColorRGBA32 out[4], __m128 times, __m128 randoms) const;
    ColorRGBA32* Evaluate4MaxFixed(ColorRGBA32 out[4], __m128 times, __m128 randoms) const;
    ColorRGBA32* Evaluate4MinFixed(ColorRGBA32 out[4], __m128 times, __m128 randoms) const;
    ColorRGBA32* Evaluate4BothFixed(ColorRGBA32 out[4], __m128 times, __m128 randoms) const;
    // Packed colours of four particles, through the member the gradients' mode bytes select.
    void DispatchPacked4(uint32_t out[4], __m128 times, __m128 randoms) const;
    // One colour, the same way.
    ColorRGBA32* EvaluateOne(ColorRGBA32* out, float time, float random) const;

    // The float forms of the colours that the stored form carries.
    ColorRGBAf storedMinColor;
    ColorRGBAf storedMaxColor;

private:
    void TakeStoredColors();
};
