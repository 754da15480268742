// One camera render from filled culling results, in the order the pipeline relies on: the
// pre-render events, the depth textures, the setup of path, target and shader values, the pass
// dispatcher, the post-render events and callbacks, the realtime lighting debug view, the
// end-of-render command buffers, and the release of what the render borrowed.

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_reevaluation.h"
#include "objects/camera_script_slots.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_registry.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/effects/flare_drawing.h"
#include "render/effects/flare_source.h"
#include "render/effects/halo_drawing.h"
#include "render/lighting/realtime/gi_debug_view.h"
#include "render/lighting/shadow_map_cache.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/render_pass_dispatcher.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/screen/screen_element_layer.h"
#include "runtime/time_manager.h"

namespace {

// Bit 6 of the object's handling flags marks it as inside its own pre-render call.
constexpr uint32_t InPreRenderHandlingBit = 0x40;
// The camera command-buffer event raised after everything else of a render.
constexpr int32_t AfterEverythingEvent = 20;

// The entity can be missing, in which case the warnings show no name and the instance id passed
// along with them still identifies the camera.
const char* NameOf(const Camera& camera)
{
    const Entity* entity = camera.GetEntity();
    return entity != nullptr ? entity->GetName() : "";
}

// Render asks this twice, because the script calls and callbacks in between can disable the camera
// or its owner. EvenWhenDisabled, which RenderNow sets on each call, makes the answer true
// whatever the camera's state.
bool RendersThisTime(const Camera& camera, uint32_t flags)
{
    return (flags & CameraRenderFlag::EvenWhenDisabled) != 0 || (camera.IsOwnerActive() && camera.IsEnabled());
}

}  // namespace

void Camera::Render(CameraCullingResults& results, GlobalShaderProperties& globals, const CameraTargetSetup* setup,
                    uint32_t flags)
{
    // Returns before any state is touched: the current camera stays as it was and no event is
    // raised.
    if (!HasValidParameters() || results.culled == 0)
        return;
    // The mark is set from just before the first event until the target is put back after the
    // image effects. A callback that asks for this same camera in that span, through RenderNow for
    // example, ends here with a warning and leaves the outer render's state alone.
    if (rendering != 0) {
        ReportAt(FormatString("Camera %s is already rendering: a camera does not render inside its own render, "
                              "nothing is drawn",
                              NameOf(*this))
                     .c_str(),
                 ReportMode::Warning, GetInstanceId());
        return;
    }
    GraphicsDevice* device = GetThreadGraphicsDevice();
    // A frame the caller has already opened is used as it is.
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrameRendering();

    rendering = 1;
    CameraRegistry* registry = GetCameraRegistry();
    if (registry != nullptr)
        registry->SetCurrentCamera(this);
    // Raised for quiet renders as well, since it stands outside the Quiet test below.
    GlobalCallbacks::Get().Invoke<GlobalList::CameraWillRender>(this);

    // RenderNow adds Quiet when it renders with a replacement shader, so such a render sends no
    // script messages. The scene is marked as iterating just for the span in which script code
    // runs.
    if ((flags & CameraRenderFlag::Quiet) == 0) {
        RendererScene* scene = RendererScene::Get();
        if (scene != nullptr)
            scene->SetIterating(true);
        // The bit is cleared afterwards only if it was clear on entry, so a nested call leaves it
        // set for the outer one. The flags are read again before clearing, to keep what scripts
        // changed: with 0x01 on entry and 0x02 added by a script, 0x43 becomes 0x03, not 0x01.
        const uint32_t handling = GetHandlingFlags();
        SetHandlingFlags(handling | InPreRenderHandlingBit);
        MessageData empty;
        SendMessage(CameraPreRenderMessage, &empty);
        NotifyCameraScripts(CameraScriptCallback::PreRender, this);
        if ((handling & InPreRenderHandlingBit) == 0)
            SetHandlingFlags(GetHandlingFlags() & ~InPreRenderHandlingBit);
        if (scene != nullptr)
            scene->SetIterating(false);
    }

    // Checked a second time because the pre-render calls can change the camera. The mark has to be
    // taken back before leaving, or the guard above would refuse each later render of this camera.
    if (!HasValidParameters()) {
        ReportAt(FormatString("Camera %s got invalid parameters while it was about to render (from its pre-render "
                              "call): nothing is drawn",
                              NameOf(*this))
                     .c_str(),
                 ReportMode::Warning, GetInstanceId());
        rendering = 0;
        return;
    }

    PreparedRenderNodes* nodes = results.GetPreparedRenderNodes();
    CameraTargetSetup ownSetup;
    // Read after the pre-render calls, so a camera they moved renders from its new place. A setup
    // handed in by the caller is used unchanged.
    if (setup == nullptr) {
        GetTargetSetup(ownSetup);
        setup = &ownSetup;
    }
    RenderDepthTextures(results, nodes, globals, flags);
    // PrepareImageEffects is added here because SetupRender prepares the effects' targets only
    // when it is given.
    SetupRender(globals, *setup, flags | CameraRenderFlag::PrepareImageEffects);
    RenderPasses(results, nodes, flags);

    if (RendersThisTime(*this, flags)) {
        // RenderPasses ends by resetting the stereo keywords, so the eye state is set again for
        // the halos, flares and image effects.
        if (device != nullptr)
            SetStereoEyeMatrices(*device, globals, flags);
        if (results.replacementShader == nullptr)
            RenderAfterEffects(results, globals, flags);
        if (GIDebugView::Exists())
            GIDebugView::Get().DrawForCamera();
        RunCameraImageEffects(passState, GetTargetTexture(), false);
        if (device != nullptr)
            ResetStereoKeywords(*device, globals, flags);
    }

    // Done even if a callback disabled the camera, so a temporary chosen by SetupRender does not
    // stay the current target when EndRender releases the targets. A null texture means the
    // screen.
    SetCurrentRenderTarget(GetTargetTexture());
    rendering = 0;

    if (RendersThisTime(*this, flags)) {
        if ((flags & CameraRenderFlag::Quiet) == 0) {
            if (device != nullptr)
                SetStereoEyeMatrices(*device, globals, flags);
            RenderScreenElements(globals, flags);
            if (device != nullptr)
                ResetStereoKeywords(*device, globals, flags);
        }
        // PrepareEvent comes first because ExecuteEvent takes the same queue. Quiet renders raise
        // this event too; they leave out only the screen elements.
        RenderNodeQueue queue;
        commandBufferEvents.PrepareEvent(AfterEverythingEvent, globals, queue);
        commandBufferEvents.ExecuteEvent(AfterEverythingEvent, globals, queue);
    }
    // Reached whether or not the camera is still enabled, so what the setup and passes borrowed
    // goes back either way.
    results.SyncJobs();
    EndRender(results);
}

