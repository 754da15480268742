#pragma once
// ClipSet: every value that any clip of a controller animates, each once, with the slots they
// take in a ValueSet and, per clip, the maps from those slots to the clip's sampled curve
// values (ClipSetRuntime). Transform values that every clip holds constant at one value come
// last with their values; varying values first.
//
// Built by CreateClipSet from the clips' curve-binding tables and runtime blobs; everything it
// makes comes from the caller's BlobAllocator and goes back with DestroyClipSet. The per-clip
// maps hold 16-bit curve indices: a clip whose curve values reach past them refuses the whole
// set with one report naming the clip. Null clips give empty entries; clips without a runtime
// blob add no bindings.
//
// Main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/animation/clips/clip_definition_elements.h"
#include "modules/animation/controller/clip_set_runtime.h"
#include "objects/object_ref.h"
#include "serialize/blob/offset_ptr.h"

class AnimationClip;
struct ControllerDefinition;
struct MaskList;
struct ValueSetLayout;
struct ValueSetMask;

// The transform attributes of a curve binding (classId 4).
namespace TransformAttribute {
inline constexpr uint32_t Position = 1;
inline constexpr uint32_t Rotation = 2;
inline constexpr uint32_t Scale = 3;
inline constexpr uint32_t EulerRotation = 4;
// An Euler binding's kind is this plus its rotation order.
inline constexpr uint8_t EulerKindBase = 10;
}  // namespace TransformAttribute

struct ClipSetTransformBinding {
    uint32_t pathHash;
    uint32_t attribute;
};

struct ClipSet {
    uint32_t floatCount;
    CurveBindingRecord* floatBindings;
    uint32_t objectRefCount;
    CurveBindingRecord* objectRefBindings;
    uint32_t varyingTransformCount;
    uint32_t transformCount;
    ClipSetTransformBinding* transformBindings;
    uint32_t constantValueCount;
    float* constantValues;
    ClipSetRuntime* runtime;
};

namespace ClipSets {
// The number of floats a binding takes: 3 for a position, scale or Euler rotation, 4 for a
// quaternion, 1 otherwise.
uint32_t ValueCount(const CurveBindingRecord& binding);

// Null when refused (a map overflow is reported, a refused allocation is not).
ClipSet* CreateClipSet(AnimationClip* const* clips, uint32_t count, uint32_t layerCount,
                       const ValueSetLayout* controllerLayout, BlobAllocator& allocator);
ClipSet* CreateClipSetForClips(AnimationClip* const* clips, uint32_t count, BlobAllocator& allocator);
// With a mask per layer of the definition; null without a definition.
ClipSet* CreateClipSetForController(const ControllerDefinition* definition, AnimationClip* const* clips,
                                    uint32_t count, BlobAllocator& allocator);
// The clips resolved from their instance ids first (loaded when needed; 0 and non-clips null).
ClipSet* ResolveClipsAndCreateClipSet(const ControllerDefinition* definition, const DynamicArray<ObjectRef>& clips,
                                      BlobAllocator& allocator);
// Null does nothing.
void DestroyClipSet(ClipSet* set, BlobAllocator& allocator);

// Per layout record: enabled without a mask, for floats, for the root path and for paths the
// mask lists with a weight above 0.
void FillLayerMask(const ValueSetLayout& layout, const MaskList* mask, ValueSetMask& out);
}  // namespace ClipSets
