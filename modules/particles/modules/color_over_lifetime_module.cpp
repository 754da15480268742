/*
 * Multiplies packed colours by a gradient tint looked up at each particle's age. The buffer path
 * takes ages from the store in groups of four, while the single-particle path derives the age from
 * lifetimes. Both pass the particle's seed with the same offset to the random source and no age,
 * so the blend value does not depend on how old the particle is.
 */
#include "modules/particles/modules/color_over_lifetime_module.h"

#include <emmintrin.h>

#include "modules/particles/modules/packed_color_tint.h"
#include "modules/particles/optimized_min_max_gradient.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_record.h"

void ColorOverLifetimeModule::Apply(const ParticleData& data, uint32_t* colors) const
{
    // Rounds up to whole groups, 5 becoming 8, so the aligned loads and stores also cover the
    // padding lanes behind the last particle.
    const uint32_t end = (data.ParticleCount() + 3) & ~3u;
    const float* ages = data.ageFraction.Floats();
    const uint32_t* seeds = data.randomSeed.Words();
    const __m128 toGradient = _mm_set1_ps(kParticleInverseEndOfLife);
    const OptimizedMinMaxGradient tints(gradient);
    for (uint32_t at = 0; at < end; at += 4) {
        const __m128 randoms = ParticleRandom::ForUse4(seeds + at, SeedOffset);
        alignas(16) uint32_t tint[4];
        tints.Evaluate4(tint, _mm_mul_ps(_mm_load_ps(ages + at), toGradient), randoms);
        __m128i* target = reinterpret_cast<__m128i*>(colors + at);
        _mm_store_si128(target, TintPackedColors4(_mm_load_si128(target),
                                                  _mm_load_si128(reinterpret_cast<const __m128i*>(tint))));
    }
}

void ColorOverLifetimeModule::EvaluateForParticle(const ParticleRecord& particle, ColorRGBA32& color) const
{
    // A start of 5 with 2 remaining gives 0.6. The zero test keeps 0 / 0 from reaching the
    // gradient.
    const float age = particle.startLifetime != 0.0f
                          ? (particle.startLifetime - particle.remainingLifetime) / particle.startLifetime
                          : 0.0f;
    ColorRGBA32 tint;
    gradient.EvaluateOne(&tint, age, ParticleRandom::ForUse(particle.randomSeed, SeedOffset));
    // Tint 63 turns 200 into 64 * 200 / 256 = 50, and 255 changes nothing.
    auto scale = [](uint8_t m, uint8_t c) { return uint8_t(((uint32_t(m) + 1u) * uint32_t(c)) >> 8); };
    color.r = scale(tint.r, color.r);
    color.g = scale(tint.g, color.g);
    color.b = scale(tint.b, color.b);
    color.a = scale(tint.a, color.a);
}
