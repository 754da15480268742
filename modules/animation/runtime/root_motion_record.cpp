/*
 * Copies, sums and blends frames of root and goal motion, and converts between a frame's delta and
 * its velocities. The masked operations first turn their flags and mask into one Selection and
 * then work group by group, so they agree on what belongs together. A weighted sum needs
 * ClearForSum, then AccumulateWeighted for each source, then FinishWeightedSum with the same flags
 * and mask. The conversions read the record's timeStep, which has to be set beforehand.
 */
#include "modules/animation/runtime/root_motion_record.h"

#include <cmath>

#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float4Slot;
using namespace RotationLanes;

namespace {

constexpr uint32_t RootBit = HumanoidPartMask::RootBit;
constexpr uint32_t Goal0Bit = HumanoidPartMask::FirstGoalBit;
constexpr uint32_t Goal1Bit = HumanoidPartMask::FirstGoalBit + 1;

struct Selection {
    bool root;
    bool final;
    bool goal0;
    bool goal1;
    bool pivot;
};

// copyRoot alone selects the root group but not finalTransform, which needs copyGoals and the root
// bit. With only copyGoals set and a mask holding just goal 0's bit, goal0 and pivot come out true
// and the rest false.
Selection Select(bool copyRoot, bool copyGoals, const HumanoidPartMask& mask)
{
    const bool rootBit = HumanoidPartMask::TestBit(mask, RootBit);
    return Selection{copyRoot || (copyGoals && rootBit), copyGoals && rootBit,
                     copyGoals && HumanoidPartMask::TestBit(mask, Goal0Bit),
                     copyGoals && HumanoidPartMask::TestBit(mask, Goal1Bit), copyGoals};
}

void SetVector(Float4Slot& slot, __m128 v) { _mm_store_ps(&slot.x, v); }
void SetVector(BlobFields::Float3Slot& slot, __m128 v) { _mm_store_ps(&slot.x, v); }

TrsTransform* RootTransforms(RootMotionRecord& r, int32_t i)
{
    TrsTransform* transforms[4] = {&r.deltaTransform, &r.transformB, &r.transformC, &r.transformD};
    return transforms[i];
}
const TrsTransform* RootTransforms(const RootMotionRecord& r, int32_t i)
{
    return RootTransforms(const_cast<RootMotionRecord&>(r), i);
}

void ClearTransform(TrsTransform& t)
{
    t.position = BlobFields::Float3Slot{};
    // A zero quaternion adds nothing to the sum, whereas starting from identity would pull the
    // result toward no rotation. Scale starts at 1 because the sum leaves it alone.
    t.rotation = Float4Slot{0.0f, 0.0f, 0.0f, 0.0f};
    t.scale = BlobFields::Float3Slot{1.0f, 1.0f, 1.0f, 1.0f};
}

// position (x, y, z) and rotation (aligned to the sum) += w source.
void AccumulateTransform(TrsTransform& sum, const TrsTransform& source, __m128 w)
{
    SetVector(sum.position, _mm_add_ps(Load(sum.position), ClearW(_mm_mul_ps(Load(source.position), w))));
    const __m128 rotation = Load(sum.rotation);
    // q and -q are the same rotation, yet opposite signs would cancel: (0, 0, 0, 0.5) plus (0, 0,
    // 0, -1) at weight 0.5 would be zero. Aligned flips the second term and the sum becomes (0, 0,
    // 0, 1).
    SetVector(sum.rotation, _mm_add_ps(rotation, QuaternionLanes::Aligned(_mm_mul_ps(Load(source.rotation), w), rotation)));
}

void AccumulateVector(Float4Slot& sum, const Float4Slot& source, __m128 w)
{
    SetVector(sum, _mm_add_ps(Load(sum), ClearW(_mm_mul_ps(Load(source), w))));
}

// Gives identity the weight the sources lacked. A half turn about y summed at weight 0.25 is (0,
// 0.25, 0, 0); a fill of 0.75 makes it (0, 0.25, 0, 0.75), about (0, 0.316, 0, 0.949) once
// normalised.
void CompleteRotation(TrsTransform& t, float fill)
{
    SetVector(t.rotation, Normalise(_mm_add_ps(Load(t.rotation), _mm_setr_ps(0.0f, 0.0f, 0.0f, fill))));
}

__m128 Lerp(__m128 a, __m128 b, __m128 w) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w)); }

