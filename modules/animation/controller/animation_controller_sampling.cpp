// The animation controller's sampling of one clip onto its hierarchy, through a set of records
// of its own so that the main evaluation keeps its state.

#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

int32_t AnimationController::SampleClip(AnimationClip& clip, float)
{
    if (clip.IsLegacy() || GetControllerAsset() == nullptr)
        return 0;
    samplingSet.Release();
    const RigAsset* rig = GetHumanoidRig();
    const RigDefinition* rigDefinition = rig != nullptr ? rig->GetDefinition() : nullptr;
    Transform* root = GetTransformOfObject(this);
    Transform* bindingRoot = GetBindingRoot();
    if ((rigDefinition == nullptr && transformHierarchy == 0) || root == nullptr || bindingRoot == nullptr ||
        !samplingSet.Initialise(rigDefinition, *root, *bindingRoot, transformHierarchy == 0))
        return 0;
    if (clip.HasHumanoidCurves() || !samplingSet.RetargetsHumanoid())
        return 0;
    // The default human pose: every value 0 at an identity root, through the write stage's
    // steps.
    HumanoidPose::Init(*samplingSet.rigScratch->targetPose);
    samplingSet.ikEnabled = 1;
    samplingSet.RetargetHumanoid(true);
    samplingSet.SolveHumanoidIK();
    samplingSet.WriteHumanoidPose();
    Transform::SendDeferredChanges(root);
    return 0;
}
