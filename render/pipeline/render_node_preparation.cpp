/*
 * Turns visible renderer lists into render nodes in two halves: a start that launches slice jobs
 * and a finish that waits and completes the queue. Jobs write into slot ranges of their own and
 * defer what they do not build, and a combine step closes the gaps between the ranges. The finish
 * builds the deferred renderers behind the compacted nodes, then appends standalone nodes and,
 * last, projector nodes. One heap-allocated context carries the state between the steps; the
 * finish frees it, so a non-null context must be finished exactly once.
 */
#include "render/pipeline/render_node_preparation.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "core/threads/job_queue.h"
#include "render/camera/camera_registry.h"
#include "render/pipeline/render_job_slices.h"
#include "render/pipeline/render_node_kind_table.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/renderers/lod_group_manager.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_node.h"
#include "render/renderers/standalone_render_node.h"

namespace {

// Both hooks are null until set: without a builder the finish adds no projector nodes, and without
// a capture the context gets a default lighting record.
ProjectorNodeBuilder projectorNodeBuilder = nullptr;
SceneLightingCaptureFunction lightingCapture = nullptr;

SceneLightingContext CaptureLighting()
{
    return lightingCapture != nullptr ? lightingCapture() : SceneLightingContext{};
}

// Points the chunk at visible list index of the input.
void WalkList(NodePreparationChunk& chunk, const NodePreparationInput& input, int32_t index)
{
    const NodeVisibleList& list = input.visibleLists[index];
    chunk.listIndex = index;
    chunk.indices = list.indices;
    chunk.capacity = list.capacity;
    chunk.sceneList = input.sceneLists[index];
}

// Hands the run of entries from chunk.position on to the kind's function; entries without a
// renderer are stepped over.
void PrepareRunInJob(NodePreparationChunk& chunk)
{
    const int32_t kind = chunk.KindAt(chunk.position);
    if (kind < 0) {
        ++chunk.position;
        return;
    }
    const RenderNodeKindEntry& entry = RenderNodeKindTable::Get(uint32_t(kind));
    const int32_t before = chunk.position;
    if (entry.prepareOnMainThread != nullptr && entry.prepareInJob != nullptr)
        entry.prepareInJob(chunk);
    else
        DefaultJobPrepare(chunk);
    // A kind function that does not move on would hold the job for ever.
    if (chunk.position <= before)
        chunk.position = before + 1;
}

// The range counts positions across the lists laid end to end. With lists of 100 and 60 and a
// range of 40 items from 90, the first list gives positions 90 to 99 and the second, once 100 is
// taken off, 0 to 29.
void RunPreparationJob(void* userData, uint32_t jobIndex)
{
    auto& context = *static_cast<NodePreparationContext*>(userData);
    NodePreparationChunk& chunk = context.chunks[jobIndex];
    const JobRange& range = context.ranges[jobIndex];
    const int32_t rangeEnd = range.startIndex + range.count;
    int32_t before = 0;  // the sizes of the lists before the one walked
    for (uint32_t list = 0; list < NodePreparationListCount; ++list) {
        const int32_t size = std::max(context.input->visibleLists[list].size, 0);
        const int32_t listStart = std::max(range.startIndex - before, 0);
        const int32_t listEnd = std::min(size, rangeEnd - before);
        if (size > 0 && listStart < listEnd) {
            WalkList(chunk, *context.input, int32_t(list));
            chunk.position = listStart;
            chunk.end = listEnd;
            while (chunk.position < chunk.end)
                PrepareRunInJob(chunk);
        }
        before += size;
        if (before >= rangeEnd)
            break;
    }
}

void CombineJobOutputs(void* userData) { CompactJobOutputs(*static_cast<NodePreparationContext*>(userData)); }

// The context is built by placement new in MemAlloc memory, so the destructor call and the free
// are separate steps, and the label must match the allocation's.
void DestroyContextStorage(NodePreparationContext* context)
{
    context->~NodePreparationContext();
    MemFree(context, LabelTempShared);
}

// Each kind's word goes back to the kind, then the context is freed.
void FreeContext(NodePreparationContext* context)
{
    for (uint32_t kind = 0; kind < RenderNodeKindTable::KindCount; ++kind) {
        const RenderNodeKindEntry& entry = RenderNodeKindTable::Get(kind);
        if (entry.destroyUserData != nullptr)
            entry.destroyUserData(context->kindUserData[kind]);
    }
    DestroyContextStorage(context);
}

bool IsShadowCaster(const RendererNode& node)
{
    return RendererFlags::Field(node.flags, RendererFlags::ShadowCastingShift) != 0;
}

// The standalone nodes' frame nodes appended at out, the end of the prepared ones; the new end.
int32_t AppendStandaloneNodes(RenderNodeQueue& queue, const NodePreparationInput& input, int32_t out)
{
    if (input.standaloneCount == 0)
        return out;
    // The count is cut back to out so that the standalone nodes append directly behind the built
    // ones instead of after the reserved slots.
    queue.SetCountForWriting(uint32_t(out));
    for (uint32_t index = 0; index < input.standaloneCount; ++index)
        input.standaloneNodes[index]->AddToRenderList(queue);
    return int32_t(queue.NodeCount());
}

}  // namespace

