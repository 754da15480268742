#pragma once
// What the controller does with value sets each frame: creation for a layout, copies (whole,
// masked, through an id map), weighted accumulation and its completion, layer blending
// (override and additive), reference subtraction, scaled differences, the damped float, and the
// kernels that fill value sets from sampled curve values and a clip's start and stop values and
// move transforms between skeleton poses and value sets.
//
// Vector entries of positions and scales keep their fourth lane through every arithmetic
// operation; rotations use all four. Quaternion sums align each term with the running sum
// (negated when their dot product is negative). Counts come from the arrays each operation
// names; a mask or weight array shorter than its values limits the entries visited, so no
// operation reads past an array. Only the Create operations allocate.

#include <cstdint>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "modules/animation/runtime/value_set.h"
#include "serialize/blob/offset_ptr.h"

// Value types of a layout's descriptors.
namespace ValueType {
inline constexpr uint32_t Float = 1;
inline constexpr uint32_t Integer = 3;
inline constexpr uint32_t Bool = 4;
inline constexpr uint32_t Position = 6;
inline constexpr uint32_t Rotation = 7;
inline constexpr uint32_t Scale = 8;
inline constexpr uint32_t Trigger = 9;
}  // namespace ValueType

// The index of the first descriptor with that id; -1 when none or no layout.
int32_t FindIdIn12ByteTable(const ValueSetLayout* layout, uint32_t id);

namespace ValueSetLayouts {
// A new layout of the first n descriptors (no descriptor array for 0); null when refused.
ValueSetLayout* CopyPrefix(const ValueSetLayout& layout, uint32_t n, BlobAllocator& allocator);
// n descriptors {id 0, type, index i} into a layout holding at least n.
void FillSequential(ValueSetLayout& layout, uint32_t valueType, uint32_t n);
ValueSetLayout* CreateSequential(BlobAllocator& allocator, uint32_t valueType, uint32_t n);
}  // namespace ValueSetLayouts

namespace ValueSets {

// One block at alignment 64: the record, then positions (zero), rotations (identity), scales
// (one), floats, integers and bools (zero), each vector array on a 16-byte boundary.
ValueSet* Create(const ValueSetLayout& layout, BlobAllocator& allocator);
ValueSetMask* CreateMask(const ValueSetLayout& layout, BlobAllocator& allocator);
ValueSetWeights* CreateWeights(const ValueSetLayout& layout, BlobAllocator& allocator);
// The record and its block (the Create operations take one block each); null does nothing.
void Release(void* record, BlobAllocator& allocator);

void SetAll(ValueSetMask& mask, uint8_t flag);
void Clear(ValueSetMask& mask);
void Copy(ValueSetMask& destination, const ValueSetMask& source);
void And(ValueSetMask& mask, const ValueSetMask& other);
void Invert(ValueSetMask& mask);
void Fill(ValueSetWeights& weights, uint8_t byte);

// Each of the six arrays: the first min(source, destination) entries.
void CopyFrom(const ValueSet& source, ValueSet& destination);
// Entries whose flag is set (bools untouched).
void CopyMasked(const ValueSet& source, ValueSet& destination, const ValueSetMask& mask);
// For each destination descriptor i with map[i] != -1: the source value of descriptor map[i]
// when both have one value type. Indices naming no entry are skipped.
void CopyByDestinationMap(const ValueSetLayout& sourceLayout, const ValueSet& source,
                          const ValueSetLayout& destinationLayout, ValueSet& destination, const int32_t* map);
// The mirror image: for each source descriptor i with map[i] != -1, into destination map[i].
void CopyBySourceMap(const ValueSetLayout& sourceLayout, const ValueSet& source,
                     const ValueSetLayout& destinationLayout, ValueSet& destination, const int32_t* map);

// The weight sum an integer entry starts from: a contributor of a larger weight takes it.
inline constexpr float IntegerInitialWeight = 0.0f;
// Above this weight a layer's integer replaces the reference.
inline constexpr float LayerIntegerThreshold = 0.5f;

void AccumulateWeighted(ValueSet& accumulator, ValueSetWeights& sums, ValueSetMask& touched, const ValueSet& source,
                        const ValueSetMask& sourceMask, float weight);
// Completes the sum (defaults may be null) and normalises every masked rotation.
void FinishWeightedSum(ValueSet& accumulator, const ValueSetMask& mask, const ValueSetWeights& sums,
                       const ValueSet* defaults);
void BlendLayer(const ValueSet& base, const ValueSet& layer, const ValueSetMask& layerMask, float weight,
                bool additive, ValueSet& output, ValueSetMask& untouched);
void SubtractReference(const ValueSet& reference, ValueSet& values, const ValueSetMask& mask);
void AddScaledDifference(const ValueSet& a, const ValueSet& b, ValueSet& target, float weight,
                         const ValueSetMask& mask);

}  // namespace ValueSets

