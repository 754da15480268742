#pragma once
// ControllerEvaluationSet: the records one controller evaluation reads and writes. Two stages:
//   initialised: the frame state and the rig input transforms, made from the rig definition
//     (none for a generic controller), with the root transform copied from the scene; for a
//     rig with a skeleton also the rig pose the write-back writes, the skeleton's transforms
//     bound below the binding root (every node's transform, or the exposed transforms of an
//     optimised hierarchy) and, for a humanoid rig, the humanoid poses and the records of the
//     retarget and IK steps;
//   bound: the curves of a clip set bound to the hierarchy below a root, with the value
//     buffers the evaluation writes sized for the bound layout.
// The bindings live in an arena of their own, so that dropping them (a reload of the script
// assemblies, a changed output) gives their memory back while the set stays initialised.
// Pieces that point at each other by 32-bit offsets come from one block of each arena.
//
// Main thread; the update jobs only read it between Bind and Release.

#include <cstdint>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/controller/anim_output.h"
#include "modules/animation/controller/evaluation_records.h"
#include "modules/animation/controller/labelled_blob_allocator.h"
#include "modules/animation/controller/skeleton_transform_write.h"
#include "modules/animation/runtime/goal_limit_state.h"

class Transform;
struct HumanSkeletonPoses;
struct RigScratch;
struct SkeletonTransformBinding;
struct ClipSet;
struct ClipSetBindings;
struct ControllerDefinition;
struct RigDefinition;

struct ControllerEvaluationSet {
    static constexpr uint32_t RecordBlockSize = 4 * 1024;
    static constexpr uint32_t BindingBlockSize = 64 * 1024;

    BlobArena records{RecordBlockSize};
    BlobArena bindingArena{BindingBlockSize};
    const RigDefinition* rig = nullptr;
    EvaluationFrameState* frame = nullptr;
    HumanoidInputRecord* rigInput = nullptr;
    ValueBufferSet workspace;
    // The asset's, not owned; only the bindings are.
    const ClipSet* bindingSet = nullptr;
    ClipSetBindings* bindings = nullptr;
    // Per clip of the binding set, how its curves map onto the bound values.
    ClipBindingTableEntry* clipTable = nullptr;
    uint32_t clipTableCount = 0;
    uint8_t initialised = 0;
    // 0 while rigInput lives among the records; else the byte size of the one block of
    // outputOwner that holds it (a recording's output, made standalone or restored).
    uint32_t outputMode = 0;
    BlobAllocator* outputOwner = nullptr;
    LabelledBlobAllocator outputBlocks{MemoryLabel::Label25};
    // The bindings hold float or object-reference properties, which the end of the frame writes.
    uint8_t writesProperties = 0;

    // ---- The rig's skeleton ------------------------------------------------------------------
    // The rig pose the write-back writes, its matrices for an optimised hierarchy, and the
    // humanoid pose and base pose the evaluation writes for a humanoid rig.
    RigScratch* rigScratch = nullptr;
    // The humanoid skeleton's poses the retarget and IK steps work in.
    HumanSkeletonPoses* humanPoses = nullptr;
    GoalLimitState goalState;
    // The whole hierarchy: a transform per node; optimised: the exposed transforms.
    SkeletonTransformBinding* skeletonBinding = nullptr;
    // Optimised: what the write-back writes to each exposed transform.
    SkeletonTransformRecord* exposedRecords = nullptr;
    uint32_t exposedCount = 0;
    // Only the exposed transforms of the skeleton remain as scene objects.
    uint8_t optimised = 0;
    // The first IK pass of the frame; IK to run.
    uint8_t ikPass = 0;
    uint8_t ikEnabled = 0;

    bool IsInitialised() const { return initialised != 0; }
    bool IsBound() const { return initialised != 0 && bindings != nullptr; }
    // The humanoid records are there: the evaluation writes a humanoid pose.
    bool IsHumanoid() const;
    // And the solver that turns that pose into the skeleton's is there: the pose is retargeted
    // and solved before the write-back. Without it the humanoid's bones are written as a
    // generic rig's, so that a pose nothing computed never reaches the scene.
    bool RetargetsHumanoid() const;

    // The records for the rig (null: generic), the root transform taken from root, the skeleton
    // bound below bindingRoot (through its exposed transforms when optimised); false and the
    // set left empty when a record is refused.
    bool Initialise(const RigDefinition* rigDefinition, Transform& root, Transform& bindingRoot, bool optimisedHierarchy);
    // The set's curves bound below root (by paths, or through the rig's skeleton when
    // throughSkeleton) into a set without bindings, with a root motion record when rootMotion,
    // humanoid or when the bindings drive the root; false (and the binding arena emptied, a set made in it included) when
    // refused.
    bool Bind(const ClipSet& set, Transform& root, const ControllerDefinition* definition, bool throughSkeleton,
              bool rootMotion);
    void ReleaseBindings();
    // Bindings and records; the set is empty afterwards.
    void Release();

    // ---- The recorder's output (controller_output_restore.cpp) --------------------------------
    // rigInput moved into one block of outputBlocks, unless it is held so already; false (the
    // set unchanged) when refused or not initialised.
    bool MakeOutputStandalone();
    // A recorded output of size bytes copied into the current block when it is standalone and
    // large enough, else into a new block of allocator that takes its place only once the copy
    // is made; false, and the current output as it was, when refused.
    bool RestoreOutput(const void* snapshot, uint32_t size, BlobAllocator& allocator);

    // The bound layout, defaults and clip table, the rig, the humanoid byte and, with a motion
    // record, the root-motion byte.
    void FillConstant(EvaluationConstant& constant) const;

    // ---- Humanoid and skeleton write steps (controller_skeleton_steps.cpp; job-safe) ------------
    // The evaluated humanoid pose onto the humanoid skeleton; sourceFromTarget: without the base
    // pose (no base pose, or no node of more than one layer).
    void RetargetHumanoid(bool sourceFromTarget);
    // When IK is on: the goals solved and the humanoid skeleton placed into the rig pose.
    void SolveHumanoidIK();
    // The whole hierarchy: the humanoid's rig pose to the node transforms, the root node
    // skipped.
    void WriteHumanoidPose();
    // Optimised: the rig pose from the bound values (the humanoid's bones keep what the IK step
    // placed; a generic rig's root node is the controller's root), its global matrices, and
    // each exposed transform placed from them relative to the root node. False when the rig
    // has no skeleton to write.
    bool WriteExposedTransforms();
    // The pose the skeleton's transforms had when they were bound, root node included.
    void WriteBoundPose();
};