// Order across ranges is not kept: the render loops sort the nodes afterwards.
void CompactJobOutputs(NodePreparationContext& context)
{
    JobRange produced[MaxNodePreparationJobs];
    for (int32_t job = 0; job < context.jobCount; ++job) {
        produced[job] = context.ranges[job];
        // A chunk's outputIndex is its next free slot, so the difference is the number of nodes
        // its job wrote.
        produced[job].count = context.chunks[job].outputIndex - context.ranges[job].startIndex;
    }
    RenderNode* nodes = context.queue->Nodes();
    // Gaps are filled from the back. With ranges 0 to 9 and 10 to 19 that produced 6 and 8 nodes,
    // the nodes in slots 17, 16, 15 and 14 move to 6, 7, 8 and 9, which leaves 14 nodes without a
    // hole.
    for (int32_t job = 0; job + 1 < context.jobCount; ++job) {
        const int32_t nextStart = produced[job + 1].startIndex;
        while (produced[job].startIndex + produced[job].count < nextStart) {
            const int32_t taken = JobRanges::TakeLast(produced, context.jobCount, job);
            if (taken < 0)
                break;
            // A raw byte copy moves the node together with the references it holds, so the source
            // slot owns nothing afterwards and must not be released.
            std::memcpy(static_cast<void*>(&nodes[produced[job].startIndex + produced[job].count]), &nodes[taken],
                        sizeof(RenderNode));
            ++produced[job].count;
        }
    }
    context.queue->SetPreparedCount(JobRanges::LastEnd(produced, context.jobCount));
}

// ---- Chunks ----------------------------------------------------------------------------------

const RendererSceneEntry* NodePreparationChunk::EntryAt(int32_t at) const
{
    const int32_t index = indices[at];
    // The visible index is checked against the scene list, but the position is not checked against
    // the visible list; callers keep it in range.
    if (index < 0 || index >= sceneList.count)
        return nullptr;
    const RendererSceneEntry& entry = sceneList.entries[index];
    return entry.node != nullptr ? &entry : nullptr;
}

int32_t NodePreparationChunk::KindAt(int32_t at) const
{
    const RendererSceneEntry* entry = EntryAt(at);
    return entry != nullptr ? int32_t(entry->node->GetKind()) : -1;
}

// ---- LOD fade --------------------------------------------------------------------------------

float ComputeEntryLodFade(const CameraLodResult* lodResults, uint32_t lodResultCount, const RendererSceneEntry& entry)
{
    // Group index 0 means no LOD group, so element 0 of the masks and fades is not read here.
    if (entry.lodGroupIndex == 0 || entry.lodMask == 0)
        return NoLodFade;
    if (lodResults == nullptr || entry.lodManagerIndex >= lodResultCount)
        return NoLodFade;
    const CameraLodResult& result = lodResults[entry.lodManagerIndex];
    if (entry.lodGroupIndex >= result.count)
        return NoLodFade;
    return ComputeRendererLodFade(entry.lodMask, result.masks[entry.lodGroupIndex], result.fades[entry.lodGroupIndex]);
}

// ---- Default kind functions ------------------------------------------------------------------

void DefaultJobPrepare(NodePreparationChunk& chunk)
{
    // The first entry must have a renderer, because EntryAt's result is used unchecked below. The
    // kind test ensures the same for the rest of the run, which ends where the kind changes so
    // that the caller can pick another function.
    const int32_t kind = chunk.KindAt(chunk.position);
    while (chunk.position < chunk.end && chunk.KindAt(chunk.position) == kind) {
        if ((chunk.EntryAt(chunk.position)->flags & RendererSceneEntry::RemovalPending) == 0)
            chunk.DeferToMainThread();
        ++chunk.position;
    }
}

