#include "render/splash/splash_quad.h"

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture2d.h"
#include "render/effects/named_builtin_material.h"
#include "render/renderers/sprite.h"
#include "runtime/splash_screen.h"

namespace {

NamedBuiltinMaterial splashMaterial{SplashShaderName};

// Looked up at each draw: an id kept from an earlier lookup is stale once the property-name
// registry restarts.
ShaderPropertyId SplashTextureId() { return ShaderPropertyNameToID(SplashTextureName); }

// The material's first pass on the device; the channels it reads, or false when it binds nothing.
bool BindFirstPass(GraphicsDevice& device, Material& material, uint32_t& channelMask)
{
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    MaterialSharedData* data = material.AcquireSharedData();
    if (data == nullptr)
        return false;
    ShaderPassBoundState bound;
    const ShaderPassBoundState* applied =
        globals != nullptr && data->shader != nullptr
            ? ShaderParameters::BindDrawPass(device, *data->shader, 0, data->parameterState, &data->sheet, globals,
                                             nullptr, bound)
            : nullptr;
    if (applied != nullptr)
        channelMask = applied->channelMask;
    data->Release();
    return applied != nullptr;
}

}  // namespace

bool SplashDrawing::SpriteUvRect(const Sprite& sprite, Rectf& uv)
{
    const Texture* texture = sprite.RenderDataRef().GetTexture();
    const Rectf& rect = sprite.GetRect();
    if (texture == nullptr || rect.width <= 0.0f || rect.height <= 0.0f)
        return false;
    const float width = float(texture->GetDataWidth());
    const float height = float(texture->GetDataHeight());
    if (width <= 0.0f || height <= 0.0f)
        return false;
    uv = Rectf(rect.x / width, rect.y / height, rect.width / width, rect.height / height);
    return true;
}

Material* SplashDrawing::GetSplashMaterial()
{
    Material* material = splashMaterial.Get();
    if (material == nullptr)
        ReportOnce("The splash shader is missing from the built-in resources; the splash screen is not drawn",
                   ReportMode::Error, 0);
    return material;
}

void SplashDrawing::DrawTexturedQuad(const Rectf& rect, const Rectf& uvRect, float z, Texture* texture,
                                     const ColorRGBAf& tint)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    Material* material = device != nullptr ? GetSplashMaterial() : nullptr;
    if (material == nullptr)
        return;
    material->SetTexture(SplashTextureId(), texture);
    uint32_t channelMask = 0;
    if (!BindFirstPass(*device, *material, channelMask))
        return;
    const float half = float(SplashScreen::SplashHalf);
    device->ImmediateBegin(SplashQuadTopology, channelMask);
    device->ImmediateColor(tint.r * half, tint.g * half, tint.b * half, tint.a * half);
    const float centreX = rect.x + rect.width * half;
    const float centreY = rect.y + rect.height * half;
    const float left = centreX - rect.width * half;
    const float right = centreX + rect.width * half;
    const float bottom = centreY - rect.height * half;
    const float top = centreY + rect.height * half;
    const float u0 = uvRect.x;
    const float u1 = uvRect.x + uvRect.width;
    const float v0 = uvRect.y;
    const float v1 = uvRect.y + uvRect.height;
    const float corners[4][4] = {{u0, v0, left, bottom}, {u0, v1, left, top}, {u1, v1, right, top}, {u1, v0, right, bottom}};
    for (const auto& corner : corners) {
        device->ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device->ImmediateVertex(corner[2], corner[3], z);
    }
    device->ImmediateEnd();
}
