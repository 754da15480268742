/*
 * Adds a velocity that depends on particle age to the animated velocity of each particle, and
 * gives the matching displacement for emission and for bounds. Update picks one of four kernels
 * from the form of the curves, and they share one loop that evaluates a group, rotates it into the
 * system's space and adds it to the stream. ApplyAtEmission uses the integral of the same curves
 * with the same random numbers, so that a particle's starting displacement fits the velocity it
 * gets later. The animated stream is only added to here, so what it already holds is kept.
 */
#include "modules/particles/modules/velocity_over_lifetime_module.h"

#include <algorithm>
#include <xmmintrin.h>

#include "math/aabb_transform.h"
#include "math/matrix4x4.h"

#include "modules/particles/min_max_curve_integral.h"
#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/particle_space.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particle_system_state.h"
#include "modules/particles/polynomial_lanes_wide.h"

namespace {
// The three draws of a group, in the order z, y, x: successive steps of one four-lane
// xorshift128 generator seeded from the particles' seeds plus the offset.
struct AxisRandoms {
    __m128 x;
    __m128 y;
    __m128 z;
};

// Needs `seeds` at a 16-byte boundary, the start of a group. The result depends only on the seeds
// and the offset, so no generator state has to be stored between updates.
inline AxisRandoms DrawAxisRandoms(const uint32_t* seeds, uint32_t offset)
{
    const __m128i multiplier = _mm_set1_epi32(0x6C078965);
    const __m128i one = _mm_set1_epi32(1);
    // The first state word is the seed plus the offset, wrapping on overflow. Each further word is
    // the previous one times the multiplier plus one, so lanes with different seeds start from
    // different states.
    __m128i x = _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(offset)));
    __m128i y = _mm_add_epi32(ParticleRandom::MultiplyLow(x, multiplier), one);
    __m128i z = _mm_add_epi32(ParticleRandom::MultiplyLow(y, multiplier), one);
    __m128i w = _mm_add_epi32(ParticleRandom::MultiplyLow(z, multiplier), one);
    __m128 out[3];
    for (__m128& value : out) {
        // One xorshift step: the oldest word is mixed into the newest and the other words move
        // down by one place.
        const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
        x = y;
        y = z;
        z = w;
        w = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
        const __m128i mantissa = _mm_and_si128(w, _mm_set1_epi32(int32_t(RandomState4::FloatMantissaMask)));
        value = _mm_mul_ps(_mm_cvtepi32_ps(mantissa), _mm_set1_ps(RandomState4::FloatMantissaScale));
    }
    // The first draw goes to z and the last to x. Swapping them would give every particle with
    // random curves a different velocity.
    return AxisRandoms{out[2], out[1], out[0]};
}

// The rotation into the system's space, or none when the spaces agree. Its entries are
// broadcast once: the kernels' stores of floats would otherwise reload them for every group.
struct SpaceConversion {
    // Each entry repeats one matrix element in all four lanes. AddCurvesFastWide relies on this
    // when it reads only the lowest lane.
    __m128 rotation[3][3];
    bool active;

    SpaceConversion(const MainModule& main, const ParticleSystemState& state, bool moduleInWorld)
    {
        float matrix[3][3];
        active = ParticleSpace::GetModuleTransform(matrix, main.IsWorldSpace(), moduleInWorld, state.localToWorld,
                                                   state.worldToLocal);
        // `matrix` is read only when a transform was reported; otherwise the entries are set to
        // zero and Apply never uses them.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                rotation[row][column] = _mm_set1_ps(active ? matrix[row][column] : 0.0f);
    }

    void Apply(__m128 (&v)[3]) const
    {
        if (!active)
            return;
        // The rows need the unrotated vector to the end, so v is overwritten only after all three
        // are computed.
        __m128 out[3];
        for (int row = 0; row < 3; ++row)
            out[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(rotation[row][0], v[0]), _mm_mul_ps(rotation[row][1], v[1])),
                                  _mm_mul_ps(rotation[row][2], v[2]));
        for (int row = 0; row < 3; ++row)
            v[row] = out[row];
    }
};

