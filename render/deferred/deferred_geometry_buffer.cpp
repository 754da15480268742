/*
 * Sorts a camera's items into deferred draws and forward leftovers, then draws the deferred ones
 * into four targets. ClassifyDeferredItems walks the items in their sorted order and leaves flags,
 * leftovers and receiver bounds in the shared shading data. RenderDeferredGeometryBuffer binds and
 * clears the targets, cuts the same order into ranges and records one DeferredGeometryJob per
 * range behind the classification fence. The flags are indexed by position in the order, not by
 * item index, so both jobs must walk the same order.
 */
#include "render/deferred/deferred_geometry_buffer.h"

#include <algorithm>
#include <cmath>

#include "core/memory/memory_manager.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "objects/entity.h"
#include "render/camera/camera.h"
#include "render/camera/camera_events.h"
#include "render/deferred/deferred_stencil_states.h"
#include "render/pipeline/builtin_state_caches.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/draw_job_workers.h"
#include "render/pipeline/named_temporary_texture.h"
#include "render/pipeline/per_draw_state.h"
#include "render/pipeline/render_pass_context.h"
#include "render/render_node.h"
#include "render/renderers/renderer.h"
#include "render/shadows/forward_shadows.h"
#include "render/shadows/shadow_caster_culling.h"

namespace {

namespace GeometryEvent {
constexpr int32_t Before = 4;
constexpr int32_t After = 5;
}  // namespace GeometryEvent

constexpr const char* TargetNames[GeometryBuffer::TargetCount] = {"GeometryBuffer0", "GeometryBuffer1",
                                                                  "GeometryBuffer2", "GeometryBuffer3"};
constexpr uint32_t ClearColorOnly = 1;
constexpr uint32_t ClearAll = 7;
constexpr uint32_t LoadFlagsColorOnly = 4;
constexpr uint32_t LoadFlagsAll = 12;
constexpr uint32_t LoadFlagHighDynamicRange = 1;
constexpr float FarClearDepth = 1.0f;

int32_t FadeSign(float fade) { return fade > 0.0f ? 1 : (fade < 0.0f ? -1 : 0); }

RenderTexture* TakeTarget(int32_t index)
{
    // Targets 0 and 1 stay in the byte format; 2 and 3 take the wide one only where the device
    // supports it and fall back to bytes otherwise.
    const bool wide = index >= 2 && GetGraphicsCaps().renderTextures.supportsFormat[GeometryBuffer::WideFormat] != 0;
    const int32_t format = wide ? GeometryBuffer::WideFormat : GeometryBuffer::ByteFormat;
    // Targets 2 and 3 hold linear values: no sRGB conversion.
    const TemporaryTextureDescriptor descriptor{-1, -1, 0, format, 0, index >= 2 ? 1 : 0, 0, 1};
    return TakeNamedTemporary(descriptor, TargetNames[index]);
}

}  // namespace

// Only the first of the node's two lightmap indices decides; the second is merely passed on when
// the lightmaps are bound.
bool HasLightmap(const RenderNode& node) { return !HasNoLightmap(node.lightmapIndices[0]); }

bool UsesProbes(const RenderNode& node) { return NodeUsesLightProbes(node, true, true); }

bool ItemWithinDistance(float distance, const Matrix4x4f& view, const RenderPassItem& item, const RenderNode& node)
{
    const Vector3f& extents = node.worldAABB.extents;
    // The absolute view-depth coefficients times the box's half sizes give half the box's depth
    // along the view, whatever its rotation. With distance 50, a depth of 55 and a reach of 10 the
    // nearest point is at 45, so the item is within; at depth 70 it is at 60 and the item is out.
    const float reach = std::fabs(view.data[2]) * extents.x + std::fabs(view.data[6]) * extents.y +
                        std::fabs(view.data[10]) * extents.z;
    return !(item.viewDepth > distance && item.viewDepth - reach > distance);
}

uint32_t NodeGeometryStencilBits(const RenderNode& node, bool withinDistance, const LayerStencilSlots& slots)
{
    uint32_t layer = 0;
    // A node without a renderer, or whose renderer has no entity, counts as layer 0 and takes that
    // layer's slot bit.
    if (node.rendererNode != nullptr)
        if (const Entity* entity = node.rendererNode->GetRenderer().GetEntity())
            layer = uint32_t(entity->GetLayer());
    return GeometryStencilBits(!HasLightmap(node) && !UsesProbes(node), !withinDistance, slots.BitForLayer(layer));
}

