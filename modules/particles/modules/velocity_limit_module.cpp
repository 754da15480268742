/*
 * Limits particle motion four lanes at a time, either by total speed or by each axis. Update adds
 * the animated velocity to the stored one, limits the sum and subtracts the animated part again
 * before storing. DampenFactor4 turns the step lengths into shares once per call, and
 * LimitComponent4 applies them in both branches. Random limits come from generators seeded anew
 * for each group from the particles' own seeds, so a particle draws the same numbers at every
 * step.
 */
#include "modules/particles/modules/velocity_limit_module.h"

#include <cmath>

#include "core/base/random_state.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/particle_space.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system_state.h"

namespace {

// Written so that NaN, which fails the comparison, becomes 0.
float AtLeastZero(float value) { return value > 0.0f ? value : 0.0f; }

// The scalar is clamped first so that the flag is rebuilt from the value that stays.
void ClampScalar(MinMaxCurve& curve)
{
    curve.scalar = AtLeastZero(curve.scalar);
    curve.isOptimized = curve.RebuildOptimized();
}

// The lanes' generators, seeded from the particles' seeds plus the module's offset.
RandomState4 SeededGenerator(const uint32_t* seeds)
{
    uint32_t lanes[4];
    for (int lane = 0; lane < 4; ++lane)
        lanes[lane] = seeds[lane] + VelocityLimitModule::SeedOffset;
    RandomState4 generator;
    generator.Seed(lanes);
    return generator;
}

// Advances the generator in all four lanes, so the order of calls decides which number an axis
// gets.
__m128 NextRandom(RandomState4& generator)
{
    alignas(16) float draw[4];
    generator.NextFloat(draw);
    return _mm_load_ps(draw);
}

// Each row reads all three components, so the results wait in `out` until the last row is done.
void Rotate(const float (&m)[3][3], __m128 (&v)[3])
{
    __m128 out[3];
    for (int row = 0; row < 3; ++row)
        out[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[row][0]), v[0]), _mm_mul_ps(_mm_set1_ps(m[row][1]), v[1])),
                              _mm_mul_ps(_mm_set1_ps(m[row][2]), v[2]));
    for (int axis = 0; axis < 3; ++axis)
        v[axis] = out[axis];
}

}  // namespace

VelocityLimitModule::VelocityLimitModule()
{
    for (MinMaxCurve* curve : {&limitX, &limitY, &limitZ, &limit})
        curve->SetScalar(1.0f);
}

void VelocityLimitModule::AfterTransfer()
{
    dampen = dampen >= 0.0f ? (dampen > 1.0f ? 1.0f : dampen) : 0.0f;
    for (MinMaxCurve* curve : {&limitX, &limitY, &limitZ, &limit})
        ClampScalar(*curve);
}

// For value -10, limit 4 and factor 0.5: a is 10, limited is 10 + (4 - 10) * 0.5 = 7, and the sign
// bit makes it -7. Putting the sign back with an OR needs a magnitude that is not negative, which
// a limit of at least 0 and a factor in [0, 1] give. A value equal to the limit, or NaN, passes
// unchanged.
__m128 VelocityLimitModule::LimitComponent4(__m128 value, __m128 limit, __m128 factor)
{
    const __m128 signMask = _mm_set1_ps(-0.0f);
    const __m128 sign = _mm_and_ps(value, signMask);
    const __m128 a = _mm_andnot_ps(signMask, value);
    const __m128 limited = _mm_or_ps(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(limit, a), factor)), sign);
    const __m128 above = _mm_cmpgt_ps(a, limit);
    return _mm_or_ps(_mm_and_ps(above, limited), _mm_andnot_ps(above, value));
}

__m128 VelocityLimitModule::DampenFactor4(__m128 steps) const
{
    // A written dampen outside [0, 1] would raise a negative base to a fractional power.
    const float kept = dampen >= 0.0f ? (dampen > 1.0f ? 1.0f : dampen) : 0.0f;
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, steps);
    // The power makes the result independent of how time is cut up. With dampen 0.5, one step of
    // 1/30 s removes 0.5 of the excess; two steps of 1/60 s remove about 0.293 each and leave
    // 0.707 * 0.707 = 0.5 as well.
    for (float& lane : lanes)
        lane = 1.0f - std::pow(1.0f - kept, StepScale * lane);
    return _mm_load_ps(lanes);
}