void BlendTransform(TrsTransform& t, const TrsTransform& other, __m128 w)
{
    SetVector(t.position, Lerp(Load(t.position), Load(other.position), w));
    SetVector(t.scale, Lerp(Load(t.scale), Load(other.scale), w));
    const __m128 q = Load(t.rotation);
    SetVector(t.rotation, Normalise(Lerp(q, QuaternionLanes::Aligned(Load(other.rotation), q), w)));
}

float Max(float a, float b) { return a > b ? a : b; }

}  // namespace

void RootMotionRecord::Init(RootMotionRecord& record) { record = RootMotionRecord{}; }

void RootMotionRecord::ClearForSum(RootMotionRecord& record)
{
    // The reset below would wipe the time step, which the velocity conversions still need.
    const float timeStep = record.timeStep;
    record = RootMotionRecord{};
    record.timeStep = timeStep;
    for (int32_t i = 0; i < 4; ++i)
        ClearTransform(*RootTransforms(record, i));
    ClearTransform(record.goal0Transform);
    ClearTransform(record.goal1Transform);
    ClearTransform(record.finalTransform);
}

void RootMotionRecord::CopyMasked(RootMotionRecord& destination, const RootMotionRecord& source, bool copyRoot,
                                  bool copyGoals, const HumanoidPartMask& mask)
{
    const Selection selected = Select(copyRoot, copyGoals, mask);
    if (selected.root) {
        destination.linearVelocity = source.linearVelocity;
        destination.angularVelocity = source.angularVelocity;
        destination.extraValue = source.extraValue;
        for (int32_t i = 0; i < 4; ++i)
            *RootTransforms(destination, i) = *RootTransforms(source, i);
    }
    if (selected.final)
        destination.finalTransform = source.finalTransform;
    if (selected.goal0) {
        destination.goal0Transform = source.goal0Transform;
        destination.goal0LimitA = source.goal0LimitA;
        destination.goal0LimitB = source.goal0LimitB;
    }
    if (selected.goal1) {
        destination.goal1Transform = source.goal1Transform;
        destination.goal1LimitA = source.goal1LimitA;
        destination.goal1LimitB = source.goal1LimitB;
    }
    if (selected.pivot)
        destination.pivotBlend = source.pivotBlend;
}

void RootMotionRecord::AccumulateWeighted(RootMotionRecord& accumulator, const RootMotionRecord& source, float w,
                                          bool copyRoot, bool copyGoals, const HumanoidPartMask& mask)
{
    const Selection selected = Select(copyRoot, copyGoals, mask);
    const __m128 weight = _mm_set1_ps(w);
    if (selected.root) {
        AccumulateVector(accumulator.linearVelocity, source.linearVelocity, weight);
        AccumulateVector(accumulator.angularVelocity, source.angularVelocity, weight);
        accumulator.extraValue += w * source.extraValue;
        for (int32_t i = 0; i < 4; ++i)
            AccumulateTransform(*RootTransforms(accumulator, i), *RootTransforms(source, i), weight);
    }
    if (selected.final)
        AccumulateTransform(accumulator.finalTransform, source.finalTransform, weight);
    if (selected.goal0) {
        AccumulateTransform(accumulator.goal0Transform, source.goal0Transform, weight);
        // Goal speeds ignore the weight: even a source at weight 0 can raise them.
        accumulator.goal0LimitA = Max(accumulator.goal0LimitA, source.goal0LimitA);
        accumulator.goal0LimitB = Max(accumulator.goal0LimitB, source.goal0LimitB);
    }
    if (selected.goal1) {
        AccumulateTransform(accumulator.goal1Transform, source.goal1Transform, weight);
        accumulator.goal1LimitA = Max(accumulator.goal1LimitA, source.goal1LimitA);
        accumulator.goal1LimitB = Max(accumulator.goal1LimitB, source.goal1LimitB);
    }
    if (selected.pivot)
        accumulator.pivotBlend += w * source.pivotBlend;
}

