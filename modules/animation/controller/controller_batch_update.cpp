/*
 * Updates a batch of controllers in two stages, evaluation and then writing, switching between
 * main-thread loops and parallel jobs. Work that calls out to events, behaviours or IK callbacks
 * stays on the calling thread, while pose evaluation, retargeting, IK solving and write-back are
 * spread over the job queue. Each parallel step is waited for before the next begins, so a later
 * step can rely on finished results. Write-backs are grouped by target tree so that controllers
 * sharing a tree are handled one after the other in one job.
 */
#include "modules/animation/controller/controller_batch_update.h"

#include <algorithm>
#include <functional>

#include "core/threads/job_fence.h"
#include "core/threads/job_queue.h"
#include "core/threads/job_ranges.h"
#include "modules/animation/playback/graph_frame_data.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_output.h"
#include "modules/animation/runtime/animation_constants.h"
#include "objects/native_object.h"

namespace {

using ControllerList = DynamicArray<BatchedController*>;
using ControllerStep = void (*)(BatchedController& controller);

// Controllers grouped by the tree they write: group g is controllers[starts[g]] up to
// controllers[starts[g + 1]], in batch order.
struct TreeGroups {
    // The starts carry one closing entry past the last group: sizes 2 and 1 give starts 0, 2, 3
    // and a Count of 2.
    ControllerList controllers{LabelTempThread};
    DynamicArray<uint32_t> starts{LabelTempThread};

