/*
 * Does pose algebra on whole humanoid poses: root and goal transforms, body and finger values, and
 * bone offsets. Transforms are composed, so operand order matters for them, while the scalar
 * values are simply added, scaled or subtracted. Subtract yields the motion that Add puts back on
 * top of the second operand, at unit scale. Accumulate builds a weighted sum whose rotations stay
 * unnormalised, whereas the masked blend and add store finished rotations and touch only parts
 * whose mask bit is set. Mirror gathers its whole result in locals before it writes.
 */
#include "modules/animation/runtime/humanoid_pose_arithmetic.h"

#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace RotationLanes;

namespace {

// The blocks must follow each other without a gap: the centre block's twelve values run from 6 to
// 17, the legs 18 + 8 = 26 and 26 + 8 = 34, the arms 34 + 9 = 43 and 43 + 9 = 52. Mirror fills its
// buffer block by block, so a body DoF outside them would never get a value.
constexpr int32_t LegBlock = 18;
constexpr int32_t OtherLegBlock = 26;
constexpr int32_t LegBlockSize = 8;
constexpr int32_t ArmBlock = 34;
constexpr int32_t OtherArmBlock = 43;
constexpr int32_t ArmBlockSize = 9;
constexpr int32_t CentreBlock = 6;

// Each store writes four floats starting at x and needs a 16-byte aligned address, so every member
// of TrsTransform must have a fourth lane that may be overwritten.
void StoreTransform(TrsTransform& out, const Transform& t)
{
    _mm_store_ps(&out.position.x, t.position);
    _mm_store_ps(&out.rotation.x, t.rotation);
    _mm_store_ps(&out.scale.x, t.scale);
}

// Scales a transform's motion by w. Only the xyz lanes of the quaternion are multiplied; the real
// lane is kept and the result normalised, so the angle does not follow w exactly: a 90 degree turn
// at 0.5 has lanes 0.354 and 0.707 and comes out near 53 degrees. A negative w turns the other
// way. The source's scale is dropped for 1.
Transform Weighted(const TrsTransform& t, __m128 w)
{
    const __m128 rotation = Load(t.rotation);
    return Transform{_mm_mul_ps(Load(t.position), w), Normalise(WithW(_mm_mul_ps(rotation, w), rotation)),
                     _mm_set1_ps(1.0f)};
}

// Position (2, 1, 3) becomes (-2, 1, 3); a turn about x is kept and turns about y or z change
// direction. Scale has no side and passes through.
Transform Reflected(const TrsTransform& t)
{
    return Transform{_mm_mul_ps(Load(t.position), Load(HumanoidMirror::MirrorPosition)),
                     _mm_mul_ps(Load(t.rotation), Load(HumanoidMirror::MirrorRotation)), Load(t.scale)};
}

}  // namespace

// Applies b in the frame of a, so swapping a and b changes the root and goals but not the values.
// Each slot is computed from the same slot of the inputs before it is stored, which lets out be a
// or b.
void HumanoidPose::Add(HumanoidPose& out, const HumanoidPose& a, const HumanoidPose& b)
{
    StoreTransform(out.root, Compose(Load(a.root), Load(b.root)));
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal)
        StoreTransform(out.goals[goal].target, Compose(Load(a.goals[goal].target), Load(b.goals[goal].target)));
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        out.bodyValues[dof] = a.bodyValues[dof] + b.bodyValues[dof];
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        out.hands[0].fingerValues[dof] = a.hands[0].fingerValues[dof] + b.hands[0].fingerValues[dof];
        out.hands[1].fingerValues[dof] = a.hands[1].fingerValues[dof] + b.hands[1].fingerValues[dof];
    }
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k)
        _mm_store_ps(&out.boneOffsets[k].x, _mm_add_ps(Load(a.boneOffsets[k]), Load(b.boneOffsets[k])));
}

// Scales a pose as a difference from rest, which suits the result of Subtract. Root and goals go
// through Weighted and so leave with unit scale.
void HumanoidPose::Weight(HumanoidPose& out, const HumanoidPose& pose, float w)
{
    const __m128 weight = _mm_set1_ps(w);
    StoreTransform(out.root, Weighted(pose.root, weight));
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal)
        StoreTransform(out.goals[goal].target, Weighted(pose.goals[goal].target, weight));
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        out.bodyValues[dof] = pose.bodyValues[dof] * w;
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        out.hands[0].fingerValues[dof] = pose.hands[0].fingerValues[dof] * w;
        out.hands[1].fingerValues[dof] = pose.hands[1].fingerValues[dof] * w;
    }
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k)
        _mm_store_ps(&out.boneOffsets[k].x, _mm_mul_ps(Load(pose.boneOffsets[k]), weight));
}

