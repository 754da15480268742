// A one-shot camera render: culled and rendered at once, from scripts and tools, with the
// device state put back around it.

#include "core/startup/global_callbacks.h"
#include "graphics/shaders/global_shader_properties.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_registry.h"
#include "render/camera/device_frame_scope.h"
#include "render/camera/saved_render_state.h"
#include "render/pipeline/renderer_scene.h"
#include "runtime/frame_hook_table.h"

namespace {

// A kind-4 camera renders on demand without the modules' pre-render pair and the callbacks of
// list 34.
constexpr int32_t QuietCameraKind = 4;

}  // namespace

void Camera::RenderNow(uint32_t flags, Shader* replacement, const char* replacementTag)
{
    flags |= CameraRenderFlag::EvenWhenDisabled;
    PrepareSceneForRendering();
    if (cameraKind != QuietCameraKind) {
        // The modules' pre-render pair is the frame's camera-step pair: canvases placed before
        // their cameras, then updated, before list 34 submits them.
        FrameHookTable& hooks = FrameHookTable::Get();
        hooks.Call(FrameHookSlot::CanvasHook100);
        hooks.Call(FrameHookSlot::CanvasHook101);
        GlobalCallbacks::Get().Invoke<GlobalList::CameraWillRenderNow>(this);
    }

    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    const bool keepState = (flags & CameraRenderFlag::KeepDeviceState) != 0 || globals == nullptr;
    SavedRenderState saved;
    if (!keepState)
        saved.Capture(*globals);

    if (CameraRegistry* registry = GetCameraRegistry())
        registry->SetCurrentCamera(this);
    if (AspectFollowsViewport())
        ResetAspect();

    CameraCullingResults results;
    CullForRender(results, replacement, replacementTag);

    DeviceFrameScope frame;
    frame.Begin();
    if (frame.began != 0 && frame.frameUsable == 0) {
        // The device refused the frame: the render is skipped, and what the begin opened ends
        // at once.
        frame.End();
        return;
    }

    if (replacement != nullptr)
        flags |= CameraRenderFlag::Quiet;
    UpdateVelocity();
    if (globals != nullptr)
        Render(results, *globals, nullptr, flags);
    // What was queued for this camera has been drawn: kept, the frame's own render of the camera
    // would draw it a second time.
    ClearRendererList(0);
    if (!keepState)
        saved.Restore(*globals);
    frame.End();
}
