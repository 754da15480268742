// The lights of the light pre-pass (light_prepass.h): the deferred light pass (deferred_lights.h)
// drawn with the pre-pass light material into the pre-pass's own light buffer.

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_format.h"
#include "render/camera/camera.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/deferred/deferred_lights.h"
#include "render/deferred/deferred_shading_data.h"
#include "render/deferred/light_prepass.h"
#include "render/effects/builtin_material.h"
#include "render/lighting/active_light.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/named_temporary_texture.h"

namespace {

constexpr const char* LightBufferName = "PrePassLightBuffer";
constexpr const char* EmptyLightBufferName = "PrePassEmptyLightBuffer";
constexpr uint32_t ByteBufferPass = 0;
constexpr uint32_t HighDynamicRangePass = 1;
constexpr int32_t DefaultFormat = int32_t(RenderTextureFormat::Default);
constexpr int32_t DefaultHighDynamicRangeFormat = int32_t(RenderTextureFormat::DefaultHDR);
constexpr uint32_t ClearColorOnly = 1;
constexpr uint32_t ClearColorDepthStencil = 7;
constexpr uint32_t LoadColorOnly = 4;
constexpr float FarClearDepth = 1.0f;

// Kept at file scope so the material looked up in one call can be reused by the next.
BuiltinMaterialCache lightMaterial;

// The main light sits at index 0 and counts even when it is not marked as on screen: a list
// holding just that light, with onScreen 0 and hasMainLight 1, gives true. An empty list gives
// false whatever hasMainLight says.
bool AnyLightDrawn(const ActiveLightList& lights)
{
    for (uint32_t index = 0; index < lights.Size(); ++index)
        if (lights[index].onScreen != 0 || (index == 0 && lights.hasMainLight != 0))
            return true;
    return false;
}

// The value of no light: nothing added into a high-dynamic-range buffer, nothing multiplied
// into a byte one.
ColorRGBAf NoLight(bool highDynamicRange)
{
    const float value = highDynamicRange ? 0.0f : 1.0f;
    return ColorRGBAf{value, value, value, value};
}

}  // namespace

// Returns a light buffer holding either the drawn lights or a cleared value that means no light.
// It is null when the device, globals or material is missing, or when the pool gives no texture at
// all; the caller must handle that.
RenderTexture* RenderPrePassLights(DeferredShadingData& data, const DeferredLightList& lightList,
                                   RenderTexture* depthSource, RenderTexture* normals)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    Material* material = GetBuiltinMaterial(PrePassShaderSlot::Lights, lightMaterial, PrePassShaderSlot::LightsPasses);
    if (device == nullptr || globals == nullptr || material == nullptr)
        return nullptr;
    CameraRenderLoop& loop = *data.renderLoop;
    Camera& camera = *loop.camera;
    // The buffer's format, its clear value and the material pass all follow this one flag and must
    // change together: a buffer cleared to 1 for multiplying would look fully lit to the additive
    // pass.
    const bool highDynamicRange = camera.IsHDRInEffect();
    if (normals != nullptr)
        globals->sheet.SetTexture(ShaderPropertyNameToID(PrePassNormalsTextureName), normals->GetTextureId(),
                                  normals->dimension);
    static const ActiveLightList noLights;
    const ActiveLightList& lights = loop.preparedNodes != nullptr ? loop.preparedNodes->visibleLights : noLights;
    RenderSurface* depth = depthSource != nullptr ? depthSource->GetDepthSurface() : nullptr;

    RenderTexture* buffer = nullptr;
    // A buffer of the camera's size is taken only when a light will be drawn into it.
    if (AnyLightDrawn(lights)) {
        const TemporaryTextureDescriptor descriptor{
            -1, -1, 0, highDynamicRange ? DefaultHighDynamicRangeFormat : DefaultFormat, 0, 1, 0, 1};
        buffer = TakeNamedTemporary(descriptor, LightBufferName);
        if (buffer != nullptr) {
            RenderSurface* color = buffer->GetColorSurface();
            RenderTexture::SetActiveVariant(1, &color, depth, buffer, 0, -1, 0, LoadColorOnly);
            const ColorRGBAf clear = NoLight(highDynamicRange);
            // Only the color is cleared, because the bound depth surface belongs to the camera
            // target and still holds the depth and stencil written by the geometry passes.
            device->Clear(ClearColorOnly, &clear, FarClearDepth, 0);
        }
    }
    DeferredLightPassInputs inputs;
    inputs.camera = &camera;
    inputs.material = material;
    inputs.lightingBuffer = buffer;
    inputs.cameraTarget = depthSource;
    inputs.layerSlots = &data.layerSlots;
    inputs.lightList = &lightList;
    inputs.highDynamicRange = highDynamicRange;
    inputs.lightingPass = highDynamicRange ? HighDynamicRangePass : ByteBufferPass;
    inputs.splitShadowFade = true;
    // The light pass is called even without a buffer, then with an empty list, so its other work
    // does not depend on whether a light is visible.
    RenderDeferredLights(inputs, buffer != nullptr ? lights : noLights);

    // Reached when no light is drawn and also when the pool refused the large buffer. The default
    // format is enough even with high dynamic range, since the buffer holds just the clear value,
    // 0 or 1.
    if (buffer == nullptr) {
        const TemporaryTextureDescriptor descriptor{EmptyLightBufferSize, EmptyLightBufferSize, 0, DefaultFormat, 0, 1, 0, 1};
        buffer = TakeNamedTemporary(descriptor, EmptyLightBufferName);
        if (buffer != nullptr) {
            RenderTexture::SetActive(buffer, 0, -1, 0, 0);
            const ColorRGBAf clear = NoLight(highDynamicRange);
            device->Clear(ClearColorDepthStencil, &clear, FarClearDepth, 0);
            // The small buffer was bound without the camera's depth, which the final pass draws
            // with again: the back end is told that depth is still in use.
            RenderSurface* cameraDepth = depth;
            // Without a depth source the camera draws with the back buffer's depth, so that
            // surface is the one to mark.
            if (depthSource == nullptr)
                device->GetBackBufferDepthSurface(&cameraDepth);
            if (cameraDepth != nullptr)
                device->MarkSurface(cameraDepth);
        }
    }
    // On failure the slot is left as it was.
    if (buffer != nullptr)
        loop.passState->SetTarget(CameraPassState::LightBufferSlot, buffer);
    return buffer;
}
