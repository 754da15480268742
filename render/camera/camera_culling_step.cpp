/*
 * Takes one camera from scheduling its cull to telling listeners what is visible. RunCameraCulling
 * schedules the scene cull and a chain of jobs that picks out the renderers someone wants to hear
 * about, then culls lights on the calling thread while those jobs may still be running. The chain
 * shares one NotificationJobData block, which StartNotificationJobs creates and
 * CombineNotifications, its last step, frees. DeliverCullingNotifications waits for the scene cull
 * before handing out the visible lists, and for the notification fence before reading the
 * collected nodes.
 */
#include "render/camera/camera_culling_step.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "core/startup/global_callbacks.h"
#include "core/threads/job_queue.h"
#include "objects/message_catalogue.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/pipeline/render_jobs.h"
#include "render/pipeline/scene_cull_jobs.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_kind_callbacks.h"
#include "render/renderers/renderer_node.h"
#include "render/shadows/shadow_culling_context.h"

namespace {

constexpr int32_t KindCount = CameraCullingResults::RendererKindCount;

// One visible list's filter: slice j keeps the positions of its renderers that someone wants to
// hear about, at the slice's own start in kept.
struct NotificationListBlock {
    const VisibleIndexList* visibleList = nullptr;
    const RendererSceneEntry* entries = nullptr;
    const uint8_t* kindHasListeners = nullptr;
    // Has room for the whole visible list, so even slices that keep everything stay inside their
    // own part. It is null when the list is empty or the allocation failed; CombineNotifications
    // frees it.
    int32_t* kept = nullptr;
    // A range's count is the slice's length until FilterRange replaces it with the number of
    // positions kept.
    JobRange ranges[RenderJobSlices::MaximumSlices] = {};
    int32_t sliceCount = 0;
};

// Must outlive every job of the chain, so it lives on the heap instead of in
// StartNotificationJobs' frame.
struct alignas(16) NotificationJobData {
    NotificationListBlock lists[CullingList::Count];
    JobFence listFences[CullingList::Count];
    uint8_t kindHasListeners[KindCount] = {};
    CameraCullingResults* results = nullptr;
};

uint32_t KindOf(const RendererSceneEntry& entry) { return entry.node->GetKind(); }

bool WantsNotice(const NotificationListBlock& block, const RendererSceneEntry& entry)
{
    if ((entry.flags & RendererSceneEntry::WantsVisibilityMessage) != 0)
        return true;
    const uint32_t kind = KindOf(entry);
    // The bound check comes first because the listener table has only KindCount entries; a kind
    // past it can still be noticed through its message flag.
    return kind < uint32_t(KindCount) && block.kindHasListeners[kind] != 0;
}

void PrepareNotifications(void* userData)
{
    NotificationJobData& data = *static_cast<NotificationJobData*>(userData);
    // The answers are stored once so that the filter jobs and the combine step decide from the
    // same table.
    for (int32_t kind = 0; kind < KindCount; ++kind)
        data.kindHasListeners[kind] = RendererKindHasListeners(uint32_t(kind)) ? 1 : 0;
}

void FilterRange(void* userData, uint32_t sliceIndex)
{
    NotificationListBlock& block = *static_cast<NotificationListBlock*>(userData);
    JobRange& range = block.ranges[sliceIndex];
    // With slices starting at 0 and 50, a second slice that keeps positions 53 and 70 writes them
    // to kept[50] and kept[51] and ends with count 2. Slices never share an element, so they need
    // no lock.
    int32_t* out = block.kept + range.startIndex;
    int32_t kept = 0;
    for (int32_t position = range.startIndex; position < range.startIndex + range.count; ++position) {
        const RendererSceneEntry& entry = block.entries[block.visibleList->data[position]];
        if (WantsNotice(block, entry))
            out[kept++] = position;
    }
    // Written only after the loop, whose end is computed from the old count. startIndex stays as
    // it is because it also locates the slice's output.
    range.count = kept;
}

// Runs as a job after the scene cull because the visible size, and so the slicing, is not known
// before then.
void ScheduleList(void* userData, uint32_t listIndex)
{
    NotificationJobData& data = *static_cast<NotificationJobData*>(userData);
    NotificationListBlock& block = data.lists[listIndex];
    CameraCullingResults& results = *data.results;
    const VisibleIndexList& visible = results.visibleLists[listIndex];
    data.listFences[listIndex] = JobFence();
    // Zero slices makes CombineNotifications pass over the list, which covers both early returns
    // below.
    block.sliceCount = 0;
    if (visible.size == 0)
        return;
    block.kept = static_cast<int32_t*>(
        MemAlloc(size_t(visible.size) * sizeof(int32_t), 16, LabelTempShared, AllocOptionAllowFailure));
    // When memory runs out, this list's renderers get no visibility message or kind callback,
    // while the other lists go on.
    if (block.kept == nullptr)
        return;
    block.visibleList = &visible;
    block.entries = results.parameters.lists[listIndex].entries;
    block.kindHasListeners = data.kindHasListeners;
    block.sliceCount = ComputeRenderJobSlices(block.ranges, visible.size, RenderJobUse::Notifications);
    // The slices are only scheduled here; their fence is kept in the shared block for
    // CombineNotifications to wait on.
    ScheduleRenderJobForEach(data.listFences[listIndex], &FilterRange, &block, block.sliceCount, JobFence(), nullptr);
}

void CombineNotifications(void* userData)
{
    NotificationJobData* data = static_cast<NotificationJobData*>(userData);
    CameraCullingResults& results = *data->results;
    for (int32_t listIndex = 0; listIndex < CullingList::Count; ++listIndex) {
        // The list jobs are done by now, but the slices they scheduled may not be, and their
        // counts and positions are read next.
        data->listFences[listIndex].Sync();
        NotificationListBlock& block = data->lists[listIndex];
        for (int32_t slice = 0; slice < block.sliceCount; ++slice) {
            const JobRange& range = block.ranges[slice];
            for (int32_t k = 0; k < range.count; ++k) {
                const int32_t position = block.kept[range.startIndex + k];
                const RendererSceneEntry& entry = block.entries[block.visibleList->data[position]];
                RendererNode* node = entry.node;
                // The two tests are separate because one renderer can pass both and then goes into
                // both arrays.
                if ((entry.flags & RendererSceneEntry::WantsVisibilityMessage) != 0)
                    results.messageReceivers.PushBack(node);
                const uint32_t kind = KindOf(entry);
                if (kind < uint32_t(KindCount) && data->kindHasListeners[kind] != 0)
                    results.perKindNodes[kind].PushBack(node);
            }
        }
        if (block.kept != nullptr)
            MemFree(block.kept, LabelTempShared);
    }
    // Placement new built the block, so its destructor is called by hand. All the list fences have
    // been synced above, so no slice still uses it.
    data->~NotificationJobData();
    MemFree(data, LabelTempShared);
}

}  // namespace