    uint32_t Count() const { return starts.Empty() ? 0 : starts.Size() - 1; }
    uint32_t Size(uint32_t group) const { return starts[group + 1] - starts[group]; }
};

// Only for controllers whose AsHumanoid is not null, as the result is dereferenced unchecked;
// WriteStage fills its humanoid list with just those.
BatchedHumanoid& Humanoid(BatchedController& controller)
{
    return *controller.AsHumanoid();
}

// Jobs per thread (the workers and the helping main thread): enough runs that a thread held
// up elsewhere leaves its share to the others.
constexpr int32_t JobsPerThread = 16;

// A run of items per job; step(item) for each. The main thread runs them all alone when there
// are no workers.
template <class Step>
void RunJobs(uint32_t itemCount, const Step& step)
{
    if (itemCount == 0)
        return;
    JobQueue* queue = JobQueue::Get();
    const int32_t workers = JobQueue::GetWorkerCount();
    if (queue == nullptr || workers <= 0) {
        for (uint32_t i = 0; i < itemCount; ++i)
            step(i);
        return;
    }
    struct Runs {
        const Step* step;
        DynamicArray<JobRange> ranges{LabelTempThread};
    } runs;
    runs.step = &step;
    // This is the upper limit of jobs: 7 workers and the main thread give 8 x 16 = 128 ranges.
    // ComputeJobRanges returns how many of them to schedule.
    runs.ranges.Resize(static_cast<uint32_t>((workers + 1) * JobsPerThread));
    const int32_t jobCount =
        ComputeJobRanges(runs.ranges.Data(), static_cast<int32_t>(itemCount), static_cast<int32_t>(runs.ranges.Size()));
    // The jobs read runs and step through pointers into this stack frame, so the function must not
    // return before Sync has seen them all finish.
    JobFence fence;
    queue->ScheduleJobForEach(
        fence,
        [](void* userData, uint32_t job) {
            const Runs& jobRuns = *static_cast<const Runs*>(userData);
            const JobRange range = jobRuns.ranges[job];
            for (int32_t i = range.startIndex; i < range.startIndex + range.count; ++i)
                (*jobRuns.step)(static_cast<uint32_t>(i));
        },
        &runs, jobCount, nullptr, 0);
    fence.Sync();
}

void RunJobs(ControllerList& controllers, ControllerStep step)
{
    RunJobs(controllers.Size(), [&controllers, step](uint32_t i) { step(*controllers[i]); });
}

// Objects that scripts destroy meanwhile wait until the guard is restored.
class DeferredDestroyScope {
public:
    // The flag is OR-ed in and the whole earlier word put back at the end, so nested scopes and
    // other guard bits survive.
    DeferredDestroyScope()
        : previous(SetCallbackGuardFlags(GetCallbackGuardFlags() | ControllerBatchUpdate::CallbackGuardDeferDestroy))
    {
    }
    ~DeferredDestroyScope() { SetCallbackGuardFlags(previous); }
    DeferredDestroyScope(const DeferredDestroyScope&) = delete;
    DeferredDestroyScope& operator=(const DeferredDestroyScope&) = delete;

private:
    uint32_t previous;
};

// Such a controller is moved by seeking in its recording rather than by the ordinary delta.
bool ReplaysBackwards(const BatchedController& controller)
{
    return controller.GetRecorderMode() == BatchedController::RecorderMode::Record && controller.GetPlaybackSpeed() < 0.0f;
}

// Runs in four steps: choose the controllers and set their deltas, evaluate them in jobs, fire
// events and behaviours, then apply root motion. Each step finishes for the whole batch before the
// next starts, so one controller's events run only after all chosen poses have been evaluated.
void EvaluateStage(const DynamicArray<StageEntry>& entries, ControllerBatchUpdate::ResolveController resolve,
                   bool force, float graphDelta, float unscaledDelta)
{
    ControllerList controllers(LabelTempThread);
    for (uint32_t i = 0; i < entries.Size(); ++i) {
        BatchedController* controller = resolve(entries[i].output);
        if (controller == nullptr || !controller->PrepareEvaluation(entries[i], force))
            continue;
        // The output's byte decides only for an unseen controller culled completely, so only
        // then is its record read.
        const int32_t cullingMode = controller->GetCullingModeValue();
        const bool visible = controller->IsVisible();
        const bool forceEvaluate =
            !visible && cullingMode == ControllerBatchUpdate::CullCompletely && controller->GetForceEvaluate();
        if (ControllerBatchUpdate::ShouldEvaluate(cullingMode, visible, forceEvaluate))
            controllers.PushBack(controller);
    }

    for (uint32_t i = 0; i < controllers.Size(); ++i) {
        BatchedController& controller = *controllers[i];
        const float delta = controller.UsesUnscaledDelta() ? unscaledDelta : graphDelta;
        const bool replaysBackwards = ReplaysBackwards(controller);
        if (replaysBackwards)
            controller.SeekPlayback(delta);
        else
            controller.SetInputDelta(delta);
        const bool seeked = replaysBackwards || controller.GetRecorderMode() == BatchedController::RecorderMode::Playback;
        // After a seek, or in playback mode, the pending delta replaces any input delta set just
        // above.
        if (seeked)
            controller.SetInputDelta(controller.TakePendingDelta());
        controller.BeginEvaluation();
        // Forced and seeked controllers get this extra call here on the calling thread, one at a
        // time in batch order; they still take part in the jobs below.
        if (force || seeked)
            controller.EvaluateDirect();
    }

    RunJobs(controllers, [](BatchedController& controller) { controller.EvaluateJob(); });

    {
        // Events and behaviours run user code, which may destroy objects that the controllers list
        // still points to; the scope holds such destruction back until the loop is done.
        DeferredDestroyScope guard;
        for (uint32_t i = 0; i < controllers.Size(); ++i) {
            if (!controllers[i]->IsBound())
                continue;
            controllers[i]->FireEvents();
            // Asked again because the events just fired may have unbound the controller.
            if (controllers[i]->IsBound())
                controllers[i]->DispatchBehaviours(ControllerBatchUpdate::EvaluationBehaviourMask);
        }
    }

    for (uint32_t i = 0; i < controllers.Size(); ++i) {
        BatchedController& controller = *controllers[i];
        // A separate loop with its own check, since a controller may have been unbound by the
        // callbacks of another one later in the batch.
        if (!controller.IsBound())
            continue;
        controller.ApplyRootMotionStep();
        controller.EndFirstFrames();
        // An unseen controller keeps its force flag through an update whose graphDelta equals
        // kZeroThreshold, so the request is still there for the next one. The graph's delta
        // decides this even for controllers on unscaled time.
        if (!controller.IsVisible() && graphDelta != AnimationConstants::kZeroThreshold)
            controller.ClearForceEvaluate();
    }
}

// Sorts by tree and cuts the result where the tree changes. Controllers 0, 1, 2 writing trees A,
// B, A, with A sorting first, come out as 0, 2, 1 with starts 0, 2, 3.
TreeGroups GroupByTargetTree(const ControllerList& controllers)
{
    struct Member {
        const void* tree;
        uint32_t order;
    };
    DynamicArray<Member> members(LabelTempThread);
    members.Resize(controllers.Size());
    for (uint32_t i = 0; i < controllers.Size(); ++i)
        members[i] = Member{controllers[i]->GetTargetTree(), i};
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        // std::less gives a total order over unrelated pointers, which the built-in comparison
        // does not promise.
        if (a.tree != b.tree)
            return std::less<const void*>()(a.tree, b.tree);
        // std::sort is not stable, so the batch position breaks ties; among controllers of one
        // tree, the later one in the batch writes last.
        return a.order < b.order;
    });
    TreeGroups groups;
    groups.controllers.Resize(controllers.Size());
    for (uint32_t i = 0; i < members.Size(); ++i) {
        // Controllers that write no tree share nothing: each is a group of its own.
        if (i == 0 || members[i].tree == nullptr || members[i].tree != members[i - 1].tree)
            groups.starts.PushBack(i);
        groups.controllers[i] = controllers[members[i].order];
    }
    // Closes the last group. For an empty batch it is the only entry, which makes Count 0.
    groups.starts.PushBack(members.Size());
    return groups;
}

