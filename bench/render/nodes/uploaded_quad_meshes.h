#pragma once
// The meshes the mesh-drawing benchmarks draw: four vertices (positions and normals) and one
// submesh of two triangles each, uploaded on the given device, whose frame hook then lets the
// uploads finish.

#include <memory>
#include <vector>

#include "graphics/graphics_device.h"
#include "graphics/mesh/mesh.h"

inline std::vector<std::unique_ptr<Mesh>> MakeUploadedQuadMeshes(GraphicsDevice& device, uint32_t count)
{
    ChannelInfo layout[VertexChannel::Count] = {};
    layout[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    layout[VertexChannel::Normal] = {1, 0, VertexChannelFormat::Float32, 3};
    const std::vector<float> data(4 * 6, 0.5f);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::vector<std::unique_ptr<Mesh>> meshes;
    for (uint32_t index = 0; index < count; ++index) {
        meshes.push_back(std::make_unique<Mesh>(Label68, CreateMode::Normal));
        meshes.back()->SetVertexData(layout, data.data(), 4);
        meshes.back()->AddSubMesh(GeometryTopology::Triangles, indices, 6);
        meshes.back()->UploadGpuBuffers();
    }
    device.FrameHook();
    return meshes;
}
