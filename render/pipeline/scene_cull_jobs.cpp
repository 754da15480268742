/*
 * Culls one camera's renderable lists in parallel slices, by planes or with the visibility
 * runtime's query. ScheduleVisibilityQueryJobs has to come before ScheduleSceneCullJobs, because
 * the cull jobs depend on its fence and its combine step settles usesVisibilityRuntime and visible
 * list 0 before they read either. Each group of jobs shares one heap block, which the schedule
 * function fills and the group's combine step destroys. Slices pack their survivors at their own
 * start of the shared index buffer, and the combine step closes the gaps. The blocks point into
 * the CameraCullingResults, so it must stay in place and unchanged by others until
 * WaitForSceneCull returns.
 */
#include "render/pipeline/scene_cull_jobs.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/services/visibility_interface.h"
#include "core/threads/job_fence_array.h"
#include "core/threads/job_queue.h"
#include "math/plane_culling.h"
#include "render/camera/camera_culling_results.h"
#include "render/pipeline/render_jobs.h"
#include "render/pipeline/renderer_scene.h"
#include "render/renderers/lod_group_manager.h"

// CullIndicesWithVisibilityRuntime passes the bounds array as a bare float pointer, so padding in
// AABB would misplace every box after the first.
static_assert(sizeof(AABB) == 6 * sizeof(float), "the visibility runtime reads bounds as six floats a box");