// stream += value for every group of [first, end); value(at, v) fills a group's vector.
template <class Value>
void AddToAnimated(ParticleData& data, uint32_t first, uint32_t end, const SpaceConversion& space, Value value)
{
    float* animated[3] = {data.animatedVelocity[0].Floats(), data.animatedVelocity[1].Floats(),
                          data.animatedVelocity[2].Floats()};
    // Begins at the group that holds `first`, as the aligned loads require: 6 becomes 4. The last
    // group is handled whole too, so the streams need storage up to the next multiple of 4.
    for (uint32_t at = first & ~3u; at < end; at += 4) {
        __m128 v[3];
        value(at, v);
        space.Apply(v);
        for (int axis = 0; axis < 3; ++axis)
            _mm_store_ps(animated[axis] + at, _mm_add_ps(_mm_load_ps(animated[axis] + at), v[axis]));
    }
}

// AddToAnimated with the three max polynomials at ages * factor (the AddCurvesFast kernel),
// eight lanes at a time and a last group of four as the four-lane loop does it: the same
// bits, for processors with AVX.
__attribute__((target("avx"))) void AddCurvesFastWide(ParticleData& data, uint32_t first, uint32_t end,
                                                      const SpaceConversion& space,
                                                      const OptimizedPolynomialCurve* const (&curves)[3], float factor)
{
    // May run only after WideLanes::Available() has said yes, since the whole function is compiled
    // for AVX. The curves' coefficients are prepared once here instead of for each group.
    const PolynomialLanesWide lanes[3] = {PolynomialLanesWide(*curves[0]), PolynomialLanesWide(*curves[1]),
                                          PolynomialLanesWide(*curves[2])};
    __m256 rotation[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rotation[row][column] = _mm256_set1_ps(_mm_cvtss_f32(space.rotation[row][column]));
    const __m256 factors = _mm256_set1_ps(factor);
    const float* ages = data.ageFraction.Floats();
    float* animated[3] = {data.animatedVelocity[0].Floats(), data.animatedVelocity[1].Floats(),
                          data.animatedVelocity[2].Floats()};
    // Rounds the end up to a whole group, so that the wide loop covers the same lanes as the
    // four-lane one. From 0 to 10 the limit is 12: one round of eight, then one group of four.
    const uint32_t limit = (end + 3) & ~3u;
    uint32_t at = first & ~3u;
    for (; at + 8 <= limit; at += 8) {
        // `at` is a multiple of 4 and not always of 8, so the 32-byte accesses have to be
        // unaligned ones.
        const __m256 t = _mm256_mul_ps(_mm256_loadu_ps(ages + at), factors);
        __m256 v[3];
        for (int axis = 0; axis < 3; ++axis)
            v[axis] = lanes[axis].Evaluate(t);
        if (space.active) {
            __m256 out[3];
            // The products are summed in the same order as in SpaceConversion::Apply. Another
            // grouping could round differently and break the equality with the four-lane kernel.
            for (int row = 0; row < 3; ++row)
                out[row] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(rotation[row][0], v[0]),
                                                       _mm256_mul_ps(rotation[row][1], v[1])),
                                         _mm256_mul_ps(rotation[row][2], v[2]));
            for (int row = 0; row < 3; ++row)
                v[row] = out[row];
        }
        for (int axis = 0; axis < 3; ++axis)
            _mm256_storeu_ps(animated[axis] + at, _mm256_add_ps(_mm256_loadu_ps(animated[axis] + at), v[axis]));
    }
    // Both `at` and `limit` are multiples of 4 and fewer than 8 lanes are left, so this is one
    // group at most.
    if (at < limit) {
        const PolynomialLanes last[3] = {PolynomialLanes(*curves[0]), PolynomialLanes(*curves[1]),
                                         PolynomialLanes(*curves[2])};
        AddToAnimated(data, at, end, space, [&](uint32_t group, __m128(&v)[3]) {
            const __m128 t = _mm_mul_ps(_mm_load_ps(ages + group), _mm_set1_ps(factor));
            for (int axis = 0; axis < 3; ++axis)
                v[axis] = last[axis].Evaluate(t);
        });
    }
}

