/*
 * Draws one camera's opaque items with deferred shading, while jobs sort and classify a copy of
 * them. RenderDeferredShading starts the jobs, draws the geometry buffer, waits for the
 * classification, then publishes the depth and the buffers as global textures and draws
 * reflections and lights into the lighting buffer. Without HDR, ComposeDeferredLighting blits that
 * buffer into the camera target. The steps pass their results on through DeferredShadingData and
 * the global shader properties, so each value has to be set before the draws that read it.
 */
#include "render/deferred/deferred_shading_pass.h"

#include <algorithm>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "math/minmax_aabb.h"
#include "render/effects/blit.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_events.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/deferred/deferred_depth_copy.h"
#include "render/deferred/deferred_depth_normals.h"
#include "render/deferred/deferred_geometry_buffer.h"
#include "render/deferred/deferred_item_order.h"
#include "render/deferred/deferred_leftover_depth.h"
#include "render/deferred/deferred_light_list.h"
#include "render/deferred/deferred_lights.h"
#include "render/deferred/deferred_reflections.h"
#include "render/deferred/deferred_shading_data.h"
#include "render/deferred/deferred_stencil_states.h"
#include "render/effects/builtin_material.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"
#include "render/render_node.h"
#include "render/render_settings.h"
#include "runtime/quality_settings.h"

namespace {

// The global textures the lighting and composition passes read.
constexpr const char* GeometryBufferNames[GeometryBuffer::TargetCount] = {
    "_DeferredGeometryBuffer0", "_DeferredGeometryBuffer1", "_DeferredGeometryBuffer2", "_DeferredGeometryBuffer3"};
constexpr const char* LightingBufferName = "_DeferredLightingBuffer";
// Each side of a non-empty receiver box grows by this much, so that receivers on its faces are
// inside it.
constexpr float ReceiverBoundsEpsilon = 0.01f;
// The pass of the shading material that ComposeDeferredLighting blits with.
constexpr uint32_t CompositionPass = 1;
// The depth the deferred passes sample, under the camera depth texture's name and the pass's own,
// and its texel size (1 / width, 1 / height, width, height).
constexpr const char* DepthTextureNames[2] = {DepthTextureGlobalName::Depth, "_DeferredDepthTexture"};
constexpr const char* DepthTextureSizeName = "_DeferredDepthTextureTexelSize";
// Depth formats: 16 bits, and 24 with stencil.
constexpr int32_t HalfDepth = 1;
constexpr int32_t FullDepth = 2;
// Clear flag of the stencil alone.
constexpr uint32_t ClearStencilOnly = 4;
constexpr float FarClearDepth = 1.0f;
// The global properties' first flag byte says the lighting pass is done: the forward leftovers
// after the pass read it.
constexpr int32_t LightingDoneFlag = 0;
constexpr uint8_t LightingDone = 1;

// Both caches outlive a single call. RenderDeferredShading and ComposeDeferredLighting look up the
// shading material through the same one, and the reflections cache is filled when the slot is
// checked, then read again just before the reflections are drawn.
BuiltinMaterialCache shadingMaterial;
BuiltinMaterialCache reflectionsMaterial;

void SetGlobalTexture(GlobalShaderProperties& globals, const char* name, const RenderTexture* texture)
{
    // A null texture leaves the name bound to whatever it had before.
    if (texture != nullptr)
        globals.sheet.SetTexture(ShaderPropertyNameToID(name), texture->GetTextureId(), texture->dimension);
}

// The main light is lit forward when it is a light of lighting mode 1 that is no area light:
// then the forward pass lights the nodes with baked lighting or probes.
bool MainLightLitForward(const ActiveLightList& lights)
{
    if (lights.hasMainLight == 0 || lights.Size() == 0)
        return false;
    const ActiveLight& main = lights[0];
    return main.type != int32_t(LightType::Area) && main.lightmapState == int32_t(LightmapState::RealtimeAndBaked);
}

}  // namespace

