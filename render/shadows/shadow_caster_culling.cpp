// Shadow caster culling: the per-entry tests, the light's culling parameters and the jobs.

#include "render/shadows/shadow_caster_culling.h"

#include <algorithm>
#include <new>

#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/services/visibility_interface.h"
#include "core/threads/job_queue.h"
#include "math/plane_blocks.h"
#include "math/plane_culling.h"
#include "math/sphere_intersection.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/frustum_planes.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/render_job_slices.h"
#include "render/pipeline/render_jobs.h"
#include "render/pipeline/renderer_scene.h"
#include "render/pipeline/scene_cull_jobs.h"
#include "render/renderers/renderer_node.h"
#include "render/shadows/shadow_caster_planes.h"
#include "render/shadows/shadow_culling_context.h"

namespace {

using namespace ShadowCasterCulling;

// The caster culling of one record: the slices of all its lists in one parallel-for.
struct alignas(16) CasterCullJobData {
    // Points into the record, as casterLists does. The record must therefore stay where it is
    // until its caster fence is done.
    const CullingParameters* parameters = nullptr;
    VisibleIndexList* casterLists = nullptr;
    ShadowCasterTest test;
    int32_t lightKind = 0;
    // 0 for a directional light, whose casters come from the volume query or the planes alone. 1
    // for the other kinds, which are tested against their own shape after the planes.
    uint8_t local = 0;
    Sphere sphere;
    // This matrix and the planes below are filled for a local spot light only; they are in world
    // space.
    Matrix4x4f spotWorldToClip;
    Plane spotPlanes[6];
    // Each slice job replaces its range's count with the number of casters it kept, and
    // CasterCullCombine closes the gaps from these counts.
    JobRange slices[CullingList::Count][RenderJobSlices::MaximumSlices] = {};
    int32_t sliceCounts[CullingList::Count] = {};
    // The visibility runtime's road of a directional light: its volume query, set up by the
    // query job from the camera's finished query and the receivers' corners before the slices
    // run; a query that could not be set up leaves the slices on the planes.
    void* lightQuery = nullptr;
    const Visibility::VisibilityContext* cameraContext = nullptr;
    const CameraCullingResults* results = nullptr;
    Visibility::CameraCullingInput input;
    Vector3f lightDirection{0.0f, 0.0f, 1.0f};
    // Written by the query job before the slices start, since they wait on its fence, and just
    // read after that. This is why it needs no lock.
    uint8_t queryReady = 0;
};

// Compacts in place and keeps the order: indices 4, 7, 9 with 7 refused become 4, 9. The write
// position cannot pass the read position, so no index is lost before it is tested.
template <class Keep>
void KeepIndices(VisibleIndexList& list, Keep keep)
{
    int32_t kept = 0;
    for (int32_t k = 0; k < list.size; ++k)
        if (keep(list.data[k]))
            list.data[kept++] = list.data[k];
    list.size = kept;
}

// The runtime's casters of the slice: list 0's are the data block's objects (one slice over the
// whole list), the other lists' boxes are tested against the volume. Then the layer and LOD
// selection (dropping indices the scene does not hold) and the caster test.
void CollectCastersWithVisibilityRuntime(VisibilityInterface& runtime, const CasterCullJobData& data, int32_t listIndex,
                                         const JobRange& range, VisibleIndexList& view)
{
    const RenderableList& renderables = data.parameters->lists[listIndex];
    Visibility::LightCullingJob job;
    job.input = &data.input;
    job.lightQuery = static_cast<Visibility::LightVolumeQuery*>(data.lightQuery);
    job.lightSlot = listIndex;
    job.slotBoxes = listIndex == CullingList::Static ? nullptr : reinterpret_cast<const float*>(renderables.bounds);
    // The start of the whole buffer, not of this slice: the slice's position is passed separately
    // in the range.
    job.output = data.casterLists[listIndex].data;
    const int32_t written = runtime.CollectLightObjects(job, Visibility::CullingRange{range.startIndex, range.count, 1}, 0);
    // A negative answer becomes an empty slice, and a count above the range is cut so that later
    // steps stay inside this slice's part of the buffer.
    view.size = std::clamp(written, 0, range.count);
    // Has to come before the caster test, which reads entries and bounds by index without a range
    // check.
    FilterVisibilityRuntimeResults(*data.parameters, renderables, view);
    FilterShadowCasters(view, renderables.entries, renderables.bounds, data.test);
}

void CasterCullJob(void* userData, uint32_t jobIndex)
{
    CasterCullJobData& data = *static_cast<CasterCullJobData*>(userData);
    int32_t listIndex = 0;
    int32_t slice = int32_t(jobIndex);
    // Turns the flat job number into a list and a slice. With slice counts 3, 0, 2, job 3 passes
    // list 0 with 0 left, passes the empty list 1, and takes slice 0 of list 2. The number of jobs
    // is the sum of the counts, so the walk stops inside the table.
    while (slice >= data.sliceCounts[listIndex])
        slice -= data.sliceCounts[listIndex++];
    // A reference, because the kept count is written back through it for the combine step.
    JobRange& range = data.slices[listIndex][slice];
    const CullingParameters& parameters = *data.parameters;
    const RenderableList& renderables = parameters.lists[listIndex];
    // Each slice writes from its own start in the list's shared buffer, so parallel jobs touch
    // separate parts and need no lock.
    VisibleIndexList view{data.casterLists[listIndex].data + range.startIndex, 0, range.count};
    // List 0's buffer may be larger than the list when the runtime can return more objects.
    const int32_t end = std::min(range.startIndex + range.count, renderables.count);
    // Without a finished query the directional slices fall through to the plane test, with no
    // change to how they were cut.
    VisibilityInterface* runtime = data.queryReady != 0 ? GetVisibilityInterface() : nullptr;
    if (data.local == 0 && runtime != nullptr) {
        CollectCastersWithVisibilityRuntime(*runtime, data, listIndex, range, view);
        // Runs on the casters that passed the built-in tests and may shorten the view, so the
        // count is stored after it.
        if (parameters.userCulling != nullptr)
            parameters.userCulling(renderables.entries, renderables.bounds, view, parameters.userCullingData);
        range.count = view.size;
        return;
    }
    if (data.local == 0) {
        CullCastersByPlanes(parameters, renderables.entries, renderables.bounds, range.startIndex, end, data.test,
                            view);
        if (parameters.userCulling != nullptr)
            parameters.userCulling(renderables.entries, renderables.bounds, view, parameters.userCullingData);
        range.count = view.size;
        return;
    }
    // Local lights take two steps: the planes fill the view first, then the filter for the light's
    // kind thins it out in place.
    CullRangeByPlanes(parameters, renderables.entries, renderables.bounds, range.startIndex, end, view);
    if (data.lightKind == int32_t(LightType::Point)) {
        FilterShadowCastersBySphere(view, renderables.entries, renderables.bounds, data.test, data.sphere);
    } else if (data.lightKind == int32_t(LightType::Spot)) {
        FilterShadowCastersBySpotFrustum(view, renderables.entries, renderables.bounds, data.test,
                                         data.spotWorldToClip, data.spotPlanes);
    } else {
        FilterShadowCasters(view, renderables.entries, renderables.bounds, data.test);
    }
    range.count = view.size;
}

void CasterCullCombine(void* userData)
{
    CasterCullJobData* data = static_cast<CasterCullJobData*>(userData);
    // Runs once the slices are done and joins their kept runs into one list. Lists that had no
    // slices are passed over.
    for (int32_t list = 0; list < CullingList::Count; ++list)
        if (data->sliceCounts[list] > 0)
            CompactJobSlices(data->slices[list], data->sliceCounts[list], data->casterLists[list]);
    // The block came from placement new, so it needs an explicit destructor call before its memory
    // is freed under the label it was allocated with. Nothing may use the job data after this.
    data->~CasterCullJobData();
    MemFree(data, LabelTempShared);
}

// Sets up the light's volume query; the slices wait for it.
void VisibilityShadowQueryJob(void* userData)
{
    CasterCullJobData& data = *static_cast<CasterCullJobData*>(userData);
    VisibilityInterface* runtime = GetVisibilityInterface();
    // A camera query that failed left no buffer to sweep: its casters are culled by planes.
    if (runtime == nullptr || data.results->usesVisibilityRuntime == 0)
        return;
    const DynamicArray<Vector3f>& corners = data.results->dynamicReceiverCorners;
    const float direction[3] = {data.lightDirection.x, data.lightDirection.y, data.lightDirection.z};
    // The corners are stored in pairs, so half their number is the box count. An empty array is
    // passed as null with a count of 0.
    const int32_t code = runtime->QueryLightVolume(data.lightQuery, data.cameraContext, data.input, direction,
                                                   corners.Empty() ? nullptr : &corners.Data()->x,
                                                   int32_t(corners.Size() / 2));
    data.queryReady = code == 0 ? 1 : 0;
}

// The boxes of the visible entries of lists 1 to 4, for every directional light's query.
void BuildDynamicReceiverCorners(void* userData)
{
    CameraCullingResults& results = *static_cast<CameraCullingResults*>(userData);
    DynamicArray<Vector3f>& corners = results.dynamicReceiverCorners;
    // The array stays with the results, so it is emptied first; otherwise boxes from an earlier
    // build would remain in it.
    corners.Resize(0);
    uint32_t total = 0;
    for (int32_t list = CullingList::Static + 1; list < CullingList::Count; ++list)
        total += uint32_t(std::max(results.visibleLists[list].size, 0));
    // Two corners for each visible entry, so the pushes below fit without growing the array. If
    // the memory cannot be had, the array stays empty and the queries run without receiver boxes.
    if (!corners.Reserve(total * 2))
        return;
    for (int32_t list = CullingList::Static + 1; list < CullingList::Count; ++list) {
        const VisibleIndexList& visible = results.visibleLists[list];
        const RenderableList& renderables = results.parameters.lists[list];
        for (int32_t k = 0; k < visible.size; ++k) {
            const int32_t index = visible.data[k];
            if (index < 0 || index >= renderables.count)
                continue;
            const AABB& box = renderables.bounds[index];
            // The minimum corner goes first and the maximum second: centre (5, 0, 0) with extents
            // (1, 1, 1) gives (4, -1, -1) and (6, 1, 1).
            corners.PushBack(box.center - box.extents);
            corners.PushBack(box.center + box.extents);
        }
    }
}

// Without a job queue the function runs at once on the calling thread and the dependency is not
// looked at, so callers have to issue such work in dependency order.
void RunOrSchedule(JobFence& fence, JobFunction function, void* userData, const JobFence& dependency)
{
    if (JobQueue* queue = JobQueue::Get())
        queue->ScheduleJob(fence, function, userData, dependency, 0);
    else
        function(userData);
}

bool SkipsLightmapped(const CullingParameters& cameraParameters, const LightSharedData& light)
{
    // For a light that is both baked and realtime, IsShadowCaster then drops the casters that have
    // a lightmap.
    return cameraParameters.valid != 0 && GetLightBakeState(light) == BakeStateMixed;
}

// Cuts the record's non-empty lists into slices and runs them on the record's fence; a record
// with nothing to cull keeps an empty (done) fence. With results, a directional light's casters
// come from the visibility runtime's volume query, set up first by a job of its own.
void ScheduleRecord(ShadowedLightCullRecord& record, const ActiveLight& light, const CullingParameters& cameraParameters,
                    const ShadowCullingContext& context, bool local, CameraCullingResults* runtimeResults = nullptr)
{
    void* storage = MemAlloc(sizeof(CasterCullJobData), alignof(CasterCullJobData), LabelTempShared, 0);
    if (storage == nullptr)
        return;
    // The jobs own this block. CasterCullCombine frees it, except when there is nothing to cull
    // and it is freed below.
    CasterCullJobData* data = new (storage) CasterCullJobData();
    const LightSharedData& shared = *light.sharedData;
    data->parameters = &record.parameters;
    data->casterLists = record.casterLists;
    data->test.context = &context;
    data->test.skipLightmapped = SkipsLightmapped(cameraParameters, shared) ? 1 : 0;
    // A caster's layer has to be in the light's mask as well as in the mask of the record's
    // parameters.
    data->test.casterLayerMask = light.cullingMask & record.parameters.layerMask;
    data->lightKind = shared.type;
    data->local = local ? 1 : 0;
    data->sphere = Sphere(Vector3f(light.sphere.x, light.sphere.y, light.sphere.z), light.sphere.w);
    if (local && shared.Is(LightType::Spot)) {
        Matrix4x4f projection;
        projection.SetPerspectiveCotangent(shared.spotCotangent, SpotNearDistance, shared.GetEffectiveRange());
        Matrix4x4f flip;
        // The light's space looks along +z and the projection expects -z, so z is flipped between
        // the two matrices.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        Matrix4x4f view;
        Matrix4x4f::Multiply(flip, shared.worldToLight, view);
        Matrix4x4f::Multiply(projection, view, data->spotWorldToClip);
        ExtractFrustumPlanes(data->spotWorldToClip, data->spotPlanes);
    }
    VisibilityInterface* runtime = runtimeResults != nullptr ? GetVisibilityInterface() : nullptr;
    const bool queried = runtime != nullptr && record.parameters.lists[CullingList::Static].count != 0;
    int32_t total = 0;
    for (int32_t list = 0; list < CullingList::Count; ++list) {
        if (list == CullingList::Static && queried) {
            // The runtime lists the block's objects in one call, into the whole buffer.
            data->slices[list][0] = JobRange{0, record.casterLists[list].capacity, 1};
            // The whole buffer is one slice here, since a single call lists the objects. Its
            // length is the capacity, which ScheduleDirectionalCasterCulling raises to the
            // runtime's object count.
            data->sliceCounts[list] = record.casterLists[list].capacity > 0 ? 1 : 0;
        } else {
            // Bounded by the capacity, so a list whose buffer came out smaller than its count is
            // not written past its end.
            const int32_t count = std::min(record.parameters.lists[list].count, record.casterLists[list].capacity);
            data->sliceCounts[list] = ComputeRenderJobSlices(data->slices[list], count, RenderJobUse::CasterCull);
        }
        total += data->sliceCounts[list];
    }
    // With no slice there is no combine step to free the data, so it is done here.
    if (total == 0) {
        data->~CasterCullJobData();
        MemFree(data, LabelTempShared);
        return;
    }
    if (runtime != nullptr)
        record.visibilityQuery = runtime->CreateLightVolumeQuery();
    // Covers lights that do not use the runtime as well as a query that could not be created. Both
    // run the slices with queryReady at 0, so a directional light's casters are culled by planes.
    if (record.visibilityQuery == nullptr) {
        ScheduleRenderJobForEach(record.casterCullFence, &CasterCullJob, data, total, JobFence(), &CasterCullCombine);
        return;
    }
    // These fields have to be complete before the query job is scheduled, because it may start on
    // another thread at once.
    data->lightQuery = record.visibilityQuery;
    data->cameraContext = runtimeResults->visibilityQuery;
    data->results = runtimeResults;
    data->input = MakeVisibilityInput(cameraParameters);
    // The runtime sweeps its volume along the light's travel.
    data->lightDirection = shared.GetForward();
    JobFence queryFence;
    // Sets up the chain: the receiver corners first, then this light's query, then its slices,
    // then the combine. The slices wait on queryFence because they read queryReady and the query's
    // volume.
    RunOrSchedule(queryFence, &VisibilityShadowQueryJob, data, runtimeResults->shadowCullFence);
    ScheduleRenderJobForEach(record.casterCullFence, &CasterCullJob, data, total, queryFence, &CasterCullCombine);
    // The record's fence covers the query job.
    queryFence.ZeroWord();
}

}  // namespace