// The lowest and highest value over normalised age 0..1 of the integral of the curve's
// velocity from age 0: the constant forms integrate to straight lines from 0.
void IntegralRange(const MinMaxCurve& source, float& low, float& high)
{
    alignas(16) float range[4];
    // Random values 0 and 1 give the two ends of the constant forms. Age 0 has no displacement, so
    // 0 belongs to the range as well: constants 2 and 5 give 0 to 5, and -2 and 3 give -2 to 3.
    if (source.mode == MinMaxCurve::Constant || source.mode == MinMaxCurve::TwoConstants) {
        // Eval4 is called on a copy because `source` is const and evaluation may write a curve's
        // caches.
        MinMaxCurve curve = source;
        _mm_store_ps(range, curve.Eval4(_mm_setzero_ps(), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f)));
        low = std::min({0.0f, range[0], range[1]});
        high = std::max({0.0f, range[0], range[1]});
        return;
    }
    _mm_store_ps(range, source.FindIntegralRange());
    low = range[0];
    high = range[1];
}

}  // namespace

// A single axis without a polynomial form makes the answer false for the whole module.
bool ParticleVelocityOverLifetime::IsClosedForm() const
{
    return velocityX.IsPolynomialCapable() && velocityY.IsPolynomialCapable() && velocityZ.IsPolynomialCapable();
}

// The ranges are taken over normalised age, and multiplying by `time` turns them into distances: a
// constant 3 over a time of 2 gives 0 to 6. The box holds displacements, not positions, and
// `matrix` matters only when the module works in world space.
MinMaxAABB ParticleVelocityOverLifetime::GetBoundsExtent(const Matrix4x4f& matrix, float time) const
{
    const MinMaxCurve* const curves[3] = {&velocityX, &velocityY, &velocityZ};
    float low[3];
    float high[3];
    for (int axis = 0; axis < 3; ++axis) {
        IntegralRange(*curves[axis], low[axis], high[axis]);
        low[axis] *= time;
        high[axis] *= time;
    }
    const MinMaxAABB box(Vector3f(low[0], low[1], low[2]), Vector3f(high[0], high[1], high[2]));
    if (inWorldSpace == 0)
        return box;
    // Displacements turn with the matrix but do not move with its translation.
    Matrix4x4f rotation = matrix;
    rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
    return TransformMinMaxAABB(box, rotation);
}

void ParticleVelocityOverLifetime::Reset()
{
    enabled = 0;
    inWorldSpace = 0;
    for (MinMaxCurve* curve : {&velocityX, &velocityY, &velocityZ})
        curve->SetScalar(0.0f);
}

// Constants are tested first, as they need neither the optimised flags nor random numbers. After
// that, one curve without its optimised form sends all three axes to the keyed kernel, because a
// kernel treats its axes alike.
ParticleVelocityOverLifetime::Kernel ParticleVelocityOverLifetime::ChooseKernel() const
{
    const MinMaxCurve* const curves[3] = {&velocityX, &velocityY, &velocityZ};
    bool allConstant = true;
    bool allOptimized = true;
    bool allTwoBounds = true;
    for (const MinMaxCurve* curve : curves) {
        allConstant = allConstant && curve->mode == MinMaxCurve::Constant;
        allOptimized = allOptimized && curve->isOptimized;
        allTwoBounds = allTwoBounds && curve->UsesMinCurve();
    }
    if (allConstant)
        return Kernel::AddConstant;
    if (!allOptimized)
        return Kernel::AddKeys;
    return allTwoBounds ? Kernel::AddTwoCurvesFast : Kernel::AddCurvesFast;
}

