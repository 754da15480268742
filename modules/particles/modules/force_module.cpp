/*
 * Adds a force, given as three curves over a particle's normalised age, to particle velocities,
 * acting as an acceleration with no mass involved. Update integrates it step by step, while
 * ApplyClosedForm adds the whole effect on velocity and position up to the current age from the
 * curves' integrals. Both work on groups of four, draw a particle's blends from its seed in the
 * same way and rotate the result into the simulation's space. IsClosedForm tells whether the
 * integral route applies, and GetBoundsExtension uses the same double integrals to bound the
 * displacement.
 */
#include "modules/particles/modules/force_module.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "math/aabb_transform.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/particle_space.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system_state.h"
#include "modules/particles/polynomial_curve.h"

namespace {

bool IsConstantMode(const MinMaxCurve& curve)
{
    return curve.mode == MinMaxCurve::Constant || curve.mode == MinMaxCurve::TwoConstants;
}

__m128 Lerp(__m128 a, __m128 b, __m128 t) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)); }

// The random blends of one group, in the orders the module's data depends on: a particle's
// own generator gives z, y, x; the per-frame generator x, y, z.
void SeededRandoms(const uint32_t* seeds, __m128 (&r)[3])
{
    // The generator is restarted from the particle's seed for each call, so a particle keeps its
    // blends for life and the stepwise and closed forms see the same ones. The addition may wrap,
    // which is well defined for unsigned values.
    uint32_t lanes[4];
    for (int lane = 0; lane < 4; ++lane)
        lanes[lane] = seeds[lane] + ForceModule::SeedOffset;
    RandomState4 generator;
    generator.Seed(lanes);
    alignas(16) float draw[4];
    for (int axis = 2; axis >= 0; --axis) {
        generator.NextFloat(draw);
        r[axis] = _mm_load_ps(draw);
    }
}

// Advances the caller's generator by three draws per group, so the values a particle gets depend
// on how many groups were handled before it.
void PerFrameRandoms(RandomState4& generator, __m128 (&r)[3])
{
    alignas(16) float draw[4];
    for (int axis = 0; axis < 3; ++axis) {
        generator.NextFloat(draw);
        r[axis] = _mm_load_ps(draw);
    }
}

void Rotate(const float (&m)[3][3], __m128 (&v)[3])
{
    // Each row reads all three old components, so the results are held back until the last row is
    // done.
    __m128 out[3];
    for (int row = 0; row < 3; ++row)
        out[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[row][0]), v[0]), _mm_mul_ps(_mm_set1_ps(m[row][1]), v[1])),
                              _mm_mul_ps(_mm_set1_ps(m[row][2]), v[2]));
    for (int axis = 0; axis < 3; ++axis)
        v[axis] = out[axis];
}

// The integral and double-integral forms of one curve for the closed form. Curves of the
// constant modes integrate exactly from their value; the others through their polynomial
// caches when built, else through their general polynomial forms.
struct IntegralForms {
    enum Kind { ConstantValue, Optimized, General } kind = ConstantValue;
    OptimizedPolynomialCurve optimizedSingle[2];  // min, max integral
    OptimizedPolynomialCurve optimizedDouble[2];
    PolynomialCurve generalSingle[2];
    PolynomialCurve generalDouble[2];

    void Build(const MinMaxCurve& curve)
    {
        if (IsConstantMode(curve)) {
            kind = ConstantValue;
        } else if (curve.isOptimized) {
            kind = Optimized;
            // Integrate and DoubleIntegrate change a polynomial in place, so they work on copies;
            // the curve's own caches must stay as they are for plain evaluation.
            optimizedSingle[0] = optimizedDouble[0] = curve.minPolynomial;
            optimizedSingle[1] = optimizedDouble[1] = curve.maxPolynomial;
            for (int i = 0; i < 2; ++i) {
                optimizedSingle[i].Integrate();
                optimizedDouble[i].DoubleIntegrate();
            }
        } else {
            kind = General;
            // The maximum goes first here but lives in slot 1, since Evaluate blends from slot 0
            // at r = 0 to slot 1 at r = 1.
            curve.BuildPolynomials(generalSingle[1], generalSingle[0]);
            for (int i = 0; i < 2; ++i) {
                // Copied before the next line integrates the source; afterwards the double form
                // would start from an integral.
                generalDouble[i] = generalSingle[i];
                generalSingle[i].Integrate();
                generalDouble[i].DoubleIntegrate();
            }
        }
    }