// Gives the pose d for which Add(b, d) returns to a, as long as b's root and goals have unit
// scale, since scale is not part of the difference.
void HumanoidPose::Subtract(HumanoidPose& out, const HumanoidPose& a, const HumanoidPose& b)
{
    // The offset is expressed in the frame of from. With from at (1, 0, 0) turned 90 degrees about
    // z and to at (1, 2, 0), the offset (0, 2, 0) is turned back to (2, 0, 0); composing turns it
    // forward again and reaches to. The conjugate is the inverse only for a unit quaternion, so
    // from.rotation must be normalised.
    const auto difference = [](const TrsTransform& from, const TrsTransform& to) {
        const __m128 inverse = Conjugate(Load(from.rotation));
        return Transform{Rotate(inverse, _mm_sub_ps(Load(to.position), Load(from.position))),
                         Multiply(inverse, Load(to.rotation)), _mm_set1_ps(1.0f)};
    };
    // b goes first because it is the frame the difference is measured from.
    StoreTransform(out.root, difference(b.root, a.root));
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal)
        StoreTransform(out.goals[goal].target, difference(b.goals[goal].target, a.goals[goal].target));
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        out.bodyValues[dof] = a.bodyValues[dof] - b.bodyValues[dof];
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        out.hands[0].fingerValues[dof] = a.hands[0].fingerValues[dof] - b.hands[0].fingerValues[dof];
        out.hands[1].fingerValues[dof] = a.hands[1].fingerValues[dof] - b.hands[1].fingerValues[dof];
    }
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k)
        _mm_store_ps(&out.boneOffsets[k].x, _mm_sub_ps(Load(a.boneOffsets[k]), Load(b.boneOffsets[k])));
}

namespace {

// Adds one weighted transform to a running sum. The sum's scale and the fourth lane of its
// position stay as they were.
void AccumulateTransform(TrsTransform& sum, const TrsTransform& t, __m128 w)
{
    const __m128 position = Load(sum.position);
    _mm_store_ps(&sum.position.x, WithW(_mm_add_ps(position, _mm_mul_ps(Load(t.position), w)), position));
    // q and -q are the same turn, so the new rotation is aligned with the sum first; otherwise two
    // nearly equal turns could cancel. The sum is not normalised here, because that would change
    // the share of the terms already added.
    const __m128 rotation = Load(sum.rotation);
    _mm_store_ps(&sum.rotation.x,
                 _mm_add_ps(rotation, _mm_mul_ps(QuaternionLanes::Aligned(Load(t.rotation), rotation), w)));
}

// The xyz lanes of v + a w, lane w of v kept.
__m128 AddScaledXyz(__m128 v, __m128 a, __m128 w) { return WithW(_mm_add_ps(v, _mm_mul_ps(a, w)), v); }

// Interpolates lane by lane: from x = 2 to x = 6 at w = 0.25 gives 3. The rotation is a normalised
// linear blend, which follows the shorter arc once the target is aligned, though not at constant
// angular speed.
Transform Lerped(const TrsTransform& from, const TrsTransform& to, __m128 w)
{
    const __m128 p = Load(from.position);
    const __m128 s = Load(from.scale);
    const __m128 q = Load(from.rotation);
    const __m128 target = QuaternionLanes::Aligned(Load(to.rotation), q);
    return Transform{_mm_add_ps(p, _mm_mul_ps(_mm_sub_ps(Load(to.position), p), w)),
                     Normalise(_mm_add_ps(q, _mm_mul_ps(_mm_sub_ps(target, q), w))),
                     _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(Load(to.scale), s), w))};
}

// Puts a weighted motion on top of base, in base's own frame. The offset is scaled by base before
// it is turned: position (1, 0, 0) at weight 0.5 under a base scale of 2 moves one unit along
// base's x axis. The turn is weighted as in Weighted, and the scale of t is ignored.
Transform AddedWeighted(const TrsTransform& base, const TrsTransform& t, __m128 w)
{
    const Transform b = Load(base);
    const __m128 rotation = Load(t.rotation);
    return Transform{_mm_add_ps(b.position, Rotate(b.rotation, _mm_mul_ps(b.scale, _mm_mul_ps(Load(t.position), w)))),
                     Multiply(b.rotation, Normalise(WithW(_mm_mul_ps(rotation, w), rotation))), b.scale};
}