void Camera::RenderPasses(CameraCullingResults& results, PreparedRenderNodes* nodes, uint32_t flags)
{
    if (!HasValidParameters())
        return;
    // The camera installs no pass routine of its own: one dispatcher call draws its passes.
    CameraRenderLoop::Create(*this, nodes, passState);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get(); device != nullptr && globals != nullptr)
        SetStereoEyeMatrices(*device, *globals, flags);
    RenderCameraPasses(passState, GetEffectiveRenderingPath(), results, false);
    // The post-render callbacks therefore run before the halos, flares and image effects, not at
    // the end of the whole render.
    PostRender(flags);
}

void Camera::PostRender(uint32_t flags)
{
    // Scripts are called before the stereo keywords and pass state are reset, so they still run
    // under the state of the passes. The resets below happen for quiet renders as well.
    if ((flags & CameraRenderFlag::Quiet) == 0) {
        RunPostRenderCallbacks();
        MessageData empty;
        SendMessage(CameraPostRenderMessage, &empty);
        NotifyCameraScripts(CameraScriptCallback::PostRender, this);
    }
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (device != nullptr && globals != nullptr)
        ResetStereoKeywords(*device, *globals, flags);
    if (device != nullptr)
        device->ResetPassState();
    ShaderReevaluationHook();
}

void Camera::RenderAfterEffects(CameraCullingResults& results, GlobalShaderProperties& globals, uint32_t flags)
{
    (void)flags;
    DrawHalos(HaloList::Get(), results.replacementShader != nullptr, globals, *this);
    const Entity* entity = GetEntity();
    // Flares need a flare layer on the camera's own entity that is also added to its manager.
    // Halos and the render-object callbacks do not depend on it.
    const auto* flareLayer =
        entity != nullptr ? static_cast<const FlareLayer*>(entity->QueryComponentByTypeRange(FlareLayer::typeRecord))
                          : nullptr;
    if (flareLayer != nullptr && flareLayer->IsAddedToManager() && results.replacementShader == nullptr)
        DrawFlares(FlareList::Get(), GetWorldToCameraMatrix(), *this, globals);
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->RunRenderObjectCallbacks();
}

void Camera::RenderScreenElements(GlobalShaderProperties& globals, uint32_t flags)
{
    // Single-pass stereo draws the elements once over the camera's rect like a mono render.
    (void)flags;
    const Entity* entity = GetEntity();
    auto* layer = entity != nullptr
                      ? static_cast<ScreenElementLayer*>(entity->QueryComponentByTypeRange(ScreenElementLayer::typeRecord))
                      : nullptr;
    // The component acts only as a switch: the drawing call is static and takes just the rect, the
    // culling mask and the globals.
    if (layer == nullptr || !layer->IsAddedToManager())
        return;
    Rectf rect;
    GetScreenRect(rect);
    ScreenElementLayer::Render(rect, GetCullingMask(), globals);
}

void Camera::EndRender(CameraCullingResults& results)
{
    (void)results;
    // The command-buffer events are finished before the targets and depth textures are let go.
    commandBufferEvents.FinishAll();
    passState.ReleaseTargets();
    ReleaseDepthTextures();
    // Shadow maps are kept only for a following pass of the same frame over this camera's
    // view, and no render path draws a camera in several passes yet.
    ShadowMapCache::Clear(*shadowMapCache);
}

// Velocity is the move since the last call divided by the active delta: from x = 2 to x = 3 in
// 0.02 s gives 50. A zero delta, or no time manager, gives zero velocity, yet lastPosition still
// advances, so that move is not counted later. A second call without movement also gives zero.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    const TimeManager* time = TimeManager::Get();
    const float delta = time != nullptr ? time->GetActiveDelta() : 0.0f;
    const float inverseDelta = delta > 0.0f ? 1.0f / delta : 0.0f;
    velocity = Vector3f((position.x - lastPosition.x) * inverseDelta, (position.y - lastPosition.y) * inverseDelta,
                        (position.z - lastPosition.z) * inverseDelta);
    lastPosition = position;
}
