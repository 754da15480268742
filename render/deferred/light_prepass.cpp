/*
 * Runs the light pre-pass for one camera: it sorts the items, draws their geometry passes,
 * prepares the lights and the depth they sample, draws the lights, and then draws the items again
 * with their final passes. DeferredShadingData carries the items, draw order, layer slots and
 * receiver box from stage to stage. The order is fixed by what each stage reads: lights need the
 * normals, stencil bits and published depth, and the final passes need the light buffer. Global
 * keywords are saved at the start and put back once the passes have run.
 */
#include "render/deferred/light_prepass.h"

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/texture/render_texture.h"
#include "math/minmax_aabb.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/deferred/deferred_depth_copy.h"
#include "render/deferred/deferred_depth_normals.h"
#include "render/deferred/deferred_item_order.h"
#include "render/deferred/deferred_leftover_depth.h"
#include "render/deferred/deferred_light_list.h"
#include "render/deferred/deferred_shading_data.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/deferred/prepass_depth_target.h"
#include "render/lighting/active_light.h"
#include "render/lighting/lighting_settings.h"
#include "render/render_node.h"
#include "render/render_settings.h"

namespace {

// Each side of a non-empty receiver box grows by this much, so that receivers on its faces are
// inside it.
constexpr float ReceiverBoundsMargin = 0.01f;
// The device kind whose lights cannot read the depth the geometry pass tests against.
constexpr GraphicsDeviceType SeparateDepthKind = GraphicsDeviceType::OpenGLFamilyLevel1;
// The global properties' first flag byte: clear while the pre-pass draws, set once its lights
// are done (the forward leftovers read it).
constexpr int32_t LightingDoneFlag = 0;
constexpr uint8_t LightingDone = 1;
constexpr uint32_t ClearStencilOnly = 4;
constexpr float FarClearDepth = 1.0f;
constexpr int32_t HalfDepth = 1;
constexpr int32_t FullDepth = 2;
// SetSurfaceState's value and mask that clear a surface's two low state bits.
constexpr int32_t PlainSurfaceState = 0;
constexpr int32_t KeepHighStateBits = -4;

// The final pass has read the light buffer: its surfaces go back to the plain state before the
// pool hands the texture out again.
void ReturnLightBufferSurfaceState(GraphicsDevice& device, RenderTexture& lightBuffer)
{
    for (RenderSurface* surface : {lightBuffer.GetColorSurface(), lightBuffer.GetDepthSurface()})
        if (surface != nullptr)
            device.SetSurfaceState(surface, PlainSurfaceState, KeepHighStateBits);
}

}  // namespace

bool IsPrePassGeometryPass(const ShaderPassRuntime& pass)
{
    // Both kinds of pre-pass pass share one type; only the deferred-word flag separates them, so
    // no pass satisfies both tests.
    return pass.passType == PrePassPassType && (pass.flags & PassFlagDeferredWord) == 0;
}

bool IsPrePassFinalPass(const ShaderPassRuntime& pass)
{
    return pass.passType == PrePassPassType && (pass.flags & PassFlagDeferredWord) != 0;
}

int32_t PrePassSubShader(const RenderPassItem& item)
{
    // A sub-shader chosen on the item wins and is returned as it is. Only the index from the
    // rendering slot is checked against the sub-shader count.
    if (item.subShader >= 0)
        return item.subShader;
    const ShaderRuntime* runtime = item.shader != nullptr ? item.shader->GetRuntime() : nullptr;
    const int32_t subShader = runtime != nullptr ? runtime->slotSubShader[PrePassRenderingSlot] : -1;
    return subShader >= 0 && size_t(subShader) < runtime->subShaders.size() ? subShader : -1;
}