namespace {

// One block per culled list, shared by the list's slice jobs and then by their combine step. Apart
// from the slice records, the slices only read its fields.
struct alignas(16) SceneCullJobData {
    const CullingParameters* parameters = nullptr;
    const void* queryResult = nullptr;
    const RenderableList* list = nullptr;
    // A pointer and not a copy: the query's combine step may clear the byte after this block is
    // filled but before the slice runs.
    const uint8_t* usesVisibilityRuntime = nullptr;
    int32_t listIndex = 0;
    VisibleIndexList* visibleList = nullptr;
    // On entry count is the number of entries to test; when the slice ends it is the number kept,
    // packed from startIndex.
    JobRange slices[RenderJobSlices::MaximumSlices] = {};
    int32_t sliceCount = 0;
};

// Only meaningful once the query fence has completed. From then on the byte no longer changes, so
// the slice and its combine step get the same answer.
bool RuntimeCullsList(const SceneCullJobData& data)
{
    return data.listIndex == CullingList::Static && *data.usesVisibilityRuntime != 0;
}

void SceneCullJob(void* userData, uint32_t sliceIndex)
{
    SceneCullJobData& data = *static_cast<SceneCullJobData*>(userData);
    // The runtime's combine step already wrote this list.
    if (RuntimeCullsList(data))
        return;
    JobRange& slice = data.slices[sliceIndex];
    const CullingParameters& parameters = *data.parameters;
    const RenderableList& list = *data.list;
    // A window on the slice's own part of the buffer, empty at first. For a slice starting at 128
    // with 64 entries it writes from data + 128, while the stored values stay list-wide indices,
    // 128 to 191.
    VisibleIndexList view{data.visibleList->data + slice.startIndex, 0, slice.count};
    const int32_t end = slice.startIndex + slice.count;
    if (*data.usesVisibilityRuntime != 0) {
        // This step fills the view from the range; the two after it only shrink what is already
        // there, so it has to be first.
        FilterByLayerAndLod(parameters, list.entries, slice.startIndex, end, view);
        CullIndicesWithVisibilityRuntime(list.bounds, data.queryResult, view);
        CullIndicesByLayerDistance(parameters, list.entries, list.bounds, view);
    } else {
        CullRangeByPlanes(parameters, list.entries, list.bounds, slice.startIndex, end, view);
    }
    // Runs last, so the callback sees only entries that passed the built-in tests. It is called
    // inside the slice job, and every slice passes the same userCullingData, possibly at the same
    // time.
    if (parameters.userCulling != nullptr)
        parameters.userCulling(list.entries, list.bounds, view, parameters.userCullingData);
    // Replaces the input length with the kept count, which CompactJobSlices relies on.
    slice.count = view.size;
}

void SceneCullCombine(void* userData)
{
    SceneCullJobData* data = static_cast<SceneCullJobData*>(userData);
    // When the runtime culled the list, its slice returned early and its count is still the whole
    // input length. Compacting would publish that length as the result, so the merged indices are
    // filtered here instead.
    if (RuntimeCullsList(*data))
        FilterVisibilityRuntimeResults(*data->parameters, *data->list, *data->visibleList);
    else
        CompactJobSlices(data->slices, data->sliceCount, *data->visibleList);
    // The block was built with placement new in raw memory, so the destructor is called by hand
    // before the memory is released.
    data->~SceneCullJobData();
    MemFree(data, LabelTempShared);
}

// ---- Visibility query ----------------------------------------------------------------------

constexpr int32_t MaximumQueryJobs = 6;
// Fewer workers than this gain nothing from splitting the query.
constexpr int32_t MinimumWorkersForSplitQuery = 3;

// One block for the whole query, shared by its partial jobs; each job touches only the context and
// failure byte at its own index.
struct VisibilityQueryJobData {
    CameraCullingResults* results = nullptr;
    Visibility::CameraCullingInput input;
    int32_t flags = 0;
    int32_t jobCount = 1;
    // Entry 0 is borrowed from the camera results; entries from 1 on are created for this query
    // and destroyed by the combine step.
    Visibility::VisibilityContext* contexts[MaximumQueryJobs] = {};
    uint8_t failed[MaximumQueryJobs] = {};
};

void VisibilityQueryJob(void* userData, uint32_t jobIndex)
{
    VisibilityQueryJobData& data = *static_cast<VisibilityQueryJobData*>(userData);
    VisibilityInterface* runtime = GetVisibilityInterface();
    // QueryCamera's true result is taken as failure. A missing runtime or context counts the same,
    // and short-circuiting keeps the call from being made with either one null.
    const bool failed = runtime == nullptr || data.contexts[jobIndex] == nullptr ||
                        runtime->QueryCamera(data.contexts[jobIndex], data.input, data.flags, int32_t(jobIndex),
                                             data.jobCount);
    data.failed[jobIndex] = failed ? 1 : 0;
}

void VisibilityQueryCombine(void* userData)
{
    VisibilityQueryJobData* data = static_cast<VisibilityQueryJobData*>(userData);
    CameraCullingResults& results = *data->results;
    VisibilityInterface* runtime = GetVisibilityInterface();
    bool anyFailed = runtime == nullptr;
    // A single failed part rejects the whole query, since the others cover only their share of the
    // objects and merging them would lose renderers.
    for (int32_t job = 0; job < data->jobCount; ++job)
        anyFailed = anyFailed || data->failed[job] != 0;
    VisibleIndexList& list = results.visibleLists[CullingList::Static];
    if (anyFailed) {
        // List 0's single slice culls the whole list by planes instead.
        results.usesVisibilityRuntime = 0;
        list.size = 0;
    } else {
        // The merge writes straight into list 0's buffer, limited by its capacity, so no copy is
        // needed afterwards.
        VisibilityInterface::VisibilityResultRecord merged;
        merged.objects = list.data;
        merged.objectCapacity = list.capacity;
        merged.mainContext = data->contexts[0];
        runtime->MergeJobResults(merged, data->input.dataBlock, data->contexts, data->jobCount);
        // Keeps the size within the buffer whatever count is reported: with a capacity of 500, a
        // count of 620 becomes 500.
        list.size = std::clamp(merged.objectCount, 0, list.capacity);
    }
    // Starts at 1 because context 0 belongs to the camera results. This has to follow the merge,
    // which still reads every context.
    if (runtime != nullptr)
        for (int32_t job = 1; job < data->jobCount; ++job)
            runtime->DestroyContext(data->contexts[job], true, LabelTempShared);
    data->~VisibilityQueryJobData();
    MemFree(data, LabelTempShared);
}

}  // namespace

// ======== Kernels ========

