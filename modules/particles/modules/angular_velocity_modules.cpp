/*
 * Spins particles by adding signed curve values to their angular velocity, or, at spawn, by adding
 * the turn already made to their rotation. Both Update methods run through AddCurves, which
 * chooses the axes, draws sign and blend from the particle seeds, and asks a lambda for the curve
 * time: normalised age in one module, mapped speed in the other. IntegrateAtSpawn has its own loop
 * but uses the same seed offsets as the by-age Update, so a particle keeps its sign and blend
 * across the two. The loops handle four particles at a time with aligned loads and stores.
 */
#include "modules/particles/modules/angular_velocity_modules.h"

#include <cmath>

#include "modules/particles/modules/reciprocal4.h"
#include "modules/particles/modules/speed_range.h"
#include "modules/particles/min_max_curve_integral.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"

namespace {

// The curves that drive streams, with their stream indices: z alone, or x, y and z. Per-axis
// curves need the store's x and y streams; without them only z is driven.
int32_t DrivenAxes(const TripleCurveModule& module, const ParticleData& data, int32_t (&axes)[3])
{
    // When this fails, one entry of axes is written and the others stay uninitialised, so callers
    // must loop by the returned count.
    if (module.perAxis != 0 && data.hasRotation3D) {
        axes[0] = 0;
        axes[1] = 1;
        axes[2] = 2;
        return 3;
    }
    axes[0] = 2;
    return 1;
}

MinMaxCurve& CurveOf(TripleCurveModule& module, int32_t axis)
{
    // The table order has to match the stream indices 0, 1 and 2. The axis is not range-checked
    // and must come from DrivenAxes.
    MinMaxCurve* const curves[3] = {&module.x, &module.y, &module.z};
    return *curves[axis];
}

const MinMaxCurve& CurveOf(const TripleCurveModule& module, int32_t axis)
{
    const MinMaxCurve* const curves[3] = {&module.x, &module.y, &module.z};
    return *curves[axis];
}

// 1 where the flip draw lies above the chance, else -1.
__m128 Directions(const uint32_t* seeds, uint32_t flipOffset, __m128 flipChance)
{
    // Neither time nor age enters the draw, just the particle's seeds and a fixed offset.
    const __m128 draw = ParticleRandom::ForUse4(seeds, flipOffset);
    // With a chance of 0.25, a draw of 0.6 gives 1 and a draw of 0.1 gives -1. A draw equal to the
    // chance also gives -1.
    const __m128 flip = _mm_cmpgt_ps(draw, flipChance);
    return _mm_or_ps(_mm_and_ps(flip, _mm_set1_ps(1.0f)), _mm_andnot_ps(flip, _mm_set1_ps(-1.0f)));
}

// stream += direction x curve(t) for the groups of [first, end); `times` gives a group's t.
template <class Times>
void AddCurves(TripleCurveModule& module, ParticleData& data, uint32_t first, uint32_t end, __m128 flipChance,
               uint32_t blendOffset, uint32_t flipOffset, const Times& times)
{
    if (!data.hasAngularVelocity)
        return;
    int32_t axes[3];
    const int32_t axisCount = DrivenAxes(module, data, axes);
    const uint32_t* seeds = data.randomSeed.Words();
    for (int32_t k = 0; k < axisCount; ++k) {
        MinMaxCurve& curve = CurveOf(module, axes[k]);
        float* stream = data.angularVelocity[axes[k]].Floats();
        const bool constant = curve.mode == MinMaxCurve::Constant;
        const __m128 scalar = _mm_set1_ps(curve.scalar);
        // A partial last group is processed whole: with first 0 and end 6, lanes 6 and 7 are read
        // and written too, so the streams need room up to a multiple of four.
        for (uint32_t index = first; index < end; index += 4) {
            // The same seeds and offset serve every axis, so a particle's driven axes share one
            // sign.
            const __m128 direction = Directions(seeds + index, flipOffset, flipChance);
            __m128 value;
            if (constant) {
                value = scalar;
            } else {
                // A constant curve skips both the blend draw and the call to times, which for the
                // by-speed module saves a square root per group.
                const __m128 blend = ParticleRandom::ForUse4(seeds + index, blendOffset);
                value = curve.Eval4(times(index), blend);
            }
            float* target = stream + index;
            // Adding instead of overwriting lets both modules contribute to the same stream in one
            // step.
            _mm_store_ps(target, _mm_add_ps(_mm_load_ps(target), _mm_mul_ps(direction, value)));
        }
    }
}

// The curves start as fresh default curves; only their scalars differ.
void ResetCurves(TripleCurveModule& module, float zDefault)
{
    module.x.SetScalar(0.0f);
    module.y.SetScalar(0.0f);
    module.z.SetScalar(zDefault);
}

}  // namespace

