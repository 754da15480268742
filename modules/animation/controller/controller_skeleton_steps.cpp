// The steps of the write stage that work on the evaluation set's skeleton records: the
// humanoid's retarget and IK, and the writes of a rig pose to the skeleton's transforms.
// Each touches only its own set and the transforms bound to it, so the batch runs them as jobs.

#include "modules/animation/controller/controller_evaluation_set.h"

#include "modules/animation/binding/clip_set_bindings.h"
#include "modules/animation/runtime/rig_evaluation.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "modules/animation/runtime/value_set_ops.h"

// Builds the retarget settings from the frame record and runs the retarget on the same scratch,
// goal state and human poses that SolveHumanoidIK uses next. Without a frame record the time step
// is 0 and both goal options are off.
void ControllerEvaluationSet::RetargetHumanoid(bool sourceFromTarget)
{
    if (!RetargetsHumanoid())
        return;
    RigEvaluationSettings settings;
    settings.timeStep = frame != nullptr ? frame->deltaTime : 0.0f;
    settings.motion = workspace.motion;
    settings.goalPass = frame != nullptr && frame->evaluationResult != 0 ? 1 : 0;
    settings.limitGoalMotion = frame != nullptr ? frame->humanoidOption : 0;
    RigEvaluation::HumanoidPoseToSkeleton(*rig, settings, *rigScratch, goalState, *humanPoses, sourceFromTarget);
}

void ControllerEvaluationSet::SolveHumanoidIK()
{
    // With IK off the conversion back to the rig is skipped as well, and the rig pose stays as the
    // earlier steps left it.
    if (!RetargetsHumanoid() || ikEnabled == 0)
        return;
    RigEvaluation::SolveGoals(*rig, *rigScratch, goalState, *humanPoses, humanPoses->computeHints != 0);
    RigEvaluation::HumanSkeletonToRig(*rig, *rigScratch, goalState, *humanPoses);
}

// Runs after the retarget and IK, since it writes out the rig pose held in the scratch.
void ControllerEvaluationSet::WriteHumanoidPose()
{
    if (RetargetsHumanoid() && skeletonBinding != nullptr)
        ClipSetBinding::WritePoseToTransforms(*skeletonBinding, *rigScratch->rigPose, true);
}

// Rebuilds the rig pose from the evaluated values, turns it into global matrices and writes the
// exposed transforms from them. Returns false, with nothing written, when a piece it needs is
// absent.
bool ControllerEvaluationSet::WriteExposedTransforms()
{
    if (rig == nullptr || rig->skeleton.IsNull() || rig->skeleton->NodeCount() == 0 || rigScratch == nullptr ||
        rigScratch->rigPose == nullptr || rigScratch->rigMatrices == nullptr || bindings == nullptr ||
        workspace.values == nullptr)
        return false;
    const Skeleton& skeleton = *rig->skeleton;
    SkeletonPose& pose = *rigScratch->rigPose;
    const SetValueBinding& valueBinding = *bindings->valueBinding;
    const bool humanoid = RetargetsHumanoid();
    if (!rig->defaultPose.IsNull() && valueBinding.nodeBindings != nullptr)
        ValueSetKernels::ReadFromValueSet(valueBinding.nodeCount < pose.Count() ? valueBinding.nodeCount : pose.Count(),
                                          *rig->defaultPose, *workspace.values, valueBinding.nodeBindings, pose,
                                          humanoid && rig->rigToHuman.Size() >= pose.Count() ? rig->rigToHuman.Data()
                                                                                             : nullptr,
                                          true);
    // Node 0 of a non-humanoid rig comes from the rig input. It must be replaced before the
    // matrices are built, because its children's global matrices depend on it.
    if (!humanoid && pose.Count() != 0 && rigInput != nullptr)
        pose[0] = rigInput->transforms[0];
    SkeletonPose::ToMatrices(pose, *rigScratch->rigMatrices);
    // Converts in place: the local matrices are overwritten by the global ones.
    MatrixPose::LocalToGlobal(skeleton, *rigScratch->rigMatrices, *rigScratch->rigMatrices);
    // An exposed transform destroyed since binding has left the skeleton binding.
    for (uint32_t index = 0; index < exposedCount && skeletonBinding != nullptr; ++index)
        exposedRecords[index].transform =
            index < skeletonBinding->rendererCount ? skeletonBinding->renderers[index].transform : nullptr;
    SkeletonTransformWrite::WriteSkeletonToTransforms(exposedRecords, exposedCount, skeleton, pose,
                                                      *rigScratch->rigMatrices);
    return true;
}

void ControllerEvaluationSet::WriteBoundPose()
{
    // Writes the pose kept by the skeleton binding itself, not the one in the scratch.
    if (skeletonBinding != nullptr && skeletonBinding->pose != nullptr)
        ClipSetBinding::WritePoseToTransforms(*skeletonBinding, *skeletonBinding->pose, false);
}