bool Masked(const HumanoidPartMask& mask, uint32_t bit) { return HumanoidPartMask::TestBit(mask, bit); }

}  // namespace

// Adds w times pose to sum, which must hold a valid start value before the first call. Weights are
// neither clamped nor totalled here, so the caller has to track their total and normalise the root
// and goal rotations once the last pose is in.
void HumanoidPose::Accumulate(HumanoidPose& sum, const HumanoidPose& pose, float w)
{
    const __m128 weight = _mm_set1_ps(w);
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        sum.bodyValues[dof] += w * pose.bodyValues[dof];
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        sum.hands[0].fingerValues[dof] += w * pose.hands[0].fingerValues[dof];
        sum.hands[1].fingerValues[dof] += w * pose.hands[1].fingerValues[dof];
    }
    AccumulateTransform(sum.root, pose.root, weight);
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal)
        AccumulateTransform(sum.goals[goal].target, pose.goals[goal].target, weight);
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k)
        _mm_store_ps(&sum.boneOffsets[k].x, AddScaledXyz(Load(sum.boneOffsets[k]), Load(pose.boneOffsets[k]), weight));
}

// Moves the masked parts of inOut towards pose; parts whose bit is clear keep their exact bits.
void HumanoidPose::BlendMasked(HumanoidPose& inOut, const HumanoidPose& pose, float w, const HumanoidPartMask& mask)
{
    // Written as a negated test so that a NaN weight also leaves the pose untouched.
    if (!(w > 0.0f))
        return;
    // From 1 upwards the parts are copied exactly, without rounding or renormalising, and a weight
    // above 1 does not overshoot.
    const bool copy = w >= 1.0f;
    const __m128 weight = _mm_set1_ps(w);
    // At w = 0.25, v = 0.2 and a = 1 give 0.25 + 0.15 = 0.4.
    const auto value = [&](float& v, float a) { v = copy ? a : a * w + v * (1.0f - w); };
    const auto transform = [&](TrsTransform& v, const TrsTransform& a) {
        if (copy)
            v = a;
        else
            StoreTransform(v, Lerped(v, a, weight));
    };
    if (Masked(mask, HumanoidPartMask::RootBit))
        transform(inOut.root, pose.root);
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof) {
        if (Masked(mask, HumanoidPartMask::FirstBodyDofBit + uint32_t(dof)))
            value(inOut.bodyValues[dof], pose.bodyValues[dof]);
    }
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal) {
        if (Masked(mask, HumanoidPartMask::FirstGoalBit + uint32_t(goal)))
            transform(inOut.goals[goal].target, pose.goals[goal].target);
    }
    // One bit covers all the finger values of a hand; single fingers cannot be masked.
    for (uint32_t hand = 0; hand < 2; ++hand) {
        if (!Masked(mask, HumanoidPartMask::FirstHandBit + hand))
            continue;
        for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof)
            value(inOut.hands[hand].fingerValues[dof], pose.hands[hand].fingerValues[dof]);
    }
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k) {
        if (!Masked(mask, HumanoidPartMask::FirstTranslationBit + uint32_t(k)))
            continue;
        const __m128 v = Load(inOut.boneOffsets[k]);
        const __m128 a = Load(pose.boneOffsets[k]);
        _mm_store_ps(&inOut.boneOffsets[k].x,
                     copy ? a : _mm_add_ps(_mm_mul_ps(a, weight), _mm_mul_ps(v, _mm_set1_ps(1.0f - w))));
    }
}