// ---- By age --------------------------------------------------------------------------------

AngularVelocityByAgeModule::AngularVelocityByAgeModule() { ResetCurves(*this, AngularDefault); }

void AngularVelocityByAgeModule::Update(ParticleData& data, uint32_t first, uint32_t end, __m128 flipChance)
{
    const float* ages = data.ageFraction.Floats();
    // IntegrateAtSpawn scales ages by the same factor; the two must agree or the spawn rotation
    // would not match the later updates.
    const __m128 toCurve = _mm_set1_ps(kParticleInverseEndOfLife);
    AddCurves(*this, data, first, end, flipChance, BlendSeedOffset, FlipSeedOffset,
              [&](uint32_t index) { return _mm_mul_ps(_mm_load_ps(ages + index), toCurve); });
}

void AngularVelocityByAgeModule::IntegrateAtSpawn(ParticleData& data, __m128 flipChance) const
{
    int32_t axes[3];
    const int32_t axisCount = DrivenAxes(*this, data, axes);
    const uint32_t count = data.ParticleCount();
    const float* ages = data.ageFraction.Floats();
    const float* inverseLifetimes = data.inverseStartLifetime.Floats();
    const uint32_t* seeds = data.randomSeed.Words();
    const __m128 toCurve = _mm_set1_ps(kParticleInverseEndOfLife);
    for (int32_t k = 0; k < axisCount; ++k) {
        MinMaxCurveIntegral integral;
        // A curve whose integral cannot be built leaves that axis's rotation unchanged, and the
        // remaining axes are still handled.
        if (!integral.Build(CurveOf(*this, axes[k])))
            continue;
        float* rotation = data.rotation[axes[k]].Floats();
        for (uint32_t index = 0; index < count; index += 4) {
            const __m128 age = _mm_mul_ps(_mm_load_ps(ages + index), toCurve);
            const __m128 blend = ParticleRandom::ForUse4(seeds + index, BlendSeedOffset);
            const __m128 direction = Directions(seeds + index, FlipSeedOffset, flipChance);
            // The integral is taken over normalised age, so the lifetime is needed to turn it into
            // radians. For a flat curve of 0.785 at half of a 4 second life, 0.785 x 0.5 x 4 gives
            // about 1.57, a quarter turn.
            const __m128 life = Reciprocal4(_mm_load_ps(inverseLifetimes + index));
            const __m128 turned = _mm_mul_ps(_mm_mul_ps(direction, integral.Evaluate(age, blend)), life);
            _mm_store_ps(rotation + index, _mm_add_ps(_mm_load_ps(rotation + index), turned));
        }
    }
}

// ---- By speed ------------------------------------------------------------------------------

AngularVelocityBySpeedModule::AngularVelocityBySpeedModule() { ResetCurves(*this, AngularVelocityByAgeModule::AngularDefault); }

void AngularVelocityBySpeedModule::AfterTransfer()
{
    const float bound = float(double(speedRange.x) + SpeedRange::Epsilon);
    // The negated comparison is also true for a NaN maximum, which is then replaced by the bound.
    if (!(double(speedRange.y) > double(bound)))
        speedRange.y = bound;
}

void AngularVelocityBySpeedModule::Update(ParticleData& data, uint32_t first, uint32_t end, __m128 flipChance)
{
    // Once per update; an open range (from a property write) maps as (min, min + epsilon).
    const SpeedRange::ScaleOffset map = SpeedRange::ToScaleOffset(speedRange.x, speedRange.y);
    // For a range of 2 to 6 the map is scale 0.25 and offset -0.5, so a speed of 3 gives t = 0.25.
    const __m128 scale = _mm_set1_ps(map.scale);
    const __m128 offset = _mm_set1_ps(map.offset);
    const float* velocity[3] = {data.velocity[0].Floats(), data.velocity[1].Floats(), data.velocity[2].Floats()};
    const float* animated[3] = {data.animatedVelocity[0].Floats(), data.animatedVelocity[1].Floats(),
                                data.animatedVelocity[2].Floats()};
    AddCurves(*this, data, first, end, flipChance, BlendSeedOffset, FlipSeedOffset, [&](uint32_t index) {
        __m128 squared = _mm_setzero_ps();
        for (int axis = 0; axis < 3; ++axis) {
            // The two velocity parts are summed before squaring, so opposing parts cancel and the
            // speed is that of the combined motion.
            const __m128 v = _mm_add_ps(_mm_load_ps(velocity[axis] + index), _mm_load_ps(animated[axis] + index));
            squared = _mm_add_ps(squared, _mm_mul_ps(v, v));
        }
        const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_sqrt_ps(squared), scale), offset);
        // Speeds outside the range hold the curve's end values. With zero as the second operand of
        // the max, a NaN t becomes 0.
        return _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    });
}
