// Per-object light lists: node marking, the per-node light tests and the jobs.

#include "render/shadows/object_light_lists.h"

#include <algorithm>
#include <new>

#include "core/containers/dynamic_bit_array.h"
#include "core/memory/memory_manager.h"
#include "core/threads/job_ranges.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_runtime.h"
#include "math/plane_culling.h"
#include "math/sphere_intersection.h"
#include "render/camera/frustum_planes.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shader_setup.h"
#include "render/lighting/lighting_helpers.h"
#include "render/pipeline/per_draw_state.h"
#include "render/pipeline/render_jobs.h"
#include "render/pipeline/render_pass_dispatcher.h"
#include "render/render_node.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_node.h"

namespace {

using namespace ObjectLightListConstants;

constexpr int32_t MaximumSlices = 16;
constexpr int32_t GroupCount = 5;

struct alignas(16) ObjectLightListJobData {
    explicit ObjectLightListJobData() : needsLights(LabelTempShared) {}

    DynamicBitArray needsLights;
    const RenderNodeQueue* queue = nullptr;
    const ActiveLightList* lights = nullptr;
    int32_t renderingPath = 0;
    int32_t nodeCount = 0;
    ObjectLightLists* out = nullptr;
    DynamicArray<ObjectLightEntry>* sliceEntries[MaximumSlices] = {};
    uint32_t* nodeWords = nullptr;
    JobRange slices[MaximumSlices] = {};
    int32_t sliceCount = 0;
};

int32_t NodeLayerOf(const RenderNode& node)
{
    return node.rendererNode != nullptr ? node.rendererNode->GetRenderer().GetLayer() : 0;
}

// Strict overlap on every axis.
bool BoxesOverlap(const AABB& a, const AABB& b)
{
    const Vector3f d = a.center - b.center;
    return std::abs(d.x) < a.extents.x + b.extents.x && std::abs(d.y) < a.extents.y + b.extents.y &&
           std::abs(d.z) < a.extents.z + b.extents.z;
}

void ObjectLightListJob(void* userData, uint32_t sliceIndex)
{
    ObjectLightListJobData& data = *static_cast<ObjectLightListJobData*>(userData);
    const JobRange& slice = data.slices[sliceIndex];
    DynamicArray<ObjectLightEntry>& entries = *data.sliceEntries[sliceIndex];
    const RenderNode* nodes = data.queue->Nodes();
    for (int32_t i = slice.startIndex; i < slice.startIndex + slice.count; ++i) {
        uint32_t word = entries.Size();
        if (data.needsLights[uint32_t(i)]) {
            const RenderNode& node = nodes[i];
            const bool skipBaked =
                node.lightmapIndices[0] < 0xFFFE ||
                (data.renderingPath != RenderingPathValue::VertexLit && NodeUsesLightProbes(node, true, true));
            if (CollectObjectLights(entries, *data.lights, node, 1u << (uint32_t(NodeLayerOf(node)) & 31u), skipBaked))
                word |= OuterLightBit;
        }
        data.nodeWords[i] = word;
    }
}

void FreeJobData(ObjectLightListJobData* data)
{
    for (int32_t s = 0; s < data->sliceCount; ++s) {
        data->sliceEntries[s]->~DynamicArray<ObjectLightEntry>();
        MemFree(data->sliceEntries[s], LabelTempShared);
    }
    MemFree(data->nodeWords, LabelTempShared);
    data->~ObjectLightListJobData();
    MemFree(data, LabelTempShared);
}

void ObjectLightListCombine(void* userData)
{
    ObjectLightListJobData* data = static_cast<ObjectLightListJobData*>(userData);
    ObjectLightLists& out = *data->out;
    uint32_t total = 0;
    for (int32_t s = 0; s < data->sliceCount; ++s)
        total += data->sliceEntries[s]->Size();
    if (out.entries.Resize(total) && out.nodeWords.Resize(uint32_t(data->nodeCount) + 1)) {
        uint32_t gathered = 0;
        for (int32_t s = 0; s < data->sliceCount; ++s) {
            const JobRange& slice = data->slices[s];
            for (int32_t i = slice.startIndex; i < slice.startIndex + slice.count; ++i) {
                const uint32_t word = data->nodeWords[i];
                out.nodeWords[uint32_t(i)] = (word & OuterLightBit) | ((word & OffsetMask) + gathered);
            }
            const DynamicArray<ObjectLightEntry>& entries = *data->sliceEntries[s];
            std::copy(entries.begin(), entries.end(), out.entries.begin() + gathered);
            gathered += entries.Size();
        }
        out.nodeWords[uint32_t(data->nodeCount)] = total;
    } else {
        // Out of memory: no node lists a light.
        out.entries.Resize(0);
        out.nodeWords.Resize(0);
    }
    FreeJobData(data);
}

void MarkNodesNeedingLightLists(int32_t renderingPath, DynamicBitArray& bits, const RenderNode* nodes, int32_t count)
{
    if (renderingPath < RenderingPathValue::LightPrePass) {
        bits.Resize(uint32_t(count), true);
        return;
    }
    bits.Resize(uint32_t(count), false);
    const int32_t slot = renderingPath == RenderingPathValue::LightPrePass ? PrePassSlot : DeferredSlot;
    for (int32_t i = 0; i < count; ++i)
        if (NodeNeedsForwardLights(nodes[i], slot))
            bits.BitAt(uint32_t(i)) = true;
}

}  // namespace