bool PassesLayerAndLod(const CullingParameters& parameters, const RendererSceneEntry& entry)
{
    // Masking with 31 keeps the shift defined for any layer value. Layer 5 tests bit value 32, and
    // layer 33 wraps round to layer 1.
    if (((1u << (uint32_t(entry.layer) & 31u)) & parameters.layerMask) == 0)
        return false;
    // An entry waiting for removal still occupies its slot in the list, so it has to be skipped
    // here.
    if (entry.node == nullptr || (entry.flags & RendererSceneEntry::RemovalPending) != 0)
        return false;
    // Group index 0 means the entry is in no LOD group and is drawn at any level.
    if (entry.lodGroupIndex == 0)
        return true;
    // A manager or group the camera has no selection for draws nothing, as a manager that
    // was missing when the selections were made.
    if (entry.lodManagerIndex >= parameters.lodResultCount)
        return false;
    const CameraLodResult& selection = parameters.lodResults[entry.lodManagerIndex];
    if (selection.masks == nullptr || entry.lodGroupIndex >= selection.count)
        return false;
    // One shared bit is enough: an entry mask of binary 0110 passes a selection of 0010 and fails
    // one of 0001.
    return (entry.lodMask & selection.masks[entry.lodGroupIndex]) != 0;
}

bool PassesLayerDistance(const CullingParameters& parameters, int32_t layer, const AABB& box)
{
    // The stored value is read by mode: as the distance term of a plane in planar mode, as a
    // radius in spherical mode.
    const float value = parameters.layerDistances[uint32_t(layer) & 31u];
    switch (parameters.layerDistanceMode) {
    case LayerDistanceMode::Planar: {
        const Plane limit(parameters.farPlaneNormal, value);
        return IntersectAABBPlanes(box, &limit, 1);
    }
    case LayerDistanceMode::Spherical:
        // Zero means no limit. Squares are compared to avoid a root, and only the box centre
        // counts: with a limit of 50, a centre 60 away gives 3600 against 2500 and is dropped,
        // however large the box.
        return value == 0.0f || SqrMagnitude(box.center - parameters.cameraPosition) <= value * value;
    default:
        return true;
    }
}

// Overwrites the list from its first slot and ignores its old content. The buffer needs room for
// end - first indices, as every one may pass.
void FilterByLayerAndLod(const CullingParameters& parameters, const RendererSceneEntry* entries, int32_t first,
                         int32_t end, VisibleIndexList& list)
{
    int32_t kept = 0;
    for (int32_t index = first; index < end; ++index)
        if (PassesLayerAndLod(parameters, entries[index]))
            list.data[kept++] = index;
    list.size = kept;
}

void CullRangeByPlanes(const CullingParameters& parameters, const RendererSceneEntry* entries, const AABB* bounds,
                       int32_t first, int32_t end, VisibleIndexList& list)
{
    // Read once before the loop, so a camera without layer distances skips that call for each
    // entry.
    const bool distances = parameters.layerDistanceMode != LayerDistanceMode::None;
    int32_t kept = 0;
    for (int32_t index = first; index < end; ++index) {
        const RendererSceneEntry& entry = entries[index];
        if (!PassesLayerAndLod(parameters, entry))
            continue;
        if (!IntersectAABBPlanesSoA(bounds[index], parameters.planeBlocks, parameters.planeCount))
            continue;
        if (distances && !PassesLayerDistance(parameters, entry.layer, bounds[index]))
            continue;
        list.data[kept++] = index;
    }
    list.size = kept;
}

void CullIndicesByLayerDistance(const CullingParameters& parameters, const RendererSceneEntry* entries,
                                const AABB* bounds, VisibleIndexList& list)
{
    if (parameters.layerDistanceMode == LayerDistanceMode::None)
        return;
    // Compacts in place. The write position never passes the read position, so no unread index is
    // overwritten: from 4, 7, 9 with 7 failing, 9 moves to slot 1 and the size becomes 2.
    int32_t kept = 0;
    for (int32_t k = 0; k < list.size; ++k) {
        const int32_t index = list.data[k];
        if (PassesLayerDistance(parameters, entries[index].layer, bounds[index]))
            list.data[kept++] = index;
    }
    list.size = kept;
}