void PublishDeferredDepth(GlobalShaderProperties& globals, const DeferredDepthCopy& copy, const RenderTexture* target)
{
    // The copy wins when one was made; otherwise the target's own depth is published.
    const RenderTexture* source = copy.made ? copy.texture : target;
    if (source == nullptr)
        return;
    // The depth of a target is its second texture, usable here only while it is bound as a depth
    // texture. An id of 0 means there is nothing to sample, and both names and the size vector
    // keep their earlier values.
    const uint32_t textureId = copy.made ? copy.nativeTexture
                               : target->IsDepthTextureBound() ? target->GetSecondTextureId()
                                                               : 0u;
    if (textureId == 0)
        return;
    for (const char* name : DepthTextureNames)
        globals.sheet.SetTexture(ShaderPropertyNameToID(name), textureId, source->dimension);
    // Clamping to 1 keeps the divisions below finite. A 1920 x 1080 source gives (1/1920, 1/1080,
    // 1920, 1080).
    const float width = float(std::max(source->GetWidth(), 1));
    const float height = float(std::max(source->GetHeight(), 1));
    SetDeferredGlobalVector(globals, DepthTextureSizeName, 1.0f / width, 1.0f / height, width, height);
}

bool MainLightCastsDirectionalShadows(const ActiveLightList& lights)
{
    // The main light is entry 0 of the list, so the flag alone is not enough: the list must hold
    // an entry, and its shared data must exist, because the shadow type is read from there.
    if (lights.hasMainLight == 0 || lights.Size() == 0 || lights[0].sharedData == nullptr)
        return false;
    return lights[0].type == int32_t(LightType::Directional) && lights[0].sharedData->shadows.shadowType != 0;
}

float DeferredClassificationDistance()
{
    // Without quality settings the distance is 0.
    const QualitySettings* settings = QualitySettings::Get();
    return settings != nullptr ? settings->GetShadowDistance() : 0.0f;
}

bool AssignRenderPassItems(DynamicArray<RenderPassItem>& array, const RenderPassItem* first,
                           const RenderPassItem* end)
{
    // The count comes from the byte distance: three items span 3 * sizeof(RenderPassItem) bytes
    // and give 3. The range must not lie inside the destination array, since Resize may move its
    // storage and memcpy allows no overlap.
    const size_t bytes = size_t(reinterpret_cast<const char*>(end) - reinterpret_cast<const char*>(first));
    const uint32_t count = uint32_t(bytes / sizeof(RenderPassItem));
    if (!array.Resize(count))
        return false;
    // An empty range may have null pointers, which memcpy must not be given even for 0 bytes.
    if (count != 0)
        std::memcpy(static_cast<void*>(array.Data()), first, size_t(count) * sizeof(RenderPassItem));
    return true;
}

void ComposeDeferredLighting(DeferredShadingData& data, RenderTexture* target, RenderTexture* lightingBuffer)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    // A missing device, property set or material ends the composition here, before either
    // composition event has run.
    Material* material = GetBuiltinMaterial(DeferredShaderSlot::Shading, shadingMaterial, DeferredShaderSlot::ShadingPasses);
    if (device == nullptr || globals == nullptr || material == nullptr)
        return;
    Camera& camera = *data.renderLoop->camera;
    device->SetInvertProjection(false);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    // The blit has to fill its quad, so wireframe is switched off for it and for both events, then
    // put back as it was.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    // Bound before the event, so that what runs there can already read the lighting buffer by
    // name.
    SetGlobalTexture(*globals, LightingBufferName, lightingBuffer);
    RunCameraEvent(camera, DeferredEvent::BeforeComposition, data.renderLoop->eventNodeQueue);
    MaterialSharedData* shared = material->AcquireSharedData();
    if (shared != nullptr) {
        Graphics::BlitPasses(*globals, lightingBuffer, target, shared, "deferred composition", material->GetShader(),
                             int32_t(CompositionPass), 0, BlitAllSlices, BlitDefaultScale, BlitDefaultOffset);
        shared->Release();
    }
    RunCameraEvent(camera, DeferredEvent::AfterComposition, data.renderLoop->eventNodeQueue);
    device->SetWireframe(wireframe);
}

