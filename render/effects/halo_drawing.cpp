/*
 * Turns the halo list into one triangle strip and submits it with a single draw. DrawHalos drives
 * the work: PlanHaloBatches culls and copies the halos, the batch counts size the chunk, and
 * WriteHaloVertices fills each batch's slice before the chunk is closed and drawn. Vertices are in
 * view space for a single eye and in world space for stereo, so the view matrix set for the draw
 * must agree with the twoEyes value stored in the batches.
 */
#include "render/effects/halo_drawing.h"

#include <algorithm>
#include <cmath>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/vertex_format.h"
#include "math/color_space.h"
#include "render/camera/camera.h"
#include "render/effects/builtin_material.h"

namespace {

BuiltinMaterialCache haloMaterial;

// The offsets mirror HaloVertex: 12 bytes of position, 4 of colour at 12 and 8 of uv at 16, 24 in
// total. A change to the struct has to be repeated here.
const ChannelInfo HaloChannels[VertexChannel::Count] = {
    {0, 0, VertexChannelFormat::Float32, 3}, {}, {0, 12, VertexChannelFormat::UNorm8, 4},
    {0, 16, VertexChannelFormat::Float32, 2}, {}, {}, {}, {},
};

VertexFormat& HaloVertexFormat()
{
    static VertexFormat format(HaloChannels, false);
    return format;
}

// Adding 0.5 before the truncating cast rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. The
// clamp keeps the result within a byte.
uint8_t ToByte(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The colour as the device takes it: linear when the colour space is, red and blue exchanged
// when the capabilities ask.
ColorRGBA32 DeviceColor(ColorRGBA32 color)
{
    float r = float(color.r) / 255.0f;
    float g = float(color.g) / 255.0f;
    float b = float(color.b) / 255.0f;
    if (ColorSpace::GetActive() == ColorSpace::Linear) {
        r = GammaToLinear(r);
        g = GammaToLinear(g);
        b = GammaToLinear(b);
    }
    // Alpha is coverage rather than light, so it skips the linear conversion.
    ColorRGBA32 out{ToByte(r), ToByte(g), ToByte(b), color.a};
    if (GetGraphicsCaps().needsSwappedVertexColors != 0)
        std::swap(out.r, out.b);
    return out;
}

Vector3f Transform(const Matrix4x4f& matrix, const Vector3f& point)
{
    Vector3f out;
    matrix.TransformPointsStrided(&point, sizeof(Vector3f), &out, sizeof(Vector3f), 1);
    return out;
}

}  // namespace

void PlanHaloBatches(HaloList& list, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                     const Vector3f& cameraPosition, bool twoEyes, DynamicArray<HaloBatch>& batches)
{
    batches.Resize(0);
    for (uint32_t i = 0; i < list.Size(); ++i) {
        Halo& halo = list.Edit(i);
        // Written before the cull test, so skipped halos get their view position too.
        halo.viewPosition = Transform(worldToCamera, halo.position);
        // The camera looks along negative z: a halo of size 2 needs z at or below -2. Because the
        // comparison is negated, a NaN depth is dropped as well.
        if (!(halo.viewPosition.z <= -halo.size) || (halo.layerBit & cullingMask) == 0)
            continue;
        // A batch opens when the previous one is full, so those before the last hold exactly 64:
        // 130 kept halos give 64, 64 and 2. DrawHalos relies on this for its offsets. If the array
        // cannot grow, the batches planned so far stand.
        if (batches.Empty() || batches[batches.Size() - 1].count == HalosPerBatch) {
            if (!batches.Resize(batches.Size() + 1))
                return;
            HaloBatch& opened = batches[batches.Size() - 1];
            opened.count = 0;
            opened.cameraPosition = cameraPosition;
            opened.twoEyes = twoEyes ? 1 : 0;
        }
        HaloBatch& batch = batches[batches.Size() - 1];
        batch.halos[batch.count++] = halo;
    }
}

ColorRGBA32 HaloFadedColor(ColorRGBA32 color, float distance, float size)
{
    // For size 2, distance 6 or more returns here. At 4 the scale is already 256 / 256; at 3, a =
    // 128 and a channel of 200 becomes 200 * 129 / 256 = 100; at 2, a = 0 and it becomes 0. Size 0
    // with a distance of 0 or more also returns here, before the division.
    if (size * HaloFadeSizes <= distance)
        return color;
    // In 32 bits and clamped: beyond two sizes 255 (d / s - 1) outgrows a byte's scale.
    const int32_t a = std::clamp(int32_t(std::lround(255.0 * (double(distance) / double(size) - 1.0))), 0, 255);
    auto fade = [a](uint8_t c) { return uint8_t((int32_t(c) * (a + 1)) / 256); };
    return ColorRGBA32{fade(color.r), fade(color.g), fade(color.b), fade(color.a)};
}

void WriteHaloVertices(const HaloBatch& batch, HaloVertex* out)
{
    const Vector2f centreUV(0.5f, 0.5f);
    const Vector2f ringUV[8] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}};
    for (uint32_t h = 0; h < batch.count; ++h) {
        const Halo& halo = batch.halos[h];
        const float s = halo.size;
        const ColorRGBA32 color = DeviceColor(HaloFadedColor(halo.color, -halo.viewPosition.z, s));
        Vector3f p, x, y, m;
        if (batch.twoEyes == 0) {
            p = halo.viewPosition;
            x = Vector3f(s, 0, 0);
            y = Vector3f(0, s, 0);
            // The view-space camera sits at the origin, so adding to z moves the centre nearer: z
            // = -5 with size 1 gives -4.
            m = Vector3f(p.x, p.y, p.z + s * HaloCentrePull);
        } else {
            p = halo.position;
            Vector3f forward = batch.cameraPosition - p;
            const float length = Magnitude(forward);
            // A halo exactly at the camera has no direction to face; a fixed one avoids dividing
            // by zero.
            forward = length > 0.0f ? forward / length : Vector3f(0, 0, 1);
            Vector3f right = Cross(Vector3f(0, 1, 0), forward);
            // Looking straight up or down makes forward parallel to the y axis and the cross
            // product vanish, so the z axis replaces it before normalising.
            if (SqrMagnitude(right) < 1e-12f)
                right = Cross(Vector3f(0, 0, 1), forward);
            right = Normalize(right);
            const Vector3f up = Cross(forward, right);
            x = right * s;
            y = up * s;
            // Towards the camera, as the view-space centre is.
            m = p + forward * (s * HaloCentrePull);
        }
        // Edge midpoints and corners alternate around the square in the same order as ringUV; the
        // two arrays must stay matched.
        const Vector3f ring[8] = {p - x, p - x - y, p - y, p + x - y, p + x, p + x + y, p + y, p - x + y};
        HaloVertex* v = out + size_t(h) * VerticesPerHalo;
        uint32_t k = 0;
        v[k++] = HaloVertex{m, color, centreUV};
        // Nine steps over eight points: the last repeats ring[0] to close the fan. With one centre
        // before the loop and two after it, that is 1 + 18 + 2 = 21 vertices. The extra centres
        // make the strip's triangles between neighbouring halos degenerate.
        for (uint32_t r = 0; r <= 8; ++r) {
            v[k++] = HaloVertex{m, color, centreUV};
            v[k++] = HaloVertex{ring[r % 8], color, ringUV[r % 8]};
        }
        v[k++] = HaloVertex{m, color, centreUV};
        v[k++] = HaloVertex{m, color, centreUV};
    }
}