void ParticleVelocityOverLifetime::Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data,
                                          uint32_t first, uint32_t end)
{
    // Built once per call and shared by all groups; when the two spaces agree, its Apply returns
    // at once.
    const SpaceConversion space(main, state, inWorldSpace != 0);
    const float* ages = data.ageFraction.Floats();
    const uint32_t* seeds = data.randomSeed.Words();
    const __m128 factor = _mm_set1_ps(AgeTimeFactor);
    switch (ChooseKernel()) {
    case Kernel::AddConstant: {
        const __m128 constant[3] = {_mm_set1_ps(velocityX.scalar), _mm_set1_ps(velocityY.scalar),
                                    _mm_set1_ps(velocityZ.scalar)};
        // The age plays no part here, so the group index is ignored and the same vector is added
        // to every particle.
        AddToAnimated(data, first, end, space, [&](uint32_t, __m128(&v)[3]) {
            for (int axis = 0; axis < 3; ++axis)
                v[axis] = constant[axis];
        });
        break;
    }
    case Kernel::AddKeys: {
        // Keyed evaluation writes the curves' own caches: this job alone reads the module.
        AddToAnimated(data, first, end, space, [&](uint32_t at, __m128(&v)[3]) {
            const __m128 t = _mm_mul_ps(_mm_load_ps(ages + at), factor);
            const AxisRandoms r = DrawAxisRandoms(seeds + at, SeedOffset);
            v[0] = velocityX.Eval4(t, r.x);
            v[1] = velocityY.Eval4(t, r.y);
            v[2] = velocityZ.Eval4(t, r.z);
        });
        break;
    }
    case Kernel::AddTwoCurvesFast: {
        // The lanes are prepared from the curves before the loop, so the groups read only these
        // copies and not the module's curves.
        const MinMaxCurveLanes lanes[3] = {MinMaxCurveLanes(velocityX), MinMaxCurveLanes(velocityY),
                                           MinMaxCurveLanes(velocityZ)};
        AddToAnimated(data, first, end, space, [&](uint32_t at, __m128(&v)[3]) {
            const __m128 t = _mm_mul_ps(_mm_load_ps(ages + at), factor);
            const AxisRandoms r = DrawAxisRandoms(seeds + at, SeedOffset);
            v[0] = lanes[0].Evaluate(t, r.x);
            v[1] = lanes[1].Evaluate(t, r.y);
            v[2] = lanes[2].Evaluate(t, r.z);
        });
        break;
    }
    case Kernel::AddCurvesFast: {
        // The choice depends on the processor alone. Both paths evaluate the same max polynomials
        // at the same ages, so results do not differ between machines with and without AVX.
        if (WideLanes::Available()) {
            const OptimizedPolynomialCurve* const curves[3] = {&velocityX.maxPolynomial, &velocityY.maxPolynomial,
                                                               &velocityZ.maxPolynomial};
            AddCurvesFastWide(data, first, end, space, curves, AgeTimeFactor);
            break;
        }
        const PolynomialLanes lanes[3] = {PolynomialLanes(velocityX.maxPolynomial),
                                          PolynomialLanes(velocityY.maxPolynomial),
                                          PolynomialLanes(velocityZ.maxPolynomial)};
        AddToAnimated(data, first, end, space, [&](uint32_t at, __m128(&v)[3]) {
            const __m128 t = _mm_mul_ps(_mm_load_ps(ages + at), factor);
            for (int axis = 0; axis < 3; ++axis)
                v[axis] = lanes[axis].Evaluate(t);
        });
        break;
    }
    }
}

