/*
 * Draws one quad over a whole render target, either with the device's current state or through the
 * passes of a material's shader. Both ways take the calling thread's device, make the destination
 * active, open a matrix scope, set a 0..1 view and draw. The scope has to be opened before the
 * matrices are set, as it guards those of the caller. The destination is left active afterwards;
 * neither way puts the former target back.
 */
#include "render/blit.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/texture/render_texture.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/device_matrix_scope.h"

namespace {

constexpr const char* MainTextureName = "mainTexture";
// Topology of the quad and the channels it writes: position and the first texture coordinate.
constexpr int32_t QuadTopology = 2;
// Bits 0 and 3, which make 9. DrawScreenQuad must supply exactly these channels for each corner.
constexpr uint32_t QuadChannelMask = (1u << 0) | (1u << 3);
constexpr uint32_t BlitFlagMainTexture = 2;
// Lies between the planes at -1 and 100 that SetQuadMatrices sets, so the quad is not clipped.
constexpr float QuadDepth = 0.1f;

// The quad over the whole target in a 0..1 orthographic view.
void DrawScreenQuad(GraphicsDevice& device, BlitScaleOffset scale, BlitScaleOffset offset)
{
    // The corners go round the edge in order; swapping two neighbours would make the quad cross
    // itself.
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    device.ImmediateBegin(QuadTopology, QuadChannelMask);
    for (const auto& corner : corners) {
        // Comes before the vertex, which takes the coordinate set last. Scale 0.5 with offset 0.25
        // samples 0.25 to 0.75, the middle of the texture; scale -1 with offset 1 mirrors it.
        device.ImmediateTexCoordAll(corner[0] * scale.x + offset.x, corner[1] * scale.y + offset.y, 0.0f);
        device.ImmediateVertex(corner[0], corner[1], QuadDepth);
    }
    device.ImmediateEnd();
}

void SetQuadMatrices(GraphicsDevice& device)
{
    const Matrix4x4f identity;
    Matrix4x4f projection;
    // Corners at 0 and 1 fall on the target's edges whatever its size in pixels.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(projection);
}

}  // namespace

ShaderPropertyId BlitMainTextureId()
{
    // The name is looked up on the first call only; later calls reuse the id.
    static const ShaderPropertyId id = ShaderPropertyNameToID(MainTextureName);
    return id;
}

void Graphics::Blit(GlobalShaderProperties& /*globals*/, RenderTexture* source, RenderTexture* destination)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    RenderTexture::SetActive(destination, 0, -1, 0, 0);
    DeviceMatrixScope matrices(*device);
    SetQuadMatrices(*device);
    // The source is created first, because its texture id is read just below.
    if (source != nullptr && RenderTexture::EnsureCreated(source) != nullptr) {
        const DeviceTextureBinding binding{source->GetTextureId(), 0, 0};
        device->BindTextures(0, 0, 1, &binding);
    }
    DrawScreenQuad(*device, BlitDefaultScale, BlitDefaultOffset);
}

void Graphics::BlitPasses(GlobalShaderProperties& globals, RenderTexture* source, RenderTexture* destination,
                          MaterialSharedData* materialData, const char* context, Shader* shader, int32_t pass,
                          uint32_t flags, int32_t passLimit, BlitScaleOffset scale, BlitScaleOffset offset)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || materialData == nullptr || shader == nullptr)
        return;
    const uint32_t passCount = GetShaderDrawPassCount(*shader);
    // Done before any state changes, so a bad pass number leaves the target and the material as
    // they were. The negative test precedes the cast, which would turn -2 into a huge number.
    if (pass != BlitAllPasses && (pass < 0 || uint32_t(pass) >= passCount)) {
        ReportAt(FormatString("%s: blit pass %d does not exist (the shader has %u)", context != nullptr ? context : "",
                              pass, passCount)
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    // Must precede the loop, since each pass is bound from this sheet. The texture stays in the
    // material's sheet after the blit.
    if ((flags & BlitFlagMainTexture) != 0 && source != nullptr)
        materialData->sheet.SetTexture(BlitMainTextureId(), source->GetTextureId(), source->dimension);
    RenderTexture::SetActive(destination, 0, -1, 0, 0);
    DeviceMatrixScope matrices(*device);
    SetQuadMatrices(*device);
    uint32_t first = 0;
    uint32_t end = passCount;
    // The limit counts only when all passes are asked for. With 4 passes, pass 3 draws just that
    // one; all passes with limit 2 draws 0 and 1, limit 0 draws none, and a negative limit draws
    // all 4.
    if (pass != BlitAllPasses) {
        first = uint32_t(pass);
        end = first + 1;
    } else if (passLimit >= 0 && uint32_t(passLimit) < end) {
        end = uint32_t(passLimit);
    }
    // Has to outlive the loop, so that each pass is bound with the material's keywords in force.
    const ShaderKeywordScope keywords(materialData->keywords, globals);
    for (uint32_t index = first; index < end; ++index) {
        ShaderPassBoundState bound;
        // A pass that cannot be bound is skipped alone; the ones after it are still drawn.
        if (ShaderParameters::BindDrawPass(*device, *shader, index, materialData->parameterState, &materialData->sheet,
                                           &globals, nullptr, bound) == nullptr)
            continue;
        DrawScreenQuad(*device, scale, offset);
    }
}
