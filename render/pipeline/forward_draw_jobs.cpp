// ForwardRenderLoop::Run and its draw jobs: the sorted records cut into chunks, each chunk
// recorded by one job through GraphicsDevice::RunRenderJobs with its own pass context, state
// caches and copy of the global shader properties, and the custom callbacks of the node queue
// run at their render-queue positions.

#include <algorithm>
#include <atomic>
#include <iterator>

#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "render/camera/camera.h"
#include "render/camera/camera_events.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/lighting/light_shader_setup.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/builtin_state_caches.h"
#include "render/pipeline/draw_job_workers.h"
#include "render/pipeline/forward_render_loop.h"
#include "render/pipeline/render_pass_context.h"
#include "render/pipeline/shader_sh_cache.h"
#include "render/render_node.h"
#include "render/render_settings.h"

namespace {

// The camera's command-buffer events around the two forward passes.
namespace ForwardEvent {
constexpr int32_t BeforeOpaque = 10;
constexpr int32_t AfterOpaque = 11;
constexpr int32_t BeforeTransparent = 16;
constexpr int32_t AfterTransparent = 17;
}  // namespace ForwardEvent

// The queue ranges of the callbacks each ordering runs: [0, 2501) and [2501, 5000).
constexpr int32_t TransparentQueueStart = LastOpaqueRenderQueue + 1;
constexpr int32_t QueueRangeEnd = 5000;
// A custom-callback node of this kind has a draw callback.
constexpr int32_t DrawCallbackKind = 1;
// Bits of the state key: the sub-shader, the mirrored transform, the fade's sign.
constexpr uint32_t KeySubShaderMask = 0x7FFF;
constexpr uint32_t KeyNegativeScale = 1u << 15;
constexpr uint32_t KeyFadeShift = 16;
constexpr uint32_t KeyReceivesShadows = 1u << 18;
// The transform-type bit of a mirrored node.
constexpr int32_t MirroredTransformBit = 1 << 2;

// One chunk of records and what its job needs. Counted: the scheduler's reference and the
// device's, which it drops after the job ran.
class alignas(16) ForwardJobChunk final : public DeviceCallbackValue {
public:
    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release() override
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (renderLoop != nullptr)
            renderLoop->Release();
        DeleteLabelled(this, LabelTempShared);
    }

    GlobalShaderProperties globals;
    ForwardRenderLoop* loop = nullptr;
    // One reference per chunk.
    CameraRenderLoop* renderLoop = nullptr;
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t callbackCursor = 0;
    int32_t callbackQueue = 0;
    int32_t queueStart = 0;
    int32_t queueEnd = 0;
    bool last = false;

private:
    std::atomic<int32_t> references{1};
};

// What the job compares between consecutive records to know whether the pass must be begun again.
struct StateKeyCache {
    const MaterialSharedData* materialData = nullptr;
    const Shader* shader = nullptr;
    const ShaderPassRuntime* pass = nullptr;
    uint32_t passIndex = UINT32_MAX;
    uint32_t key = UINT32_MAX;
    uint32_t lightmapPair = 0xFFFFFFFFu;
    const ObjectLightData* lightSet = nullptr;
};

uint32_t FadeSignBits(float fade) { return fade > 0.0f ? 1u : (fade < 0.0f ? 3u : 0u); }

// Two light sets light alike when they name the same lights with the same counts and fades.
bool SameLightSet(const ObjectLightData& a, const ObjectLightData& b)
{
    if (&a == &b)
        return true;
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount ||
        a.vertexLightCount != b.vertexLightCount || a.pixelFade != b.pixelFade || a.vertexFade != b.vertexFade)
        return false;
    const int32_t count = a.pixelLightCount + a.vertexLightCount;
    return std::equal(a.Lights(), a.Lights() + count, b.Lights()) &&
           std::equal(std::begin(a.objectSH.sh), std::end(a.objectSH.sh), std::begin(b.objectSH.sh));
}

// Runs the callback nodes from the cursor while their queue is at most upTo (below upTo with
// strict), unless the render loop skips them; the cursor moves past every node it looked at.
void RunCallbacks(ForwardJobChunk& chunk, RenderNodeQueue& queue, int32_t upTo, bool strict, StateKeyCache& cache)
{
    const uint32_t count = queue.NodeCount();
    while (chunk.callbackCursor < count) {
        RenderNode& node = queue.Node(chunk.callbackCursor);
        if (strict ? node.callbackQueue >= upTo : node.callbackQueue > upTo)
            break;
        ++chunk.callbackCursor;
        if (chunk.renderLoop->skipNodeCallbacks != 0 || node.callbackKind != DrawCallbackKind)
            continue;
        chunk.globals.keywords.words[0] &= ~InstancingKeywordBit;
        cache = StateKeyCache{};
        if (node.callback != nullptr)
            node.callback(queue, chunk.callbackCursor - 1, chunk.globals);
    }
}

