#pragma once
// Finding the transform of a hierarchy that plays a rig's skeleton: the controller binds a
// humanoid's skeleton below the transform that matches the skeleton's nodes best, which need
// not be the controller's own (a model imported under an extra parent).
//
// A match is counted either by paths (node ids are the CRC-32 of the node's '/'-joined path,
// so a candidate scores the nodes whose paths it reproduces below itself) or by names (the
// candidate's children whose name hashes are among the given ones; an optimised hierarchy
// keeps only flat exposed children).
//
// Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"

struct Skeleton;
class Transform;

namespace SkeletonRootSearch {

// The running (not yet complemented) CRC-32 of a path extended by one name: a '/' first unless
// running is the initial value. Its complement is the path's hash.
uint32_t ContinuePathHash(uint32_t running, const char* name);

// root and every transform below it, parents first.
void CollectDescendants(Transform& root, DynamicArray<Transform*>& out);

// The child of parent whose path (parent's running value extended by the child's name) hashes
// to wanted, searched circularly from child index start; its running value in childRunning.
Transform* FindChildByPathHash(const Transform& parent, uint32_t parentRunning, uint32_t wanted, uint32_t start,
                               uint32_t& childRunning);

// The nodes below node that the transform's subtree reproduces by path, each child found once.
uint32_t CountPathMatches(const Transform& transform, const Skeleton& skeleton, uint32_t node, uint32_t running);

// The transform's children whose name hash is one of the hashes.
uint32_t CountNameMatches(const Transform& transform, const uint32_t* nameHashes, uint32_t hashCount);

// The first transform (pre-order) of the best score; null for a skeleton no transform matches
// or without nodes. usePaths: by paths, else by nameHashes.
Transform* FindBestSkeletonRoot(const Skeleton& skeleton, const uint32_t* nameHashes, uint32_t hashCount,
                                Transform& root, bool usePaths);

}  // namespace SkeletonRootSearch