struct DampedFloat {
    static constexpr float Threshold = 1e-5f;

    float dampTime = 0.0f;
    float value = 0.0f;

    void Update(float target, float deltaTime);
};

// For each value set entry the index of the curve value that drives it, -1 for none. The
// integer table holds the integer results that a curve value selects, tableBytes long.
struct CurveValueBinding {
    const int16_t* positionCurve = nullptr;
    const int16_t* rotationCurve = nullptr;
    const int16_t* eulerCurve = nullptr;
    const int16_t* rotationOrder = nullptr;
    const int16_t* scaleCurve = nullptr;
    const int16_t* floatCurve = nullptr;
    const int16_t* intCurve = nullptr;
    const uint8_t* intTable = nullptr;
    uint32_t intTableBytes = 0;
};

// The value set entries of one node's parts, -1 where the part is not animated.
struct NodeValueBinding {
    int32_t positionIndex = -1;
    int32_t rotationIndex = -1;
    int32_t scaleIndex = -1;
};

// Euler angles in degrees to the quaternion of the three axis rotations in that order
// (numbered as RotationOrder), sine and cosine by polynomials on four lanes. An order outside
// 0 to 5 gives the identity.
BlobFields::Float4Slot EulerToQuaternion(float x, float y, float z, int32_t order);

namespace ValueSetKernels {

// Every entry of output (its own counts): the curve values its binding names (driving indices
// past curveCount count as undriven), else the default with the flag set to defaultFlag. An
// integer reads the table word at byte offset trunc(value) * stride, clamped to the table.
void SetFromCurves(const ValueSet& defaults, const float* curves, uint32_t curveCount,
                   const CurveValueBinding& binding, int32_t stride, ValueSet& output, ValueSetMask& mask,
                   bool defaultFlag);
// Start, stop and reference values of every masked, driven entry from the clip's value pairs.
void SetStartStopFromClip(const ClipRuntimeDefinition& clip, const CurveValueBinding& binding,
                          const ValueSetMask& mask, ValueSet& start, ValueSet& stop, ValueSet& reference);
// Whether the clip animates one of the first seven humanoid curves.
bool HasRootCurves(const ClipRuntimeDefinition& clip);

void WriteToValueSet(uint32_t nodeCount, const SkeletonPose& pose, const NodeValueBinding* bindings,
                     ValueSet& output);
// Nodes from 1 (skipRoot) or 0 whose filter entry is -1 (or without a filter) become the
// default transform with each bound part from the value set.
void ReadFromValueSet(uint32_t nodeCount, const SkeletonPose& defaultPose, const ValueSet& values,
                      const NodeValueBinding* bindings, SkeletonPose& output, const int32_t* filter, bool skipRoot);
// The node's chain, parents first, up to (not including) stopNode; nodeMap names each node's
// binding and default transform.
void ReadChainFromValueSet(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueSet& values,
                           const NodeValueBinding* bindings, const int32_t* nodeMap, SkeletonPose& output,
                           int32_t node, int32_t stopNode);
void WriteChainToValueSet(const Skeleton& skeleton, const SkeletonPose& pose, const NodeValueBinding* bindings,
                          const int32_t* nodeMap, ValueSet& output, int32_t node, int32_t stopNode);

}  // namespace ValueSetKernels