// Sorted records visit their items, nodes and light sets in no memory order, and a node's
// fields span several cache lines: the loads for a record a few places ahead start early, the
// item's first so that its node index is there when the node's turn comes.
constexpr uint32_t ItemPrefetchDistance = 16;
constexpr uint32_t NodePrefetchDistance = 8;

void PrefetchAhead(const ForwardRenderLoop& loop, const RenderNodeQueue& queue, uint32_t index, uint32_t end)
{
    if (index + ItemPrefetchDistance < end)
        __builtin_prefetch(&loop.items[uint32_t(loop.records[index + ItemPrefetchDistance].itemIndex)]);
    if (index + NodePrefetchDistance >= end)
        return;
    const int32_t itemIndex = loop.records[index + NodePrefetchDistance].itemIndex;
    const RenderNode& node = queue.Nodes()[uint32_t(loop.items[uint32_t(itemIndex)].nodeIndex)];
    __builtin_prefetch(&node.lightmapIndices);
    __builtin_prefetch(&node.materialEntries);
    __builtin_prefetch(&node.fadeValue);
    __builtin_prefetch(&loop.LightSetOf(itemIndex));
}

void DrawJob(DeviceCallbackValue* value, void*)
{
    ForwardJobChunk& chunk = *static_cast<ForwardJobChunk*>(value);
    ForwardRenderLoop& loop = *chunk.loop;
    RenderNodeQueue* queue = chunk.renderLoop->nodeQueue;
    GraphicsDevice* device = chunk.device != nullptr ? chunk.device : GetThreadGraphicsDevice();
    if (queue == nullptr || device == nullptr)
        return;
    const bool scissorWasOn = device->IsScissorEnabled();
    RectInt scissor{};
    device->GetScissorRect(&scissor);

    RenderPassContext context(&chunk, *queue, (loop.flags & ForwardLoopFlag::DynamicBatching) != 0,
                              (loop.flags & ForwardLoopFlag::Instancing) != 0);
    ShaderSHCache harmonics(context, &chunk);
    LightmapSTCache lightmapScaleOffsets(context, &chunk);
    LodFadeCache lodFade(context);
    StateKeyCache cache;
    bool previousWasAdditional = false;
    uint32_t& keywordWord = chunk.globals.keywords.words[0];
    const TextureBindInfo noTexture;

    // Callback nodes below this chunk's queue range belong to the other ordering.
    const uint32_t nodeCount = queue->NodeCount();
    while (chunk.callbackCursor < nodeCount && queue->Node(chunk.callbackCursor).callbackQueue < chunk.callbackQueue)
        ++chunk.callbackCursor;

    for (uint32_t index = chunk.first; index < chunk.end; ++index) {
        PrefetchAhead(loop, *queue, index, chunk.end);
        const ForwardDrawRecord& record = loop.records[index];
        const RenderPassItem& item = loop.items[uint32_t(record.itemIndex)];
        const RenderNode& node = queue->Node(uint32_t(item.nodeIndex));
        const ObjectLightData& lightSet = loop.LightSetOf(record.itemIndex);
        const int32_t renderQueue = item.renderQueue;
        if (renderQueue > chunk.callbackQueue) {
            context.Flush();
            RunCallbacks(chunk, *queue, renderQueue, false, cache);
            chunk.callbackQueue = renderQueue;
        }
        const uint32_t passIndex = record.PassIndex();
        const uint32_t kind = record.Kind();
        MaterialSharedData* materialData = node.materialEntries[uint32_t(item.materialIndex)].sharedData;
        const uint32_t key = (uint32_t(item.subShader) & KeySubShaderMask) |
                             ((node.transformType & MirroredTransformBit) != 0 ? KeyNegativeScale : 0u) |
                             (FadeSignBits(node.fadeValue) << KeyFadeShift) |
                             (ReceivesShadows(node) ? KeyReceivesShadows : 0u);
        const uint32_t lightmapPair = uint32_t(node.lightmapIndices[0]) | (uint32_t(node.lightmapIndices[1]) << 16);
        const bool additional = kind == ForwardPassKind::AdditionalLight;
        const bool unchanged = !additional && !previousWasAdditional && cache.materialData == materialData &&
                               cache.shader == item.shader && cache.pass == record.pass && cache.passIndex == passIndex &&
                               cache.key == key && cache.lightmapPair == lightmapPair && cache.lightSet != nullptr &&
                               SameLightSet(*cache.lightSet, lightSet) && context.CanExtendBatch(node, node.batchWord);
        if (!unchanged) {
            context.Flush();
            cache = StateKeyCache{materialData, item.shader, record.pass, passIndex, key, lightmapPair, &lightSet};
            previousWasAdditional = additional;
            SetLodFadeSignBits(chunk.globals.keywords, node.fadeValue > 0.0f ? 1 : (node.fadeValue < 0.0f ? -1 : 0));
        }
        lightmapScaleOffsets.Update(node);
        lodFade.Update(node.fadeValue);
        harmonics.Update(kind == ForwardPassKind::MainLight ? lightSet.objectSH : loop.lighting.ambient);

        if (additional) {
            for (int32_t light = 0; light < lightSet.pixelLightCount; ++light) {
                const ActiveLight& active = *lightSet.Lights()[light];
                const float fade = light == lightSet.pixelLightCount - 1 ? lightSet.pixelFade : 1.0f;
                keywordWord &= ~LightKeywords::TypeMask;
                SetupForwardAddLight(*active.sharedData, fade, keywordWord, active.cookieInfo, noTexture, noTexture,
                                     *device);
                BindForwardShadow(loop.shadows.Find(&active), ReceivesShadows(node), keywordWord, *device);
                context.DrawNodeNow(chunk.globals, *materialData, *item.shader, passIndex, uint32_t(item.nodeIndex),
                                    item.submesh, false);
            }
            continue;
        }
        if (!unchanged) {
            keywordWord &= ~LightKeywords::TypeMask;
            const bool mainLight = kind == ForwardPassKind::MainLight;
            BindForwardShadow(mainLight ? loop.shadows.Find(lightSet.mainLight) : nullptr, ReceivesShadows(node),
                              keywordWord, *device);
            if (mainLight)
                SetupForwardBaseLights(lightSet, keywordWord, noTexture, noTexture, *device);
            else if (kind >= ForwardPassKind::Vertex && kind <= ForwardPassKind::VertexLightmapSecond)
                SetupVertexLitLightsFromActive(0, nullptr, keywordWord, *device);
            // Every pass may instance: one whose programs declare no per-instance arrays builds an
            // empty layout and draws its nodes as it would without instancing.
            const RenderPassTraits traits{1, 1, ShaderBatchingMode::Normal};
            context.BeginPass(chunk.globals, *materialData, *item.shader, passIndex, node.batchWord, false, traits);
        }
        context.AddNode(BatchItem{uint32_t(item.nodeIndex), item.submesh});
    }
    context.Flush();
    keywordWord &= ~InstancingKeywordBit;
    if (scissorWasOn)
        device->SetScissorRect(scissor);
    else
        device->DisableScissor();
    if (chunk.last)
        RunCallbacks(chunk, *queue, chunk.queueEnd, true, cache);
}

