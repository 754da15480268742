#include "render/deferred/deferred_depth_normals.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "render/effects/blit.h"
#include "render/camera/camera.h"
#include "render/effects/named_builtin_material.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/named_temporary_texture.h"

namespace {

constexpr const char* TextureName = "DeferredDepthNormals";
constexpr uint32_t ClearColorOnly = 1;
constexpr float FarClearDepth = 1.0f;
// Packed depth 1 (the far plane) and a normal facing the camera.
constexpr float HalfValue = 0.5f;
constexpr int32_t DepthNormalsPass = 0;

NamedBuiltinMaterial depthNormalsMaterial{DeferredDepthNormalsShaderName};

}  // namespace

RenderTexture* RenderDeferredDepthNormals(CameraRenderLoop& loop, GlobalShaderProperties& globals)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    Material* material = depthNormalsMaterial.Get();
    if (device == nullptr || material == nullptr)
        return nullptr;
    // Linear values: no sRGB conversion.
    RenderTexture* texture = TakeNamedTemporary(TemporaryTextureDescriptor{-1, -1, 0, 0, 0, 1, 0, 1}, TextureName);
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    const ColorRGBAf clear{HalfValue, HalfValue, 1.0f, 1.0f};
    device->Clear(ClearColorOnly, &clear, FarClearDepth, 0);
    if (MaterialSharedData* shared = material->AcquireSharedData()) {
        Graphics::BlitPasses(globals, nullptr, texture, shared, "deferred depth normals", material->GetShader(),
                             DepthNormalsPass, 0, BlitAllSlices, BlitDefaultScale, BlitDefaultOffset);
        shared->Release();
    }
    if (loop.passState != nullptr)
        loop.passState->SetTarget(CameraPassState::DeferredDepthNormalsSlot, texture);
    globals.sheet.SetTexture(ShaderPropertyNameToID(DepthTextureGlobalName::DepthNormals), texture->GetTextureId(),
                             texture->dimension);
    return texture;
}