int32_t ObjectLightSliceSize(int32_t nodeCount, int32_t lightCount)
{
    const int64_t pairs = int64_t(nodeCount) * int64_t(lightCount);
    const int64_t slices = (pairs + PairsPerSlice - 1) / PairsPerSlice;
    return slices > 0 ? std::max(int32_t(nodeCount / slices), 1) : 1;
}

bool NodeNeedsForwardLights(const RenderNode& node, int32_t renderingSlot)
{
    for (uint32_t m = 0; m < node.materialCount; ++m) {
        const MaterialSharedData* material = node.materialEntries[m].sharedData;
        const Shader* shader = material != nullptr ? material->shader : nullptr;
        const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
        int32_t queue = node.materialEntries[m].customRenderQueue;
        if (queue < 0)
            queue = runtime != nullptr ? runtime->renderQueue : DefaultRenderQueue;
        if (queue > TransparentQueueStart)
            return true;
        if (runtime == nullptr || renderingSlot < 0 || renderingSlot >= RenderingSlotCount ||
            runtime->slotSubShader[renderingSlot] == -1)
            return true;
    }
    return false;
}

float GetLightImportance(const ActiveLight& light, const RenderNode& node, float base)
{
    const LightSharedData& data = *light.sharedData;
    if (data.Is(LightType::Directional))
        return data.shadows.shadowType != 0 ? base * ShadowCastingImportanceFactor : base;
    const float range = data.GetEffectiveRange();
    const float distanceSquared = SqrMagnitude(node.worldAABB.center - data.GetPosition());
    const float rangeSquared = range * range;
    return rangeSquared > 0.0f ? base * LightAttenuation(distanceSquared / rangeSquared) : 0.0f;
}

bool IsOutsideSpotCone(const ActiveLight& light, const AABB& localBox, const RenderNode& node)
{
    const LightSharedData& data = *light.sharedData;
    const float range = data.GetEffectiveRange();
    const float scaledNear = range * SpotNearFactor;
    Matrix4x4f projection;
    projection.SetPerspectiveCotangent(data.spotCotangent, scaledNear > SpotNearMinimum ? scaledNear : SpotNearDistance,
                                       range);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f m;
    Matrix4x4f::Multiply(projection, flip, m);
    m.MultiplyAssign(data.worldToLight);
    m.MultiplyAssign(node.worldMatrix);
    Plane planes[6];
    ExtractFrustumPlanes(m, planes);
    return !IntersectAABBPlanes(localBox, planes, 6);
}