// The state of the callbacks at each chunk's first record, as the walk over the records before
// it leaves them.
void SeedCallbackCursors(const ForwardRenderLoop& loop, ForwardJobChunk* const* chunks, uint32_t chunkCount)
{
    uint32_t cursor = chunks[0]->callbackCursor;
    int32_t position = chunks[0]->callbackQueue;
    const RenderNodeQueue& queue = *loop.renderLoop->nodeQueue;
    const uint32_t nodeCount = queue.NodeCount();
    while (cursor < nodeCount && queue.Nodes()[cursor].callbackQueue < position)
        ++cursor;
    uint32_t next = 1;
    for (uint32_t index = 0; index < loop.records.Size() && next < chunkCount; ++index) {
        if (index == chunks[next]->first) {
            chunks[next]->callbackCursor = cursor;
            chunks[next]->callbackQueue = position;
            ++next;
        }
        const int32_t renderQueue = loop.items[uint32_t(loop.records[index].itemIndex)].renderQueue;
        if (renderQueue > position) {
            while (cursor < nodeCount && queue.Nodes()[cursor].callbackQueue <= renderQueue)
                ++cursor;
            position = renderQueue;
        }
    }
}

}  // namespace

uint32_t ComputeForwardChunks(uint32_t recordCount, uint32_t workers, ForwardChunkRange* out, uint32_t room)
{
    const uint32_t perChunk = std::max(recordCount / std::max(workers, 1u) + 1u, MinimumForwardChunkRecords);
    uint32_t count = 0;
    uint32_t start = 0;
    do {
        const uint32_t end = std::min(start + perChunk, recordCount);
        if (out != nullptr && count < room)
            out[count] = ForwardChunkRange{start, end};
        ++count;
        start = end;
    } while (start < recordCount);
    return count;
}

