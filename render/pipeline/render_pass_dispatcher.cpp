#include "render/pipeline/render_pass_dispatcher.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "math/color_space.h"
#include "render/camera/camera.h"
#include "render/camera/camera_events.h"
#include "render/camera/camera_culling_results.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/deferred/light_prepass.h"
#include "render/effects/blit_stereo_scope.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/forward_render_loop.h"
#include "render/pipeline/motion_pass.h"
#include "render/render_node.h"
#include "render/render_settings.h"

namespace {

// The camera's command-buffer events of the passes run here.
namespace PassEvent {
constexpr int32_t BeforeOpaqueEffects = 12;
constexpr int32_t AfterOpaqueEffects = 13;
constexpr int32_t BeforeFinalEffects = 18;
constexpr int32_t AfterFinalEffects = 19;
}  // namespace PassEvent

// The camera-set-up flags the leftovers draw with: bit 7 also keeps the VR view hook quiet.
constexpr uint32_t LeftoverSetupFlags = 0x80;

// On a stereo device the effects' temporaries hold both eyes of a side-by-side picture; with
// any other stereo mode they hold one picture. A mono device leaves the pool's mode alone.
int32_t EffectTemporariesStereoMode()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const int32_t deviceMode = device != nullptr ? device->GetStereoRenderingMode() : 0;
    if (deviceMode == 0) {
        const RenderTexturePool* pool = RenderTexturePool::Get();
        return pool != nullptr ? pool->GetStereoMode() : StereoEyeModeNone;
    }
    return deviceMode == SideBySideStereoMode ? StereoEyeModeBothEyes : StereoEyeModeNone;
}

}  // namespace

void RenderCameraPasses(CameraPassState& passState, int32_t renderingPath, CameraCullingResults& cullResults,
                        bool skipNodeCallbacks)
{
    CameraRenderLoop* loop = passState.GetCurrentLoop();
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (loop == nullptr || device == nullptr)
        return;
    Camera& camera = *loop->camera;
    if (cullResults.shadowCullingContext != nullptr)
        loop->shadowCulling = *cullResults.shadowCullingContext;
    // Full-screen and light-volume draws switch wireframe off; the camera's setting comes back
    // whatever a pass left.
    const bool wireframe = device->GetWireframe();
    const ReplacementShader replacement{cullResults.replacementShader, cullResults.replacementTag};
    loop->SetupFromCamera(skipNodeCallbacks, replacement.shader != nullptr);
    BuildRenderPassLists(loop->opaqueItems, loop->transparentItems, *loop, replacement);
    device->SetLinearWrite(ColorSpace::GetActive() == ColorSpace::Linear);

    // Without the built-in deferred shading shader the deferred path cannot light anything, so
    // its camera draws forward rather than losing its opaque objects.
    bool drawnDeferred = false;
    if (renderingPath == RenderingPathValue::Deferred) {
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        DeferredShadingOutputs outputs;
        drawnDeferred = RenderDeferredShading(*loop, loop->opaqueItems, leftovers, cullResults, outputs);
        if (drawnDeferred)
            RenderForwardLeftovers(*loop, leftovers, renderingPath, cullResults);
    } else if (renderingPath == RenderingPathValue::LightPrePass) {
        DynamicArray<RenderPassItem> leftovers(LabelTempShared);
        LightPrePassOutputs outputs;
        drawnDeferred = RenderLightPrePass(*loop, loop->opaqueItems, leftovers, cullResults, outputs);
        if (drawnDeferred)
            RenderForwardLeftovers(*loop, leftovers, renderingPath, cullResults);
    }
    if (!drawnDeferred)
        RenderForward(*loop, loop->opaqueItems, cullResults, true, false, true, 0);

    camera.RenderSkyWithEvents();
    RenderMotionPass(*loop);
    RunCameraImageEffects(passState, camera.GetTargetTexture(), true);
    LoadCameraViewProjection(camera, true);
    RenderForward(*loop, loop->transparentItems, cullResults, false, false, false, 0);

    device->SetProjectionMatrix(camera.GetProjectionMatrix());
    device->SetViewMatrix(camera.GetWorldToCameraMatrix());
    device->SetWireframe(wireframe);
}

void RenderForwardLeftovers(CameraRenderLoop& loop, const DynamicArray<RenderPassItem>& leftovers, int32_t renderingPath,
                            CameraCullingResults& cullResults)
{
    if (leftovers.Size() == 0)
        return;
    RenderSettings* settings = renderingPath == RenderingPathValue::Deferred ? RenderSettings::Get() : nullptr;
    const bool fog = settings != nullptr && settings->GetFogEnabled();
    if (settings != nullptr)
        settings->SetFogEnabled(false);
    RenderForward(loop, leftovers, cullResults, true, true, false, LeftoverSetupFlags);
    if (settings != nullptr)
        settings->SetFogEnabled(fog);
}

RenderTexture* PrepareImageEffectSource(CameraPassState& passState, bool intermediate, bool opaqueOnly)
{
    const ImageEffectChain& effects = passState.GetImageEffects();
    CameraRenderLoop* loop = passState.GetCurrentLoop();
    // A camera with an intermediate target rendered into the source itself; one that drew into
    // the screen or its target texture has its picture copied into the source.
    if (effects.IsEmpty() || intermediate || loop == nullptr)
        return nullptr;
    const auto& list = opaqueOnly ? effects.GetOpaqueList() : effects.GetFinalList();
    RenderTexture* source = list.empty() ? nullptr : effects.GetSource(!opaqueOnly, false);
    // A camera that drew into the source already (it does not clear into the screen) has
    // nothing to copy.
    if (source == nullptr || source == loop->camera->GetCurrentRenderTarget())
        return source;
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->Flush();
    const RectInt rect = loop->camera->GetRoundedPixelRect();
    source->GrabScreenRect(rect.x, rect.y, rect.width, rect.height);
    source->SetTexelHeightSign(false);
    return source;
}

void RunCameraImageEffects(CameraPassState& passState, RenderTexture* finalTarget, bool opaqueOnly)
{
    CameraRenderLoop* loop = passState.GetCurrentLoop();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (loop == nullptr || globals == nullptr)
        return;
    Camera& camera = *loop->camera;
    const TemporaryStereoModeScope stereoTemporaries(EffectTemporariesStereoMode());
    RenderNodeQueue queue(LabelTempThread);
    RunCameraEvent(camera, opaqueOnly ? PassEvent::BeforeOpaqueEffects : PassEvent::BeforeFinalEffects, &queue);
    ImageEffectChain& effects = passState.GetImageEffects();
    // A camera without effects drew straight into its target (its intermediate temporaries are
    // not made either): nothing to run or copy.
    if (!effects.IsEmpty()) {
        const bool intermediate = camera.NeedsIntermediateTarget();
        PrepareImageEffectSource(passState, intermediate, opaqueOnly);
        // The picture is on the target, not in a temporary: the chain copies it.
        const bool needsCopy = !intermediate;
        effects.Run(*globals, finalTarget, intermediate, opaqueOnly, needsCopy, camera.IsHDRInEffect());
        if (opaqueOnly && !needsCopy)
            camera.SetCurrentRenderTarget(effects.GetLastDestination());
    }
    RunCameraEvent(camera, opaqueOnly ? PassEvent::AfterOpaqueEffects : PassEvent::AfterFinalEffects, &queue);
}

void LoadCameraViewProjection(Camera& camera, bool useProjection)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    device->SetProjectionMatrix(useProjection ? camera.GetProjectionMatrix() : camera.GetNonJitteredProjectionMatrix());
    device->SetViewMatrix(camera.GetWorldToCameraMatrix());
}
