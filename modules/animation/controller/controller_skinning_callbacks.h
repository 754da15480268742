#pragma once
// What the skinned mesh renderer asks of animation controllers whose skeleton keeps no bone
// transforms (the AnimationSkinningCallbacks slot, set by the animation module's start-up):
// bone path hashes to skeleton nodes, the controller's fence of jobs that read its pose, and
// SkinMatrixJob. A controller raises AnimationController::ResetEvent (the slot's binding-invalid
// event) before its skeleton binding goes.

#include "core/services/animation_skinning_callbacks.h"

class ControllerSkinningCallbacks final : public AnimationSkinningCallbacks {
public:
    // False for an object that is not an animation controller, as for one without the nodes.
    bool MapBonePathHashes(NativeObject& animator, const uint32_t* hashes, uint32_t count,
                           uint16_t* outIndices) override;
    JobFence* AnimatorJobFence(NativeObject& animator) override;
    JobFunction BoneMatrixJob() const override;

    static ControllerSkinningCallbacks& Get();
};
