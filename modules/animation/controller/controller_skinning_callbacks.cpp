/*
 * Answers the skinned mesh renderer's questions by narrowing the object it passes to an
 * AnimationController and forwarding to that controller or to HierarchySampling. Objects of
 * another type get false or null.
 */
#include "modules/animation/controller/controller_skinning_callbacks.h"

#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/hierarchy_sampling.h"
#include "modules/animation/controller/skin_matrix_job.h"

// Both names must stand for one event, or listeners to the slot's event would miss the
// controller's.
static_assert(AnimationController::ResetEvent == AnimatorBindingInvalidEvent);

namespace {

AnimationController* AsController(NativeObject& object)
{
    // The type check has to precede the static_cast, which verifies nothing itself.
    return object.IsDerivedFrom(AnimationController::typeRecord) ? static_cast<AnimationController*>(&object)
                                                                  : nullptr;
}

}  // namespace

bool ControllerSkinningCallbacks::MapBonePathHashes(NativeObject& animator, const uint32_t* hashes, uint32_t count,
                                                    uint16_t* outIndices)
{
    AnimationController* controller = AsController(animator);
    return controller != nullptr && HierarchySampling::ResolveSkeletonNodeIds(*controller, hashes, count, outIndices);
}

JobFence* ControllerSkinningCallbacks::AnimatorJobFence(NativeObject& animator)
{
    AnimationController* controller = AsController(animator);
    return controller != nullptr ? &controller->GetBindJobs() : nullptr;
}

JobFunction ControllerSkinningCallbacks::BoneMatrixJob() const { return &SkinMatrixJob::Run; }

ControllerSkinningCallbacks& ControllerSkinningCallbacks::Get()
{
    // One shared instance, built on the first call.
    static ControllerSkinningCallbacks callbacks;
    return callbacks;
}