// ======== Kernels ========

int32_t GetLightBakeState(const LightSharedData& light)
{
    // Tested first, so an area light answers BakeStateOther even when its bake result index is
    // negative.
    if (light.Is(LightType::Area))
        return BakeStateOther;
    if (light.bakeResultIndex < 0)
        return BakeStateRealtime;
    return light.bakeMode == LightConstants::BakeModeRealtimeAndBaked ? BakeStateMixed : BakeStateOther;
}

// The caster test shared by the culling roads here: the node's shadow casting mode, its lightmap,
// its layer, and last the layer's cull distance. A true answer also means that the entry has a
// node, which the spot filter relies on.
bool IsShadowCaster(const RendererSceneEntry& entry, const ShadowCasterTest& test, const AABB& box)
{
    const RendererNode* node = entry.node;
    if (node == nullptr || RendererFlags::Field(node->flags, RendererFlags::ShadowCastingShift) == 0)
        return false;
    if (test.skipLightmapped != 0 && !HasNoLightmap(node->lightmapIndices[0]))
        return false;
    // Masked to 0 to 31 so that the shift below stays defined and the index stays inside the
    // distance table.
    const uint32_t layer = uint32_t(entry.layer) & 31u;
    if (((1u << layer) & test.casterLayerMask) == 0)
        return false;
    const ShadowCullingContext& context = *test.context;
    const float distance = context.layerCullDistances[layer];
    // A distance of 0 means the layer has no limit of its own.
    if (distance == 0.0f)
        return true;
    if (context.sphericalLayerCulling != 0)
        return SqrMagnitude(box.center - context.cameraPosition) <= distance * distance;
    // The far plane with its offset moved by the layer's distance. Here the whole box is tested,
    // so one that reaches across the plane is kept.
    const Plane limit(context.planesAtShadowDistance[FrustumPlane::Far].normal, context.farPlaneBase + distance);
    return IntersectAABBPlanes(box, &limit, 1);
}

