/*
 * Turns rates and bursts into whole particle counts, step by step. Both evaluations turn a rate
 * into a fractional amount and pass it to EmissionState::Accumulate, which hands out the whole
 * part and keeps the rest for the next step. The state's generator is shared by rate blends and
 * burst counts, so the order and number of draws decide later results.
 */
#include "modules/particles/modules/emission_module.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace {
// One curve value for four equal lanes of age and random value.
float EvalOne(MinMaxCurve& curve, float age, float random)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, curve.Eval4(_mm_set1_ps(age), _mm_set1_ps(random)));
    return lanes[0];
}

// Takes 64 bits so that a sum of two 32-bit counts arrives unwrapped and can still be compared
// with the limit.
uint32_t Saturate(uint64_t count) { return count > EmissionState::MaxCount ? EmissionState::MaxCount : uint32_t(count); }
}  // namespace

// With 0.4 carried and an amount of 2.3, the sum 2.7 gives a rate count of 2, carries 0.7 and sets
// spacing to 1 / 2.3, about 0.43. Bursts join only the returned total and never touch the carried
// part.
uint32_t EmissionState::Accumulate(uint32_t& rateCount, float amount, uint32_t burstTotal)
{
    accumulator += amount;
    // The whole part as a count: NaN and negative parts give 0, parts past the count range
    // its end, so the conversion is always defined.
    const float whole = std::floor(accumulator);
    uint32_t count = 0;
    if (whole >= float(MaxCount))
        count = MaxCount;
    else if (whole > 0.0f)
        count = uint32_t(whole);
    rateCount = count;
    accumulator -= float(count);
    spacing = amount >= Tolerance ? 1.0f / amount : 1.0f;
    return Saturate(uint64_t(count) + burstTotal);
}

EmissionModule::EmissionModule()
{
    enabled = 1;
    rateOverTime.mode = MinMaxCurve::Constant;
    rateOverTime.SetScalar(DefaultRate);
    rateOverDistance.mode = MinMaxCurve::Constant;
    rateOverDistance.SetScalar(0.0f);
}

// A null curve leaves the chosen rate as it was. The other rate is switched off through its
// scalar, which both evaluations test first.
void EmissionModule::TakeFormerRate(int32_t type, const MinMaxCurve* former)
{
    if (type == FormerTimeType) {
        if (former != nullptr)
            rateOverTime = *former;
        rateOverDistance.SetScalar(0.0f);
    } else {
        if (former != nullptr)
            rateOverDistance = *former;
        rateOverTime.SetScalar(0.0f);
        burstCount = 0;
    }
}

void EmissionModule::AfterTransfer()
{
    // Written as "not at least 0" so that NaN lands on 0 as well.
    if (!(rateOverTime.scalar >= 0.0f))
        rateOverTime.scalar = 0.0f;
    rateOverTime.isOptimized = rateOverTime.RebuildOptimized();
    if (!(rateOverDistance.scalar >= 0.0f))
        rateOverDistance.scalar = 0.0f;
    rateOverDistance.isOptimized = rateOverDistance.RebuildOptimized();
    // Must come before the loop, which uses the count to index arrays of four.
    burstCount = BurstsInUse();
    for (int32_t i = 0; i < burstCount; ++i) {
        burstMinCount[i] = std::max(burstMinCount[i], 0);
        burstMaxCount[i] = std::max(burstMaxCount[i], burstMinCount[i]);
    }
}

int32_t EmissionModule::BurstsInUse() const { return std::clamp(burstCount, 0, MaxBursts); }

uint32_t EmissionModule::CountBursts(EmissionState& state, float from, float to) const
{
    uint64_t total = 0;
    const int32_t bursts = BurstsInUse();
    for (int32_t i = 0; i < bursts; ++i) {
        // Half open, so a burst on the border of two adjoining steps fires in the later one only.
        if (!(burstTime[i] >= from && burstTime[i] < to))
            continue;
        // 64-bit, so that a maximum of INT32_MAX still has its successor.
        int64_t count = burstMinCount[i];
        // A minimum of 2 and a maximum of 5 give a limit of 6 and 2 + draw % 4, so 2 to 5. Equal
        // bounds still use up a draw, taken modulo 1.
        const int64_t limit = int64_t(burstMaxCount[i]) + 1;
        if (count < limit)
            count += int64_t(state.Next() % uint64_t(limit - count));
        else if (count > limit)
            count -= int64_t(state.Next() % uint64_t(count - limit));
        total += uint64_t(std::max<int64_t>(count, 0));
    }
    return Saturate(total);
}

uint32_t EmissionModule::ComputeEmission(EmissionState& state, uint32_t& rateCount, float t0, float t1,
                                         float duration)
{
    // Drawn before anything is tested, so a zero rate leaves the generator at the same place for
    // the bursts.
    const float random = state.NextFloat();
    const float a = std::fmax(t0, 0.0f);
    const float b = std::fmax(t1, 0.0f);
    float amount = 0.0f;
    if (rateOverTime.scalar > 0.0f) {
        float end = b;
        float extra = 0.0f;
        if (a > b) {
            // The cycle wrapped during the step: the part after the wrap at its own rate.
            extra = std::fmax(EvalOne(rateOverTime, b / duration, random), 0.0f) * b;
            end = duration;
        }
        // For a step from 4.5 to 0.5 in a cycle of 5 at a constant rate of 10, this adds 0.5 s
        // before the wrap to 0.5 s after it: 5 + 5 = 10.
        amount = std::fmax(EvalOne(rateOverTime, end / duration, random), 0.0f) * (end - a) + extra;
    }
    // The tolerance lets a burst set exactly at the cycle's end fire on the wrap, which the
    // half-open test would otherwise drop.
    const uint32_t bursts = a > b ? Saturate(uint64_t(CountBursts(state, 0.0f, b)) +
                                             CountBursts(state, a, duration + EmissionState::Tolerance))
                                  : CountBursts(state, a, b);
    return state.Accumulate(rateCount, amount, bursts);
}

uint32_t EmissionModule::ComputeDistanceEmission(EmissionState& state, const float (&velocity)[3], float time,
                                                 float step, float duration)
{
    if (rateOverDistance.scalar == 0.0f)
        return 0;
    const float random = state.NextFloat();
    const float speed =
        std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
    // Rate times distance travelled: 2 per unit at velocity (3, 0, 4) for 0.1 s is 2 * 0.1 * 5 = 1
    // particle.
    const float amount = std::fmax(EvalOne(rateOverDistance, time / duration, random), 0.0f) * step * speed;
    uint32_t rateCount = 0;
    return state.Accumulate(rateCount, amount, 0);
}
