/*
 * Draws a whole mesh through the device's immediate mode, once for each pass of one material's
 * shader that can be bound. The pass function holds the material's shared data while it binds
 * state, then has the triangles sent vertex by vertex from the mesh's own arrays. All sub-meshes
 * go out under that one material.
 */
#include "modules/text/text_mesh_drawing.h"

#include <cstdint>

#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_draw_passes.h"

namespace {

void DrawTriangles(GraphicsDevice& device, const Mesh& mesh)
{
    const StridedView positions = mesh.GetPositionView();
    const StridedView colours = mesh.GetColor32View();
    const StridedView uvs = mesh.GetTexCoordView(0);
    // Left before ImmediateBegin, so no batch is opened without being ended.
    if (!positions.IsValid())
        return;
    // Colours held in the device's order have red and blue exchanged; immediate colours are
    // always given as red, green, blue, alpha.
    const bool swizzled = (mesh.GetFlags() & MeshFlag::ColorsSwizzled) != 0;
    const uint32_t vertexCount = mesh.GetVertexCount();
    device.ImmediateBegin(GeometryTopology::Triangles, 0);
    for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh) {
        const uint16_t* indices = mesh.GetSubMeshIndexData(subMesh);
        const uint32_t count = mesh.GetSubMesh(subMesh).indexCount;
        // A sub-mesh without index data adds nothing, and the others still draw.
        for (uint32_t i = 0; indices != nullptr && i < count; ++i) {
            const uint32_t vertex = indices[i];
            if (vertex >= vertexCount)
                continue;
            if (colours.IsValid()) {
                const uint8_t* c = colours.At<uint8_t>(vertex);
                const uint8_t red = swizzled ? c[2] : c[0];
                const uint8_t blue = swizzled ? c[0] : c[2];
                // Bytes become fractions, 255 giving 1.0. Colour and texture coordinates are set
                // before ImmediateVertex, which takes the current values with it.
                device.ImmediateColor(red / 255.0f, c[1] / 255.0f, blue / 255.0f, c[3] / 255.0f);
            }
            if (uvs.IsValid()) {
                const float* uv = uvs.At<float>(vertex);
                device.ImmediateTexCoordAll(uv[0], uv[1], 0.0f);
            }
            const float* p = positions.At<float>(vertex);
            device.ImmediateVertex(p[0], p[1], p[2]);
        }
    }
    device.ImmediateEnd();
}

}  // namespace

void DrawTextMeshPasses(GraphicsDevice& device, Material& material, GlobalShaderProperties& globals,
                        const PropertySheet& sheet, const Mesh& mesh)
{
    // The block is acquired here and must be released on every path that got one; the early return
    // has none to release.
    MaterialSharedData* block = material.AcquireSharedData();
    if (block == nullptr)
        return;
    if (block->shader != nullptr) {
        // Lives until the end of this block, so it is gone before the release of the shared data
        // whose keywords it was given.
        const ShaderKeywordScope keywords(block->keywords, globals);
        const uint32_t passCount = GetShaderDrawPassCount(*block->shader);
        for (uint32_t pass = 0; pass < passCount; ++pass) {
            ShaderPassBoundState bound;
            if (ShaderParameters::BindDrawPass(device, *block->shader, pass, block->parameterState, &block->sheet,
                                               &globals, nullptr, bound) == nullptr)
                continue;
            // Applied after each binding, so the caller's values come on top of those bound from
            // the material's sheet.
            device.ApplyPropertySheet(&sheet);
            DrawTriangles(device, mesh);
        }
    }
    block->Release();
}
