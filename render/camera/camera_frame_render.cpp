/*
 * Supplies the steps that the camera registry calls for each camera: the plain one culls and
 * renders with results that live only for that call, and the stereo one hands each eye to
 * Camera::RenderEye.
 */
#include "render/camera/camera_frame_render.h"

#include "graphics/shaders/global_shader_properties.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_registry.h"

namespace {

bool IsActiveAndEnabled(const Camera& camera) { return camera.IsOwnerActive() && camera.IsEnabled(); }

}  // namespace

void RenderRegisteredCamera(Camera& camera, void* /*userData*/)
{
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    if (globals == nullptr)
        return;
    CameraCullingResults results;
    // An inactive camera is never culled; it leaves at the second test, so Render does not see
    // unfilled results.
    if (IsActiveAndEnabled(camera))
        camera.Cull(results);
    // The pre-cull message may have disabled it.
    if (!IsActiveAndEnabled(camera))
        return;
    camera.UpdateVelocity();
    camera.Render(results, *globals, nullptr, CameraRenderFlag::SetViewport);
}

void RenderRegisteredStereoCamera(Camera& camera, void* /*userData*/)
{
    camera.RenderStereo(CameraRenderFlag::SetViewport, 0, &Camera::RenderEye, nullptr);
}

void InstallCameraRenderSteps()
{
    GetCameraRegistry()->SetRenderSteps(&RenderRegisteredCamera, &RenderRegisteredStereoCamera, nullptr);
}
