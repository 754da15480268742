// The animation controller's sampling of one clip onto its hierarchy, through a set of records
// of its own so that the main evaluation keeps its state.

#include "modules/animation/binding/clip_set.h"
#include "modules/animation/binding/clip_set_bindings.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/labelled_blob_allocator.h"
#include "modules/animation/controller/single_clip_controller.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/clip_root_motion.h"
#include "modules/animation/runtime/clip_sampling.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

// Undriven values take their defaults unflagged, as a state that writes its defaults leaves them.
constexpr bool DefaultsDriven = false;

// The clip at time onto the set's bound values and, for a humanoid, its human pose: as the
// single-clip controller's state plays it at speed 1. False when the clip has no sampled data
// or the memory for sampling is refused.
bool EvaluateClip(const AnimationClip& clip, float time, ControllerEvaluationSet& set)
{
    const ClipRuntimeDefinition* data = clip.GetRuntime();
    if (data == nullptr || data->clipData.IsNull() || set.clipTableCount == 0 || set.workspace.values == nullptr)
        return false;
    const uint32_t count = ClipData::CurveCount(*data);
    LabelledBlobAllocator temporary(MemoryLabel::LabelTempThread);
    ClipSampleCache* cache = ClipSampleCache::CreateForTotal(*data->clipData, count, temporary);
    ClipSampleBuffer* sampled = ClipSampleBuffer::Create(count, temporary);
    const bool made = cache != nullptr && sampled != nullptr;
    if (made) {
        const float length = clip.GetRuntimeLength();
        const float normalized = length != 0.0f ? time / length : 0.0f;
        float fraction = 0.0f;
        int32_t cycles = 0;
        const float clipTime = ClipTime(normalized, data->startTime, data->stopTime, data->parameterC,
                                        clip.GetRuntimeFlag1(), 1.0f, fraction, cycles, normalized < 0.0f);
        ClipData::Sample(*data->clipData, clipTime, *cache, *sampled);
        const SetValueBinding& binding = *set.bindings->valueBinding;
        ValueSetKernels::SetFromCurves(*binding.defaultValues, sampled->values, count, set.clipTable[0].binding,
                                       ClipSetRuntime::ObjectTableStride, *set.workspace.values, *set.workspace.mask,
                                       DefaultsDriven);
        if (set.IsHumanoid() && set.workspace.motion != nullptr) {
            ClipPlayback playback;
            playback.currentTime = playback.previousTime = normalized;
            RootMotionRecord::Init(*set.workspace.motion);
            ClipRootMotion::Compute(*data, playback, sampled->values, sampled->values, *set.workspace.motion, true);
            HumanoidPose::Init(*set.rigScratch->targetPose);
            HumanoidPose::EvaluateClip(*data, playback, sampled->values, *set.workspace.motion,
                                       *set.rigScratch->targetPose);
        }
    }
    ClipSampleBuffer::Release(sampled, temporary);
    ClipSampleCache::Release(cache, temporary);
    return made;
}

// The humanoid's pose as the write stage's steps make it: retargeted onto the skeleton,
// solved and placed into the rig pose, and written to the skeleton's transforms.
void WriteHumanoidPose(ControllerEvaluationSet& set)
{
    set.ikEnabled = 1;
    set.RetargetHumanoid(true);
    set.SolveHumanoidIK();
    set.WriteHumanoidPose();
}

}  // namespace