void VelocityLimitModule::Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data,
                                 uint32_t first, uint32_t end, const float (&dt)[4])
{
    // `dt` holds one step length per lane, and the same four serve every group. It is loaded
    // unaligned, while the particle streams below use aligned loads and so need `first` at a
    // multiple of 4.
    const __m128 factor = DampenFactor4(_mm_loadu_ps(dt));
    const __m128 toCurve = _mm_set1_ps(kParticleInverseEndOfLife);
    const float* ages = data.ageFraction.Floats();
    const uint32_t* seeds = data.randomSeed.Words();
    float* velocity[3] = {data.velocity[0].Floats(), data.velocity[1].Floats(), data.velocity[2].Floats()};
    const float* animated[3] = {data.animatedVelocity[0].Floats(), data.animatedVelocity[1].Floats(),
                                data.animatedVelocity[2].Floats()};
    auto load = [&](uint32_t index, __m128 (&v)[3], __m128 (&a)[3]) {
        for (int axis = 0; axis < 3; ++axis) {
            a[axis] = _mm_load_ps(animated[axis] + index);
            v[axis] = _mm_add_ps(_mm_load_ps(velocity[axis] + index), a[axis]);
        }
    };
    auto store = [&](uint32_t index, const __m128 (&v)[3], const __m128 (&a)[3]) {
        for (int axis = 0; axis < 3; ++axis)
            _mm_store_ps(velocity[axis] + index, _mm_sub_ps(v[axis], a[axis]));
    };
    if (separateAxes == 0) {
        const bool random = limit.UsesMinCurve();
        for (uint32_t index = first; index < end; index += 4) {
            __m128 v[3];
            __m128 a[3];
            load(index, v, a);
            __m128 r = _mm_setzero_ps();
            if (random) {
                RandomState4 generator = SeededGenerator(seeds + index);
                r = NextRandom(generator);
            }
            const __m128 bound = limit.Eval4(_mm_mul_ps(_mm_load_ps(ages + index), toCurve), r);
            const __m128 squared =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], v[0]), _mm_mul_ps(v[1], v[1])), _mm_mul_ps(v[2], v[2]));
            // 1 / speed from the estimate and one Newton step.
            __m128 e = _mm_rsqrt_ps(squared);
            e = _mm_mul_ps(_mm_mul_ps(e, _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(squared, _mm_mul_ps(e, e)))),
                           _mm_set1_ps(0.5f));
            const __m128 speed = _mm_mul_ps(squared, e);
            // New speed times 1 / speed is the ratio for all three axes, which keeps the
            // direction. Velocity (3, 0, 4) has speed 5; with limit 2 and factor 1 the ratio is
            // 0.4 and the result (1.2, 0, 1.6).
            const __m128 scale = _mm_mul_ps(LimitComponent4(speed, bound, factor), e);
            // At speed 0 the estimate is infinite and the products turn into NaN. The mask
            // replaces such lanes with 0.
            const __m128 moving = _mm_cmpgt_ps(squared, _mm_set1_ps(RestThreshold));
            for (__m128& axis : v)
                axis = _mm_and_ps(moving, _mm_mul_ps(axis, scale));
            store(index, v, a);
        }
        return;
    }
    float forward[3][3];
    float back[3][3];
    // `forward` leads from the system's space to the space of the limits and `back` returns, hence
    // the swapped matrices. Neither is read when the spaces agree.
    const bool transform = ParticleSpace::GetModuleTransform(forward, main.IsWorldSpace(), inWorldSpace != 0,
                                                             state.worldToLocal, state.localToWorld);
    if (transform)
        ParticleSpace::GetModuleTransform(back, main.IsWorldSpace(), inWorldSpace != 0, state.localToWorld,
                                          state.worldToLocal);
    MinMaxCurve* const curves[3] = {&limitX, &limitY, &limitZ};
    // One random axis is enough to make all three draws, so an axis keeps its place in the
    // sequence whatever the other curves are.
    const bool random = limitX.UsesMinCurve() || limitY.UsesMinCurve() || limitZ.UsesMinCurve();
    for (uint32_t index = first; index < end; index += 4) {
        __m128 v[3];
        __m128 a[3];
        load(index, v, a);
        // Three draws: the third for x, the second for y, the first for z.
        __m128 r[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        if (random) {
            RandomState4 generator = SeededGenerator(seeds + index);
            for (int axis = 2; axis >= 0; --axis)
                r[axis] = NextRandom(generator);
        }
        const __m128 age = _mm_mul_ps(_mm_load_ps(ages + index), toCurve);
        if (transform)
            Rotate(forward, v);
        for (int axis = 0; axis < 3; ++axis)
            v[axis] = LimitComponent4(v[axis], curves[axis]->Eval4(age, r[axis]), factor);
        if (transform)
            Rotate(back, v);
        store(index, v, a);
    }
}
