/*
 * Saves the rendering state around a nested render and puts it back: Capture reads the current
 * camera, active target, depth textures and device state, and Restore reapplies them. Camera and
 * target are kept as instance ids and looked up again, so one destroyed in between is not reached
 * through a stale pointer. Capture must run before Restore.
 */
#include "render/camera/saved_render_state.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "objects/instance_id_map.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"

namespace {

// A texture that was never set gives a default entry, which Restore then writes back like any
// other.
PropertyTextureEntry GlobalTexture(const GlobalShaderProperties& globals, const char* name)
{
    const int32_t position = globals.sheet.Find(PropertyKind::Texture, ShaderPropertyNameToID(name));
    return position >= 0 ? globals.sheet.GetTextureAt(position) : PropertyTextureEntry{};
}

}  // namespace

void SavedRenderState::Capture(const GlobalShaderProperties& globals)
{
    depthTexture = GlobalTexture(globals, DepthTextureGlobalName::Depth);
    depthNormalsTexture = GlobalTexture(globals, DepthTextureGlobalName::DepthNormals);
    if (CameraRegistry* registry = GetCameraRegistry()) {
        Camera* camera = registry->GetCurrentCamera();
        cameraId = camera != nullptr ? camera->GetInstanceId() : 0;
    }
    RenderTexture* active = RenderTexture::GetActive(0);
    activeTextureId = active != nullptr ? active->GetInstanceId() : 0;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    device->GetViewport(&viewport);
    scissorEnabled = device->IsScissorEnabled() ? 1 : 0;
    device->GetScissorRect(&scissor);
    invertProjection = device->GetInvertProjection() ? 1 : 0;
    world = device->GetWorldMatrix();
    view = device->GetViewMatrix();
    projection = device->GetProjectionMatrix();
}

void SavedRenderState::Restore(GlobalShaderProperties& globals)
{
    Camera* camera = nullptr;
    const InstanceIdMap* map = InstanceIdMap::Get();
    // Id 0 means there was no camera; that, a failed lookup or an object of another type makes the
    // current camera null.
    if (NativeObject* object = cameraId != 0 && map != nullptr ? map->Find(cameraId) : nullptr)
        if (object->IsDerivedFrom(Camera::typeRecord))
            camera = static_cast<Camera*>(object);
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->SetCurrentCamera(camera);
    // The camera's setup runs before the rest, so whatever it changes in the target, the matrices
    // or the depth textures is overwritten by the saved values below.
    if (camera != nullptr)
        camera->SetupRenderWithFlags(globals, 0);
    RenderTexture::SetActive(RenderTexture::FromInstanceId(activeTextureId), 0, -1, 0, 0);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    device->SetInvertProjection(invertProjection != 0);
    device->SetViewport(viewport);
    // The saved rectangle is applied only if scissoring was on at capture.
    if (scissorEnabled != 0)
        device->SetScissorRect(scissor);
    else
        device->DisableScissor();
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    globals.sheet.SetTextureEntry(ShaderPropertyNameToID(DepthTextureGlobalName::Depth), depthTexture);
    globals.sheet.SetTextureEntry(ShaderPropertyNameToID(DepthTextureGlobalName::DepthNormals), depthNormalsTexture);
}
