#pragma once
// Optimised transform hierarchies: a character whose animation controller has a valid rig can
// give up its skeleton's transforms, the controller then keeping the skeleton pose itself and
// only chosen exposed transforms staying as scene objects; and get them back.
//
// Main thread. Both public operations do nothing without a controller with a valid rig, or
// when the hierarchy is already in the asked state.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class Entity;
class Transform;
struct Skeleton;
struct TrsTransform;

namespace OptimisedHierarchy {

// The names a stripped hierarchy keeps (a model's skeleton), and its root's name or null.
struct SkeletonNames {
    const char* const* names = nullptr;
    uint32_t count = 0;
    const char* rootName = nullptr;
};

// Each skinned mesh renderer below the object placed at its root bone and left without bones;
// every transform that plays a skeleton node moved directly under the root; the controller's
// state cleared; the hierarchy stripped to the exposed transforms (paths below the root) and
// the objects that carry components; then the controller told it has no hierarchy (it binds
// again).
void OptimizeTransformHierarchy(Entity& object, const char* const* exposedPaths, uint32_t count);

// Every skeleton node from 1 on, in order: the root's child of the node's name reused, else an
// object made under that name; each put under its parent's path (the root when none) at the
// rig's default pose. Nodes whose path the rig does not know are skipped. Then each skinned
// mesh renderer below the root gets its root bone and bones back from the mesh's path hashes
// (none where a path is not found), and the controller is told it has its hierarchy again.
void DeoptimizeTransformHierarchy(Entity& object);

// Destroys every transform below root that nothing keeps, children first. Kept: the transforms
// named in names, those at the exposed paths, with keepSkinnedBones every bone of the skinned
// mesh renderers below root, every transform whose object carries another component, and the
// parents of kept ones. An exposed path that names nothing keeps nothing.
void StripHierarchy(Entity& root, const SkeletonNames* names, const char* const* exposedPaths, uint32_t count,
                    bool keepSkinnedBones);

// The transforms below transform whose path from root is no node of the skeleton, appended to
// out; the subtrees of those that are, searched on.
void CollectUnmappedTransforms(const Skeleton& skeleton, Transform& root, Transform& transform,
                               DynamicArray<Transform*>& out);
// Every transform below root but the listed ones and theirs put directly under root, keeping
// its world placement.
void FlattenHierarchy(Transform& root, const DynamicArray<Transform*>& kept);
// The local position, rotation (normalised; the identity when degenerate) and scale; no change
// is reported when all three are as they were.
void SetNodeLocalTransform(Transform& transform, const TrsTransform& pose);

}  // namespace OptimisedHierarchy
