#include "modules/animation/runtime/humanoid_pose_arithmetic.h"

#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace RotationLanes;

namespace {

constexpr int32_t LegBlock = 18;
constexpr int32_t OtherLegBlock = 26;
constexpr int32_t LegBlockSize = 8;
constexpr int32_t ArmBlock = 34;
constexpr int32_t OtherArmBlock = 43;
constexpr int32_t ArmBlockSize = 9;
constexpr int32_t CentreBlock = 6;

void StoreTransform(TrsTransform& out, const Transform& t)
{
    _mm_store_ps(&out.position.x, t.position);
    _mm_store_ps(&out.rotation.x, t.rotation);
    _mm_store_ps(&out.scale.x, t.scale);
}

Transform Weighted(const TrsTransform& t, __m128 w)
{
    const __m128 rotation = Load(t.rotation);
    return Transform{_mm_mul_ps(Load(t.position), w), Normalise(WithW(_mm_mul_ps(rotation, w), rotation)),
                     _mm_set1_ps(1.0f)};
}

Transform Reflected(const TrsTransform& t)
{
    return Transform{_mm_mul_ps(Load(t.position), Load(HumanoidMirror::MirrorPosition)),
                     _mm_mul_ps(Load(t.rotation), Load(HumanoidMirror::MirrorRotation)), Load(t.scale)};
}

}  // namespace

void HumanoidPoseAdd(HumanoidPose& out, const HumanoidPose& a, const HumanoidPose& b)
{
    StoreTransform(out.root, Compose(Load(a.root), Load(b.root)));
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal)
        StoreTransform(out.goals[goal].transform, Compose(Load(a.goals[goal].transform), Load(b.goals[goal].transform)));
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        out.bodyDof[dof] = a.bodyDof[dof] + b.bodyDof[dof];
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        out.firstHandPose.dof[dof] = a.firstHandPose.dof[dof] + b.firstHandPose.dof[dof];
        out.secondHandPose.dof[dof] = a.secondHandPose.dof[dof] + b.secondHandPose.dof[dof];
    }
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k)
        _mm_store_ps(&out.translationDof[k].x, _mm_add_ps(Load(a.translationDof[k]), Load(b.translationDof[k])));
}

void HumanoidPoseScale(HumanoidPose& out, const HumanoidPose& pose, float w)
{
    const __m128 weight = _mm_set1_ps(w);
    StoreTransform(out.root, Weighted(pose.root, weight));
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal)
        StoreTransform(out.goals[goal].transform, Weighted(pose.goals[goal].transform, weight));
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        out.bodyDof[dof] = pose.bodyDof[dof] * w;
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        out.firstHandPose.dof[dof] = pose.firstHandPose.dof[dof] * w;
        out.secondHandPose.dof[dof] = pose.secondHandPose.dof[dof] * w;
    }
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k)
        _mm_store_ps(&out.translationDof[k].x, _mm_mul_ps(Load(pose.translationDof[k]), weight));
}

void HumanoidPoseMirror(HumanoidPose& out, const HumanoidPose& pose)
{
    using namespace HumanoidMirror;
    // Read every exchanged part before writing, so that out may be pose.
    const float* body = pose.bodyDof;
    float mirrored[HumanTables::BodyDofCount];
    for (int32_t dof = 0; dof < CentreBlock; ++dof)
        mirrored[dof] = (dof % 3 == 0) ? body[dof] : body[dof] * SpineFactor;
    for (int32_t dof = 0; dof < 12; ++dof)
        mirrored[CentreBlock + dof] = body[CentreBlock + dof] * MirrorCentreFactors[dof];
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
        goals[goal] = Reflected(pose.goals[goal ^ 1].transform);
        const __m128 correction = Load(goal < 2 ? FootGoalCorrection : HandGoalCorrection);
        goals[goal].rotation = Normalise(Multiply(goals[goal].rotation, correction));
    }
    const Transform root = Reflected(pose.root);

    float fingers[2][HumanTables::HandDofCount];
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        fingers[0][dof] = pose.secondHandPose.dof[dof];
        fingers[1][dof] = pose.firstHandPose.dof[dof];
    }
    __m128 translations[HumanTables::TranslationDofCount];
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k)
        translations[k] = _mm_mul_ps(Load(pose.translationDof[TranslationMirror[k]]), Load(MirrorPosition));

    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        out.bodyDof[dof] = mirrored[dof];
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal)
        StoreTransform(out.goals[goal].transform, goals[goal]);
    StoreTransform(out.root, root);
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        out.firstHandPose.dof[dof] = fingers[0][dof];
        out.secondHandPose.dof[dof] = fingers[1][dof];
    }
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k)
        _mm_store_ps(&out.translationDof[k].x, translations[k]);
}
