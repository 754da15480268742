#pragma once
// ControllerEvaluationSet: the records one controller evaluation reads and writes. Two stages:
//   initialised: the frame state and the rig input transforms, made from the rig definition
//     (none for a generic controller), with the root transform copied from the scene;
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

class Transform;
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

    bool IsInitialised() const { return initialised != 0; }
    bool IsBound() const { return initialised != 0 && bindings != nullptr; }

    // The records for the rig (null: generic), the root transform taken from root; false and
    // the set left empty when a record is refused.
    bool Initialise(const RigDefinition* rigDefinition, Transform& root);
    // The set's curves bound below root (by paths, or through the rig's skeleton when
    // throughSkeleton) into a set without bindings; false (and the binding arena emptied, a
    // set made in it included) when refused.
    bool Bind(const ClipSet& set, Transform& root, const ControllerDefinition* definition, bool throughSkeleton);
    void ReleaseBindings();
    // Bindings and records; the set is empty afterwards.
    void Release();

    // The bound layout, defaults and clip table, the rig and the humanoid byte.
    void FillConstant(EvaluationConstant& constant) const;
};