bool RenderDeferredShading(CameraRenderLoop& loop, const DynamicArray<RenderPassItem>& opaqueItems,
                           DynamicArray<RenderPassItem>& leftovers, CameraCullingResults& results,
                           DeferredShadingOutputs& outputs)
{
    // The outputs are reset first, so a caller that gets false sees default values. Each false
    // return comes before any job is scheduled or anything is drawn.
    outputs = DeferredShadingOutputs{};
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (globals == nullptr || device == nullptr || loop.nodeQueue == nullptr)
        return false;
    const ShaderKeywordSet savedKeywords = globals->keywords;
    Material* material = GetBuiltinMaterial(DeferredShaderSlot::Shading, shadingMaterial, DeferredShaderSlot::ShadingPasses);
    if (material == nullptr)
        return false;
    Camera& camera = *loop.camera;

    DeferredShadingData* data = DeferredShadingData::Create();
    // Pairs with the Release of the render loop in the last DeferredShadingData::Release, which
    // also covers the failure return below.
    loop.Retain();
    data->renderLoop = &loop;
    // The flags start with only the batching bit, 2, and 2 & ~2 leaves 0. The reflections bit may
    // be added further down.
    if (globals->parallelRendering != 0)
        data->flags &= uint8_t(~DeferredDataFlag::DynamicBatching);
    data->classificationDistance = DeferredClassificationDistance();
    const uint32_t count = opaqueItems.Size();
    if (!AssignRenderPassItems(data->items, opaqueItems.begin(), opaqueItems.end()) || !data->order.Resize(count)) {
        data->Release();
        return false;
    }
    // The order starts as the identity: for three items 0, 1, 2.
    for (uint32_t index = 0; index < count; ++index)
        data->order[index] = index;

    const int32_t sortMode = camera.GetOpaqueSortMode();
    // The record points into data->items, so that array must not be resized while the sort runs.
    auto* sort = static_cast<DeferredSortJobRecord*>(
        MemAlloc(sizeof(DeferredSortJobRecord), alignof(DeferredSortJobRecord), LabelTempShared, 0));
    *sort = DeferredSortJobRecord{data->items.begin(), data->items.end(), count, sortMode == 0 || sortMode == 1,
                                  loop.nodeQueue};
    JobQueue* jobQueue = JobQueue::Get();
    JobFence sortFence;
    // Without a job queue the sort, and later the classification, run right here in the same
    // order.
    if (jobQueue != nullptr)
        jobQueue->ScheduleJobWithoutDependency(sortFence, &SortDeferredItemsJob, sort, 0);
    else
        SortDeferredItemsJob(sort);

    RenderSettings* settings = RenderSettings::Get();
    data->lighting = SceneLightingContext::Capture(
        settings != nullptr ? settings->GetAmbientProbeInUse() : SphericalHarmonicsL2{}, 0.0f, nullptr);
    PreparedRenderNodes* prepared = loop.preparedNodes;
    // An empty list that outlives the call, so the reference below stays valid when there are no
    // prepared nodes.
    static const ActiveLightList noLights;
    const ActiveLightList& lights = prepared != nullptr ? prepared->visibleLights : noLights;

    DeferredJobChunk* chunkTemplate = DeferredJobChunk::Create();
    chunkTemplate->globals.CopyFrom(*globals);
    // Byte 0 is the lighting-done flag. Clearing it in the template keeps a 1 left by an earlier
    // pass out of the geometry-buffer draws.
    chunkTemplate->globals.flags[0] = 0;
    chunkTemplate->globals.flags[1] = 0;
    chunkTemplate->mainLightForward = MainLightLitForward(lights) ? 1 : 0;
    chunkTemplate->first = 0;
    chunkTemplate->end = count;

    // The list belongs to the caller and is only pointed at, so it must outlive the
    // classification. This function reads it only after the fence has been synced.
    data->leftovers = &leftovers;
    auto* classify = static_cast<DeferredClassifyJobRecord*>(
        MemAlloc(sizeof(DeferredClassifyJobRecord), alignof(DeferredClassifyJobRecord), LabelTempShared, 0));
    // This reference is for the classification job, beside the one this function gives up at its
    // end.
    data->Retain();
    *classify = DeferredClassifyJobRecord{data, chunkTemplate->mainLightForward != 0};
    JobFence classificationFence;
    if (jobQueue != nullptr) {
        // Depends on the sort, so the items are in their final places before they are classified.
        jobQueue->ScheduleJob(classificationFence, &ClassifyDeferredItems, classify, sortFence, 0);
    } else {
        ClassifyDeferredItems(classify);
    }
    // The classification already waits for the sort, so syncing its fence covers both and this one
    // can be dropped.
    sortFence = JobFence();

    if (settings != nullptr)
        settings->ApplyAmbientToDevice();
    RenderTexture* target = RenderTexture::EnsureCreated(camera.GetCurrentRenderTarget());
    // The same slots are handed to the light pass below.
    data->layerSlots.Build(CollectLightExcludedLayers(lights));
    if (BuiltinShaderSettings* builtin = GetManager6()) {
        // Reflections need a slot with a non-zero mode and a material that could be made.
        // Otherwise the bit stays clear and neither the drawing nor its two events take place.
        const BuiltinShaderSlot* slot = builtin->GetSlot(DeferredShaderSlot::Reflections);
        const bool reflections = slot != nullptr && slot->mode != 0 &&
                                 GetBuiltinMaterial(DeferredShaderSlot::Reflections, reflectionsMaterial,
                                                    DeferredShaderSlot::ReflectionsPasses) != nullptr;
        if (reflections)
            data->flags |= DeferredDataFlag::Reflections;
    }
    // The main thread's properties are cleared as well, apart from the template's; the flag goes
    // back to 1 once the lights are drawn.
    globals->flags[LightingDoneFlag] = 0;

    const bool highDynamicRange = camera.IsHDRInEffect();
    RenderTexture* buffers[GeometryBuffer::TargetCount] = {};
    RenderDeferredGeometryBuffer(*data, target, buffers, highDynamicRange, classificationFence, *chunkTemplate);
    outputs.firstGeometryBuffer = buffers[0];
    // From here on the receiver box, the item flags and the leftovers can be read without racing
    // the job.
    classificationFence.Sync();

    if (!data->ReceiverBoundsEmpty()) {
        // A flat floor at y = 0 has no height; after this its box runs from -0.01 to 0.01.
        const Vector3f epsilon(ReceiverBoundsEpsilon, ReceiverBoundsEpsilon, ReceiverBoundsEpsilon);
        data->receiverMin = data->receiverMin - epsilon;
        data->receiverMax = data->receiverMax + epsilon;
    }
    // The lights and the screen-space shadows read the depth of the leftovers too.
    if (GetGraphicsCaps().renderTextures.samplesDepthFormat != 0) {
        // A camera that asks for a depth texture gets the depth of all leftovers. Otherwise the
        // step runs only for a shadow-casting directional main light, with allLeftovers false.
        const bool allLeftovers = (camera.GetDepthTextureMode() & DepthTextureMode::Depth) != 0;
        if (allLeftovers || MainLightCastsDirectionalShadows(lights)) {
            RenderLeftoverReceiversDepth(loop, leftovers, buffers[0], target, allLeftovers, *globals);
            if (target == buffers[GeometryBuffer::TargetCount - 1])
                RenderTexture::SetActive(target, 0, -1, 0, 0);
        }
    }
    // Made after the leftovers' depth, so that the copy includes it. The format follows the
    // target: 24 bits with stencil if it has that, else 16.
    const DeferredDepthCopy depthCopy =
        CreateDeferredDepthCopy(*device, loop.passState, RenderTexture::HasFullDepthFormat(target) ? FullDepth : HalfDepth);
    outputs.depthCopied = depthCopy.made;
    if (GetGraphicsCaps().renderTextures.samplesDepthFormat != 0)
        PublishDeferredDepth(*globals, depthCopy, target);
    DeferredLightList lightList;
    if (lightList.Build(lights, results, camera, MinMaxAABB(data->receiverMin, data->receiverMax), *globals))
        camera.SetupRenderWithFlags(*globals, CameraRenderFlag::SetViewport);
    // The reflections and the lights sample these by name, so they are bound before both.
    for (int32_t index = 0; index < GeometryBuffer::TargetCount; ++index)
        SetGlobalTexture(*globals, GeometryBufferNames[index], buffers[index]);

    // The last target collects the light. It can be the camera target itself, as the comparison
    // after the leftovers' depth allows for.
    RenderTexture* lightingBuffer = buffers[GeometryBuffer::TargetCount - 1];
    if ((data->flags & DeferredDataFlag::Reflections) != 0) {
        RunCameraEvent(camera, DeferredEvent::BeforeReflections, loop.eventNodeQueue);
        Material* reflections = reflectionsMaterial.Get();
        if (reflections != nullptr)
            DrawDeferredReflections(*data, *reflections, target, lightingBuffer, highDynamicRange, *globals);
        RunCameraEvent(camera, DeferredEvent::AfterReflections, loop.eventNodeQueue);
    }
    DeferredLightPassInputs inputs;
    inputs.camera = &camera;
    inputs.material = material;
    inputs.lightingBuffer = lightingBuffer;
    inputs.cameraTarget = target;
    inputs.layerSlots = &data->layerSlots;
    inputs.lightList = &lightList;
    inputs.highDynamicRange = highDynamicRange;
    RenderDeferredLights(inputs, lights);
    // Set only after the lights, and left at 1 when the function returns, for the forward draws
    // that follow.
    globals->flags[LightingDoneFlag] = LightingDone;

    if (!highDynamicRange) {
        ComposeDeferredLighting(*data, target, lightingBuffer);
    } else {
        // With HDR there is no composition blit, yet both events still run, so work attached to
        // them is not lost.
        RunCameraEvent(camera, DeferredEvent::BeforeComposition, loop.eventNodeQueue);
        RunCameraEvent(camera, DeferredEvent::AfterComposition, loop.eventNodeQueue);
    }
    if ((camera.GetDepthTextureMode() & DepthTextureMode::DepthNormals) != 0)
        outputs.depthNormals = RenderDeferredDepthNormals(loop, *globals);
    // Later steps may have changed the active target. The stencil clear below has to reach this
    // one, and it is also the target left active for the caller.
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    if (camera.GetClearStencilAfterLighting()) {
        const ColorRGBAf zero{0.0f, 0.0f, 0.0f, 0.0f};
        // Only the stencil is cleared, to 0; the flag leaves colour and depth alone, so the values
        // passed for them have no effect.
        device->Clear(ClearStencilOnly, &zero, FarClearDepth, 0);
    }
    device->SetViewMatrix(loop.worldToCamera);
    device->SetInvertProjection(false);
    lightList.Release();
    // These drop this function's own references. A block still held elsewhere stays until that
    // holder releases it.
    chunkTemplate->Release();
    data->Release();
    // Undoes whatever keywords were switched during the pass, so later draws start from the
    // caller's set.
    globals->keywords = savedKeywords;
    return true;
}