// Moves new particles by the distance this module would have carried them from age 0 to their
// present age. Without it, a particle that starts with some age would lack that part of its path.
void ParticleVelocityOverLifetime::ApplyAtEmission(const MainModule& main, const ParticleSystemState& state,
                                                   ParticleData& data, uint32_t first, uint32_t end) const
{
    const SpaceConversion space(main, state, inWorldSpace != 0);
    const MinMaxCurve* const curves[3] = {&velocityX, &velocityY, &velocityZ};
    const bool fromCaches = velocityX.isOptimized && velocityY.isOptimized && velocityZ.isOptimized;
    MinMaxCurveIntegral integrals[3];
    bool integrated[3];
    // Records per axis whether an integral could be built, because the loop below may evaluate
    // only those that were.
    for (int axis = 0; axis < 3; ++axis)
        integrated[axis] = integrals[axis].Build(*curves[axis], fromCaches);
    const float* ages = data.ageFraction.Floats();
    const float* inverseLifetimes = data.inverseStartLifetime.Floats();
    const uint32_t* seeds = data.randomSeed.Words();
    const __m128 factor = _mm_set1_ps(AgeTimeFactor);
    float* positions[3] = {data.position[0].Floats(), data.position[1].Floats(), data.position[2].Floats()};
    for (uint32_t at = first & ~3u; at < end; at += 4) {
        const __m128 t = _mm_mul_ps(_mm_load_ps(ages + at), factor);
        // The same seeds and offset as in Update, so the displacement follows the very curve,
        // between the two bounds, that the particle will use later.
        const AxisRandoms r = DrawAxisRandoms(seeds + at, SeedOffset);
        const __m128 randoms[3] = {r.x, r.y, r.z};
        const __m128 inverse = _mm_load_ps(inverseLifetimes + at);
        __m128 d[3];
        for (int axis = 0; axis < 3; ++axis) {
            // A constant integrates exactly; keys with no polynomial form move nothing.
            const __m128 distance = curves[axis]->mode == MinMaxCurve::Constant
                                        ? _mm_mul_ps(_mm_set1_ps(curves[axis]->scalar), t)
                                    : integrated[axis] ? integrals[axis].Evaluate(t, randoms[axis])
                                                       : _mm_setzero_ps();
            // The integral is over normalised age, and dividing by the inverse lifetime multiplies
            // by the lifetime. A constant 2 at t 0.25 with a lifetime of 4 gives 0.5 / 0.25 = 2,
            // which is one second at speed 2.
            d[axis] = _mm_div_ps(distance, inverse);
        }
        // The rotation mixes the axes, so it has to wait until all three distances are known and
        // must come before they are added to the positions.
        space.Apply(d);
        for (int axis = 0; axis < 3; ++axis) {
            _mm_store_ps(positions[axis] + at, _mm_add_ps(_mm_load_ps(positions[axis] + at), d[axis]));
            float* animated = data.animatedVelocity[axis].Floats() + at;
            _mm_store_ps(animated, _mm_add_ps(_mm_load_ps(animated), _mm_load_ps(data.velocity[axis].Floats() + at)));
        }
    }
}

// ---- Animated properties ---------------------------------------------------------------------

namespace {
// Holds no state of its own: each call receives the system, so one object can serve them all.
class VelocityOverLifetimeProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        // The indices must match the order of the array in Curve, or an animation bound to one
        // axis would drive another.
        list.Add("ParticleVelocityOverLifetime.x.scalar", BindingValueTypeFloat, 0);
        list.Add("ParticleVelocityOverLifetime.y.scalar", BindingValueTypeFloat, 1);
        list.Add("ParticleVelocityOverLifetime.z.scalar", BindingValueTypeFloat, 2);
    }
    float Get(ParticleSystem& system, int32_t index) override
    {
        // An index outside 0 to 2 reads as 0, and Set ignores it.
        const MinMaxCurve* curve = Curve(*system.velocityByAge, index);
        return curve != nullptr ? curve->scalar : 0.0f;
    }
    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        if (MinMaxCurve* curve = Curve(*system.velocityByAge, index))
            ParticleProperty::SetCurveScalar(*curve, value);
    }

private:
    static MinMaxCurve* Curve(ParticleVelocityOverLifetime& module, int32_t index)
    {
        MinMaxCurve* const curves[3] = {&module.velocityX, &module.velocityY, &module.velocityZ};
        return index >= 0 && index < 3 ? curves[index] : nullptr;
    }
};
}  // namespace

ParticlePropertyAccessor& ParticleVelocityOverLifetime::PropertyAccessor()
{
    // Created on the first call and kept until the program ends, so the returned reference stays
    // valid. The language guarantees that concurrent first calls create it only once.
    static VelocityOverLifetimeProperties accessor;
    return accessor;
}
