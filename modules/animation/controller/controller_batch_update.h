#pragma once
// The batched frame update of animation controllers: the evaluate stage and the write stage
// over every controller of a stage list. The heavy per-controller work (evaluation, retarget,
// inverse kinematics, write-back) runs in jobs over the controllers, each set waited for
// before the next step; everything that may reach scripts (events, behaviours, the IK callbacks, the
// end-frame property writes) runs on the main thread between the job sets, the event and
// behaviour dispatch and the end frame behind callback guard bit 1.
//
// BatchedController is what one controller offers the batch; the animation controller
// implements it over its evaluation records, tests over fakes.
//
// Main thread. The job entry points run on workers and touch only their own controller, but
// for the write-backs, which touch the written transform tree: the controllers of one tree
// (one inside the other) are written in one job. The written trees' changes are marked in
// jobs too, except in a tree two controllers of the batch write, whose changes their end
// frames send as before. A job takes a run of controllers: one job each cost more in
// scheduling (a job record, a pop and the shared counters) than the lighter steps do.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class PlaybackOutput;
struct StageEntry;

class BatchedHumanoid;

class BatchedController {
public:
    // The update state of the pieces the batch reads.
    enum class RecorderMode : int32_t { Off = 0, Playback = 1, Record = 2 };

    // ---- Evaluate stage, main thread -----------------------------------------------------
    // Binds the output to source (when not null) at port; then true when the output names a
    // node, the controller is active and enabled (or force is set) and it is bound.
    virtual bool PrepareEvaluation(const StageEntry& entry, bool force) = 0;
    virtual int32_t GetCullingModeValue() const = 0;
    virtual bool IsVisible() const = 0;
    virtual bool GetForceEvaluate() const = 0;
    virtual void ClearForceEvaluate() = 0;
    // The unscaled frame delta replaces the graph's (the unscaled update mode while playing).
    virtual bool UsesUnscaledDelta() const = 0;
    virtual RecorderMode GetRecorderMode() const = 0;
    virtual float GetPlaybackSpeed() const = 0;
    // Replaying a recording backwards: seeks the recorder back from its frame by the speed's
    // share of delta.
    virtual void SeekPlayback(float delta) = 0;
    virtual void SetInputDelta(float delta) = 0;
    virtual float GetInputDelta() const = 0;
    // The delta a playback seek left, which becomes 0.
    virtual float TakePendingDelta() = 0;
    // Copies the velocity setting into the input, waits for jobs that read the records and
    // clears the output's written byte.
    virtual void BeginEvaluation() = 0;
    // Evaluates the layers of the own graph node at once with the input's delta.
    virtual void EvaluateDirect() = 0;
    // Job: evaluates the output and collects the evaluation's animation events.
    virtual void EvaluateJob() = 0;
    virtual void FireEvents() = 0;
    // Whether a behaviour took a message.
    virtual bool DispatchBehaviours(uint32_t mask) = 0;
    virtual void ApplyRootMotionStep() = 0;
    // Ends the first evaluation of every controller node.
    virtual void EndFirstFrames() = 0;

    // ---- Write stage, main thread ----------------------------------------------------------
    virtual bool IsActiveAndEnabled() const = 0;
    // Rebinds when the records or their bindings are missing and pushes the speed to the
    // graph node; then whether the controller is bound.
    virtual bool PrepareWrite() = 0;
    virtual bool IsBound() const = 0;
    // The largest layer count of the controller nodes (0 for an uninitialised one).
    virtual uint32_t GetMaxLayerCount() const = 0;
    // The humanoid steps of a controller whose rig is humanoid; null for a generic one.
    virtual BatchedHumanoid* AsHumanoid() = 0;
    // The write-back job writes only while it is set, and clears it.
    virtual void SetWritePending(bool pending) = 0;
    virtual void WriteBackJob() = 0;
    // The transform tree the write-back writes into, asked before it writes (compared only;
    // null when none). The write-backs of the controllers of one tree run in one job, in batch
    // order: each marks the whole tree's pending change bits.
    virtual const void* GetTargetTree() = 0;
    // The transform tree the write-back writes into (compared only; null when none), and
    // whether its changes may be collected in a job: not when the end frame writes properties
    // first, whose receivers may still move transforms before the changes go out.
    struct WrittenTree {
        const void* tree;
        bool collectable;
    };
    virtual WrittenTree GetWrittenTree() = 0;
    // Job, after the last write-back: marks the tree's written changes and keeps their messages
    // for the end frame to send. Run only for a tree no other controller of the batch writes.
    virtual void CollectChangesJob() = 0;
    // Behind the guard: the property and object-reference writes, recording.
    virtual void EndFrame(float graphDelta, float unscaledDelta) = 0;

protected:
    ~BatchedController() = default;
};

// The write steps only a humanoid controller has.
class BatchedHumanoid {
public:
    // The IK bytes: first IK pass of the frame, IK on.
    virtual void SetIKFlags(bool firstPass, bool enabled) = 0;
    // Whether a controller node has the IK pass switched on for layer (false once unbound).
    virtual bool LayerHasIKPass(uint32_t layer) const = 0;
    virtual void RunLayerIKCallback(uint32_t layer) = 0;
    // Jobs.
    virtual void RetargetJob() = 0;
    virtual void IKJob() = 0;

protected:
    ~BatchedHumanoid() = default;
};

namespace ControllerBatchUpdate {

// The behaviour kinds dispatched after the evaluation: state entered, updated, left.
inline constexpr uint32_t EvaluationBehaviourMask = 7;
inline constexpr int32_t CullCompletely = 2;
inline constexpr uint32_t CallbackGuardDeferDestroy = 1;

// The controller of a stage entry's output.
using ResolveController = BatchedController* (*)(PlaybackOutput* output);

// cullingMode 2 skips an invisible controller unless its output must evaluate.
bool ShouldEvaluate(int32_t cullingMode, bool visible, bool forceEvaluate);
// The first entry's graph time minus its previous time; 0 for an empty batch.
float BatchDelta(const DynamicArray<StageEntry>& entries);

// Runs the evaluate stage (evaluate set) and then the write stage (write set) for the entries.
// force takes inactive controllers along and evaluates directly.
void Run(const DynamicArray<StageEntry>& entries, ResolveController resolve, bool evaluate, bool write, bool force,
         float unscaledDelta);

}  // namespace ControllerBatchUpdate
