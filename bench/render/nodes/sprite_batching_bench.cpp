// Sprite batching over 10,000 quad sprites a frame, beside its baseline, in ns per sprite.
//
// SpriteBatchFill: what a frame's batch does per sprite on the CPU once the nodes exist: the
// batch plan (PlanSpriteBatches), the colour packing (per block, as each block's filler packs
// its tints) and the block fill (SpriteGeometryWriter through each sprite's world matrix into
// one destination, indices raised by their base vertex). Baseline TransformVerticesAlone:
// TransformVertices of the same 40,000 vertices (position and one copied 8-byte channel) alone.
// Target: within 1.5 times the baseline.
// The node build is measured by render_node_preparation_bench's kind runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/main_thread_memory.h"
#include "core/memory/labelled_new.h"
#include "graphics/vertex_transform.h"
#include "render/renderers/sprite_geometry.h"
#include "render/renderers/sprite_renderer_draw.h"

namespace {

constexpr uint32_t SpriteCount = 10'000;
constexpr uint32_t QuadVertices = 4;
constexpr uint32_t QuadIndices = 6;

struct Frame {
    SpriteGeometry* quad = nullptr;
    std::vector<Matrix4x4f> matrices = std::vector<Matrix4x4f>(SpriteCount);
    // As a batch's blocks keep them: r, g, b, a.
    std::unique_ptr<float[][4]> tints = std::make_unique<float[][4]>(SpriteCount);
    std::vector<uint32_t> vertexCounts = std::vector<uint32_t>(SpriteCount, QuadVertices);
    std::vector<uint32_t> indexCounts = std::vector<uint32_t>(SpriteCount, QuadIndices);
    std::vector<SpritePlacement> placements = std::vector<SpritePlacement>(SpriteCount);
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices = std::vector<uint16_t>(size_t(SpriteCount) * QuadIndices);

    Frame()
    {
        EnsureMainThreadMemory();
        quad = NewLabelled<SpriteGeometry>(Label68, Label68);
        const SpriteVertex corners[QuadVertices] = {
            {{-0.5f, 0.5f, 0}, {0, 1}}, {{0.5f, 0.5f, 0}, {1, 1}}, {{-0.5f, -0.5f, 0}, {0, 0}}, {{0.5f, -0.5f, 0}, {1, 0}}};
        const uint16_t triangles[QuadIndices] = {0, 1, 2, 2, 1, 3};
        for (const SpriteVertex& corner : corners)
            quad->vertices.PushBack(corner);
        for (uint16_t index : triangles)
            quad->indices.PushBack(index);
        for (uint32_t i = 0; i < SpriteCount; ++i) {
            matrices[i].SetTranslate(Vector3f(std::sin(float(i)), std::cos(float(i)), float(i % 13)));
            tints[i][0] = float(i % 7) / 7.0f;
            tints[i][1] = 0.5f;
            tints[i][2] = tints[i][3] = 1.0f;
        }
        vertices.resize(size_t(SpriteCount) * QuadVertices * SpriteVertexStride({}));
    }
};

Frame& Shared()
{
    static Frame frame;
    return frame;
}

void BM_SpriteBatchFill(benchmark::State& state)
{
    Frame& frame = Shared();
    const SpriteVertexLayout layout{};
    const uint32_t stride = SpriteVertexStride(layout);
    for (auto _ : state) {
        PlanSpriteBatches(frame.vertexCounts.data(), frame.indexCounts.data(), SpriteCount, frame.placements.data());
        uint8_t* vertices = frame.vertices.data();
        uint16_t* indices = frame.indices.data();
        uint32_t colorWords[SpriteBatching::SpritesPerBlock];
        const SpriteGeometryWriter writer(layout);
        for (uint32_t i = 0; i < SpriteCount; ++i) {
            const uint32_t inBlock = i % SpriteBatching::SpritesPerBlock;
            // Each block's filler packs its tints before its geometry.
            if (inBlock == 0)
                PackSpriteColors(&frame.tints[i], std::min(SpriteBatching::SpritesPerBlock, SpriteCount - i),
                                 colorWords);
            const uint32_t base = frame.placements[i].blockFirstVertex + inBlock * QuadVertices;
            writer.Write(*frame.quad, frame.matrices[i], colorWords[inBlock], vertices, indices, base);
            vertices += size_t(QuadVertices) * stride;
            indices += QuadIndices;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SpriteCount);
}
BENCHMARK(BM_SpriteBatchFill)->Unit(benchmark::kMicrosecond);

void BM_TransformVerticesAlone(benchmark::State& state)
{
    Frame& frame = Shared();
    std::vector<SpriteVertex> source(size_t(SpriteCount) * QuadVertices);
    for (uint32_t i = 0; i < SpriteCount; ++i)
        std::memcpy(&source[size_t(i) * QuadVertices], frame.quad->vertices.Data(), sizeof(SpriteVertex) * QuadVertices);
    VertexSourceDescriptor descriptor;
    descriptor.channels[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    descriptor.channels[VertexChannel::TexCoord0] = {0, 12, VertexChannelFormat::Float32, 2};
    descriptor.streams[0] = reinterpret_cast<const uint8_t*>(source.data());
    descriptor.strides[0] = sizeof(SpriteVertex);
    const uint32_t mask = (1u << VertexChannel::Position) | (1u << VertexChannel::TexCoord0);
    std::vector<uint8_t> out(source.size() * sizeof(SpriteVertex));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TransformVertices(out.data(), frame.matrices[0], descriptor, 0,
                                                   SpriteCount * QuadVertices, mask, 0, sizeof(SpriteVertex)));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SpriteCount);
}
BENCHMARK(BM_TransformVerticesAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