    // The integral (single) and double integral at the four ages, blended by r.
    void Evaluate(MinMaxCurve& curve, __m128 ages, __m128 r, __m128& single, __m128& twice) const
    {
        // A constant value of 4 at age 0.5 gives a single integral of 4 * 0.5 = 2 and a double one
        // of 4 * 0.25 * 0.5 = 0.5.
        if (kind == ConstantValue) {
            const __m128 value = curve.Eval4(ages, r);
            single = _mm_mul_ps(value, ages);
            twice = _mm_mul_ps(_mm_mul_ps(value, _mm_mul_ps(ages, ages)), _mm_set1_ps(0.5f));
        } else if (kind == Optimized) {
            // Blending the two integrals equals integrating the blended curve, because r stays
            // fixed over the particle's life.
            single = Lerp(optimizedSingle[0].EvaluateIntegral4(ages), optimizedSingle[1].EvaluateIntegral4(ages), r);
            twice = Lerp(optimizedDouble[0].EvaluateDoubleIntegral4(ages),
                         optimizedDouble[1].EvaluateDoubleIntegral4(ages), r);
        } else {
            single = Lerp(generalSingle[0].EvaluateIntegral4(ages), generalSingle[1].EvaluateIntegral4(ages), r);
            twice =
                Lerp(generalDouble[0].EvaluateDoubleIntegral4(ages), generalDouble[1].EvaluateDoubleIntegral4(ages), r);
        }
    }
};

// 1 / x from the estimate refined by two Newton-Raphson steps; the estimate itself where the
// refinement gives NaN (0 and infinity).
__m128 Reciprocal(__m128 x)
{
    const __m128 estimate = _mm_rcp_ps(x);
    const __m128 two = _mm_set1_ps(2.0f);
    // For x = 2 and an estimate of 0.4999 this gives 0.4999 * (2 - 0.9998), about 0.49999998: each
    // step roughly squares the relative error.
    __m128 refined = _mm_mul_ps(estimate, _mm_sub_ps(two, _mm_mul_ps(x, estimate)));
    refined = _mm_mul_ps(refined, _mm_sub_ps(two, _mm_mul_ps(x, refined)));
    // A value compares as unordered with itself only when it is NaN, so the mask picks out just
    // those lanes.
    const __m128 isNaN = _mm_cmpunord_ps(refined, refined);
    return _mm_or_ps(_mm_and_ps(isNaN, estimate), _mm_andnot_ps(isNaN, refined));
}

// The range of the double integral over ages [0, 1] of a curve of a constant mode: from 0
// at age 0 to value / 2 at age 1, for each of its values.
void ConstantDoubleIntegralRange(MinMaxCurve& curve, float& low, float& high)
{
    // Lanes 0 and 1 hold the values at blends 0 and 1. Values of -2 and 6 give a range of -1 to 3;
    // a single value of 6 gives 0 to 3, the 0 coming from age 0.
    const __m128 ends = curve.Eval4(_mm_setzero_ps(), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f));
    alignas(16) float values[4];
    _mm_store_ps(values, _mm_mul_ps(ends, _mm_set1_ps(0.5f)));
    low = std::min({0.0f, values[0], values[1]});
    high = std::max({0.0f, values[0], values[1]});
}

}  // namespace

ForceModule::ForceModule()
{
    for (MinMaxCurve* curve : {&x, &y, &z})
        curve->SetScalar(0.0f);
    // Gives the per-frame generator a defined state until SeedRandom is called.
    random.Seed(0u);
}