void DrawHalos(HaloList* list, bool replacementShader, GlobalShaderProperties& globals, Camera& camera)
{
    if (list == nullptr || list->Size() == 0 || replacementShader)
        return;
    Material* material = GetBuiltinMaterial(HaloShaderSlot, haloMaterial, 1);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (material == nullptr || buffer == nullptr)
        return;
    const bool twoEyes = camera.IsStereoEnabled();
    DynamicArray<HaloBatch> batches(LabelTempShared);
    PlanHaloBatches(*list, camera.GetWorldToCameraMatrix(), camera.GetCullingMask(), camera.GetPosition(), twoEyes,
                    batches);
    uint32_t total = 0;
    for (const HaloBatch& batch : batches)
        total += batch.count * VerticesPerHalo;
    if (total == 0)
        return;
    ChunkHandle chunk;
    if (!buffer->BeginChunk(sizeof(HaloVertex), total, 0, GeometryTopology::TriangleStrip, chunk))
        return;
    auto* vertices = static_cast<HaloVertex*>(chunk.vertices);
    // Offsets assume full batches before b: batch 2 starts at vertex 2 * 64 * 21 = 2688, and its 2
    // halos end at 2730, the total for 130.
    for (uint32_t b = 0; b < batches.Size(); ++b)
        WriteHaloVertices(batches[b], vertices + size_t(b) * HalosPerBatch * VerticesPerHalo);
    buffer->EndChunk(chunk, total, 0);

    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f world = device->GetWorldMatrix();
    const Matrix4x4f identity;
    // Single-eye vertices already are in view space, and the device's view would transform them
    // twice. Stereo vertices are in world space and still need it.
    if (!twoEyes)
        device->SetViewMatrix(identity);
    device->SetWorldMatrix(identity);
    if (MaterialSharedData* block = material->AcquireSharedData()) {
        if (block->shader != nullptr && GetShaderDrawPassCount(*block->shader) > 0) {
            ShaderPassBoundState bound;
            // The keyword scope must outlive both the binding and the draw, so it lives to the end
            // of this block.
            const ShaderKeywordScope keywords(block->keywords, globals);
            const ShaderPassBoundState* applied = ShaderParameters::BindDrawPass(
                *device, *block->shader, 0, block->parameterState, &block->sheet, &globals, nullptr, bound);
            if (applied != nullptr) {
                VertexFormat& format = HaloVertexFormat();
                buffer->DrawChunk(chunk, applied->channelMask, format.GetChannelMask(),
                                  format.GetDeclaration(applied->channelMask), nullptr, 0);
            }
        }
        // Balances AcquireSharedData, also when no pass could be bound.
        block->Release();
    }
    if (!twoEyes)
        device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
}