void StartNotificationJobs(CameraCullingResults& results)
{
    void* storage = MemAlloc(sizeof(NotificationJobData), alignof(NotificationJobData), LabelTempShared, 0);
    NotificationJobData* data = new (storage) NotificationJobData();
    data->results = &results;
    JobFence prepared;
    if (JobQueue* queue = JobQueue::Get())
        queue->ScheduleJob(prepared, &PrepareNotifications, data, results.sceneCullFence.combined, 0);
    else
        PrepareNotifications(data);
    ScheduleRenderJobForEach(results.notificationFence, &ScheduleList, data, CullingList::Count, prepared,
                             &CombineNotifications);
    // The list group depends on it; nobody waits for it on its own.
    prepared.ZeroWord();
}

void SendVisibilityMessages(CameraCullingResults& results)
{
    RendererScene* scene = RendererScene::Get();
    // Handlers that change the scene wait until the guard is lowered.
    if (scene != nullptr)
        scene->SetIterating(true);
    for (RendererNode* node : results.messageReceivers) {
        // Tested just before each send, so an owner cleared by an earlier handler in this loop is
        // noticed.
        if (node->owner == nullptr)
            continue;
        MessageData empty;
        node->GetRenderer().SendMessage(WillRenderObjectMessage, &empty);
    }
    if (scene != nullptr)
        scene->SetIterating(false);
}

void DeliverCullingNotifications(Camera& camera, CameraCullingResults& results)
{
    WaitForSceneCull(results);
    GlobalCallbacks::Get().Invoke<GlobalList::CameraVisibleLists>(
        static_cast<const VisibleIndexList*>(results.visibleLists),
        static_cast<const RenderableList*>(results.parameters.lists));
    // The receivers and per-kind arrays are still being appended to until this returns.
    results.notificationFence.Sync();
    SendVisibilityMessages(results);
    // Fetched after the messages, so a view change made by one of their handlers reaches the kind
    // callbacks.
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    for (int32_t kind = 0; kind < KindCount; ++kind) {
        DynamicArray<RendererNode*>& nodes = results.perKindNodes[kind];
        if (!nodes.Empty())
            InvokeRendererKindList(uint32_t(kind), nodes.Data(), int32_t(nodes.Size()), &camera, &worldToCamera);
    }
}

bool RunCameraCulling(Camera& camera, CameraCullingResults& results)
{
    ScheduleSceneCullJobs(results);
    StartNotificationJobs(results);
    if (ShadowCullingContext* context = results.shadowCullingContext)
        ShadowCullingContext::Prepare(camera, results.replacementShader, results.replacementTag, &results.parameters,
                                      *context);
    if (results.parameters.cullLights != 0) {
        // Listeners of list 48 may read the visible renderers.
        if (GlobalCallbacks::Get()[GlobalList::AddCameraLights].Count() != 0)
            results.notificationFence.Sync();
        CullLights(camera, results);
    }
    DeliverCullingNotifications(camera, results);
    return true;
}
