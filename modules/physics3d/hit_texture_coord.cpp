/*
 * Turns a triangle hit into a texture coordinate by choosing a texture set, checking the triangle
 * and its corner indices, then blending the three corners' values; a step that fails returns the
 * default coordinate.
 */
#include "modules/physics3d/hit_texture_coord.h"

#include "core/containers/dynamic_array.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_channel_layout.h"

namespace {

bool HasTexCoordSet(const Mesh& mesh, uint32_t set)
{
    return (mesh.GetChannelMask() & (1u << (VertexChannel::TexCoord0 + int32_t(set)))) != 0;
}

}  // namespace

Vector2f ComputeMeshHitTextureCoord(const Mesh& mesh, const Vector2f& barycentric, int32_t triangle,
                                    int32_t channel)
{
    if (triangle < 0)
        return DefaultHitTextureCoord;
    uint32_t set = 0;
    // Channel 1 falls back to the first set when the second is missing; other channels use the
    // first set, even if the mesh has only the second.
    if (channel == 1 && HasTexCoordSet(mesh, 1))
        set = 1;
    else if (!HasTexCoordSet(mesh, 0))
        return DefaultHitTextureCoord;

    uint32_t corners[3];
    if (!mesh.GetTriangle(uint32_t(triangle), corners))
        return DefaultHitTextureCoord;
    const uint32_t vertexCount = mesh.GetVertexCount();
    for (uint32_t corner : corners) {
        // Keeps the reads below inside the vertex data.
        if (corner >= vertexCount)
            return DefaultHitTextureCoord;
    }

    Vector2f uv[3];
    const StridedView view = mesh.GetTexCoordView(set);
    if (view.IsValid()) {
        for (int i = 0; i < 3; ++i)
            uv[i] = Vector2f{view.At<float>(corners[i])[0], view.At<float>(corners[i])[1]};
    } else {
        // Half-float or normalised sets, or no CPU copy of the vertices: converted whole.
        DynamicArray<float> converted(LabelTempThread);
        if (!converted.Resize(vertexCount * 2))
            return DefaultHitTextureCoord;
        mesh.ExtractTexCoords(set, converted.Data(), 2);
        // Pairs are packed, so corner 5 reads floats 10 and 11.
        for (int i = 0; i < 3; ++i)
            uv[i] = Vector2f{converted[corners[i] * 2], converted[corners[i] * 2 + 1]};
    }

    // The weights sum to 1: barycentric (0.25, 0.5) leaves 0.25 for the first corner.
    const float w0 = 1.0f - barycentric.x - barycentric.y;
    return Vector2f{uv[0].x * w0 + uv[1].x * barycentric.x + uv[2].x * barycentric.y,
                    uv[0].y * w0 + uv[1].y * barycentric.x + uv[2].y * barycentric.y};
}
