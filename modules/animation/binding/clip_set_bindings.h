#pragma once
// Binding a ClipSet to one live hierarchy: every transform binding finds its transform (or,
// in the skeleton variant, its rig node) by path hash, generic properties bind through the
// BindingCache, the hierarchy's current values become the defaults of a ValueSet, and the
// writers put sampled values back every frame. A skeleton's nodes can also be bound to the
// transforms of a hierarchy (SkeletonTransformBinding) for the humanoid pose converter.
//
// Every bound object is watched through its destruction event: the listener clears the
// entries that point at it, so no writer touches a freed object. Everything comes from the
// caller's BlobAllocator, which must keep its pieces within 32-bit reach of each other (one
// arena block, as the controller's): the layout and value set point at their arrays by
// offsets. The temporary path list uses LabelTempThread.
//
// Main thread; the listeners run synchronously from the destroying object's event.

#include <cstdint>

#include "core/services/animation_binding_registry.h"
#include "modules/animation/binding/clip_set.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/value_set.h"
#include "modules/animation/runtime/value_set_ops.h"

class Transform;
struct ControllerDefinition;

// One transform of a hierarchy in depth-first pre-order: the CRC-32 of its slash-joined path
// below the root (0 for the root) and its rig node (-1 when none).
struct TransformPathRecord {
    uint32_t pathHash;
    Transform* transform;
    int32_t nodeIndex;
};

// Where a path's node index comes from: the rig skeleton's node ids, or the rig's per-node
// name hashes (values).
enum class PathLookup : uint8_t { SkeletonNodeIds = 0, RigValues = 1 };

struct SetValueBinding {
    ValueSetLayout* valueLayout;
    ValueSet* defaultValues;
    NodeValueBinding* nodeBindings;
    uint32_t nodeCount;
    uint8_t* layerRootFlags;
    uint32_t layerCount;
    const RigDefinition* rig;
    const ControllerDefinition* controllerDefinition;
    const ClipSetRuntime* setRuntime;
};

// One block: the header, then (skeleton variant) the renderer scale flags, then the three
// entry arrays.
struct ClipSetBindings {
    int32_t transformCount;
    BoundProperty* transforms;
    int32_t floatCount;
    BoundProperty* floats;
    int32_t objectRefCount;
    BoundProperty* objectRefs;
    uint8_t* rendererScaleFlags;
    uint32_t rendererCount;
    int32_t transformChangeMask;
    SetValueBinding* valueBinding;
    uint8_t onlyVaryingTransforms;
    int32_t rootPositionIndex;
    int32_t rootRotationIndex;
    int32_t rootScaleIndex;

    // Every entry unbound from its target's listener, the value binding's pieces, the block;
    // null does nothing.
    static void Destroy(ClipSetBindings* bindings, BlobAllocator& allocator);
};

struct RigRendererRecord {
    Transform* transform;
    int32_t nodeIndex;
    int32_t boneNodeIndex;
};

struct SkeletonTransformBinding {
    uint32_t nodeCount;
    Transform** nodeTransforms;
    int32_t changeMask;
    int32_t rootEntityId;
    uint32_t rendererCount;
    RigRendererRecord* renderers;
    SkeletonPose* pose;

    static void Destroy(SkeletonTransformBinding* binding, BlobAllocator& allocator);
};

namespace ClipSetBinding {

// Radians of a transform's Euler rotation to the curves' unit (degrees).
inline constexpr float RadiansToCurveUnit = 57.2957795f;
// A current value within it of a constant binding's value needs no writing.
inline constexpr float DefaultMatchEpsilon = 1.0e-5f;
// A layer mask weight above it puts the layer on the rig's root.
inline constexpr float LayerRootWeightThreshold = 0.0f;
// The first seven humanoid curve names (root motion and the body's placement).
inline constexpr int32_t RootCurveNameCount = 7;
// transformChangeMask bits.
inline constexpr int32_t ChangeMaskPositionRotation = 3;
inline constexpr int32_t ChangeMaskScale = 8;

// Appends one record per transform below (and including) transform, parents first.
void CollectTransformPaths(Transform& transform, uint32_t crcState, DynamicArray<TransformPathRecord>& paths,
                           const RigDefinition* rig, PathLookup lookup);

ClipSetBindings* BindClipSetToHierarchy(const ClipSet& set, Transform& root, const RigDefinition* rig,
                                        const ControllerDefinition* controller, bool trim, BlobAllocator& allocator);
// rendererBinding: the rig's renderers (BindRigRenderers) or null.
ClipSetBindings* BindClipSetToSkeleton(const ClipSet& set, Transform& root, const RigDefinition& rig,
                                       const ControllerDefinition* controller,
                                       const SkeletonTransformBinding* rendererBinding, bool trim,
                                       BlobAllocator& allocator);

void ApplyFloatValues(const ClipSetBindings& bindings, const ValueSet& values);
void ApplyObjectRefValues(const ClipSetBindings& bindings, const ValueSet& values);
void WriteTransformValues(const ClipSetBindings& bindings, const ValueSet& values, const Transform* excluded);
void WriteRootTransformValues(const ClipSetBindings& bindings, const ValueSet& values, Transform& transform,
                              bool skipPositionAndRotation);
bool HasRootTransformBinding(const ClipSetBindings& bindings, bool ignorePositionAndRotation);
void FlushTransformChanges(Transform& transform);

SkeletonTransformBinding* BindSkeletonTransforms(Transform& root, const RigDefinition& rig, BlobAllocator& allocator);
// The transforms directly below root that play a rig node, each with its node and, when its
// entity's skinned mesh names a root bone among the skeleton's nodes, that bone's node.
SkeletonTransformBinding* BindRigRenderers(Transform& root, const RigDefinition& rig, BlobAllocator& allocator);
void ReadTransformsIntoPose(const SkeletonTransformBinding& binding, SkeletonPose& pose);
void WritePoseToTransforms(const SkeletonTransformBinding& binding, const SkeletonPose& pose, bool skipRoot);

}  // namespace ClipSetBinding
