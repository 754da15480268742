// Detail patch meshes, beside their baseline in this binary.
//
// What it measures: DetailPatchMesh::CreatePatchMesh of one patch that fills the 65,000-vertex
// limit (16 x 16 cells of 64 four-vertex prototype instances, on a 129 x 129 sloped
// heightmap), in mode 0 (camera-facing quads) and in mode 1 (the same prototype drawn as a
// mesh with its own normals); the mesh is destroyed outside the timing.
// Baseline: memcpy of the same interleaved vertex and index bytes into a freshly allocated
// mesh buffer. Target: at most 3 times the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/modules/terrain/terrain_bench_startup.h"
#include "graphics/mesh/mesh.h"
#include "graphics/texture/texture2d.h"
#include "modules/terrain/drawing/detail_patch_mesh.h"

namespace {

constexpr int32_t Samples = 129;
constexpr int32_t Cells = 16;
constexpr int32_t Density = 64;

// One terrain whose single patch holds one quad prototype per mode.
struct DetailScene {
    TerrainData* data = nullptr;

    DetailScene()
    {
        data = NewTerrainBenchAsset();
        data->heightmap.SetResolution(Samples);
        data->heightmap.SetSize(Vector3f(64.0f, 8.0f, 64.0f));
        std::vector<float> heights(size_t(Samples) * Samples);
        for (int32_t z = 0; z < Samples; ++z)
            for (int32_t x = 0; x < Samples; ++x)
                heights[size_t(z) * Samples + x] = float(x + z) / float(2 * (Samples - 1));
        data->heightmap.SetHeights(0, 0, Samples, Samples, heights.data(), false);
        auto* texture = static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        texture->InitTexture(8, 8, 4, 0, 1, 1);
        DetailPrototype prototypes[2];
        for (int32_t mode = 0; mode < 2; ++mode) {
            prototypes[mode].prototypeTexture.instanceId = texture->GetInstanceId();
            prototypes[mode].renderMode = mode;
        }
        DetailDatabase& details = data->detailDatabase;
        details.SetResolution(1, Cells);
        details.SetPrototypes(prototypes, 2);
        const std::vector<int32_t> densities(size_t(Cells) * Cells, Density);
        details.SetDensities(0, 0, Cells, Cells, 0, densities.data());
        details.SetDensities(0, 0, Cells, Cells, 1, densities.data());
    }

    Mesh* Build(DetailRenderMode mode) const
    {
        return DetailPatchMesh::CreatePatchMesh(data->detailDatabase, data->heightmap, 0, 0, data->heightmap.GetSize(),
                                                mode, 1.0f);
    }
};

const DetailScene& Scene()
{
    static const DetailScene* scene = new DetailScene;
    return *scene;
}

void CreatePatchMesh(benchmark::State& state, DetailRenderMode mode)
{
    const DetailScene& scene = Scene();
    uint32_t vertices = 0;
    for (auto _ : state) {
        Mesh* mesh = scene.Build(mode);
        state.PauseTiming();
        vertices = mesh != nullptr ? mesh->GetVertexCount() : 0;
        NativeObject::Destroy(mesh);
        state.ResumeTiming();
    }
    state.counters["vertices"] = double(vertices);
}

void CreatePatchMeshQuads(benchmark::State& state) { CreatePatchMesh(state, DetailRenderMode::CameraFacingQuad); }
BENCHMARK(CreatePatchMeshQuads)->Unit(benchmark::kMicrosecond);

void CreatePatchMeshOwnNormals(benchmark::State& state) { CreatePatchMesh(state, DetailRenderMode::MeshOwnNormals); }
BENCHMARK(CreatePatchMeshOwnNormals)->Unit(benchmark::kMicrosecond);

// The bytes a built patch mesh holds: its interleaved vertices, then its indices.
std::vector<uint8_t> MeshBytes(DetailRenderMode mode)
{
    Mesh* mesh = Scene().Build(mode);
    std::vector<uint8_t> bytes;
    if (mesh == nullptr)
        return bytes;
    const VertexData& vertices = mesh->GetVertexData();
    bytes.assign(vertices.data, vertices.data + vertices.dataSize);
    const uint16_t* indices = mesh->GetSubMeshIndexData(0);
    const uint32_t indexBytes = mesh->GetSubMesh(0).indexCount * 2u;
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(indices),
                 reinterpret_cast<const uint8_t*>(indices) + indexBytes);
    NativeObject::Destroy(mesh);
    return bytes;
}

void CopyBaseline(benchmark::State& state, DetailRenderMode mode)
{
    const std::vector<uint8_t> bytes = MeshBytes(mode);
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> target(new uint8_t[bytes.size()]);
        std::memcpy(target.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void CreatePatchMeshQuadsBaseline(benchmark::State& state) { CopyBaseline(state, DetailRenderMode::CameraFacingQuad); }
BENCHMARK(CreatePatchMeshQuadsBaseline)->Unit(benchmark::kMicrosecond);

void CreatePatchMeshOwnNormalsBaseline(benchmark::State& state) { CopyBaseline(state, DetailRenderMode::MeshOwnNormals); }
BENCHMARK(CreatePatchMeshOwnNormalsBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