void ForwardRenderLoop::Run(const JobFence& sortFence, bool opaqueOrdering, bool leftovers, bool clearFirst,
                            uint32_t)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    Camera& camera = *renderLoop->camera;
    if (device != nullptr)
        device->SetViewMatrix(renderLoop->worldToCamera);
    if (clearFirst)
        camera.Clear();
    if (RenderSettings* settings = RenderSettings::Get())
        settings->ApplyAmbientToDevice();
    RunCameraEvent(camera, opaqueOrdering ? ForwardEvent::BeforeOpaque : ForwardEvent::BeforeTransparent,
                   renderLoop->eventNodeQueue);
    const GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    const bool parallel = globals != nullptr && globals->parallelRendering != 0;
    // No quality manager holds a dynamic-batching switch here: it counts as on.
    if (!leftovers && !parallel)
        flags |= ForwardLoopFlag::DynamicBatching;
    flags |= ForwardLoopFlag::Instancing;
    ScheduleDrawJobs(sortFence, opaqueOrdering);
    if (device != nullptr)
        device->SetViewMatrix(renderLoop->worldToCamera);
    RunCameraEvent(camera, opaqueOrdering ? ForwardEvent::AfterOpaque : ForwardEvent::AfterTransparent,
                   renderLoop->eventNodeQueue);
}

void ForwardRenderLoop::ScheduleDrawJobs(const JobFence& sortFence, bool opaqueOrdering)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (device == nullptr || globals == nullptr || renderLoop->nodeQueue == nullptr) {
        JobFence(sortFence).Sync();
        return;
    }
    const bool parallel = globals->parallelRendering != 0 && (flags & ForwardLoopFlag::GrabPass) == 0;
    const uint32_t workers = DrawJobWorkerCount(parallel);
    const uint32_t recordCount = records.Size();
    const uint32_t chunkCount = ComputeForwardChunks(recordCount, workers, nullptr, 0);
    DynamicArray<ForwardChunkRange> ranges(LabelTempShared);
    DynamicArray<DeviceCallbackValue*> values(LabelTempShared);
    if (!ranges.Resize(chunkCount) || !values.Resize(chunkCount)) {
        JobFence(sortFence).Sync();
        return;
    }
    ComputeForwardChunks(recordCount, workers, ranges.Data(), chunkCount);
    RenderNodeQueue& queue = *renderLoop->nodeQueue;
    const uint32_t visibleCount = queue.NodeCount() - uint32_t(queue.GetCustomCount());
    for (uint32_t index = 0; index < chunkCount; ++index) {
        auto* chunk = NewLabelled<ForwardJobChunk>(LabelTempShared);
        chunk->globals.CopyFrom(*globals);
        chunk->loop = this;
        renderLoop->Retain();
        chunk->renderLoop = renderLoop;
        chunk->first = ranges[index].first;
        chunk->end = ranges[index].end;
        chunk->callbackCursor = visibleCount;
        chunk->queueStart = opaqueOrdering ? 0 : TransparentQueueStart;
        chunk->queueEnd = opaqueOrdering ? TransparentQueueStart : QueueRangeEnd;
        chunk->callbackQueue = chunk->queueStart;
        chunk->last = index + 1 == chunkCount;
        values[index] = chunk;
    }
    JobFence dependency = sortFence;
    if (queue.GetCustomCount() > 0 && recordCount > 0 && chunkCount >= 2) {
        // Each chunk starts from the callbacks the chunks before it ran; that needs the sorted order.
        dependency.Sync();
        SeedCallbackCursors(*this, reinterpret_cast<ForwardJobChunk* const*>(values.Data()), chunkCount);
    }
    // The device drops its own reference of each chunk after the chunk's job.
    for (DeviceCallbackValue* value : values)
        static_cast<ForwardJobChunk*>(value)->Retain();
    device->RunRenderJobs(int32_t(chunkCount), &DrawJob, values.Data(), nullptr, &dependency);
    for (DeviceCallbackValue* value : values)
        value->Release();
}