void DefaultMainThreadPrepare(NodePreparationChunk& chunk)
{
    const NodePreparationContext& context = *chunk.context;
    const int32_t kind = chunk.KindAt(chunk.position);
    while (chunk.position < chunk.end && chunk.KindAt(chunk.position) == kind &&
           chunk.outputIndex < chunk.outputEnd) {
        const RendererSceneEntry& entry = *chunk.EntryAt(chunk.position);
        // Moving on before the build means that a skipped or failed entry is still consumed and
        // the loop goes forward.
        ++chunk.position;
        RendererNode& part = *entry.node;
        if ((context.flags & NodePreparationFlag::ShadowCastersOnly) != 0 && !IsShadowCaster(part))
            continue;
        const float fade = ComputeEntryLodFade(context.input->lodResults, context.input->lodResultCount, entry);
        const RenderNodeBuildContext build{&part, fade, uint32_t(chunk.outputIndex), chunk.bumpBuffer};
        const int32_t written = part.GetRenderer().PrepareRenderNode(*context.queue, build);
        // A negative result means no node was written, so the same slot serves the next entry.
        if (written >= 0)
            chunk.outputIndex = written + 1;
    }
}

// ---- Start and finish ------------------------------------------------------------------------

NodePreparationContext* StartNodePreparation(RenderNodeQueue& queue, const NodePreparationInput& input,
                                             uint32_t flags)
{
    // Summed in 64 bits so that the limit test below sees the true total before it is narrowed to
    // int32_t. Negative sizes count as empty, as they do in the jobs.
    uint64_t total = 0;
    for (const NodeVisibleList& list : input.visibleLists)
        total += uint64_t(std::max(list.size, 0));
    // Standalone nodes alone still need a context, since the finish appends them; the total is
    // then 0 and no job runs.
    if (total == 0 && input.standaloneCount == 0)
        return nullptr;
    const CameraRegistry* registry = (flags & NodePreparationFlag::AppendProjectors) != 0 ? GetCameraRegistry() : nullptr;
    const uint64_t projectors = registry != nullptr ? registry->GetProjectors().size() : 0;
    if (total + projectors > uint64_t(INT32_MAX))
        return nullptr;

    void* storage = MemAlloc(sizeof(NodePreparationContext), 16, LabelTempShared, AllocOptionAllowFailure);
    if (storage == nullptr)
        return nullptr;
    auto* context = new (storage) NodePreparationContext();
    // The new nodes are written over the slots from 0 on; what the queue held there is given
    // back first so that no reference it holds is lost.
    const int32_t startCount = queue.GetPreparedCount();
    if (queue.NodeCount() != 0)
        queue.Clear();
    // Room for one node per visible entry and per projector is made before the chunks take the
    // node pointer, because the jobs write through it.
    if (!queue.SetCountForWriting(uint32_t(total + projectors))) {
        // The kinds' words do not exist yet, so FreeContext, which would hand them to the destroy
        // functions, is not used here.
        DestroyContextStorage(context);
        return nullptr;
    }
    for (uint32_t kind = 0; kind < RenderNodeKindTable::KindCount; ++kind) {
        const RenderNodeKindEntry& entry = RenderNodeKindTable::Get(kind);
        context->kindUserData[kind] = entry.createUserData != nullptr ? entry.createUserData() : 0;
    }
    context->queue = &queue;
    // The input is kept by address, so it and the lists it points to must live until the finish.
    context->input = &input;
    context->flags = flags;
    context->total = int32_t(total);
    context->projectorSlots = int32_t(projectors);
    context->jobCount = ComputeRenderJobSlices(context->ranges, context->total, RenderJobUse::NodePreparation);
    context->lighting = CaptureLighting();
    for (int32_t job = 0; job < context->jobCount; ++job) {
        NodePreparationChunk& chunk = context->chunks[job];
        chunk.nodes = queue.Nodes();
        chunk.bumpBuffer = &context->bumpBuffers[job].emplace(queue.GetBlockAllocator());
        // The output slots mirror the input range: a slice of 128 entries from 128 writes to slots
        // 128 to 255, so jobs need no lock between them.
        chunk.outputIndex = context->ranges[job].startIndex;
        chunk.outputEnd = chunk.outputIndex + context->ranges[job].count;
        chunk.context = context;
    }
    context->startCount = startCount;
    JobQueue* jobs = JobQueue::Get();
    if (jobs == nullptr || JobQueue::GetWorkerCount() == 0 || context->jobCount == 0) {
        for (int32_t job = 0; job < context->jobCount; ++job)
            RunPreparationJob(context, uint32_t(job));
        CompactJobOutputs(*context);
    } else {
        jobs->ScheduleJobForEach(context->jobFence, &RunPreparationJob, context, context->jobCount, &CombineJobOutputs,
                                 0);
    }
    return context;
}