// One job per run of groups; a group's write-backs one after the other in one job. A tree that
// one controller alone writes is collected right after its write-back, in the same job.
void RunWriteBackJobs(const TreeGroups& groups, bool collect)
{
    // The job item is a group, not a controller, so two threads never run write-backs for the same
    // target tree at once.
    RunJobs(groups.Count(), [&groups, collect](uint32_t group) {
        const uint32_t first = groups.starts[group];
        for (uint32_t i = first; i < groups.starts[group + 1]; ++i)
            groups.controllers[i]->WriteBackJob();
        // For a tree with several writers this job collects nothing, even when collect is set.
        if (!collect || groups.Size(group) != 1)
            return;
        BatchedController& controller = *groups.controllers[first];
        const BatchedController::WrittenTree written = controller.GetWrittenTree();
        if (written.tree != nullptr && written.collectable)
            controller.CollectChangesJob();
    });
}

// The IK passes of the layers: a humanoid whose nodes switch IK on for a layer gets that
// layer's callback, then is solved and written again.
void RunLayerIKPasses(ControllerList& humanoids, const TreeGroups& humanoidTrees, uint32_t maxLayers)
{
    // Each pass runs all its callbacks on the calling thread first, then the solve and write-back
    // jobs. A humanoid with fewer layers than maxLayers stays in the loop and has its switches
    // turned off.
    for (uint32_t pass = 0; pass < maxLayers; ++pass) {
        for (uint32_t i = 0; i < humanoids.Size(); ++i) {
            BatchedController& controller = *humanoids[i];
            BatchedHumanoid& humanoid = Humanoid(controller);
            const bool bits = humanoid.LayerHasIKPass(pass);
            if (bits)
                humanoid.RunLayerIKCallback(pass);
            // The callback may have unbound the controller, so this is asked after it. Both
            // switches are set from bits on each pass, which also clears what an earlier pass left
            // on.
            if (controller.IsBound()) {
                humanoid.SetIKFlags(false, bits);
                controller.SetWritePending(bits);
            }
        }
        RunJobs(humanoids, [](BatchedController& controller) { Humanoid(controller).IKJob(); });
        RunWriteBackJobs(humanoidTrees, false);
    }
}

