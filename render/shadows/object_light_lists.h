#pragma once
// Per-object light lists: for every prepared render node that a forward pass will draw, the
// visible lights that touch it, each with an importance, most important first. Built by
// parallel jobs when a camera render's nodes are prepared; the forward passes wait on the
// lists' fence before reading them.
//
// The visible lights come in five groups, in the counts of the ActiveLightList: directional
// lights, the visible spots, the visible points, the outer spots and the outer points. Groups
// 1 and 3 are tested as spots, groups 2 and 4 as points.
//
// Output: entries, and one word per node plus one. A word's bits 0-30 are the index of the
// node's first entry (its entries run up to the next node's first), bit 31 is set when an
// outer light (group 3 or 4) was listed for the node; the last word is the entry count.
//
// Threads: each slice writes only its own entry array and its own words; the combine step,
// after every slice, joins them into the outputs and frees the job data.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/threads/job_fence.h"
#include "math/aabb.h"

class ActiveLightList;
class RenderNodeQueue;
struct ActiveLight;
struct RenderNode;

struct ObjectLightEntry {
    int32_t lightIndex = 0;  // into the visible lights
    float importance = 0.0f;
};

struct ObjectLightLists {
    DynamicArray<ObjectLightEntry> entries{LabelTempShared};
    DynamicArray<uint32_t> nodeWords{LabelTempShared};
    JobFence fence;
};

namespace ObjectLightListConstants {
inline constexpr uint32_t OffsetMask = 0x7FFFFFFFu;
inline constexpr uint32_t OuterLightBit = 0x80000000u;
// One slice tests about this many node-light pairs.
inline constexpr int32_t PairsPerSlice = 500;
// Each slice's entry array is reserved for this many lights per node.
inline constexpr int32_t ReservedLightsPerNode = 5;
// A shadow-casting directional light matters more than its brightness alone says.
inline constexpr float ShadowCastingImportanceFactor = 2.0f;
// The near plane of a spot's cone test: range x factor, or the fixed distance when that is
// not above the minimum.
inline constexpr float SpotNearFactor = 0.01f;
inline constexpr float SpotNearMinimum = 0.01f;
inline constexpr float SpotNearDistance = 0.01f;
// The rendering slots (ShaderRuntime::slotSubShader) a deferred-style path draws its own nodes
// with: the legacy deferred passes for the light pre-pass (path 2), the geometry-buffer passes
// for deferred shading (path 3).
inline constexpr int32_t PrePassSlot = 3;
inline constexpr int32_t DeferredSlot = 2;
inline constexpr int32_t TransparentQueueStart = 2500;
}  // namespace ObjectLightListConstants

// Nodes per slice: nodes / ceil(nodes x lights / PairsPerSlice), at least 1.
int32_t ObjectLightSliceSize(int32_t nodeCount, int32_t lightCount);

// Empties out and, with nodes and lights, schedules the jobs on out.fence (run at once without a
// job queue). The queue and lights must stay unchanged until the fence is done.
void ScheduleObjectLightLists(int32_t renderingPath, const RenderNodeQueue& queue, const ActiveLightList& lights,
                              ObjectLightLists& out);

// Whether a deferred-style path leaves the node to the forward fallback: a material entry in
// the transparent queues, or a shader without a sub-shader for the rendering slot.
bool NodeNeedsForwardLights(const RenderNode& node, int32_t renderingSlot);

// Appends the node's lights, most important first; true when an outer light was listed.
bool CollectObjectLights(DynamicArray<ObjectLightEntry>& entries, const ActiveLightList& lights,
                         const RenderNode& node, uint32_t layerBit, bool skipBaked);

// Directional: base (times the shadow factor when it casts shadows); others: base times the
// attenuation at the node's centre.
float GetLightImportance(const ActiveLight& light, const RenderNode& node, float base);

// True when the node's local box lies outside the spot light's cone.
bool IsOutsideSpotCone(const ActiveLight& light, const AABB& localBox, const RenderNode& node);