void CullCastersByPlanes(const CullingParameters& parameters, const RendererSceneEntry* entries, const AABB* bounds,
                         int32_t first, int32_t end, const ShadowCasterTest& test, VisibleIndexList& list)
{
    // Kept indices are written from the start of the view, whatever first is, so the view needs
    // room for end - first of them. The tests are joined with &&, so entries outside the layers or
    // the volume skip the caster test.
    int32_t kept = 0;
    for (int32_t index = first; index < end; ++index) {
        const RendererSceneEntry& entry = entries[index];
        if (PassesLayerAndLod(parameters, entry) &&
            IntersectAABBPlanesSoA(bounds[index], parameters.planeBlocks, parameters.planeCount) &&
            IsShadowCaster(entry, test, bounds[index]))
            list.data[kept++] = index;
    }
    list.size = kept;
}

void FilterShadowCasters(VisibleIndexList& list, const RendererSceneEntry* entries, const AABB* bounds,
                         const ShadowCasterTest& test)
{
    // Indices are used unchecked, so the list must hold valid ones by now.
    KeepIndices(list, [&](int32_t index) { return IsShadowCaster(entries[index], test, bounds[index]); });
}

void FilterShadowCastersBySphere(VisibleIndexList& list, const RendererSceneEntry* entries, const AABB* bounds,
                                 const ShadowCasterTest& test, const Sphere& sphere)
{
    KeepIndices(list, [&](int32_t index) {
        return IsShadowCaster(entries[index], test, bounds[index]) && IntersectSphereAABB(bounds[index], sphere);
    });
}

