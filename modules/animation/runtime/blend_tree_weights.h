#pragma once
// Blend tree evaluation: the tree and the controller's parameter values become a list of
// weighted clip leaves. Inner nodes spread their weight over their children in one of five
// ways (one-dimensional, directional 2D, polar and cartesian gradient bands, direct); one pass
// in index order reaches parents before children. Evaluation allocates nothing and never
// fails; it expects a tree that ValidateBlendTree accepted, scratch arrays of the tree's node
// count and a leaf list (leaves past its capacity are not listed).
//
// A parameter id the layout does not hold weighs its node as for the value 0, so every node's
// weights are defined.

#include <cstdint>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "modules/animation/runtime/blend_tree.h"
#include "modules/animation/runtime/value_set.h"
#include "serialize/blob/offset_ptr.h"

// Where parameter values come from: a descriptor of the layout names the float entry.
struct BlendParameters {
    const ValueSetLayout* layout = nullptr;
    const ValueSet* values = nullptr;

    // A record with neither set; null when refused.
    static BlendParameters* Create(BlobAllocator& allocator);
    // The parameter's value, or 0 when the id is none or not in the layout.
    float Value(uint32_t id) const;
};

struct BlendLeaf {
    float weight = 0.0f;
    int32_t clipIndex = 0;
    float speed = 1.0f;
    uint8_t mirror = 0;
    float cycleOffset = 0.0f;
    int32_t leafIndex = 0;
};

struct BlendLeafList {
    BlobArray<BlendLeaf> leaves;
    uint32_t capacity = 0;
    float averageDuration = 0.0f;

    // n default leaves (no array for 0); null when refused.
    static BlendLeafList* Create(uint32_t n, BlobAllocator& allocator);
    // The leaves and then the list; null does nothing.
    static void Release(BlendLeafList* list, BlobAllocator& allocator);
};

struct BlendScratch {
    BlobArray<float> nodeWeights;
    BlobArray<float> childWeights;
    BlobArray<int32_t> nearest;
    BlobArray<BlendPoint> offsets;

    static BlendScratch* Create(uint32_t n, BlobAllocator& allocator);
    static void Release(BlendScratch* scratch, BlobAllocator& allocator);
};

// The clips the leaves name; a missing clip has duration 0.
struct BlendClipTable {
    const ClipRuntimeDefinition* const* clips = nullptr;
    uint32_t count = 0;
};

namespace BlendTree {

void Evaluate(const BlendTreeDefinition& tree, const BlendParameters& parameters, BlendLeafList& leaves,
              BlendScratch& scratch, const BlendClipTable& clips);

void ComputeChildWeights(const BlendTreeNode& node, BlendScratch& scratch, float* weights, float x, float y);
void Weights1D(const Blend1DData& data, uint32_t count, float* weights, float x);
void WeightsDirectional2D(const Blend2DData& data, uint32_t count, float* weights, float x, float y);
void WeightsPolarBands(const Blend2DData& data, uint32_t count, BlendScratch& scratch, float* weights, float x, float y);
void WeightsCartesianBands(const Blend2DData& data, uint32_t count, float* weights, float x, float y);

// One leaf: blend type 0, no parameters or children, the clip, duration scale 1.
BlendTreeDefinition* CreateSingleClip(uint32_t clipIndex, BlobAllocator& allocator);
void Release(BlendTreeDefinition* tree, BlobAllocator& allocator);

}  // namespace BlendTree

// The angular factor of the polar bands (weight lost per radian away from a child) and the
// pair angle that marks a pair of children in one direction.
inline constexpr float PolarAngularFactor = 2.0f / 3.14159265358979f;
inline constexpr float PolarZeroAngle = 0.0f;
