/*
 * Adds the emitter's velocity, scaled by a curve over each particle's age, to the animated
 * velocities in groups of four. Update checks whether there is anything to do and gathers the
 * stream pointers, Apply picks the way to evaluate the curve once per call, and AddScaled runs the
 * loop. The result is accumulated, so the clearing of these streams in
 * InitialModule::UpdateGravity has to come before it.
 */
#include "modules/particles/modules/inherit_velocity_module.h"

#include <xmmintrin.h>

#include "modules/particles/modules/main_module.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_system_state.h"

namespace {
// NaN fails "not below", so it lands on the lower bound.
float Clamp(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// Borrowed pointers into the store, used for one Update. The source pointers are null in current
// mode, where the splatted velocity takes their place.
struct Streams {
    float* animated[3];
    const float* source[3];
    const float* ages;
    const uint32_t* seeds;
};

// The four lanes' emitter velocity times `factor(index)` into the animated velocities. With
// a splatted source the velocity is the same for every lane.
template <bool Splat, class Factor>
void AddScaled(const Streams& s, const __m128 (&splat)[3], uint32_t first, uint32_t end, Factor factor)
{
    // Whole groups are processed: with first = 0 and end = 6, lanes 0 to 7 are read and written,
    // so the streams need room up to a multiple of 4. The aligned loads and stores also need first
    // to be a multiple of 4.
    for (uint32_t index = first; index < end; index += 4) {
        const __m128 k = factor(index);
        for (int axis = 0; axis < 3; ++axis) {
            const __m128 v = Splat ? splat[axis] : _mm_load_ps(s.source[axis] + index);
            float* animated = s.animated[axis] + index;
            _mm_store_ps(animated, _mm_add_ps(_mm_load_ps(animated), _mm_mul_ps(v, k)));
        }
    }
}

template <bool Splat>
void Apply(MinMaxCurve& curve, const Streams& s, const __m128 (&splat)[3], uint32_t first, uint32_t end)
{
    const __m128 toCurve = _mm_set1_ps(kParticleInverseEndOfLife);
    auto age = [&](uint32_t index) { return _mm_mul_ps(_mm_load_ps(s.ages + index), toCurve); };
    auto random = [&](uint32_t index) {
        return ParticleRandom::ForUse4(s.seeds + index, InheritVelocityModule::SeedOffset);
    };
    // TwoConstants gets here only in current mode, since Update leaves early for it in initial
    // mode.
    const bool twoValues = curve.mode == MinMaxCurve::TwoCurves || curve.mode == MinMaxCurve::TwoConstants;
    if (curve.mode == MinMaxCurve::Constant) {
        const __m128 k = _mm_set1_ps(curve.scalar);
        AddScaled<Splat>(s, splat, first, end, [&](uint32_t) { return k; });
    } else if (curve.isOptimized && twoValues) {
        AddScaled<Splat>(s, splat, first, end,
                         [&](uint32_t index) { return curve.EvaluateOptimized4(age(index), random(index)); });
    } else if (curve.isOptimized) {
        // A single curve has nothing to blend, so no random value is computed for it.
        AddScaled<Splat>(s, splat, first, end,
                         [&](uint32_t index) { return ParticleCurve::EvalPolySSE(curve.maxPolynomial, age(index)); });
    } else {
        AddScaled<Splat>(s, splat, first, end, [&](uint32_t index) { return curve.Eval4(age(index), random(index)); });
    }
}
}  // namespace

InheritVelocityModule::InheritVelocityModule() { velocityCurve.SetScalar(0.0f); }

void InheritVelocityModule::AfterTransfer()
{
    velocityCurve.scalar = Clamp(velocityCurve.scalar, MinScalar, MaxScalar);
    velocityCurve.isOptimized = velocityCurve.RebuildOptimized();
}

void InheritVelocityModule::Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data,
                                   uint32_t first, uint32_t end)
{
    // Only world-space particles need the push, and an effect already applied at birth would be
    // counted twice if it were added here as well.
    if (!main.IsWorldSpace() || AppliesAtBirth())
        return;
    const bool current = inheritMode == CurrentMode;
    // Without the birth streams (a store that has not been configured yet) there is nothing
    // kept to inherit.
    if (!current && !data.hasBirthEmitterVelocity)
        return;
    Streams s{};
    for (int axis = 0; axis < 3; ++axis) {
        s.animated[axis] = data.animatedVelocity[axis].Floats();
        s.source[axis] = current ? nullptr : data.birthEmitterVelocity[axis].Floats();
    }
    s.ages = data.ageFraction.Floats();
    s.seeds = data.randomSeed.Words();
    const Vector3f& v = state.emitterVelocity;
    const __m128 splat[3] = {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)};
    if (current)
        Apply<true>(velocityCurve, s, splat, first, end);
    else
        Apply<false>(velocityCurve, s, splat, first, end);
}
