#pragma once
// The crowd's steering and avoidance constants, chosen once and named in one place. Distances
// are world units, times seconds, speeds world units per second.

#include "modules/navigation/height_mesh_query.h"
#include "modules/navigation/path_corridor.h"

namespace CrowdTuning {
// A small squared distance, shared with the corridor's corner test.
constexpr float EpsilonDistanceSqr = PathCorridorTuning::CornerReachedSqr;
constexpr float EpsilonTime = 1.0e-4f;      // horizons, speeds and squared separations below it are nil
constexpr float EpsilonMove = 1.0e-2f;      // heading threshold and the sideways nudge of coincident agents
constexpr float EpsilonVelocity = NavEpsilonV;  // slack on the sampler's speed limit
constexpr float EpsilonLength = 1.0e-4f;    // edges, slab axes and ray denominators below it are degenerate
constexpr float TouchThresholdSqr = 0.01f;  // squared distance at which a wall or outline counts as touched
// The weight of an equal-priority agent and of walls; also the topology optimisation period (s).
constexpr float EqualPriorityWeight = 0.5f;
constexpr float SidewaysBias = 0.1f;  // the sampler's rightward centre offset, a fraction of the desired velocity
// The doubling constant of the overlap, edge-centre, braking and separation formulas.
constexpr float DoublingFactor = 2.0f;
constexpr float TimeOfImpactOffset = 0.1f;
constexpr float SeparationFactor = 2.0f;  // separation range, in radii
constexpr float PushStrength = 0.5f;      // separation and overlap push
constexpr float LinkTriggerFactor = 2.0f;  // link start distance, in radii
constexpr float LinkApproachFraction = 0.25f;
constexpr float BoundaryRefreshFraction = 0.25f;  // of the boundary range

constexpr float DefaultHorizon = 2.0f;
constexpr float DefaultVelocityBias = 0.4f;
constexpr float DefaultDesiredVelocityWeight = 2.0f;
constexpr float DefaultCurrentVelocityWeight = 0.75f;
constexpr float DefaultTimeOfImpactWeight = 2.5f;
// Search extents of nearest-polygon look-ups: (size * XZ, size * Y, size * XZ).
constexpr float SearchExtentXZ = 2.0f;
constexpr float SearchExtentY = 1.5f;
constexpr float RemainingDistanceNotComputed = -1.0f;
}  // namespace CrowdTuning
