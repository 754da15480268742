#pragma once
// Animation applied straight to a hierarchy of scene objects, without a controller graph: one
// clip sampled at one time onto an entity's transforms and bound properties, and the mapping of
// skeleton node ids onto a controller's skeleton.
//
// Main thread.

#include <cstdint>

class AnimationClip;
class AnimationController;
class Entity;

namespace HierarchySampling {

// The time wrapped into the clip's range by the wrap mode, then the entity's controller asked
// to sample the clip through its rig; when it declines, the generic sampling: per group
// (rotations, Euler rotations, positions, scales, floats) every curve that has keys, finite
// first and last key times and a target below the entity's transform is evaluated and set
// (transforms without change messages, floats through their bound property), and the
// transform's changes go out at once at the end.
void SampleClipOnHierarchy(Entity& entity, AnimationClip& clip, float time, int32_t wrapMode);

// indices[i] = the controller skeleton's node of ids[i], for skinned meshes whose bones are the
// nodes of an optimised hierarchy. False while the skeleton's transforms exist (their meshes
// skin from their own bones) or the rig has no skeleton; true for no ids; false after one error naming the rig (its
// instance id as context) when an id is not among the nodes.
bool ResolveSkeletonNodeIds(AnimationController& controller, const uint32_t* ids, uint32_t count, uint16_t* indices);

}  // namespace HierarchySampling