void FilterShadowCastersBySpotFrustum(VisibleIndexList& list, const RendererSceneEntry* entries, const AABB* bounds,
                                      const ShadowCasterTest& test, const Matrix4x4f& spotWorldToClip,
                                      const Plane planes[6])
{
    KeepIndices(list, [&](int32_t index) {
        // The world-space box gives a quick refusal, and the caster test before it guarantees the
        // node that is read next.
        if (!IsShadowCaster(entries[index], test, bounds[index]) || !IntersectAABBPlanes(bounds[index], planes, 6))
            return false;
        const RendererNode& node = *entries[index].node;
        Matrix4x4f localToClip;
        // Planes taken from a local-to-clip matrix lie in the node's own space, where its box fits
        // more closely. A 10 by 1 bar turned 45 degrees has a world box of about 7.8 by 7.8, which
        // can touch the cone where the bar does not.
        Matrix4x4f::Multiply(spotWorldToClip, node.worldMatrix, localToClip);
        Plane localPlanes[6];
        ExtractFrustumPlanes(localToClip, localPlanes);
        return IntersectAABBPlanes(node.localAABB, localPlanes, 6);
    });
}

int32_t CountNonEmptyLists(const RenderableList lists[CullingList::Count])
{
    int32_t count = 0;
    for (int32_t i = 0; i < CullingList::Count; ++i)
        count += lists[i].count != 0 ? 1 : 0;
    return count;
}