uint32_t ComputeDeferredChunks(uint32_t itemCount, uint32_t chunks, DeferredChunkRange* out, uint32_t room)
{
    // The added 1 makes up for the division rounding down, so there are never more chunks than
    // asked for: 1000 items in 4 chunks give 251 each and a last one of 247. 300 items in 4 would
    // give 76, which the minimum raises to 128, leaving three chunks. Zero chunks count as one,
    // which avoids a division by zero.
    const uint32_t size = std::max(itemCount / std::max(chunks, 1u) + 1u, MinimumDeferredChunkItems);
    uint32_t count = 0;
    uint32_t start = 0;
    // The body runs at least once, so zero items still answer one chunk, {0, 0}.
    do {
        const uint32_t end = std::min(start + size, itemCount);
        // Counting goes on when out is null or full, so the answer is the number of entries needed
        // and a first call can size the array for a second one with the same arguments.
        if (out != nullptr && count < room)
            out[count] = DeferredChunkRange{start, end};
        ++count;
        start = end;
    } while (start < itemCount);
    return count;
}

// Owns the record and the one data reference in it, and gives up both at the end. The order array
// must be complete before this runs, as every item is looked up through it.
void ClassifyDeferredItems(void* data)
{
    auto* record = static_cast<DeferredClassifyJobRecord*>(data);
    DeferredShadingData& shading = *record->data;
    DynamicArray<RenderPassItem>& leftovers = *shading.leftovers;
    const uint32_t count = shading.items.Size();
    // Every item may turn out a leftover, so there is room for all of them behind the entries
    // already in the list.
    leftovers.Reserve(leftovers.Size() + count);
    shading.receiversNearForward = 0;
    // The loop only ORs bits in, so flags of an earlier run must not survive; the array is emptied
    // before it is filled with zeros.
    shading.itemFlags.Resize(0);
    shading.itemFlags.ResizeZeroFilled(count, LabelTempShared);
    const RenderNode* nodes = shading.renderLoop->nodeQueue->Nodes();
    for (uint32_t position = 0; position < count; ++position) {
        const RenderPassItem& item = shading.items[shading.order[position]];
        const RenderNode& node = nodes[item.nodeIndex];
        uint8_t& flags = shading.itemFlags[position];
        const bool within = ItemWithinDistance(shading.classificationDistance, shading.renderLoop->worldToCamera, item, node);
        bool nearReceiver = false;
        if (within) {
            flags |= DeferredItemFlag::WithinDistance;
            // Only receivers within the distance widen the bounds. With none the box stays as it
            // was, and the light list takes an empty box to mean that no shadow map is needed.
            if (ReceivesShadows(node)) {
                shading.GrowReceiverBounds(node.worldAABB.center, node.worldAABB.extents);
                nearReceiver = true;
            }
        }
        // Items without a geometry-buffer sub-shader are skipped by the geometry job anyway;
        // only those lit forward by the main light need the flag.
        const bool forwardOnly = DeferredItemSubShader(item) < 0;
        // With the main light lit forward, a lightmapped or probe-lit item leaves the deferred
        // path although its shader has a geometry-buffer sub-shader; without it the same item is
        // drawn by the chunk jobs.
        const bool litForward = !forwardOnly && (HasLightmap(node) || UsesProbes(node)) && record->mainLightForward;
        if (forwardOnly || litForward) {
            if (nearReceiver)
                shading.receiversNearForward = 1;
            // Items are appended in position order, so the new leftovers keep the sorted order.
            leftovers.PushBack(item);
            if (litForward)
                flags |= DeferredItemFlag::Leftover;
        }
    }
    // This may be the last reference, so neither the shading data nor its leftovers may be touched
    // after it.
    shading.Release();
    MemFree(record, LabelTempShared);
}