bool RenderLightPrePass(CameraRenderLoop& loop, DynamicArray<RenderPassItem>& opaqueItems,
                        DynamicArray<RenderPassItem>& leftovers, CameraCullingResults& cullResults,
                        LightPrePassOutputs& outputs)
{
    outputs = LightPrePassOutputs{};
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (globals == nullptr || device == nullptr || loop.nodeQueue == nullptr)
        return false;
    // This is a copy, so later changes to the global keywords do not touch it.
    const ShaderKeywordSet savedKeywords = globals->keywords;
    Camera& camera = *loop.camera;

    const int32_t sortMode = camera.GetOpaqueSortMode();
    // Sorting happens in the caller's array and must come before the items are copied into the
    // data. The caller sees the sorted order even when the function returns false further down.
    SortDeferredItems(opaqueItems.begin(), opaqueItems.end(),
                      DeferredSortState{sortMode == 0 || sortMode == 1, loop.nodeQueue->Nodes()});
    DeferredShadingData* data = DeferredShadingData::Create();
    // The data stores a plain pointer to the loop, so a reference is taken for it first.
    loop.Retain();
    data->renderLoop = &loop;
    data->classificationDistance = DeferredClassificationDistance();
    const uint32_t count = opaqueItems.Size();
    // Nothing has been drawn or added to leftovers yet, so releasing the data is enough to back
    // out.
    if (!AssignRenderPassItems(data->items, opaqueItems.begin(), opaqueItems.end()) || !data->order.Resize(count)) {
        data->Release();
        return false;
    }
    // The items are already sorted, so the draw order starts as 0, 1, 2 and so on.
    for (uint32_t index = 0; index < count; ++index)
        data->order[index] = index;
    RenderSettings* settings = RenderSettings::Get();
    data->lighting = SceneLightingContext::Capture(
        settings != nullptr ? settings->GetAmbientProbeInUse() : SphericalHarmonicsL2{}, 0.0f,
        LightingSettings::CurrentProbeView());
    if (settings != nullptr)
        settings->ApplyAmbientToDevice();
    PreparedRenderNodes* prepared = loop.preparedNodes;
    // The empty list gives the reference something to bind to without prepared nodes, so the code
    // below needs no null test and simply finds no lights.
    static const ActiveLightList noLights;
    const ActiveLightList& lights = prepared != nullptr ? prepared->visibleLights : noLights;

    RenderTexture* target = RenderTexture::EnsureCreated(camera.GetCurrentRenderTarget());
    // The slots must exist before the geometry pass, which writes the node bits from them; the
    // lights later test the same assignment.
    data->layerSlots.Build(CollectLightExcludedLayers(lights));
    globals->flags[LightingDoneFlag] = 0;
    // Without a normals target nothing can be lit: the caller draws the items forward.
    RenderTexture* normals = RenderPrePassGeometry(*data, target, leftovers);
    if (normals == nullptr) {
        data->Release();
        globals->keywords = savedKeywords;
        return false;
    }
    outputs.firstTexture = normals;
    // The geometry pass has grown the box by now, and the light list below takes it padded. An x
    // range of 2 to 5 becomes 1.99 to 5.01, while an empty box is left as it is.
    if (!data->ReceiverBoundsEmpty()) {
        const Vector3f margin(ReceiverBoundsMargin, ReceiverBoundsMargin, ReceiverBoundsMargin);
        data->receiverMin = data->receiverMin - margin;
        data->receiverMax = data->receiverMax + margin;
    }
    DeferredLightList lightList;
    if (lightList.Build(lights, cullResults, camera, MinMaxAABB(data->receiverMin, data->receiverMax), *globals))
        camera.SetupRenderWithFlags(*globals, CameraRenderFlag::SetViewport);

    RenderTexture* depthSource = target;
    // If the separate depth target cannot be made, depthSource stays the camera target.
    // combinedDepth is set either way, so no depth copy is made below on this device kind.
    if (device->GetDeviceType() == SeparateDepthKind) {
        if (RenderTexture* depth = RenderPrePassDepthTarget(loop, data->items, data->order, *globals)) {
            outputs.firstTexture = depth;
            depthSource = depth;
        }
        outputs.combinedDepth = true;
    }
    const bool depthTextures = GetGraphicsCaps().renderTextures.samplesDepthFormat != 0;
    if (depthTextures) {
        // A camera that asks for a depth texture gets this pass whatever its lights are; otherwise
        // only a shadow-casting directional main light calls for it.
        const bool allLeftovers = (camera.GetDepthTextureMode() & DepthTextureMode::Depth) != 0;
        if (allLeftovers || MainLightCastsDirectionalShadows(lights))
            RenderLeftoverReceiversDepth(loop, leftovers, normals, target, allLeftovers, *globals);
    }
    DeferredDepthCopy depthCopy;
    if (!outputs.combinedDepth)
        depthCopy = CreateDeferredDepthCopy(*device, loop.passState,
                                            RenderTexture::HasFullDepthFormat(target) ? FullDepth : HalfDepth);
    // This must precede the lights, which sample the published depth. Without a copy, depthSource
    // supplies it.
    if (depthTextures)
        PublishDeferredDepth(*globals, depthCopy, depthSource);

    RenderTexture* lightBuffer = RenderPrePassLights(*data, lightList, depthSource, normals);
    globals->flags[LightingDoneFlag] = LightingDone;
    // The stencil can be cleared only now, as the lights have just tested the node bits in it. The
    // camera target is made active first so that the clear reaches its stencil; colour and depth
    // stay.
    if (camera.GetClearStencilAfterLighting()) {
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        const ColorRGBAf zero{0.0f, 0.0f, 0.0f, 0.0f};
        device->Clear(ClearStencilOnly, &zero, FarClearDepth, 0);
    }
    const bool highDynamicRange = camera.IsHDRInEffect();
    RenderPrePassFinal(*data, target, lightBuffer, highDynamicRange);
    if (lightBuffer != nullptr)
        ReturnLightBufferSurfaceState(*device, *lightBuffer);
    // Drawing the depth-normals texture changes the active target, so the camera's is set again
    // for whatever is drawn after this function.
    if ((camera.GetDepthTextureMode() & DepthTextureMode::DepthNormals) != 0) {
        outputs.depthNormals = RenderDeferredDepthNormals(loop, *globals);
        RenderTexture::SetActive(target, 0, -1, 0, 0);
    }
    // The passes may leave another view matrix on the device; later draws start from the camera's.
    device->SetViewMatrix(loop.worldToCamera);
    lightList.Release();
    data->Release();
    globals->keywords = savedKeywords;
    return true;
}