void CullIndicesWithVisibilityRuntime(const AABB* bounds, const void* queryResult, VisibleIndexList& list)
{
    VisibilityInterface* runtime = GetVisibilityInterface();
    // Without a runtime the list is left untouched, so its entries count as visible rather than
    // vanish.
    if (runtime == nullptr || list.size == 0)
        return;
    Visibility::IndexList indices;
    // Shares the list's storage, so the indices the runtime keeps end up in the list itself.
    indices.data = list.data;
    indices.capacity = list.capacity;
    indices.SetCount(list.size);
    const int32_t kept = runtime->FilterVisibleBoxes(reinterpret_cast<const float*>(bounds), queryResult, indices);
    // A filter can only remove, so the old size is the upper limit for the returned count.
    list.size = std::clamp(kept, 0, list.size);
}

void FilterVisibilityRuntimeResults(const CullingParameters& parameters, const RenderableList& renderables,
                                    VisibleIndexList& list)
{
    int32_t kept = 0;
    for (int32_t k = 0; k < list.size; ++k) {
        const int32_t index = list.data[k];
        // The runtime counts its block's renderers, which the scene may hold fewer of.
        if (index < 0 || index >= renderables.count)
            continue;
        const RendererSceneEntry& entry = renderables.entries[index];
        // Reached only after the range check above, which guards both the entry and the bounds
        // lookup. No mode test is needed, since PassesLayerDistance accepts everything when no
        // distance mode is set.
        if (PassesLayerAndLod(parameters, entry) && PassesLayerDistance(parameters, entry.layer, renderables.bounds[index]))
            list.data[kept++] = index;
    }
    list.size = kept;
}

int32_t CompactJobSlices(const JobRange* slices, int32_t sliceCount, VisibleIndexList& list)
{
    // The first slice is expected to start at index 0, so its survivors are already in place.
    int32_t total = sliceCount > 0 ? slices[0].count : 0;
    for (int32_t s = 1; s < sliceCount; ++s) {
        // Source and target can overlap, hence memmove. Slices must be in ascending order so that
        // the target never reaches unread data: with 3 kept at 0 and 5 kept at 64, the five move
        // to slots 3 to 7 and the total is 8.
        std::memmove(list.data + total, list.data + slices[s].startIndex, size_t(slices[s].count) * sizeof(int32_t));
        total += slices[s].count;
    }
    list.size = total;
    return total;
}

// ======== Scheduling ========