int32_t RenderDeferredGeometryBuffer(DeferredShadingData& data, RenderTexture* cameraTarget,
                                     RenderTexture* (&targets)[GeometryBuffer::TargetCount], bool highDynamicRange,
                                     const JobFence& classificationFence, const DeferredJobChunk& chunkTemplate)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    CameraRenderLoop& loop = *data.renderLoop;
    Camera& camera = *loop.camera;
    // Without a device the answer is 0 and targets is left unwritten.
    if (device == nullptr)
        return 0;
    device->SetInvertProjection(false);
    const StencilStateDescriptor stencil = GeometryBufferStencilState();
    const DeviceStateHandle stencilState = device->CreateStencilState(&stencil);
    const uint32_t baseStencilReference = uint32_t(device->GetBaseStencilReference());

    // Two surface lists: temporary holds only the targets taken here and is the one cleared, all
    // also holds the camera target. With highDynamicRange they have 3 and 4 entries, otherwise
    // both have the same 4.
    RenderSurface* temporary[GeometryBuffer::TargetCount] = {};
    RenderSurface* all[GeometryBuffer::TargetCount] = {};
    int32_t temporaryCount = 0;
    for (int32_t index = 0; index < GeometryBuffer::TargetCount; ++index) {
        if (highDynamicRange && index == GeometryBuffer::TargetCount - 1) {
            targets[index] = cameraTarget;
            all[index] = cameraTarget != nullptr ? cameraTarget->GetColorSurface() : nullptr;
            continue;
        }
        targets[index] = TakeTarget(index);
        if (targets[index] != nullptr)
            loop.passState->SetTarget(CameraPassState::FirstGeometryBufferSlot + index, targets[index]);
        RenderSurface* surface = targets[index] != nullptr ? targets[index]->GetColorSurface() : nullptr;
        // A target that could not be had still adds its null surface, so the later surfaces keep
        // their places in the list.
        temporary[temporaryCount++] = surface;
        all[index] = surface;
    }
    RenderSurface* depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurface() : nullptr;
    // The composition covers only the pixels the geometry drew and the leftovers draw without a
    // clear, so the camera's clear comes first whether or not the lighting buffer is its target.
    RenderTexture::SetActive(cameraTarget, 0, -1, 0, 0);
    camera.Clear();
    const bool clearsNothing = camera.GetClearFlags() == GeometryBuffer::CameraClearsNothing;
    uint32_t loadFlags = clearsNothing ? LoadFlagsColorOnly : LoadFlagsAll;
    if (highDynamicRange)
        loadFlags |= LoadFlagHighDynamicRange;
    // The camera target is left out of this binding, since the clear below would wipe the colour
    // that the camera's own clear has just put there. It joins as the fourth target only after the
    // clear.
    RenderTexture::SetActiveVariant(temporaryCount, temporary, depth, targets[0], 0, -1, 0, loadFlags);
    const ColorRGBAf clear{0.0f, 0.0f, 0.0f, 0.0f};
    // A camera that clears nothing keeps the depth and stencil already in its target; only the
    // colours of the new targets are cleared then.
    device->Clear(clearsNothing ? ClearColorOnly : ClearAll, &clear, FarClearDepth, 0);
    if (highDynamicRange)
        RenderTexture::SetActiveVariant(GeometryBuffer::TargetCount, all, depth, targets[0], 0, -1, 0, loadFlags);
    device->SetViewMatrix(loop.worldToCamera);
    RunCameraEvent(camera, GeometryEvent::Before, loop.eventNodeQueue);
    // The chunk jobs read the lightmaps from the shared data, so they are captured before any job
    // is recorded.
    data.CaptureLightmaps();

    const GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    const uint32_t workers = DrawJobWorkerCount(globals != nullptr && globals->parallelRendering != 0);
    const uint32_t itemCount = data.items.Size();
    const uint32_t chunkCount = ComputeDeferredChunks(itemCount, workers, nullptr, 0);
    DynamicArray<DeferredChunkRange> ranges(LabelTempShared);
    DynamicArray<DeviceCallbackValue*> chunks(LabelTempShared);
    // If either array cannot be sized no item is drawn, but the After event still runs and the
    // caller still gets the cleared targets.
    if (ranges.Resize(chunkCount) && chunks.Resize(chunkCount)) {
        ComputeDeferredChunks(itemCount, workers, ranges.Data(), chunkCount);
        for (uint32_t index = 0; index < chunkCount; ++index) {
            DeferredJobChunk* chunk = DeferredJobChunk::Create();
            // Each chunk has its own copy of the globals, because its job writes keywords and
            // lightmap properties into them while other chunks run.
            chunk->globals.CopyFrom(chunkTemplate.globals);
            chunk->stencilState = stencilState;
            chunk->baseStencilReference = baseStencilReference;
            chunk->mainLightForward = chunkTemplate.mainLightForward;
            chunk->first = ranges[index].first;
            chunk->end = ranges[index].end;
            // One loop reference per chunk, as the job reaches the node queue through renderLoop.
            loop.Retain();
            chunk->renderLoop = &loop;
            // The device drops its own reference after the chunk's job.
            chunk->Retain();
            chunks[index] = chunk;
        }
        JobFence dependency = classificationFence;
        // The jobs read the item flags that the classification writes. Without the dependency a
        // leftover could be drawn here and again by the forward pass.
        device->RunRenderJobs(int32_t(chunkCount), &DeferredGeometryJob, chunks.Data(), &data, &dependency);
        // Drops the reference each chunk was created with; the one added above belongs to the
        // device.
        for (DeviceCallbackValue* chunk : chunks)
            chunk->Release();
    }
    RunCameraEvent(camera, GeometryEvent::After, loop.eventNodeQueue);
    return GeometryBuffer::TargetCount;
}