bool FinishNodePreparation(NodePreparationContext* context)
{
    if (context == nullptr)
        return false;
    // The jobs and their combine step write the prepared count and the deferred lists, so nothing
    // below may be read before this wait.
    context->jobFence.Sync();
    RenderNodeQueue& queue = *context->queue;

    // Deferred renderers, chunk by chunk in job order: for a chunk that deferred everything
    // this is list order.
    int32_t out = queue.GetPreparedCount();
    for (int32_t job = 0; job < context->jobCount; ++job) {
        NodePreparationChunk& chunk = context->chunks[job];
        // Deferred nodes go behind the compacted ones, not into the job's old range, so the limit
        // is widened to the whole total.
        chunk.outputEnd = context->total;
        for (const DeferredNodeEntry& deferred : chunk.deferred) {
            WalkList(chunk, *context->input, deferred.listIndex);
            chunk.outputIndex = out;
            chunk.position = deferred.position;
            // The chunk is narrowed to this one entry, so the kind's function cannot run on into
            // neighbours that a job has already built.
            chunk.end = deferred.position + 1;
            const int32_t kind = chunk.KindAt(chunk.position);
            // The clamp only gives the lookup a valid kind; for -1 both branches below fail and
            // nothing is built.
            const RenderNodeKindEntry& entry = RenderNodeKindTable::Get(uint32_t(std::max(kind, 0)));
            if (kind >= 0 && entry.prepareOnMainThread != nullptr)
                entry.prepareOnMainThread(chunk);
            else if (kind >= 0)
                DefaultMainThreadPrepare(chunk);
            out = std::min(chunk.outputIndex, context->total);
        }
    }
    out = AppendStandaloneNodes(queue, *context->input, out);
    // Must be set before the projector loop, as Projector::BuildRenderNode tests the nodes below
    // this count.
    queue.SetPreparedCount(out);
    // If the queue cannot make room for the projector nodes, they are dropped and the nodes built
    // so far are kept.
    if (!queue.SetCountForWriting(uint32_t(out + context->projectorSlots)))
        context->projectorSlots = 0;

    int32_t index = out;
    const CameraRegistry* registry = GetCameraRegistry();
    // The builder is handed the first chunk's bump buffer, which is created only when there is at
    // least one job.
    if ((context->flags & NodePreparationFlag::AppendProjectors) != 0 && registry != nullptr &&
        projectorNodeBuilder != nullptr && context->jobCount > 0) {
        const int32_t end = out + context->projectorSlots;
        for (const ProjectorEntry& projector : registry->GetProjectors()) {
            // The list is read again here, so the slots counted at the start limit how many nodes
            // may be added.
            if (index >= end)
                break;
            // The index moves on only after a success, so a projector that adds nothing leaves its
            // slot to the next and the nodes stay contiguous.
            if (projector.projector != nullptr &&
                projectorNodeBuilder(*projector.projector, queue, uint32_t(index), *context->chunks[0].bumpBuffer))
                ++index;
        }
    }
    queue.SetCustomCount(index - out);
    // The slots past the last node hold nothing built (or nodes moved away by the combine).
    queue.SetCountForWriting(uint32_t(index));

    // Copied out because the context is gone after the next call.
    const int32_t startCount = context->startCount;
    FreeContext(context);
    // The result tells whether the count changed, not whether the work succeeded: 12 prepared
    // nodes before and 12 nodes now give false.
    return index != startCount;
}

bool PrepareRenderNodes(const NodePreparationInput& input, uint32_t flags, RenderNodeQueue& queue)
{
    // A null context from the start passes straight through, and the finish answers false for it.
    return FinishNodePreparation(StartNodePreparation(queue, input, flags));
}

void SetProjectorNodeBuilder(ProjectorNodeBuilder builder) { projectorNodeBuilder = builder; }
ProjectorNodeBuilder GetProjectorNodeBuilder() { return projectorNodeBuilder; }
void SetSceneLightingCapture(SceneLightingCaptureFunction capture) { lightingCapture = capture; }