bool AllocateCasterLists(ShadowedLightCullRecord& record, const CullingParameters& parameters)
{
    bool allocated = true;
    for (int32_t i = 0; i < CullingList::Count; ++i)
        allocated = record.casterLists[i].Allocate(parameters.lists[i].count) && allocated;
    return allocated;
}

// ======== Scheduling ========

void PrepareLightCullingParameters(const ActiveLight& light, const ShadowCullingContext& context,
                                   CullingParameters& parameters, ShadowedLightCullRecord& record)
{
    // The result is not needed here, because ScheduleRecord limits its slices to the capacity each
    // list got.
    AllocateCasterLists(record, parameters);
    const LightSharedData& shared = *light.sharedData;
    // A directional light is described by its direction and other lights by their position; the
    // light type passed along tells the plane builder which one it has.
    const Vector3f lightVector = shared.Is(LightType::Directional) ? shared.GetForward() : shared.GetPosition();
    CullingPlaneSet volume;
    BuildShadowCasterPlanes(context.orthographic != 0, context.planesAtShadowDistance, context.shadowClipToWorld,
                            context.cameraPosition, 1.0f, context.shadowDistanceOverProjectionFar, shared.type,
                            lightVector, volume, LightSkipMask);
    parameters.cullingMatrix = context.cullingMatrix;
    parameters.cameraPosition = context.cameraPosition;
    CullingViewDescription view;
    view.orthographic = context.orthographic;
    view.position = context.cameraPosition;
    view.fieldOfView = context.fieldOfView;
    view.orthographicSize = context.orthographicSize;
    view.viewportHeight = int32_t(context.wholePixelHeight);
    // Replaces the camera's planes with the caster volume. Parameters must already be a copy of
    // the camera's, since its renderer lists are kept as they are.
    parameters.SetPlanes(view, context.cullingMask, volume.planes, volume.count);
}

