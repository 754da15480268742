#pragma once
// The rig builder's validation and its collection of a hierarchy's transforms: every rule a
// humanoid mapping must satisfy, tested before anything is built, each failure one message
// naming the offending transforms and bones (the first broken rule wins).
//
// A record list holds one RigTransformRecord per collected transform in depth-first order,
// each transform before its children. Names compare by length, then bytes.
//
// Main thread.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "modules/animation/rig/rig_setup.h"

class Transform;

struct RigTransformRecord {
    CoreString name;
    CoreString path;  // '/'-joined names below the root; empty for the root
    Transform* transform;
};

using RigTransformRecords = std::vector<RigTransformRecord, StlAllocator<RigTransformRecord, Label68>>;

namespace RigBuilder {

// The three mapping rules: every required body bone mapped, no humanoid bone and no transform
// used twice.
bool ValidateMapping(const RigSetup& setup, CoreString& error);
// The records of the hierarchy under root (all, and for a humanoid the pruned list checked
// by ValidateHierarchy). filterByName takes only the transforms the setup's skeleton names.
bool CollectTransforms(Transform& root, RigTransformRecords& all, RigTransformRecords& pruned, const RigSetup& setup,
                       RigKind kind, bool filterByName, CoreString& error);
// Records of transform and everything below it that the filter names (an empty filter names
// all); children are visited whether or not their parent is named.
void CollectRecursive(Transform& transform, CoreString& path, RigTransformRecords& records,
                      const std::vector<CoreString, StlAllocator<CoreString, Label68>>& filter);
// Drops every record that is neither mapped nor an ancestor of a kept record.
void PruneUnused(RigTransformRecords& records, const RigSetup& setup);
// Beside the rules of the mapping's hierarchy, a mapped transform name must be unique among
// the records.
bool ValidateHierarchy(const RigSetup& setup, const RigTransformRecords& records, Transform& root, CoreString& error);
bool ValidateParents(const RigSetup& setup, const RigTransformRecords& records, CoreString& error);

const RigSetupBone* FindBoneByHumanName(const RigSetup& setup, const char* humanName);
const RigSetupBone* FindBoneByBoneName(const RigSetup& setup, const char* boneName);
const RigSetupSkeletonBone* FindSkeletonBoneByName(const RigSetup& setup, const char* name);
const RigTransformRecord* FindRecordByName(const RigTransformRecords& records, const char* name);
int32_t IndexOfRecord(const RigTransformRecords& records, const char* name);
Transform* FindTransformByName(const RigTransformRecords& records, const char* name);
// The transform mapped to humanoid bone (54-bone numbering), or null.
Transform* FindMappedTransform(int32_t bone, const RigSetup& setup, const RigTransformRecords& records);

}  // namespace RigBuilder
