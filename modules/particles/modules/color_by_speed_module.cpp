/*
 * Multiplies packed 8-bit colours by a gradient tint looked up at each particle's speed. One path
 * works on a whole colour buffer, four particles per pass, the other on a single record. Both add
 * the two velocities before taking the length, use the same range mapping and pass the same seed
 * offset, so a change to one has to be made in the other.
 */
#include "modules/particles/modules/color_by_speed_module.h"

#include <cmath>
#include <emmintrin.h>

#include "modules/particles/modules/packed_color_tint.h"
#include "modules/particles/modules/speed_range.h"
#include "modules/particles/optimized_min_max_gradient.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_record.h"

void ColorBySpeedModule::AfterTransfer() { SpeedRange::KeepOrdered(speedRange.x, speedRange.y); }

void ColorBySpeedModule::ApplyToColors(const ParticleData& data, uint32_t* colors) const
{
    // Reduces the mapping to one multiply and one add per speed. A range of 2 to 6 gives scale
    // 0.25 and offset -0.5, so speed 5 lands at 0.75.
    const SpeedRange::ScaleOffset map = SpeedRange::ToScaleOffset(speedRange.x, speedRange.y);
    const __m128 scale = _mm_set1_ps(map.scale);
    const __m128 offset = _mm_set1_ps(map.offset);
    const uint32_t count = data.ParticleCount();
    const uint32_t* seeds = data.randomSeed.Words();
    const float* velocity[3] = {data.velocity[0].Floats(), data.velocity[1].Floats(), data.velocity[2].Floats()};
    const float* animated[3] = {data.animatedVelocity[0].Floats(), data.animatedVelocity[1].Floats(),
                                data.animatedVelocity[2].Floats()};
    const bool random = gradient.mode != MinMaxGradient::SingleGradient;
    const OptimizedMinMaxGradient tints(gradient);
    // The count is not rounded up, yet each pass handles a full group: 5 particles run passes at 0
    // and 4 and touch elements 0 to 7. The arrays and `colors` therefore need 16-byte alignment
    // and room up to the next multiple of four.
    for (uint32_t at = 0; at < count; at += 4) {
        __m128 squared = _mm_setzero_ps();
        for (int axis = 0; axis < 3; ++axis) {
            const __m128 v = _mm_add_ps(_mm_load_ps(velocity[axis] + at), _mm_load_ps(animated[axis] + at));
            squared = _mm_add_ps(squared, _mm_mul_ps(v, v));
        }
        // The maximum comes first with zero as its second operand, so a NaN speed becomes 0, as in
        // ApplyToOne.
        const __m128 u = _mm_min_ps(
            _mm_max_ps(_mm_add_ps(_mm_mul_ps(_mm_sqrt_ps(squared), scale), offset), _mm_setzero_ps()), _mm_set1_ps(1.0f));
        const __m128 r = random ? ParticleRandom::ForUse4(seeds + at, SeedOffset) : _mm_setzero_ps();
        alignas(16) uint32_t tint[4];
        tints.Evaluate4(tint, u, r);
        __m128i* target = reinterpret_cast<__m128i*>(colors + at);
        _mm_store_si128(target, TintPackedColors4(_mm_load_si128(target),
                                                  _mm_load_si128(reinterpret_cast<const __m128i*>(tint))));
    }
}

void ColorBySpeedModule::ApplyToOne(const ParticleRecord& particle, ColorRGBA32& color) const
{
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float v = particle.velocity[axis] + particle.animatedVelocity[axis];
        squared += v * v;
    }
    const SpeedRange::ScaleOffset map = SpeedRange::ToScaleOffset(speedRange.x, speedRange.y);
    const float mapped = std::sqrt(squared) * map.scale + map.offset;
    const float u = mapped > 0.0f ? (mapped < 1.0f ? mapped : 1.0f) : 0.0f;
    ColorRGBA32 tint;
    gradient.EvaluateOne(&tint, u, ParticleRandom::ForUse(particle.randomSeed, SeedOffset));
    // Adding 1 lets the shift stand in for a division by 255: tint 255 keeps the channel exactly,
    // tint 127 turns 200 into 128 * 200 / 256 = 100, and tint 0 gives 0.
    auto scale = [](uint8_t m, uint8_t c) { return uint8_t(((uint32_t(m) + 1u) * uint32_t(c)) >> 8); };
    color.r = scale(tint.r, color.r);
    color.g = scale(tint.g, color.g);
    color.b = scale(tint.b, color.b);
    color.a = scale(tint.a, color.a);
}
