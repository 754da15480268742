// Immediate mesh draws: 100 000 DrawMeshNow calls (each over one of 64 uploaded meshes with a
// world matrix of its own) on the null device, against the baseline of the same number of
// DrawBuffers calls with the streams, declaration and range prepared once. The figure that
// counts is the ratio: the immediate draw should take at most 1.3 times the baseline. Beside
// them, a reference: the baseline plus the world matrix each draw must read, set and put back,
// which is what an immediate draw cannot do without.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/render/nodes/uploaded_quad_meshes.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_immediate_draw.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/null_graphics_device.h"
#include "math/matrix4x4.h"

namespace {

constexpr uint32_t DrawCount = 100'000;
constexpr uint32_t MeshCount = 64;
constexpr uint32_t Channels = (1u << VertexChannel::Position) | (1u << VertexChannel::Normal);

struct Meshes {
    GraphicsDevice* device = CreateNullGraphicsDevice();
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<Matrix4x4f> matrices = std::vector<Matrix4x4f>(DrawCount);

    Meshes()
    {
        SetThreadGraphicsDevice(device);
        meshes = MakeUploadedQuadMeshes(*device, MeshCount);
        for (uint32_t index = 0; index < DrawCount; ++index)
            matrices[index].SetTranslate(Vector3f(float(index % 100), float(index / 100), 0.0f));
    }
    ~Meshes()
    {
        meshes.clear();
        DestroyVertexFormatCache();
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }
};

void DrawMeshNowCalls(benchmark::State& state)
{
    Meshes scene;
    for (auto _ : state) {
        for (uint32_t index = 0; index < DrawCount; ++index)
            DrawMeshNow(Channels, scene.meshes[index % MeshCount].get(), scene.matrices[index], AllSubmeshes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * DrawCount);
}
BENCHMARK(DrawMeshNowCalls)->Unit(benchmark::kMicrosecond);

// The draws with the streams, declaration and range prepared once; withWorld adds the world
// matrix read, set and put back around each.
template <bool withWorld>
void PreparedDrawBuffers(benchmark::State& state)
{
    Meshes scene;
    std::vector<StreamSetup> setups(MeshCount);
    std::vector<DrawRange> ranges(MeshCount);
    for (uint32_t index = 0; index < MeshCount; ++index) {
        Mesh& mesh = *scene.meshes[index];
        mesh.SetupStreams(setups[index], Channels, nullptr, false);
        ranges[index] = mesh.GetSubMeshDrawRange(0, false);
    }
    GraphicsDevice* device = scene.device;
    for (auto _ : state) {
        for (uint32_t index = 0; index < DrawCount; ++index) {
            const StreamSetup& setup = setups[index % MeshCount];
            const auto draw = [&] {
                device->DrawBuffers(setup.indexBuffer, setup.streams, int32_t(setup.streamCount),
                                    &ranges[index % MeshCount], 1, setup.declaration, 1);
            };
            if constexpr (withWorld) {
                const Matrix4x4f previousWorld = device->GetWorldMatrix();
                device->SetWorldMatrix(scene.matrices[index]);
                draw();
                device->SetWorldMatrix(previousWorld);
            } else {
                draw();
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * DrawCount);
}

void PreparedDrawBuffersBaseline(benchmark::State& state) { PreparedDrawBuffers<false>(state); }
BENCHMARK(PreparedDrawBuffersBaseline)->Unit(benchmark::kMicrosecond);

void WorldMatrixAndPreparedDrawBuffersReference(benchmark::State& state) { PreparedDrawBuffers<true>(state); }
BENCHMARK(WorldMatrixAndPreparedDrawBuffersReference)->Unit(benchmark::kMicrosecond);

}  // namespace
