#pragma once
// Which reflection probes reflect into a renderer: the one or two probes whose boxes overlap its
// bounds most (higher importance first, then the larger overlap, then the nearer box), and the
// weight of the first. The render jobs choose from their camera's copy of the snapshot
// (SelectNodeReflectionProbes, any thread); scripts and terrain ask the live probes
// (GetWeightedReflectionProbes, main thread). Both order and blend by the same rules.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "render/probes/reflection_probe_snapshot.h"

class NativeObject;
class ReflectionProbe;
struct RenderNode;

namespace ReflectionProbeSelection {
// A renderer's reflection-probe modes (bits 14-15 of its flags).
enum class Mode : uint32_t { Off = 0, BlendProbes = 1, BlendProbesAndSkybox = 2, Simple = 3 };

inline constexpr float Unit = 1.0f;
// What ProbeOverlapVolume gives for boxes that do not meet.
inline constexpr float NoOverlap = 0.0f;
// The least volume of boxes that meet (touching faces included), and of a renderer's bounds.
inline constexpr float VolumeEpsilon = 1.0e-6f;
// A slot is a candidate when its overlap exceeds this.
inline constexpr float CandidateThreshold = 0.0f;
// An entry's box grows to the renderer when its box-projection value exceeds this.
inline constexpr float BoxProjectionThreshold = 0.5f;
// Volumes closer than this (squared difference) count as equal, and the nearer box decides.
inline constexpr float VolumeComparisonEpsilon = 1.0e-4f;
// The box of a missing second probe.
inline constexpr AABB MissingSecondBox{};
}  // namespace ReflectionProbeSelection

struct ProbeCandidate {
    int32_t slot;
    float volume;
    int32_t importance;
};

struct WeightedReflectionProbe {
    ReflectionProbe* probe;
    float weight;
};

// The volume of the boxes' intersection, at least VolumeEpsilon; NoOverlap when they do not meet.
float ProbeOverlapVolume(const AABB& a, const AABB& b);

// The weight of the first probe (w1, w2 the overlap volumes; importance -1 and w2 0 when there is
// no second probe).
float ProbeBlendFactor(const AABB& rendererBounds, int32_t secondImportance, const AABB& secondBounds,
                       const AABB& firstBounds, float firstVolume, int32_t firstImportance, float secondVolume,
                       ReflectionProbeSelection::Mode mode);

// a goes before b: greater importance, then (volumes apart by more than the epsilon) the larger
// volume, then the box centre nearer to reference.
bool ProbeGoesFirst(int32_t importanceA, float volumeA, const Vector3f& centreA, int32_t importanceB, float volumeB,
                    const Vector3f& centreB, const Vector3f& reference);

// The record of a renderer with lookupBounds: the snapshot's default without box probes or
// candidates; with forcedSlot (not -1) that slot alone with factor unit.
void SelectNodeReflectionProbes(const ReflectionProbeSnapshot& snapshot, const AABB& lookupBounds, int32_t forcedSlot,
                                int32_t forcedImportance, ReflectionProbeSelection::Mode mode,
                                ReflectionProbeData& output);

// The node's record: the default one when its mode is off, else chosen from the snapshot.
void NodeReflectionProbeData(const ReflectionProbeSnapshot& snapshot, const RenderNode& node,
                             const ReflectionProbeData& defaultRecord, ReflectionProbeData& output);

// The bounds probes are looked up with, and the probe the anchor forces: its entity's own box
// probe with a snapshot slot (forced slot and importance set), else null with the slot -1.
// Main thread.
ReflectionProbe* ResolveProbeAnchor(NativeObject* anchor, const AABB& bounds, AABB& outBounds, int32_t& outSlot,
                                    int32_t& outImportance);

// The probes that reflect into bounds with their weights (mode off: output untouched).
// Main thread.
void GetWeightedReflectionProbes(const DynamicArray<ReflectionProbe*>& probes, const AABB& bounds,
                                 NativeObject* anchor, ReflectionProbeSelection::Mode mode,
                                 DynamicArray<WeightedReflectionProbe>& output);