void ScheduleDirectionalCasterCulling(int32_t recordCount, const CullingParameters& cameraParameters,
                                      CameraCullingResults& results)
{
    const ShadowCullingContext* context = results.shadowCullingContext;
    if (recordCount <= 0 || cameraParameters.renderingPath == 0 || context == nullptr)
        return;
    if (CountNonEmptyLists(cameraParameters.lists) == 0)
        return;
    // Keeps the loop inside the records that exist when the caller asks for more.
    recordCount = std::min(recordCount, int32_t(results.shadowedLights.Size()));
    VisibilityInterface* runtime = GetVisibilityInterface();
    // The main thread decides by the camera's query context, which only it writes; the query
    // jobs tell whether the camera's query finished.
    const bool usesRuntime =
        runtime != nullptr && results.visibilityQuery != nullptr && cameraParameters.visibilityBlock != nullptr;
    if (usesRuntime) {
        // An earlier job on this fence may still be filling the corner array, so it is waited for
        // before the fence is used again.
        results.shadowCullFence.Sync();
        // One build serves all the lights' queries. It depends on the scene culling because it
        // reads the visible lists that culling produces.
        RunOrSchedule(results.shadowCullFence, &BuildDynamicReceiverCorners, &results, results.sceneCullFence.combined);
    }
    for (int32_t r = 0; r < recordCount; ++r) {
        ShadowedLightCullRecord& record = results.shadowedLights[uint32_t(r)];
        const ActiveLight& light = results.visibleLights[uint32_t(record.lightIndex)];
        // Copied before the preparation, which changes the planes and matrix of this record alone
        // and leaves the camera's parameters intact.
        record.parameters = cameraParameters;
        PrepareLightCullingParameters(light, *context, record.parameters, record);
        if (usesRuntime) {
            // Room for every object the runtime can list, which the scene may hold fewer of.
            VisibleIndexList& statics = record.casterLists[CullingList::Static];
            const int32_t objects = runtime->GetObjectCount(cameraParameters.visibilityBlock);
            // With 800 scene entries and 1000 runtime objects the buffer grows to 1000. If the
            // slices fall back to planes, CasterCullJob still stops at entry 800.
            if (record.parameters.lists[CullingList::Static].count != 0 && objects > statics.capacity)
                statics.Allocate(objects);
        }
        ScheduleRecord(record, light, cameraParameters, *context, false, usesRuntime ? &results : nullptr);
    }
}

void ScheduleLocalCasterCulling(int32_t first, int32_t end, CameraCullingResults& results)
{
    const ShadowCullingContext* context = results.shadowCullingContext;
    if (context == nullptr)
        return;
    end = std::min(end, int32_t(results.shadowedLights.Size()));
    // Handles the records from first up to, but not including, end; a negative first starts at 0
    // and an empty range does nothing.
    for (int32_t r = std::max(first, 0); r < end; ++r) {
        ShadowedLightCullRecord& record = results.shadowedLights[uint32_t(r)];
        const ActiveLight& light = results.visibleLights[uint32_t(record.lightIndex)];
        record.parameters = results.parameters;
        PrepareLightCullingParameters(light, *context, record.parameters, record);
        // No runtime results are passed, so no volume query is made and local lights are culled by
        // planes and their own shape.
        ScheduleRecord(record, light, results.parameters, *context, true);
    }
}