// Update and IntegralForms::Build choose the cached polynomials by this flag alone, so it has to
// be renewed whenever the curves are loaded anew.
void ForceModule::AfterTransfer()
{
    for (MinMaxCurve* curve : {&x, &y, &z})
        curve->isOptimized = curve->RebuildOptimized();
}

// Restarting from the same system seed repeats the same per-frame sequence.
void ForceModule::SeedRandom(const MainModule& main) { random.Seed(uint32_t(main.randomSeed)); }

bool ForceModule::IsClosedForm() const
{
    // A force redrawn each frame has no fixed curve to integrate, and one axis without a
    // polynomial form is enough to rule out the closed form.
    return randomizePerFrame == 0 && x.IsPolynomialCapable() && y.IsPolynomialCapable() && z.IsPolynomialCapable();
}

// The loads and stores are aligned and cover whole groups, so first must be a multiple of 4 and
// the arrays must reach to the end of the last group: a range of 0 to 6 also writes lanes 6 and 7.
// Each lane advances by its own entry of dt.
void ForceModule::Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data,
                         uint32_t first, uint32_t end, const float (&dt)[4])
{
    float m[3][3];
    const bool transform =
        ParticleSpace::GetModuleTransform(m, main.IsWorldSpace(), inWorldSpace != 0, state.localToWorld, state.worldToLocal);
    MinMaxCurve* const curves[3] = {&x, &y, &z};
    const bool constant = x.mode == MinMaxCurve::Constant && y.mode == MinMaxCurve::Constant &&
                          z.mode == MinMaxCurve::Constant;
    // A constant curve reads no random value, so a particle's own generator is only started
    // when a curve blends.
    const bool blends = !constant && (x.UsesMinCurve() || y.UsesMinCurve() || z.UsesMinCurve());
    const bool perFrame = randomizePerFrame != 0;
    const __m128 steps = _mm_loadu_ps(dt);
    const __m128 toCurve = _mm_set1_ps(kParticleInverseEndOfLife);
    const float* ages = data.ageFraction.Floats();
    const uint32_t* seeds = data.randomSeed.Words();
    float* velocity[3] = {data.velocity[0].Floats(), data.velocity[1].Floats(), data.velocity[2].Floats()};
    const __m128 scalars[3] = {_mm_set1_ps(x.scalar), _mm_set1_ps(y.scalar), _mm_set1_ps(z.scalar)};
    for (uint32_t index = first; index < end; index += 4) {
        __m128 r[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        // The per-frame draws are taken even when all three curves are constant, so the generator
        // advances by the same amount whatever the modes are.
        if (perFrame)
            PerFrameRandoms(random, r);
        else if (blends)
            SeededRandoms(seeds + index, r);
        __m128 force[3];
        if (constant) {
            for (int axis = 0; axis < 3; ++axis)
                force[axis] = scalars[axis];
        } else {
            const __m128 age = _mm_mul_ps(_mm_load_ps(ages + index), toCurve);
            for (int axis = 0; axis < 3; ++axis) {
                // A single curve's two caches are the same polynomial: one evaluation serves.
                MinMaxCurve& curve = *curves[axis];
                force[axis] = curve.mode == MinMaxCurve::Curve && curve.isOptimized
                                  ? ParticleCurve::EvalPolySSE(curve.maxPolynomial, age)
                                  : curve.Eval4(age, r[axis]);
            }
        }
        // The curves are given in the module's space and velocities in the simulation's, so the
        // turn comes after evaluation. The matrix is used only when the transform call returned
        // true.
        if (transform)
            Rotate(m, force);
        for (int axis = 0; axis < 3; ++axis) {
            float* v = velocity[axis] + index;
            _mm_store_ps(v, _mm_add_ps(_mm_load_ps(v), _mm_mul_ps(force[axis], steps)));
        }
    }
}

// Adds the effect of the whole life so far, so it must run once per particle; a second call would
// add it all again. It doesn't test IsClosedForm itself, which is up to the caller.
void ForceModule::ApplyClosedForm(const MainModule& main, const ParticleSystemState& state, ParticleData& data)
{
    float m[3][3];
    const bool transform =
        ParticleSpace::GetModuleTransform(m, main.IsWorldSpace(), inWorldSpace != 0, state.localToWorld, state.worldToLocal);
    MinMaxCurve* const curves[3] = {&x, &y, &z};
    IntegralForms local[3];
    for (int axis = 0; axis < 3; ++axis)
        local[axis].Build(*curves[axis]);
    const __m128 toCurve = _mm_set1_ps(kParticleInverseEndOfLife);
    const uint32_t count = data.ParticleCount();
    const float* ages = data.ageFraction.Floats();
    const float* inverseLifetimes = data.inverseStartLifetime.Floats();
    const uint32_t* seeds = data.randomSeed.Words();
    for (uint32_t index = 0; index < count; index += 4) {
        __m128 r[3];
        SeededRandoms(seeds + index, r);
        const __m128 age = _mm_mul_ps(_mm_load_ps(ages + index), toCurve);
        const __m128 lifetime = Reciprocal(_mm_load_ps(inverseLifetimes + index));
        // The integrals run over normalised age, so one factor of lifetime turns them into seconds
        // for velocity and two for position. A constant force of 2 at age 0.5 of a 4 s life gives
        // 2 * 0.5 * 4 = 4 for velocity and 0.25 * 16 = 4 for displacement, matching 2 t and t
        // squared at t = 2.
        const __m128 lifetimeSquared = _mm_mul_ps(lifetime, lifetime);
        __m128 displacement[3];
        __m128 velocityChange[3];
        for (int axis = 0; axis < 3; ++axis) {
            __m128 single;
            __m128 twice;
            local[axis].Evaluate(*curves[axis], age, r[axis], single, twice);
            displacement[axis] = _mm_mul_ps(twice, lifetimeSquared);
            velocityChange[axis] = _mm_mul_ps(single, lifetime);
        }
        if (transform) {
            Rotate(m, displacement);
            Rotate(m, velocityChange);
        }
        for (int axis = 0; axis < 3; ++axis) {
            float* p = data.position[axis].Floats() + index;
            float* v = data.velocity[axis].Floats() + index;
            _mm_store_ps(p, _mm_add_ps(_mm_load_ps(p), displacement[axis]));
            _mm_store_ps(v, _mm_add_ps(_mm_load_ps(v), velocityChange[axis]));
        }
    }
}

MinMaxAABB ForceModule::GetBoundsExtension(const Matrix4x4f& matrix, float time) const
{
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    float low[3];
    float high[3];
    // Stands in for the squared lifetime of the closed form: a constant 3 over 2 s ranges from 0
    // to 1.5, times 4 makes 6, which is half of 3 * 2 * 2. Being non-negative, it keeps low and
    // high in order.
    const float squared = time * time;
    for (int axis = 0; axis < 3; ++axis) {
        // A copy, because this method is const and the range helper takes a curve it may change.
        MinMaxCurve curve = *curves[axis];
        if (IsConstantMode(curve)) {
            ConstantDoubleIntegralRange(curve, low[axis], high[axis]);
        } else {
            alignas(16) float range[4];
            _mm_store_ps(range, curve.FindDoubleIntegralRange());
            low[axis] = range[0];
            high[axis] = range[1];
        }
        low[axis] *= squared;
        high[axis] *= squared;
    }
    MinMaxAABB box(Vector3f(low[0], low[1], low[2]), Vector3f(high[0], high[1], high[2]));
    if (inWorldSpace == 0)
        return box;
    Matrix4x4f rotation = matrix;
    // The box holds displacements, not points, so a translation would wrongly shift it; only the
    // upper 3x3 part may act.
    rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
    return TransformMinMaxAABB(box, rotation);
}