void RootMotionRecord::FinishWeightedSum(RootMotionRecord& accumulator, bool copyRoot, bool copyGoals,
                                         const HumanoidPartMask& mask, float totalWeight)
{
    // A group that was summed but is not selected here would keep an unnormalised rotation.
    // Velocities and positions are not divided by the total, so a position of 2 summed at total
    // weight 0.5 stays 1. A second call would divide extraValue and pivotBlend again.
    const Selection selected = Select(copyRoot, copyGoals, mask);
    float fill = 1.0f - totalWeight;
    // A total of 0.4 leaves 0.6 for identity; a total of 1.3 would give -0.3 and is held at 0.
    fill = fill < 0.0f ? 0.0f : (fill > 1.0f ? 1.0f : fill);
    if (selected.root) {
        if (totalWeight > 0.0f)
            accumulator.extraValue /= totalWeight;
        for (int32_t i = 0; i < 4; ++i)
            CompleteRotation(*RootTransforms(accumulator, i), fill);
    }
    if (copyGoals) {
        if (selected.final)
            CompleteRotation(accumulator.finalTransform, fill);
        if (selected.goal0)
            CompleteRotation(accumulator.goal0Transform, fill);
        if (selected.goal1)
            CompleteRotation(accumulator.goal1Transform, fill);
        if (totalWeight > PivotWeightEpsilon)
            accumulator.pivotBlend /= totalWeight;
    }
}

void RootMotionRecord::Blend(RootMotionRecord& record, const RootMotionRecord& other, float w, bool copyRoot,
                             bool copyGoals, const HumanoidPartMask& mask)
{
    // Full weight replaces the selected groups outright, goal speeds included: with 2 in record
    // and 1 in other, w = 0.9 keeps 2 while w = 1 gives 1.
    if (w >= 1.0f) {
        CopyMasked(record, other, copyRoot, copyGoals, mask);
        return;
    }
    const Selection selected = Select(copyRoot, copyGoals, mask);
    const __m128 weight = _mm_set1_ps(w);
    const auto lerp = [w](float a, float b) { return a + (b - a) * w; };
    if (selected.root) {
        SetVector(record.linearVelocity, Lerp(Load(record.linearVelocity), Load(other.linearVelocity), weight));
        SetVector(record.angularVelocity, Lerp(Load(record.angularVelocity), Load(other.angularVelocity), weight));
        record.extraValue = lerp(record.extraValue, other.extraValue);
        for (int32_t i = 0; i < 4; ++i)
            BlendTransform(*RootTransforms(record, i), *RootTransforms(other, i), weight);
    }
    if (selected.final)
        BlendTransform(record.finalTransform, other.finalTransform, weight);
    if (selected.goal0) {
        BlendTransform(record.goal0Transform, other.goal0Transform, weight);
        record.goal0LimitA = Max(record.goal0LimitA, other.goal0LimitA);
        record.goal0LimitB = Max(record.goal0LimitB, other.goal0LimitB);
    }
    if (selected.goal1) {
        BlendTransform(record.goal1Transform, other.goal1Transform, weight);
        record.goal1LimitA = Max(record.goal1LimitA, other.goal1LimitA);
        record.goal1LimitB = Max(record.goal1LimitB, other.goal1LimitB);
    }
    if (selected.pivot)
        record.pivotBlend = lerp(record.pivotBlend, other.pivotBlend);
}

