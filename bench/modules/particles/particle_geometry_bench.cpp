// The particle geometry kernels and the draw order, each beside its baselines in the same run:
// - BM_BillboardKernel: the mask-27 kernel over 1,000,000 unsorted particles (144 MB written);
//   baselines BM_BillboardMemsetBaseline (memset of the same buffer, the write bound) and
//   BM_BillboardScalarBaseline (a plain scalar loop of the same formulas, one particle and one
//   corner at a time). Target: at most 2x memset and 0.25x the scalar loop.
// - BM_BillboardGeneralGroups and BM_BillboardStretchedCustomGroups: the general one-angle
//   kernel in the default layout over the same 1,000,000 particles, and the stretched kernel in
//   the full custom layout (0x3fff, 176 bytes a vertex) over 250,000 of them, each beside the
//   same kernel one particle at a time (WriteOneAtATime, the same bits). No target: they show
//   what computing four particles at a time gives the kernels without a layout of their own.
// - BM_SortParticles: keys and order of 1,000,000 particles by depth; baselines
//   BM_StdSortBaseline (std::sort of the same 8-byte entries with GreaterKey) and
//   BM_RadixSorterBaseline (the landed RadixSorter on the 32-bit keys). Target: at most 1.2x
//   the radix sorter and 0.33x std::sort.
// - BM_MeshParticles: 20,000 particles of a 24-vertex cube in the default mesh layout
//   (480,000 vertices in eight 16-bit chunks); baseline BM_MeshMemsetBaseline, memset of the
//   same vertex and index bytes. Target: at most 2.5x.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/main_thread_memory.h"
#include "core/memory/memory_manager.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "math/radix_sorter.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/render/particle_billboard.h"
#include "modules/particles/render/particle_frame_data.h"
#include "modules/particles/render/particle_mesh_kernels.h"
#include "modules/particles/render/particle_sort.h"

