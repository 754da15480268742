#pragma once
// ColorBySpeedModule: tints particles by their speed. The length of each particle's motion
// (velocity plus animated velocity) is mapped through speedRange onto [0, 1], where the
// colour setting is read; like the colour over lifetime it tints the render data's copy and
// the colour of one particle where one is asked for, never the store.
//
// Stored form, version 1, after the module base: gradient (MinMaxGradient), speedRange
// (two floats, min and max). Invariant after every transfer: min at most max -
// SpeedRange::Epsilon; property writes are not ordered, and the mapping reads an unordered
// range as (min, min + SpeedRange::Epsilon).
//
// Threads: ApplyToColors runs in a geometry job on that job's own buffer.

#include <cstdint>

#include "math/vector2.h"
#include "modules/particles/min_max_gradient.h"
#include "modules/particles/modules/packed_color_tint.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
struct ParticleRecord;

struct ColorBySpeedModule : ParticleModule {
    static constexpr const char* TypeName = "ColorBySpeedModule";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + MinMaxGradient::MinimumStreamSize + 8;
    static constexpr uint32_t SeedOffset = 0x40EB95E4u;
    static constexpr uint32_t ColorRound = PackedColorTintRound;

    ColorBySpeedModule() { gradient.mode = MinMaxGradient::SingleGradient; }

    MinMaxGradient gradient;
    Vector2f speedRange{0.0f, 1.0f};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("gradient", gradient);
        visitor.Record("range", speedRange);
    }
    void AfterRead() { AfterTransfer(); }
    void AfterTransfer();

    void ApplyToColors(const ParticleData& data, uint32_t* colors) const;
    void ApplyToOne(const ParticleRecord& particle, ColorRGBA32& color) const;

    // 0..3 minColor's r, g, b, a; 4..7 maxColor's; 8 and 9 the range's min and max.
    static constexpr int32_t PropertyCount = 10;
    static ParticlePropertyAccessor& PropertyAccessor();
};
