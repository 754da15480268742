#pragma once
// RigBuilder::Build: a live hierarchy and a RigSetup become the RigDefinition of a RigAsset.
// The setup is validated first (rig_setup_validation.h); then BuildDefinition assembles the
// blob in a temporary BlobArena (the rig skeleton with path-hash node ids, its reference
// poses, the per-node name hashes, and either the humanoid part or the root-motion chain of a
// generic rig) and hands it to RigAsset::SetDefinition, which keeps one flat copy.
//
// The humanoid part needs the humanoid solver (HumanoidSolverSlots): without it a humanoid
// build is refused with one report and the rig keeps what it had; generic rigs never need it.
// Main thread.

#include <cstdint>

#include "core/containers/core_string.h"
#include "modules/animation/rig/rig_setup.h"
#include "modules/animation/rig/rig_setup_validation.h"

class Entity;
class RigAsset;
class RigNameTable;
struct RigDefinition;
struct Skeleton;
struct SkeletonPose;
class BlobArena;

namespace RigBuilder {

// The block size of the builder's temporary arena.
inline constexpr uint32_t BuilderArenaBlockSize = 0x7800;
// The second byte of Build's options: filter the collected transforms by the setup's names.
inline constexpr uint32_t FilterByNameOption = 0x100;

// Empty on success; otherwise the error, naming the root entity.
CoreString Build(RigAsset& rig, Entity& root, const RigSetup& setup, RigKind kind, uint32_t options);
// Builds and installs the definition of validated records; false (reported once, the rig left
// as it was) when a humanoid is asked for without the humanoid solver.
bool BuildDefinition(RigAsset& rig, const RigTransformRecords& records, Entity& root, const RigSetup& setup,
                     RigKind kind);

// ---- Steps of BuildDefinition ------------------------------------------------------------
// A skeleton of one node per record, parents by transform, ids the paths' hashes added to table.
Skeleton* BuildSkeleton(const RigTransformRecords& records, RigNameTable& table, BlobArena& arena);
void ReadLocalPose(const RigTransformRecords& records, SkeletonPose& pose);
// Node 0 takes the first setup bone's transform; every later setup bone its named record's.
void ApplySetupPose(const RigTransformRecords& records, const RigSetup& setup, SkeletonPose& pose);
// Each fills its map (one entry per record, -1 where none) and answers how many it assigned.
int32_t MapBodyBones(const RigTransformRecords& records, const RigSetup& setup, int32_t* map);
int32_t MapFirstHandBones(const RigTransformRecords& records, const RigSetup& setup, int32_t* map);
int32_t MapSecondHandBones(const RigTransformRecords& records, const RigSetup& setup, int32_t* map);
// Marks node and its ancestors, stopping after stopNode.
void MarkChain(const Skeleton& skeleton, int32_t node, int32_t stopNode, uint8_t* marks);
// The chain from node 0 down to the root-motion node, each node the parent of the next.
Skeleton* BuildRootSkeleton(const Skeleton& skeleton, int32_t rootIndex, BlobArena& arena);

}  // namespace RigBuilder