void ScheduleSceneCullJobs(CameraCullingResults& results)
{
    const CullingParameters& parameters = results.parameters;
    VisibilityInterface* runtime = GetVisibilityInterface();
    // The query jobs may already be clearing the uses-runtime byte: the main thread decides by
    // the query context, which only it writes.
    const bool queried = results.visibilityQuery != nullptr;
    // Only the buffer's address is taken here; the slices read it after the query fence has
    // completed.
    const void* queryResult = queried && runtime != nullptr ? runtime->GetOcclusionBuffer(results.visibilityQuery)
                                                            : nullptr;
    int32_t listCount = 0;
    // Sizes the fence array before any job is added. It is an upper limit, as a list that ends up
    // with no slices is skipped below.
    for (const RenderableList& list : parameters.lists)
        listCount += list.count != 0 ? 1 : 0;
    JobQueue* queue = JobQueue::Get();
    if (queue != nullptr)
        JobFenceArray::Reset(results.sceneCullFence, listCount);

    for (int32_t index = 0; index < CullingList::Count; ++index) {
        const RenderableList& list = parameters.lists[index];
        if (list.count == 0)
            continue;
        void* storage = MemAlloc(sizeof(SceneCullJobData), alignof(SceneCullJobData), LabelTempShared, 0);
        SceneCullJobData* data = new (storage) SceneCullJobData();
        data->parameters = &parameters;
        data->queryResult = queryResult;
        data->list = &list;
        data->usesVisibilityRuntime = &results.usesVisibilityRuntime;
        data->listIndex = index;
        data->visibleList = &results.visibleLists[index];
        // A list whose buffer could not be made is culled as far as the buffer reaches.
        const int32_t count = std::min(list.count, data->visibleList->capacity);
        if (index == CullingList::Static && queried) {
            // Whether the query succeeds is not known yet, so one slice covers both outcomes: it
            // returns at once if the runtime culled the list, or culls all of it by planes.
            data->slices[0] = JobRange{0, count, 1};
            data->sliceCount = count > 0 ? 1 : 0;
        } else {
            data->sliceCount = ComputeRenderJobSlices(data->slices, count, RenderJobUse::SceneCull);
        }
        if (data->sliceCount == 0) {
            // No job would run the combine step that frees the data.
            data->~SceneCullJobData();
            MemFree(data, LabelTempShared);
            continue;
        }
        if (queue != nullptr) {
            JobFenceArray::AddForEach(results.sceneCullFence, &SceneCullJob, data, data->sliceCount,
                                      results.visibilityQueryFence, &SceneCullCombine, 0);
        } else {
            // This local fence is dropped at the end of the scope, so the path relies on the jobs
            // having run before the call returns.
            JobFence ranAtOnce;
            ScheduleRenderJobForEach(ranAtOnce, &SceneCullJob, data, data->sliceCount, results.visibilityQueryFence,
                                     &SceneCullCombine);
        }
    }
    if (queue != nullptr)
        JobFenceArray::ScheduleCombined(results.sceneCullFence, 0);
}

// The visible lists' sizes are final only after this call, so nothing should read them earlier.
void WaitForSceneCull(CameraCullingResults& results) { JobFenceArray::Reset(results.sceneCullFence, 0); }

Visibility::CameraCullingInput MakeVisibilityInput(const CullingParameters& parameters)
{
    Visibility::CameraCullingInput input;
    // The byte count comes from the destination, so both matrices must store their elements in the
    // same order.
    std::memcpy(input.worldToClip, parameters.cullingMatrix.data, sizeof(input.worldToClip));
    input.cameraPosition[0] = parameters.cameraPosition.x;
    input.cameraPosition[1] = parameters.cameraPosition.y;
    input.cameraPosition[2] = parameters.cameraPosition.z;
    input.dataBlock = parameters.visibilityBlock;
    input.gateStates = parameters.gateStates;
    return input;
}

void ScheduleVisibilityQueryJobs(CameraCullingResults& results)
{
    VisibilityInterface* runtime = GetVisibilityInterface();
    const CullingParameters& parameters = results.parameters;
    // Returning here leaves the query fence as it was, and the cull jobs still take it as their
    // dependency.
    if (runtime == nullptr || results.visibilityQuery == nullptr)
        return;
    void* storage = MemAlloc(sizeof(VisibilityQueryJobData), alignof(VisibilityQueryJobData), LabelTempShared, 0);
    VisibilityQueryJobData* data = new (storage) VisibilityQueryJobData();
    data->results = &results;
    data->jobCount = JobQueue::GetWorkerCount() < MinimumWorkersForSplitQuery || parameters.optionWords[0] != 0
                         ? 1
                         : MaximumQueryJobs;
    data->flags = int32_t(parameters.optionWords[1]);
    data->input = MakeVisibilityInput(parameters);
    data->contexts[0] = results.visibilityQuery;
    // Partial queries run at the same time, so each needs a context of its own. A null one is not
    // handled here: its job reports failure and the camera falls back to planes.
    for (int32_t job = 1; job < data->jobCount; ++job)
        data->contexts[job] = runtime->CreateContext(parameters.visibilityBlock, nullptr, LabelTempShared);
    // The empty fence means nothing to wait for, so the jobs may start at once and the block must
    // be complete by now.
    ScheduleRenderJobForEach(results.visibilityQueryFence, &VisibilityQueryJob, data, data->jobCount, JobFence(),
                             &VisibilityQueryCombine);
}