// Collects the controllers to write, runs the humanoid passes over their subset, writes the whole
// list back and ends the frame. The humanoids are in both lists, so the final write-back visits
// them again.
void WriteStage(const DynamicArray<StageEntry>& entries, ControllerBatchUpdate::ResolveController resolve,
                bool force, float graphDelta, float unscaledDelta)
{
    ControllerList written(LabelTempThread);
    ControllerList humanoids(LabelTempThread);
    uint32_t maxLayers = 0;
    for (uint32_t i = 0; i < entries.Size(); ++i) {
        BatchedController* controller = resolve(entries[i].output);
        if (controller == nullptr || !(controller->IsActiveAndEnabled() || force))
            continue;
        // PrepareWrite comes first in the test, so it is called for unseen controllers too; they
        // are then left out of the writing and of EndFrame.
        if (!controller->PrepareWrite() || !controller->IsVisible())
            continue;
        written.PushBack(controller);
        if (BatchedHumanoid* humanoid = controller->AsHumanoid()) {
            humanoids.PushBack(controller);
            humanoid->SetIKFlags(true, true);
            // Only the humanoids' layer passes read it; a pass past every humanoid's layers
            // would switch nothing on.
            const uint32_t layers = controller->GetMaxLayerCount();
            // Humanoids with 2 and 4 layers give 4 layer passes.
            if (layers > maxLayers)
                maxLayers = layers;
        }
        controller->SetWritePending(true);
    }

    // The order matters: IK works on the retargeted pose, and that result is written back before
    // the layer callbacks run.
    if (!humanoids.Empty()) {
        const TreeGroups humanoidTrees = GroupByTargetTree(humanoids);
        RunJobs(humanoids, [](BatchedController& controller) { Humanoid(controller).RetargetJob(); });
        RunJobs(humanoids, [](BatchedController& controller) { Humanoid(controller).IKJob(); });
        RunWriteBackJobs(humanoidTrees, false);
        RunLayerIKPasses(humanoids, humanoidTrees, maxLayers);
    }
    // Only this write-back collects changes; the humanoid ones before it pass false because their
    // trees may be written again.
    RunWriteBackJobs(GroupByTargetTree(written), true);

    // Lives to the end of the function, so objects destroyed during one controller's EndFrame wait
    // until the whole list has been visited.
    DeferredDestroyScope guard;
    for (uint32_t i = 0; i < written.Size(); ++i)
        written[i]->EndFrame(graphDelta, unscaledDelta);
}

}  // namespace

namespace ControllerBatchUpdate {

bool ShouldEvaluate(int32_t cullingMode, bool visible, bool forceEvaluate)
{
    // An unseen controller in any mode but CullCompletely is still evaluated; in that mode it
    // needs forceEvaluate.
    return forceEvaluate || visible || cullingMode != CullCompletely;
}

float BatchDelta(const DynamicArray<StageEntry>& entries)
{
    // The first entry's graph speaks for the whole batch; an empty batch or a null graph gives a
    // step of 0.
    if (entries.Empty() || entries[0].graph == nullptr)
        return 0.0f;
    const GraphFrameData& frame = entries[0].graph->GetFrameData();
    // Times of 2.50 and 2.48 seconds give 0.02. Narrowing to float comes after the subtraction, so
    // large clock values are not rounded first.
    return static_cast<float>(frame.time.seconds - frame.previousTime.seconds);
}

void Run(const DynamicArray<StageEntry>& entries, ResolveController resolve, bool evaluate, bool write, bool force,
         float unscaledDelta)
{
    // Taken once, before any callback runs, so both stages work with the same step.
    const float graphDelta = BatchDelta(entries);
    if (evaluate)
        EvaluateStage(entries, resolve, force, graphDelta, unscaledDelta);
    if (write)
        WriteStage(entries, resolve, force, graphDelta, unscaledDelta);
}

}  // namespace ControllerBatchUpdate
