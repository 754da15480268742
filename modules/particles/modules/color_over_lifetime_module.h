#pragma once
// ColorOverLifetimeModule: tints every particle by a colour setting read at its normalised
// age. The particles' own colours stay: the tint is applied to the copy the render data is
// drawn from, and to the colour of one particle where one is asked for.
//
// Stored form, after the module base: gradient (MinMaxGradient).
//
// Threads: Apply runs in a geometry job on that job's own buffer and only reads the module.

#include <cstdint>

#include "modules/particles/min_max_gradient.h"
#include "modules/particles/modules/packed_color_tint.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
struct ParticleRecord;

struct ColorOverLifetimeModule : ParticleModule {
    static constexpr const char* TypeName = "ColorOverLifetimeModule";
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + MinMaxGradient::MinimumStreamSize;
    // Offset of the per-particle random value between the two colours or gradients.
    static constexpr uint32_t SeedOffset = 0x591BC05Cu;
    // The rounding addend of the 8-bit channel product.
    static constexpr uint32_t ColorRound = PackedColorTintRound;

    ColorOverLifetimeModule() { gradient.mode = MinMaxGradient::SingleGradient; }

    MinMaxGradient gradient;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Record("gradient", gradient);
    }

    // Each of the store's colours copied into `colors` (the count rounded up to 4) times the
    // tint at its particle's age, channel by channel as 8-bit fractions.
    void Apply(const ParticleData& data, uint32_t* colors) const;
    // The same for one particle: its age from the record's lifetimes (0 when it has none).
    void EvaluateForParticle(const ParticleRecord& particle, ColorRGBA32& color) const;

    // 0..3 minColor's r, g, b, a; 4..7 maxColor's.
    static constexpr int32_t PropertyCount = 8;
    static ParticlePropertyAccessor& PropertyAccessor();
};