// Draws one range of the order. Consecutive passes with equal state are gathered into one batch in
// the context, and any difference flushes the batch and sets the state anew.
void DeferredGeometryJob(DeviceCallbackValue* value, void* userData)
{
    DeferredJobChunk& chunk = *static_cast<DeferredJobChunk*>(value);
    const DeferredShadingData& data = *static_cast<const DeferredShadingData*>(userData);
    GraphicsDevice* device = chunk.device != nullptr ? chunk.device : GetThreadGraphicsDevice();
    RenderNodeQueue* queue = chunk.renderLoop->nodeQueue;
    if (device == nullptr || queue == nullptr)
        return;
    SetLightmapVectorProperties(data.lightmaps.lightmapVectors[0], data.lightmaps.lightmapVectors[1], chunk.globals);
    RenderPassContext context(&chunk, *queue, (data.flags & DeferredDataFlag::DynamicBatching) != 0, true);
    LightmapSTCache lightmapScaleOffsets(context, &chunk);
    LodFadeCache lodFade(context);
    DrawStateKey previous;
    bool havePrevious = false;
    uint32_t previousBits = 0;
    const RenderNode* nodes = queue->Nodes();
    for (uint32_t position = chunk.first; position < chunk.end; ++position) {
        const RenderPassItem& item = data.items[data.order[position]];
        const int32_t subShader = DeferredItemSubShader(item);
        if (subShader < 0 || (data.itemFlags[position] & DeferredItemFlag::Leftover) != 0)
            continue;
        const RenderNode& node = nodes[item.nodeIndex];
        // The cast turns a negative material index into a huge one, so one comparison rejects both
        // ends of the range; the item is then skipped.
        MaterialSharedData* material = uint32_t(item.materialIndex) < node.materialCount
                                           ? node.materialEntries[uint32_t(item.materialIndex)].sharedData
                                           : nullptr;
        const ShaderRuntime* runtime = item.shader->GetRuntime();
        if (material == nullptr || runtime == nullptr || size_t(subShader) >= runtime->subShaders.size())
            continue;
        DrawStateKey key;
        key.Init(node, uint32_t(item.materialIndex), item.shader, int16_t(subShader));
        const bool lightmapped = HasLightmap(node);
        const bool probes = UsesProbes(node);
        const bool within = (data.itemFlags[position] & DeferredItemFlag::WithinDistance) != 0;
        // Both caches are updated before the batch test, so they see the node's values even when
        // the item only extends a batch.
        lightmapScaleOffsets.Update(node);
        lodFade.Update(node.fadeValue);
        uint32_t batchWord = node.batchWord;
        // Lightmapped and probe-lit nodes are not instanced here. The bit is cleared in a local
        // copy, which the batch test and BeginPass both get; the node keeps its own word.
        if (lightmapped || probes)
            batchWord &= ~RenderNodeBatchWord::Instanceable;
        const uint32_t bits = NodeGeometryStencilBits(node, within, data.layerSlots);
        const SubShaderRuntime& sub = *runtime->subShaders[size_t(subShader)];
        for (uint32_t pass = 0; pass < sub.passes.size(); ++pass) {
            // A shaderPass of zero or more limits the node to that one pass; a negative one lets
            // every geometry-buffer pass draw.
            if (sub.passes[pass] == nullptr || sub.passes[pass]->passType != GeometryBufferPassType ||
                (node.shaderPass >= 0 && uint32_t(node.shaderPass) != pass))
                continue;
            key.pass = sub.passes[pass];
            // The stencil bits are compared beside the key because a whole batch is drawn with one
            // stencil reference: two nodes of the same material on either side of the distance
            // must not share a batch.
            if (havePrevious && key == previous && bits == previousBits && context.CanExtendBatch(node, batchWord)) {
                context.AddNode(BatchItem{uint32_t(item.nodeIndex), item.submesh});
                continue;
            }
            // The gathered nodes must be drawn before the keywords, lightmaps and stencil
            // reference below change, or they would be drawn with the next node's state.
            context.Flush();
            previous = key;
            previousBits = bits;
            havePrevious = true;
            SetLodFadeSignBits(chunk.globals.keywords, FadeSign(node.fadeValue));
            BindNodeLightmaps(data.lightmaps, node.lightmapIndices[0], node.lightmapIndices[1], chunk.globals);
            const RenderPassTraits traits{1, 1, ShaderBatchingMode::Normal};
            context.BeginPass(chunk.globals, *material, *item.shader, pass, batchWord, false, traits);
            device->SetStencilState(chunk.stencilState, int32_t(chunk.baseStencilReference | bits));
            context.AddNode(BatchItem{uint32_t(item.nodeIndex), item.submesh});
        }
    }
    // The last batch has no successor to flush it, so it is sent here.
    context.Flush();
    chunk.globals.keywords.words[0] &= ~InstancingKeywordBit;
}