// Layers pose over inOut for the masked parts. Unlike BlendMasked there is no upper limit: a
// weight of 2 adds the values twice. Zero, negative and NaN weights do nothing, whereas Accumulate
// would apply a negative one.
void HumanoidPose::AddMasked(HumanoidPose& inOut, const HumanoidPose& pose, float w, const HumanoidPartMask& mask)
{
    if (!(w > 0.0f))
        return;
    const __m128 weight = _mm_set1_ps(w);
    if (Masked(mask, HumanoidPartMask::RootBit))
        StoreTransform(inOut.root, AddedWeighted(inOut.root, pose.root, weight));
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof) {
        if (Masked(mask, HumanoidPartMask::FirstBodyDofBit + uint32_t(dof)))
            inOut.bodyValues[dof] += w * pose.bodyValues[dof];
    }
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal) {
        if (Masked(mask, HumanoidPartMask::FirstGoalBit + uint32_t(goal)))
            StoreTransform(inOut.goals[goal].target,
                           AddedWeighted(inOut.goals[goal].target, pose.goals[goal].target, weight));
    }
    for (uint32_t hand = 0; hand < 2; ++hand) {
        if (!Masked(mask, HumanoidPartMask::FirstHandBit + hand))
            continue;
        for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof)
            inOut.hands[hand].fingerValues[dof] += w * pose.hands[hand].fingerValues[dof];
    }
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k) {
        if (Masked(mask, HumanoidPartMask::FirstTranslationBit + uint32_t(k)))
            _mm_store_ps(&inOut.boneOffsets[k].x,
                         AddScaledXyz(Load(inOut.boneOffsets[k]), Load(pose.boneOffsets[k]), weight));
    }
}

void HumanoidPose::Mirror(HumanoidPose& out, const HumanoidPose& pose)
{
    using namespace HumanoidMirror;
    // Read every exchanged part before writing, so that out may be pose.
    const float* body = pose.bodyValues;
    // Starts uninitialised: the loops below must between them write every body DoF.
    float mirrored[HumanTables::BodyDofCount];
    // Of each three values the first is kept and the other two are negated, so DoF 0 and 3 stay.
    for (int32_t dof = 0; dof < CentreBlock; ++dof)
        mirrored[dof] = (dof % 3 == 0) ? body[dof] : body[dof] * SpineFactor;
    for (int32_t dof = 0; dof < 12; ++dof)
        mirrored[CentreBlock + dof] = body[CentreBlock + dof] * MirrorCentreFactors[dof];
    // Left and right limbs exchange values without a sign change: DoF 21 receives 29, and 29
    // receives 21.
    for (int32_t i = 0; i < LegBlockSize; ++i) {
        mirrored[LegBlock + i] = body[OtherLegBlock + i];
        mirrored[OtherLegBlock + i] = body[LegBlock + i];
    }
    for (int32_t i = 0; i < ArmBlockSize; ++i) {
        mirrored[ArmBlock + i] = body[OtherArmBlock + i];
        mirrored[OtherArmBlock + i] = body[ArmBlock + i];
    }

    Transform goals[HumanTables::GoalCount];
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal) {
        // Goals come in pairs 0-1 and 2-3: goal ^ 1 is the twin.
        goals[goal] = Reflected(pose.goals[goal ^ 1].target);
        // Multiplied on the right, the correction acts in the goal's own frame. For a foot,
        // mirroring twice multiplies by the reflected correction (0, 0, -1, 0) and then by (0, 0,
        // 1, 0), whose product is the identity.
        const __m128 correction = Load(goal < 2 ? FootGoalCorrection : HandGoalCorrection);
        goals[goal].rotation = Normalise(Multiply(goals[goal].rotation, correction));
    }
    const Transform root = Reflected(pose.root);

    float fingers[2][HumanTables::HandDofCount];
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        fingers[0][dof] = pose.hands[1].fingerValues[dof];
        fingers[1][dof] = pose.hands[0].fingerValues[dof];
    }
    // TranslationMirror is indexed by k and has seven entries, so TranslationDofCount must not
    // exceed 7. Entry 5 reads offset 6 and negates its x.
    __m128 translations[HumanTables::TranslationDofCount];
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k)
        translations[k] = _mm_mul_ps(Load(pose.boneOffsets[TranslationMirror[k]]), Load(MirrorPosition));

    // When out is pose, the source is overwritten from here on; any new read of pose belongs above
    // this line.
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        out.bodyValues[dof] = mirrored[dof];
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal)
        StoreTransform(out.goals[goal].target, goals[goal]);
    StoreTransform(out.root, root);
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        out.hands[0].fingerValues[dof] = fingers[0][dof];
        out.hands[1].fingerValues[dof] = fingers[1][dof];
    }
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k)
        _mm_store_ps(&out.boneOffsets[k].x, translations[k]);
}
