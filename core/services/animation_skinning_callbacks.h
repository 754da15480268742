#pragma once
// AnimationSkinningCallbacks: what the skinned mesh renderer asks of the animation module when
// its bones come from an animator's skeleton rather than from its own bone list (the slot of
// core/services/module_interface_slots.h; null without the module). The animator raises object
// event AnimatorBindingInvalidEvent when its skeleton binding becomes invalid; renderers that
// cached skeleton indices for it listen and drop them.
//
// Core names no animation, mesh or maths type: the animator is a NativeObject, the mesh block a
// RefCountedObject and a matrix sixteen column-major floats.
//
// Threads: MapBonePathHashes and AnimatorJobFence on the main thread; the bone-matrix job runs on
// any thread, after the fence the caller scheduled it behind.

#include <cstdint>

#include "core/threads/job_fence.h"

class NativeObject;
class RefCountedObject;

// The object event an animator sends when its skeleton binding becomes invalid.
constexpr int32_t AnimatorBindingInvalidEvent = 3;

// One request for the world matrices of a renderer's bones, made by the renderer (LabelTempShared,
// 16-byte aligned) and handed to BoneMatrixJob, which owns it from then on: the job writes
// boneCount matrices to outMatrices (bone i from skeleton index skeletonIndices[i]), releases
// meshData when set and frees the request.
struct BoneMatrixRequest {
    NativeObject* animator = nullptr;
    const uint16_t* skeletonIndices = nullptr;
    uint32_t rootIndex = 0;  // the skeleton index of the renderer's root
    int32_t boneCount = 0;
    RefCountedObject* meshData = nullptr;  // kept while a deferred job reads the mesh; may be null
    uint8_t flag = 0;                      // 1: the matrices are wanted at once, not for a frame's skinning
    float* outMatrices = nullptr;          // boneCount x 16 floats
};

class AnimationSkinningCallbacks {
public:
    virtual ~AnimationSkinningCallbacks() = default;
    // Maps count bone path hashes to the animator's skeleton indices; false when any hash is not
    // a bone of its skeleton (out is then undefined).
    virtual bool MapBonePathHashes(NativeObject& animator, const uint32_t* hashes, uint32_t count,
                                   uint16_t* outIndices) = 0;
    // The animator's job fence slot: the fence its next pose work waits for. Null for an animator
    // the module does not know.
    virtual JobFence* AnimatorJobFence(NativeObject& animator) = 0;
    // The job that fills a BoneMatrixRequest (its user data); null when the module cannot.
    virtual JobFunction BoneMatrixJob() const = 0;
};