bool CollectObjectLights(DynamicArray<ObjectLightEntry>& entries, const ActiveLightList& lights,
                         const RenderNode& node, uint32_t layerBit, bool skipBaked)
{
    const int32_t groupSizes[GroupCount] = {lights.directionalCount, lights.visibleSpotCount, lights.visiblePointCount,
                                            lights.outerSpotCount, lights.outerPointCount};
    const uint32_t first = entries.Size();
    bool outerListed = false;
    int32_t index = 0;
    for (int32_t group = 0; group < GroupCount; ++group) {
        const int32_t end = std::min(index + std::max(groupSizes[group], 0), int32_t(lights.Size()));
        for (; index < end; ++index) {
            const ActiveLight& light = lights[uint32_t(index)];
            if (light.sharedData == nullptr || (skipBaked && light.lightmapState == 1) ||
                (light.cullingMask & layerBit) == 0)
                continue;
            bool touches = true;
            if (group == 1 || group == 3) {
                touches = BoxesOverlap(light.bounds, node.worldAABB) && !IsOutsideSpotCone(light, node.localAABB, node);
            } else if (group == 2 || group == 4) {
                const Sphere sphere(Vector3f(light.sphere.x, light.sphere.y, light.sphere.z), light.sphere.w);
                touches = IntersectSphereAABB(node.worldAABB, sphere) &&
                          IntersectSphereTransformedAABB(node.localAABB, node.worldMatrix, node.worldScaleFlags, sphere);
            }
            if (!touches)
                continue;
            const float importance = GetLightImportance(light, node, light.brightness) + LightRenderModeBias(light.renderMode);
            if (!entries.PushBack(ObjectLightEntry{index, importance}))
                return outerListed;
            outerListed = outerListed || group >= 3;
        }
    }
    std::sort(entries.begin() + first, entries.end(),
              [](const ObjectLightEntry& a, const ObjectLightEntry& b) { return a.importance > b.importance; });
    return outerListed;
}

void ScheduleObjectLightLists(int32_t renderingPath, const RenderNodeQueue& queue, const ActiveLightList& lights,
                              ObjectLightLists& out)
{
    out.entries.Resize(0);
    out.nodeWords.Resize(0);
    const int32_t nodeCount = int32_t(queue.NodeCount());
    const int32_t lightCount = int32_t(lights.Size());
    if (nodeCount == 0 || lightCount == 0)
        return;
    void* storage = MemAlloc(sizeof(ObjectLightListJobData), alignof(ObjectLightListJobData), LabelTempShared, 0);
    if (storage == nullptr)
        return;
    ObjectLightListJobData* data = new (storage) ObjectLightListJobData();
    data->queue = &queue;
    data->lights = &lights;
    data->renderingPath = renderingPath;
    data->nodeCount = nodeCount;
    data->out = &out;
    data->sliceCount = ComputeJobRangesForWorkers(data->slices, nodeCount, ObjectLightSliceSize(nodeCount, lightCount));
    data->nodeWords = static_cast<uint32_t*>(MemAlloc(size_t(nodeCount) * sizeof(uint32_t), 16, LabelTempShared, 0));
    bool ready = data->nodeWords != nullptr;
    const int32_t sliceCount = data->sliceCount;
    data->sliceCount = 0;
    for (int32_t s = 0; s < sliceCount && ready; ++s) {
        void* arrayStorage = MemAlloc(sizeof(DynamicArray<ObjectLightEntry>), alignof(DynamicArray<ObjectLightEntry>),
                                      LabelTempShared, 0);
        ready = arrayStorage != nullptr;
        if (!ready)
            break;
        data->sliceEntries[s] = new (arrayStorage) DynamicArray<ObjectLightEntry>(LabelTempShared);
        data->sliceCount = s + 1;
        data->sliceEntries[s]->Reserve(uint32_t(data->slices[s].count * ReservedLightsPerNode));
    }
    if (!ready) {
        // Out of memory: no lists this render.
        FreeJobData(data);
        return;
    }
    MarkNodesNeedingLightLists(renderingPath, data->needsLights, queue.Nodes(), nodeCount);
    ScheduleRenderJobForEach(out.fence, &ObjectLightListJob, data, data->sliceCount, JobFence(),
                             &ObjectLightListCombine);
}