namespace {

constexpr uint32_t BillboardParticles = 1000000;
constexpr uint32_t MeshParticles = 20000;
constexpr uint32_t CubeVertices = 24;
constexpr uint32_t CubeIndices = 36;

// A store of n particles spread through a box before the camera.
ParticleData& Store(uint32_t n)
{
    static ParticleData* data = nullptr;
    if (data != nullptr && data->ParticleCount() == n)
        return *data;
    delete data;
    data = new ParticleData();
    data->Resize(n);
    for (uint32_t i = 0; i < ((n + 3) & ~3u); ++i) {
        data->position[0].Floats()[i] = float(i % 1000) * 0.01f - 5.0f;
        data->position[1].Floats()[i] = float((i / 1000) % 1000) * 0.01f - 5.0f;
        data->position[2].Floats()[i] = -float(i % 97) * 0.1f;
        for (int axis = 0; axis < 3; ++axis) {
            data->velocity[axis].Floats()[i] = 0.0f;
            data->animatedVelocity[axis].Floats()[i] = 0.0f;
        }
        data->size[0].Floats()[i] = 0.1f;
        data->rotation[2].Floats()[i] = float(i % 360) * 0.0174533f;
        data->color.Words()[i] = 0xFFFFFFFFu;
        data->randomSeed.Words()[i] = i;
        data->ageFraction.Floats()[i] = 0.5f;
        data->inverseStartLifetime.Floats()[i] = 1.0f;
    }
    return *data;
}

struct Prepared {
    ParticleDrawData draw;
    GeometryScratch scratch;
};

Prepared& Prepare(ParticleData& data, uint16_t sortMode)
{
    static Prepared prepared;
    prepared.scratch.Free();
    prepared.draw = ParticleDrawData{};
    prepared.draw.viewMatrix.data[14] = -10.0f;
    Matrix4x4f::InvertFull(prepared.draw.viewMatrix, prepared.draw.viewMatrixInverse);
    prepared.draw.simulationToView = prepared.draw.viewMatrix;
    prepared.draw.viewDepthRow[2] = 1.0f;
    prepared.draw.viewDepthRow[3] = -10.0f;
    prepared.draw.maxSizePerspective = -0.05f;
    prepared.draw.drawFlags = 1u | (1u << ParticleDrawFlags::TilesYShift);
    prepared.draw.renderSettings.appliedStreamMask = ParticleVertexStream::BillboardDefault;
    prepared.draw.renderSettings.vertexStride = 36;
    prepared.draw.renderSettings.sortMode = sortMode;
    ParticleRenderShare share;
    share.data = &data;
    GeometryScratch::Init(prepared.scratch, data.ParticleCount(), false, false, sortMode != 0);
    ParticleFrameData::PrepareVertexStreams(share, prepared.scratch, data, prepared.draw);
    return prepared;
}

std::vector<uint8_t>& Output(size_t bytes)
{
    static std::vector<uint8_t> buffer;
    if (buffer.size() < bytes)
        buffer.assign(bytes, 0);
    return buffer;
}

void BM_BillboardKernel(benchmark::State& state)
{
    EnsureMainThreadMemory();
    ParticleData& data = Store(BillboardParticles);
    Prepared& prepared = Prepare(data, 0);
    const uint32_t vertexCount = 4 * BillboardParticles;
    std::vector<uint8_t>& out = Output(size_t(vertexCount) * 36);
    for (auto _ : state) {
        ParticleBillboard::Write(ParticleBillboard::Kernel::Centred2D, prepared.draw, out.data(), vertexCount,
                                 prepared.scratch, data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_BillboardKernel)->Unit(benchmark::kMillisecond);

void BM_BillboardMemsetBaseline(benchmark::State& state)
{
    std::vector<uint8_t>& out = Output(size_t(4) * BillboardParticles * 36);
    for (auto _ : state) {
        std::memset(out.data(), 1, out.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_BillboardMemsetBaseline)->Unit(benchmark::kMillisecond);

// The formulas of the centred one-angle kernel, one particle and one corner at a time.
void BM_BillboardScalarBaseline(benchmark::State& state)
{
    ParticleData& data = Store(BillboardParticles);
    Prepared& prepared = Prepare(data, 0);
    const ParticleDrawData& draw = prepared.draw;
    std::vector<uint8_t>& out = Output(size_t(4) * BillboardParticles * 36);
    const float* m = draw.viewMatrixInverse.data;
    for (auto _ : state) {
        uint8_t* cursor = out.data();
        for (uint32_t i = 0; i < BillboardParticles; ++i) {
            const float p[3] = {data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]};
            const float depth = draw.viewDepthRow[0] * p[0] + draw.viewDepthRow[1] * p[1] + draw.viewDepthRow[2] * p[2] +
                                draw.viewDepthRow[3];
            const float size = prepared.scratch.sizesX[i];
            float t = std::fmax(size, depth * draw.minSizePerspective) * 0.5f;
            t = std::fmin(t, depth * draw.maxSizePerspective * 0.5f);
            const float angle = data.rotation[2].Floats()[i];
            const float c = std::cos(angle), s = std::sin(angle);
            const float corners[4][2] = {{-t, t}, {t, t}, {t, -t}, {-t, -t}};
            const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (int k = 0; k < 4; ++k) {
                const float a = corners[k][0] * c - corners[k][1] * s;
                const float b = corners[k][0] * s + corners[k][1] * c;
                const float vertex[9] = {p[0] + a * m[0] + b * m[4], p[1] + a * m[1] + b * m[5], p[2] + a * m[2] + b * m[6],
                                         draw.normalBendDirection.x, draw.normalBendDirection.y,
                                         draw.normalBendDirection.z, 0.0f, uv[k][0], uv[k][1]};
                std::memcpy(cursor, vertex, sizeof(vertex));
                std::memcpy(cursor + 24, &prepared.scratch.colors[i], 4);
                cursor += 36;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_BillboardScalarBaseline)->Unit(benchmark::kMillisecond);

// A kernel grouped or one particle at a time over the first `particles` of the store, in the
// layout of `mask`.
void RunKernel(benchmark::State& state, ParticleBillboard::Kernel kernel, uint16_t mode, uint32_t mask, uint16_t stride,
               uint32_t particles, bool grouped)
{
    EnsureMainThreadMemory();
    ParticleData& data = Store(BillboardParticles);
    Prepared& prepared = Prepare(data, 0);
    prepared.draw.renderSettings.renderMode = mode;
    prepared.draw.renderSettings.appliedStreamMask = mask;
    prepared.draw.renderSettings.vertexStride = stride;
    prepared.draw.renderSettings.pivot = Vector3f(0.1f, 0.2f, 0.0f);
    const uint32_t vertexCount = 4 * particles;
    std::vector<uint8_t>& out = Output(size_t(vertexCount) * stride);
    for (auto _ : state) {
        if (grouped)
            ParticleBillboard::Write(kernel, prepared.draw, out.data(), vertexCount, prepared.scratch, data);
        else
            ParticleBillboard::WriteOneAtATime(kernel, prepared.draw, out.data(), vertexCount, prepared.scratch, data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vertexCount) * stride);
}

constexpr uint32_t CustomParticles = 250000;
constexpr uint32_t FullCustomMask = 0x3fff;
constexpr uint16_t FullCustomStride = 176;

void BM_BillboardGeneralGroups(benchmark::State& state)
{
    RunKernel(state, ParticleBillboard::Kernel::General2D, 0, ParticleVertexStream::BillboardDefault, 36,
              BillboardParticles, true);
}
BENCHMARK(BM_BillboardGeneralGroups)->Unit(benchmark::kMillisecond);

void BM_BillboardGeneralOneAtATime(benchmark::State& state)
{
    RunKernel(state, ParticleBillboard::Kernel::General2D, 0, ParticleVertexStream::BillboardDefault, 36,
              BillboardParticles, false);
}
BENCHMARK(BM_BillboardGeneralOneAtATime)->Unit(benchmark::kMillisecond);

void BM_BillboardStretchedCustomGroups(benchmark::State& state)
{
    RunKernel(state, ParticleBillboard::Kernel::StretchedGeneral, 1, FullCustomMask, FullCustomStride, CustomParticles,
              true);
}
BENCHMARK(BM_BillboardStretchedCustomGroups)->Unit(benchmark::kMillisecond);

void BM_BillboardStretchedCustomOneAtATime(benchmark::State& state)
{
    RunKernel(state, ParticleBillboard::Kernel::StretchedGeneral, 1, FullCustomMask, FullCustomStride, CustomParticles,
              false);
}
BENCHMARK(BM_BillboardStretchedCustomOneAtATime)->Unit(benchmark::kMillisecond);

void BM_SortParticles(benchmark::State& state)
{
    EnsureMainThreadMemory();
    ParticleData& data = Store(BillboardParticles);
    Prepared& prepared = Prepare(data, ParticleRenderSettings::ByDepth);
    for (auto _ : state) {
        ParticleSort::SortParticles(prepared.draw.simulationToView, prepared.draw.viewMatrixInverse, data,
                                    ParticleRenderSettings::ByDepth, prepared.scratch.sortEntries);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SortParticles)->Unit(benchmark::kMillisecond);

std::vector<ParticleSortEntry> UnsortedEntries()
{
    ParticleData& data = Store(BillboardParticles);
    std::vector<ParticleSortEntry> entries(BillboardParticles);
    for (uint32_t i = 0; i < BillboardParticles; ++i)
        entries[i] = ParticleSortEntry{i, data.position[2].Floats()[i] - 10.0f + data.position[0].Floats()[i] * 1e-3f};
    return entries;
}

void BM_StdSortBaseline(benchmark::State& state)
{
    const std::vector<ParticleSortEntry> source = UnsortedEntries();
    std::vector<ParticleSortEntry> entries;
    for (auto _ : state) {
        entries = source;
        std::sort(entries.begin(), entries.end(), ParticleSortEntry::GreaterKey);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StdSortBaseline)->Unit(benchmark::kMillisecond);

void BM_RadixSorterBaseline(benchmark::State& state)
{
    const std::vector<ParticleSortEntry> source = UnsortedEntries();
    std::vector<uint32_t> keys(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        std::memcpy(&keys[i], &source[i].key, 4);
    for (auto _ : state) {
        // A fresh sorter each time, so that no order carries over from the previous run.
        RadixSorter sorter;
        sorter.Sort(keys.data(), uint32_t(keys.size()), false);
        benchmark::DoNotOptimize(sorter.Ranks());
    }
}
BENCHMARK(BM_RadixSorterBaseline)->Unit(benchmark::kMillisecond);

// A cube of 24 vertices (positions, normals, two UV sets) in a shared block the set holds.
SharedMeshData* CubeData()
{
    static SharedMeshData* shared = [] {
        SharedMeshData* block = SharedMeshData::Create();
        VertexData& vertices = block->vertexData;
        const uint32_t mask = (1u << VertexChannel::Position) | (1u << VertexChannel::Normal) |
                              (1u << VertexChannel::TexCoord0);
        vertices.ComputeLayout(CubeVertices, mask, 0, DefaultStreamMasks, DefaultChannelFormats);
        vertices.data = static_cast<uint8_t*>(MemAlloc(vertices.dataSize + 16, 32, Label14, 0));
        vertices.vertexCount = CubeVertices;
        std::memset(vertices.data, 0, vertices.dataSize + 16);
        for (uint32_t v = 0; v < CubeVertices; ++v) {
            float* position = reinterpret_cast<float*>(vertices.GetChannelData(VertexChannel::Position) +
                                                       v * vertices.GetChannelStride(VertexChannel::Position));
            position[0] = float(v % 2) - 0.5f;
            position[1] = float((v / 2) % 2) - 0.5f;
            position[2] = float((v / 4) % 2) - 0.5f;
        }
        return block;
    }();
    return shared;
}

void BM_MeshParticles(benchmark::State& state)
{
    EnsureMainThreadMemory();
    ParticleData& data = Store(MeshParticles);
    data.EnableRotationAxis();
    Prepared& prepared = Prepare(data, 0);
    ParticleDrawData& draw = prepared.draw;
    draw.renderSettings.appliedStreamMask = ParticleVertexStream::Position | ParticleVertexStream::Normal |
                                            ParticleVertexStream::Color;
    draw.renderSettings.uvStreamCount = 1;
    draw.renderSettings.vertexStride = 12 + 12 + 4 + 8;
    std::vector<uint16_t> cubeIndices(CubeIndices);
    for (uint32_t k = 0; k < CubeIndices; ++k)
        cubeIndices[k] = uint16_t(k % CubeVertices);
    ParticleMeshSet& set = draw.meshSet;
    set = ParticleMeshSet{};
    set.meshCount = 1;
    set.meshes[0] = ParticleMeshSet::Entry{CubeIndices, cubeIndices.data(), CubeData()};
    // 2730 particles fill a chunk (65520 vertices): eight chunks hold all 20,000.
    uint32_t chunks = 0;
    for (uint32_t end = 2730; end < MeshParticles + 2730 && chunks < ParticleMeshSet::MaxChunks; end += 2730) {
        const uint32_t particles = std::min(end, MeshParticles);
        set.chunkEndParticle[chunks] = particles;
        set.chunkEndVertex[chunks] = particles * CubeVertices;
        set.chunkEndIndex[chunks] = particles * CubeIndices;
        ++chunks;
    }
    set.chunkCount = uint16_t(chunks);
    std::vector<uint8_t> vertices(size_t(MeshParticles) * CubeVertices * draw.renderSettings.vertexStride);
    std::vector<uint16_t> indices(size_t(MeshParticles) * CubeIndices);
    for (auto _ : state) {
        ParticleMesh::GenerateSingleMesh(draw, data, prepared.scratch, vertices.data(), indices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vertices.size() + indices.size() * 2));
}
BENCHMARK(BM_MeshParticles)->Unit(benchmark::kMillisecond);

void BM_MeshMemsetBaseline(benchmark::State& state)
{
    std::vector<uint8_t> vertices(size_t(MeshParticles) * CubeVertices * 36);
    std::vector<uint16_t> indices(size_t(MeshParticles) * CubeIndices);
    for (auto _ : state) {
        std::memset(vertices.data(), 1, vertices.size());
        std::memset(indices.data(), 1, indices.size() * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vertices.size() + indices.size() * 2));
}
BENCHMARK(BM_MeshMemsetBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
