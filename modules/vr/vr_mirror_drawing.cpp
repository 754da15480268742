/*
 * Draws textured quads and the occlusion mesh in a 0..1 space on the active target.
 * DrawTextureQuad goes through the built-in blit material, DrawMask through one fixed pass of the
 * clear shader. Both load the same unit projection inside a DeviceMatrixScope, bind a pass and
 * only then emit immediate geometry. FitSource is pure arithmetic and touches no device: its
 * result is a source rectangle of the kind DrawTextureQuad takes. Both draws give up without an
 * error when something they need is absent.
 */
#include "modules/vr/vr_mirror_drawing.h"

#include "graphics/device_matrix_scope.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_utilities.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_name_lookup.h"
#include "graphics/texture/render_texture.h"
#include "render/effects/blit.h"
#include "render/effects/viewport_operations.h"

namespace {

// One bit per vertex channel. The set passed to ImmediateBegin has to match what is emitted per
// vertex: the mask sends position and colour, the quad a texture coordinate as well.
constexpr uint32_t MaskChannels = (1u << VertexChannel::Position) | (1u << VertexChannel::Color);
constexpr uint32_t QuadChannels = MaskChannels | (1u << VertexChannel::TexCoord0);

// Overwrites all three device matrices, so callers open a DeviceMatrixScope first. With identity
// world and view, a vertex at (0.5, 0.5) lands in the middle of the viewport.
void LoadUnitOrtho(GraphicsDevice& device)
{
    const Matrix4x4f identity;
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, OrthoNear, OrthoFar);
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(projection);
}

void EmitQuad(GraphicsDevice& device, const Rectf& destination, const Rectf& source, bool flipped)
{
    const float left = destination.x;
    const float right = destination.x + destination.width;
    const float bottom = destination.y;
    const float top = destination.y + destination.height;
    const float sourceLeft = source.x;
    const float sourceRight = source.x + source.width;
    // Flipping swaps only the source's two vertical edges; the destination corners keep their
    // order. A source with y 0.25 and height 0.5, flipped, reads 0.75 at the bottom and 0.25 at
    // the top.
    const float sourceBottom = flipped ? source.y + source.height : source.y;
    const float sourceTop = flipped ? source.y : source.y + source.height;
    // The corners run round the outline, as a quad needs; a row-by-row order would make the edges
    // cross.
    const float corners[4][4] = {{left, bottom, sourceLeft, sourceBottom},
                                 {left, top, sourceLeft, sourceTop},
                                 {right, top, sourceRight, sourceTop},
                                 {right, bottom, sourceRight, sourceBottom}};
    device.ImmediateBegin(GeometryTopology::Quads, QuadChannels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    for (const auto& corner : corners) {
        device.ImmediateTexCoordAll(corner[2], corner[3], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], VRMirrorDrawing::QuadDepth);
    }
    device.ImmediateEnd();
}

}  // namespace

Rectf VRMirrorDrawing::FitSource(float sourceWidth, float sourceHeight, const Rectf& source, float destinationWidth,
                                 float destinationHeight, const Rectf& destination)
{
    const float sourceTall = sourceHeight * source.height;
    const float destinationTall = destinationHeight * destination.height;
    const float destinationWide = destinationWidth * destination.width;
    // These four products are the divisors and the dividend below; past this test the ratio is
    // positive and finite for ordinary sizes.
    if (sourceTall <= 0.0f || destinationTall <= 0.0f || destinationWide <= 0.0f || sourceWidth * source.width <= 0.0f)
        return source;
    // Pixel aspect of the source part over that of the destination part. A full 2000x1000 source
    // on a full 1000x1000 destination gives 2, so the width becomes 0.5 and x 0.25. With the sizes
    // exchanged the ratio is 0.5, so the height becomes 0.5 and y 0.25.
    const float ratio = (sourceWidth * source.width / sourceTall) / (destinationWide / destinationTall);
    Rectf fitted = source;
    if (ratio > 1.0f) {
        fitted.width = source.width / ratio;
        fitted.x = source.x + (source.width - fitted.width) * 0.5f;
    } else {
        fitted.height = source.height * ratio;
        fitted.y = source.y + (source.height - fitted.height) * 0.5f;
    }
    return fitted;
}

void VRMirrorDrawing::DrawTextureQuad(Texture* texture, const Rectf& destination, const Rectf& source, bool flipped)
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    Material* material = Graphics::GetBlitMaterial();
    if (device == nullptr || globals == nullptr || texture == nullptr || material == nullptr)
        return;
    Shader* shader = material->GetShader();
    // Holds a reference that each path from here must release, including the early return for a
    // missing shader.
    MaterialSharedData* data = material->AcquireSharedData();
    if (shader == nullptr || data == nullptr) {
        if (data != nullptr)
            data->Release();
        return;
    }
    // A render texture's surface may not exist yet; it has to before the quad samples it.
    if (RenderTexture* renderTexture = RenderTexture::FromObject(texture))
        RenderTexture::EnsureCreated(renderTexture);
    {
        // The block ends the matrix and keyword scopes before the shared data, whose keywords they
        // use, is released.
        DeviceMatrixScope matrices(*device);
        LoadUnitOrtho(*device);
        const ShaderKeywordScope keywords(data->keywords, *globals);
        // The texture travels in a temporary sheet, so the shared blit material itself is not
        // changed.
        PropertySheet sheet(LabelTempThread);
        sheet.SetTexture(BlitMainTextureId(), texture);
        const uint32_t passCount = GetShaderDrawPassCount(*shader);
        for (uint32_t pass = 0; pass < passCount; ++pass) {
            ShaderPassBoundState bound;
            if (ShaderParameters::BindDrawPass(*device, *shader, pass, data->parameterState, &data->sheet, globals,
                                               nullptr, bound) == nullptr)
                continue;
            // Applied after each pass is bound, because the bind is given the material's own sheet
            // and the texture has to go on top of it.
            device->ApplyPropertySheet(&sheet);
            EmitQuad(*device, destination, source, flipped);
        }
    }
    data->Release();
}

void VRMirrorDrawing::DrawMask(const float* points, const int32_t* indices, int32_t indexCount)
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr || points == nullptr || indices == nullptr || indexCount <= 0)
        return;
    const Shader* shader = FindShaderByName(ClearShaderName);
    // MaskPass is a zero-based index, so the shader needs at least eight passes.
    if (shader == nullptr || GetShaderDrawPassCount(*shader) <= MaskPass)
        return;
    DeviceMatrixScope matrices(*device);
    LoadUnitOrtho(*device);
    // No material is involved: the pass is bound with a default parameter state and no property
    // sheet.
    ShaderParameterState state;
    ShaderPassBoundState bound;
    if (ShaderParameters::BindDrawPass(*device, *shader, MaskPass, state, nullptr, GlobalShaderProperties::Get(),
                                       nullptr, bound) == nullptr)
        return;
    device->ImmediateBegin(GeometryTopology::Triangles, MaskChannels);
    device->ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Whole triangles only: a count that is not a multiple of three leaves its tail out.
    const int32_t usable = indexCount - indexCount % 3;
    // With 8 indices, usable is 6 and the last two are not drawn.
    for (int32_t index = 0; index < usable; ++index) {
        const int32_t point = indices[index];
        if (point < 0)
            continue;
        // Points are packed pairs, so index 3 reads floats 6 and 7. The caller must supply a pair
        // for each index it passes, as the number of points is not known here.
        device->ImmediateVertex(points[2 * point], points[2 * point + 1], QuadDepth);
    }
    device->ImmediateEnd();
}
