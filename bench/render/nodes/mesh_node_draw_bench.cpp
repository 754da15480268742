// Draw setup of mesh nodes: DrawMeshNode of 100 000 nodes (each a MeshRenderData over one of 64
// uploaded meshes, two streams and an index buffer) on the null device, against the baseline of
// the same number of DrawBuffers calls with streams, declaration and range computed beforehand.
// The figure that counts is the ratio: the node draw should take at most 1.3 times the baseline.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/render/nodes/uploaded_quad_meshes.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shader.h"
#include "render/mesh_node_draw.h"

namespace {

constexpr uint32_t NodeCount = 100'000;
constexpr uint32_t MeshCount = 64;

struct Scene {
    GraphicsDevice* device = CreateNullGraphicsDevice();
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<MeshRenderData> records = std::vector<MeshRenderData>(NodeCount);
    std::vector<RenderNode> nodes = std::vector<RenderNode>(NodeCount);

    Scene()
    {
        SetThreadGraphicsDevice(device);
        meshes = MakeUploadedQuadMeshes(*device, MeshCount);
        for (uint32_t index = 0; index < NodeCount; ++index) {
            records[index].Init(*meshes[index % MeshCount], nullptr, int32_t(index));
            nodes[index].meshDrawRecord = &records[index];
            nodes[index].draw = &DrawMeshNode;
        }
    }
    ~Scene()
    {
        for (MeshRenderData& record : records)
            record.Release();
        meshes.clear();
        DestroyVertexFormatCache();
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }
};

constexpr uint32_t RequestedChannels = (1u << VertexChannel::Position) | (1u << VertexChannel::Normal);

void DrawMeshNodes(benchmark::State& state)
{
    Scene scene;
    ShaderPassBoundState pass;
    pass.channelMask = RequestedChannels;
    for (auto _ : state) {
        for (uint32_t index = 0; index < NodeCount; ++index)
            scene.nodes[index].draw(scene.nodes.data(), index, &pass, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NodeCount);
}
BENCHMARK(DrawMeshNodes)->Unit(benchmark::kMicrosecond);

void DirectDrawBuffersBaseline(benchmark::State& state)
{
    Scene scene;
    std::vector<StreamSetup> setups(NodeCount);
    std::vector<DrawRange> ranges(NodeCount);
    for (uint32_t index = 0; index < NodeCount; ++index)
        scene.records[index].PrepareDraw(RequestedChannels, 0, setups[index], ranges[index], false);
    GraphicsDevice* device = scene.device;
    for (auto _ : state) {
        for (uint32_t index = 0; index < NodeCount; ++index) {
            const StreamSetup& setup = setups[index];
            device->DrawBuffers(setup.indexBuffer, setup.streams, int32_t(setup.streamCount), &ranges[index], 1,
                                setup.declaration, 1);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NodeCount);
}
BENCHMARK(DirectDrawBuffersBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