int32_t AnimationController::SampleClip(AnimationClip& clip, float time)
{
    if (clip.IsLegacy() || GetControllerAsset() == nullptr)
        return 0;
    ReleaseSamplingSet();
    const RigAsset* rig = GetHumanoidRig();
    const RigDefinition* rigDefinition = rig != nullptr ? rig->GetDefinition() : nullptr;
    Transform* root = GetTransformOfObject(this);
    Transform* bindingRoot = GetBindingRoot();
    if ((rigDefinition == nullptr && transformHierarchy == 0) || root == nullptr || bindingRoot == nullptr ||
        !samplingSet.Initialise(rigDefinition, *root, *bindingRoot, transformHierarchy == 0))
        return 0;
    if (!clip.HasHumanoidCurves()) {
        if (!samplingSet.RetargetsHumanoid())
            return 0;
        // The default human pose: every value 0 at an identity root.
        HumanoidPose::Init(*samplingSet.rigScratch->targetPose);
        WriteHumanoidPose(samplingSet);
        Transform::SendDeferredChanges(root);
        return 0;
    }

    // The controller that plays the clip alone and the clip's binding set live in the sampling
    // set's binding arena, one block for the records that point at each other, beside the
    // bindings made from them.
    samplingSet.bindingArena.Reserve(ControllerEvaluationSet::BindingBlockSize);
    AnimationClip* only = &clip;
    const ControllerDefinition* definition = SingleClipController::Build(clip.GetName(), samplingSet.bindingArena);
    const ClipSet* clipSet =
        definition != nullptr ? ClipSets::CreateClipSetForController(definition, &only, 1, samplingSet.bindingArena)
                              : nullptr;
    if (clipSet == nullptr || !samplingSet.Bind(*clipSet, *root, definition, transformHierarchy == 0, false) ||
        !EvaluateClip(clip, time, samplingSet)) {
        ReleaseSamplingSet();
        return 0;
    }
    if (samplingSet.IsHumanoid())
        WriteHumanoidPose(samplingSet);
    if (samplingSet.writesProperties != 0) {
        ClipSetBinding::ApplyFloatValues(*samplingSet.bindings, *samplingSet.workspace.values);
        ClipSetBinding::ApplyObjectRefValues(*samplingSet.bindings, *samplingSet.workspace.values);
    }
    ClipSetBinding::WriteTransformValues(*samplingSet.bindings, *samplingSet.workspace.values, nullptr);
    ClipSetBinding::FlushTransformChanges(*root);
    return 1;
}

const MatrixPose* AnimationController::GetNodeGlobalRotation(int32_t node, BlobFields::Float4Slot& rotation,
                                                             MatrixPose*& built) const
{
    built = nullptr;
    const RigDefinition* rig = mainSet.rig;
    if (rig == nullptr || rig->skeleton.IsNull() || mainSet.rigScratch == nullptr ||
        mainSet.rigScratch->rigMatrices == nullptr || mainSet.rigScratch->rigPose == nullptr || node < 0 ||
        uint32_t(node) >= rig->skeleton->NodeCount())
        return nullptr;
    const Skeleton& skeleton = *rig->skeleton;
    if (IsOutputWritten()) {
        rotation = SkeletonPose::NodeGlobalRotation(skeleton, *mainSet.rigScratch->rigPose, node);
        return mainSet.rigScratch->rigMatrices;
    }
    LabelledBlobAllocator temporary(LabelTempThread);
    SkeletonPose* pose = SkeletonPose::Create(skeleton, temporary);
    MatrixPose* matrices = MatrixPose::Create(skeleton, temporary);
    if (pose == nullptr || matrices == nullptr) {
        SkeletonPoses::Release(pose, temporary);
        SkeletonPoses::Release(matrices, temporary);
        return nullptr;
    }
    if (!rig->defaultPose.IsNull())
        SkeletonPose::Copy(*rig->defaultPose, *pose);
    if (pose->Count() != 0 && mainSet.rigInput != nullptr)
        (*pose)[0] = mainSet.rigInput->transforms[0];
    SkeletonPose::ToMatrices(*pose, *matrices);
    MatrixPose::LocalToGlobal(skeleton, *matrices, *matrices);
    rotation = SkeletonPose::NodeGlobalRotation(skeleton, *pose, node);
    SkeletonPoses::Release(pose, temporary);
    built = matrices;
    return matrices;
}

void AnimationController::ReleasePoseMatrices(MatrixPose* built)
{
    LabelledBlobAllocator temporary(LabelTempThread);
    SkeletonPoses::Release(built, temporary);
}
