#include "modules/animation/controller/controller_batch_update.h"

#include <algorithm>
#include <functional>

#include "core/threads/job_fence.h"
#include "core/threads/job_queue.h"
#include "modules/animation/playback/graph_frame_data.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_output.h"
#include "modules/animation/runtime/animation_constants.h"
#include "objects/native_object.h"

namespace {

using ControllerList = DynamicArray<BatchedController*>;
using ControllerStep = void (*)(BatchedController& controller);

BatchedHumanoid& Humanoid(BatchedController& controller)
{
    return *controller.AsHumanoid();
}

struct StepJob {
    ControllerList* controllers;
    ControllerStep step;
};

void RunStepJob(void* userData, uint32_t index)
{
    StepJob& job = *static_cast<StepJob*>(userData);
    job.step(*(*job.controllers)[index]);
}

// One job per controller and a wait; the main thread runs them alone when there are no workers.
void RunJobs(ControllerList& controllers, ControllerStep step)
{
    if (controllers.Empty())
        return;
    StepJob job{&controllers, step};
    JobQueue* queue = JobQueue::Get();
    if (queue != nullptr && JobQueue::GetWorkerCount() > 0) {
        JobFence fence;
        queue->ScheduleJobForEach(fence, RunStepJob, &job, static_cast<int32_t>(controllers.Size()), nullptr, 0);
        fence.Sync();
        return;
    }
    for (uint32_t i = 0; i < controllers.Size(); ++i)
        RunStepJob(&job, i);
}

// Objects that scripts destroy meanwhile wait until the guard is restored.
class DeferredDestroyScope {
public:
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

bool ReplaysBackwards(const BatchedController& controller)
{
    return controller.GetRecorderMode() == BatchedController::RecorderMode::Record && controller.GetPlaybackSpeed() < 0.0f;
}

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
        if (seeked)
            controller.SetInputDelta(controller.TakePendingDelta());
        controller.BeginEvaluation();
        if (force || seeked)
            controller.EvaluateDirect();
    }

    RunJobs(controllers, [](BatchedController& controller) { controller.EvaluateJob(); });

    {
        DeferredDestroyScope guard;
        for (uint32_t i = 0; i < controllers.Size(); ++i) {
            if (!controllers[i]->IsBound())
                continue;
            controllers[i]->FireEvents();
            if (controllers[i]->IsBound())
                controllers[i]->DispatchBehaviours(ControllerBatchUpdate::EvaluationBehaviourMask);
        }
    }

    for (uint32_t i = 0; i < controllers.Size(); ++i) {
        BatchedController& controller = *controllers[i];
        if (!controller.IsBound())
            continue;
        controller.ApplyRootMotionStep();
        controller.EndFirstFrames();
        if (!controller.IsVisible() && graphDelta != AnimationConstants::kZeroThreshold)
            controller.ClearForceEvaluate();
    }
}

// The IK passes of the layers: a humanoid whose nodes switch IK on for a layer gets that
// layer's callback, then is solved and written again.
void RunLayerIKPasses(ControllerList& humanoids, uint32_t maxLayers)
{
    for (uint32_t pass = 0; pass < maxLayers; ++pass) {
        for (uint32_t i = 0; i < humanoids.Size(); ++i) {
            BatchedController& controller = *humanoids[i];
            BatchedHumanoid& humanoid = Humanoid(controller);
            const bool bits = humanoid.LayerHasIKPass(pass);
            if (bits)
                humanoid.RunLayerIKCallback(pass);
            if (controller.IsBound()) {
                humanoid.SetIKFlags(false, bits);
                controller.SetWritePending(bits);
            }
        }
        RunJobs(humanoids, [](BatchedController& controller) { Humanoid(controller).IKJob(); });
        RunJobs(humanoids, [](BatchedController& controller) { controller.WriteBackJob(); });
    }
}

// The collectable written controllers whose tree no other one of them writes.
ControllerList SoleWritersOfTheirTrees(const ControllerList& written)
{
    struct Writer {
        BatchedController::WrittenTree written;
        BatchedController* controller;
    };
    DynamicArray<Writer> writers(LabelTempThread);
    for (uint32_t i = 0; i < written.Size(); ++i) {
        const BatchedController::WrittenTree tree = written[i]->GetWrittenTree();
        if (tree.tree != nullptr)
            writers.PushBack(Writer{tree, written[i]});
    }
    std::sort(writers.begin(), writers.end(), [](const Writer& a, const Writer& b) {
        return std::less<const void*>()(a.written.tree, b.written.tree);
    });
    ControllerList sole(LabelTempThread);
    for (uint32_t i = 0; i < writers.Size(); ++i) {
        const void* tree = writers[i].written.tree;
        const bool sharedBefore = i > 0 && writers[i - 1].written.tree == tree;
        const bool sharedAfter = i + 1 < writers.Size() && writers[i + 1].written.tree == tree;
        if (writers[i].written.collectable && !sharedBefore && !sharedAfter)
            sole.PushBack(writers[i].controller);
    }
    return sole;
}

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
        if (!controller->PrepareWrite() || !controller->IsVisible())
            continue;
        written.PushBack(controller);
        if (BatchedHumanoid* humanoid = controller->AsHumanoid()) {
            humanoids.PushBack(controller);
            humanoid->SetIKFlags(true, true);
            // Only the humanoids' layer passes read it; a pass past every humanoid's layers
            // would switch nothing on.
            const uint32_t layers = controller->GetMaxLayerCount();
            if (layers > maxLayers)
                maxLayers = layers;
        }
        controller->SetWritePending(true);
    }

    if (!humanoids.Empty()) {
        RunJobs(humanoids, [](BatchedController& controller) { Humanoid(controller).RetargetJob(); });
        RunJobs(humanoids, [](BatchedController& controller) { Humanoid(controller).IKJob(); });
        RunJobs(humanoids, [](BatchedController& controller) { controller.WriteBackJob(); });
        RunLayerIKPasses(humanoids, maxLayers);
    }
    RunJobs(written, [](BatchedController& controller) { controller.WriteBackJob(); });
    ControllerList collectors = SoleWritersOfTheirTrees(written);
    RunJobs(collectors, [](BatchedController& controller) { controller.CollectChangesJob(); });

    DeferredDestroyScope guard;
    for (uint32_t i = 0; i < written.Size(); ++i)
        written[i]->EndFrame(graphDelta, unscaledDelta);
}

}  // namespace

namespace ControllerBatchUpdate {

bool ShouldEvaluate(int32_t cullingMode, bool visible, bool forceEvaluate)
{
    return forceEvaluate || visible || cullingMode != CullCompletely;
}

float BatchDelta(const DynamicArray<StageEntry>& entries)
{
    if (entries.Empty() || entries[0].graph == nullptr)
        return 0.0f;
    const GraphFrameData& frame = entries[0].graph->GetFrameData();
    return static_cast<float>(frame.time.seconds - frame.previousTime.seconds);
}

void Run(const DynamicArray<StageEntry>& entries, ResolveController resolve, bool evaluate, bool write, bool force,
         float unscaledDelta)
{
    const float graphDelta = BatchDelta(entries);
    if (evaluate)
        EvaluateStage(entries, resolve, force, graphDelta, unscaledDelta);
    if (write)
        WriteStage(entries, resolve, force, graphDelta, unscaledDelta);
}

}  // namespace ControllerBatchUpdate