void RootMotionRecord::VelocitiesFromDelta(RootMotionRecord& record, const TrsTransform& delta)
{
    record.linearVelocity = DivideByTimeStep(Float4Slot{delta.position.x, delta.position.y, delta.position.z, 0.0f},
                                             record.timeStep);
    record.angularVelocity = QuaternionLogScaled(delta.rotation, record.timeStep);
}

TrsTransform RootMotionRecord::DeltaFromVelocities(const RootMotionRecord& record)
{
    TrsTransform delta;
    const Float4Slot position = ScaleByTimeStep(record.linearVelocity, record.timeStep);
    delta.position = BlobFields::Float3Slot{position.x, position.y, position.z, 0.0f};
    // Angles past a half turn do not survive the round trip, only the orientation does:
    // QuaternionLogScaled stores a turn of 270 degrees as 90 degrees the other way.
    delta.rotation = QuaternionExpScaled(record.angularVelocity, record.timeStep);
    return delta;
}

Float4Slot QuaternionExpScaled(const Float4Slot& v, float t)
{
    const __m128 r = ClearW(_mm_mul_ps(Load(v), _mm_set1_ps(t)));
    const float a = std::sqrt(_mm_cvtss_f32(Dot3(r, r)));
    // The negated comparison also catches NaN, and it keeps the division by a further down from
    // seeing zero.
    if (!(a > 0.0f))
        return Float4Slot{0.0f, 0.0f, 0.0f, 1.0f};
    // sin and cos of a / 2 from the tangent of a / 4, which stays finite below a full turn.
    const float h = _mm_cvtss_f32(HalfAngleTangent(_mm_set_ss(0.5f * a)));
    // With h = tan(a / 4), the sine of a / 2 is 2h / (1 + h h) and its cosine (1 - h h) / (1 + h
    // h). A half turn gives h = 1, hence sine 1 and cosine 0.
    const float denominator = 1.0f / (1.0f + h * h);
    const float sine = 2.0f * h * denominator;
    const float cosine = (1.0f - h * h) * denominator;
    return Store(WithW(_mm_mul_ps(r, _mm_set1_ps(sine / a)), _mm_set1_ps(cosine)));
}

Float4Slot QuaternionLogScaled(const Float4Slot& q, float t)
{
    __m128 unit = Normalise(Load(q));
    // q and -q turn alike: the log is taken of the one with w >= 0, the shorter way round.
    unit = QuaternionLanes::Aligned(unit, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
    // s is the sine of half the angle. It is 0 for identity, which has no axis to divide out, so
    // that case returns zero velocity.
    const float s = std::sqrt(_mm_cvtss_f32(Dot3(unit, unit)));
    if (t == 0.0f || !(s > 0.0f))
        return Float4Slot{0.0f, 0.0f, 0.0f, 0.0f};
    const float w = _mm_cvtss_f32(Splat<3>(unit));
    // For a half turn w is 0; the tiny divisor then makes the ratio huge but finite, so the arc
    // tangent comes out near pi / 2 and angle near pi.
    const float angle = 2.0f * _mm_cvtss_f32(ArcTangent(_mm_set_ss(s / (w > 0.0f ? w : 1.0e-12f))));
    // Dividing by s makes the axis unit length. A quarter turn about y, (0, 0.7071, 0, 0.7071),
    // has angle 1.5708, and with t = 0.5 lane y becomes 3.1416.
    return Store(ClearW(_mm_mul_ps(unit, _mm_set1_ps(angle / (s * t)))));
}

Float4Slot ScaleByTimeStep(const Float4Slot& v, float timeStep)
{
    return Store(_mm_mul_ps(Load(v), _mm_set1_ps(timeStep)));
}

Float4Slot DivideByTimeStep(const Float4Slot& v, float timeStep)
{
    // Only an exact zero is caught; dividing by it would give infinity or, for a zero lane, NaN,
    // which later sums and blends would carry on.
    if (timeStep == 0.0f)
        return Float4Slot{0.0f, 0.0f, 0.0f, 0.0f};
    return Store(_mm_div_ps(Load(v), _mm_set1_ps(timeStep)));
}
