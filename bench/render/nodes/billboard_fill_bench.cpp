// Billboard batches on the null device, beside their baseline.
//
// BillboardBatchFill: DrawBillboardBatch of 20,000 nodes of one 10-vertex, 12-index asset,
// on the calling thread (Workers 0) and with the fill jobs on 4 workers: the batch plan, the
// instance array, four batches of up to 6,553 instances and their ranges written into the
// device's dynamic geometry chunk (7.2 MB of 36-byte vertices and 0.48 MB of indices).
// Baseline MemcpyIntoChunk: memcpy of the same bytes into a chunk of the same buffer.
// Target: at most 2 times the baseline with 4 workers.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/main_thread_memory.h"
#include "core/memory/ref_counted_object.h"
#include "core/threads/job_queue.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "render/render_node.h"
#include "render/renderers/billboard_batcher.h"
#include "render/renderers/billboard_data.h"

namespace {

// Measures how fast billboard geometry reaches the null device's dynamic buffer, against a plain
// memory copy of equal size. Both benchmarks share one scene built on first use and write through
// the buffer of its device: one lets the batcher plan and fill, the other opens a single chunk by
// hand and copies into it. Each completed iteration ends with an untimed BeginFrame, so the next
// one starts on a new frame. Both report the same byte total, which makes their throughput figures
// directly comparable.
constexpr uint32_t NodeCount = 20'000;
constexpr uint32_t OutlineVertices = 10;
constexpr uint32_t OutlineIndices = 12;
constexpr size_t VertexBytes = size_t(NodeCount) * OutlineVertices * BillboardDrawing::VertexStride;
constexpr size_t IndexBytes = size_t(NodeCount) * OutlineIndices * sizeof(uint16_t);

// Each node's customData points into records, so that vector must keep its storage once the
// constructor has run; a resize would leave the pointers dangling.
struct Scene {
    GraphicsDevice* device = nullptr;
    BillboardData* data = nullptr;
    std::vector<BillboardNodeData> records = std::vector<BillboardNodeData>(NodeCount);
    std::vector<RenderNode> nodes = std::vector<RenderNode>(NodeCount);
    std::vector<uint32_t> order = std::vector<uint32_t>(NodeCount);

    Scene()
    {
        EnsureMainThreadMemory();
        device = CreateNullGraphicsDevice();
        SetThreadGraphicsDevice(device);
        data = CreateRefCounted<BillboardData>(LabelCoreRecords);
        data->vertices.Resize(OutlineVertices);
        for (uint32_t vertex = 0; vertex < OutlineVertices; ++vertex)
            data->vertices[vertex] = Vector2f(float(vertex) * 0.1f, float(vertex % 2));
        data->indices.Resize(OutlineIndices);
        // Stepping by 3 modulo 10 gives 0, 3, 6, 9, 2, 5, 8, 1, 4, 7, 0, 3: each index is below
        // the vertex count and each of the ten vertices is used.
        for (uint32_t index = 0; index < OutlineIndices; ++index)
            data->indices[index] = uint16_t((index * 3) % OutlineVertices);
        data->RecheckIndices();
        for (uint32_t node = 0; node < NodeCount; ++node) {
            records[node] = {data, 1.0f, 2.0f, float(node % 7), 0.0f, 0};
            nodes[node].customData = &records[node];
            // Integer division puts the nodes on a grid of 100 columns and 200 rows; node 12,345
            // lands at x 45, z 123.
            nodes[node].worldMatrix.SetTranslate(Vector3f(float(node % 100), 0.0f, float(node / 100)));
            order[node] = node;
        }
    }
    static Scene& Get()
    {
        static Scene scene;
        return scene;
    }
};

void BillboardBatchFill(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    const int32_t workers = int32_t(state.range(0));
    // With 0 workers no queue is made here, which is what keeps the fill on the calling thread.
    if (workers > 0)
        JobQueue::CreateMain("Bench.Billboards", workers);
    DynamicGeometryBuffer* buffer = scene.device->GetDynamicGeometryBuffer();
    for (auto _ : state) {
        DrawBillboardBatch(scene.nodes.data(), scene.order.data(), NodeCount, BillboardDrawing::ChannelMask);
        benchmark::ClobberMemory();
        state.PauseTiming();
        buffer->BeginFrame();
        state.ResumeTiming();
    }
    if (workers > 0)
        DestroyMainJobQueue();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(VertexBytes + IndexBytes));
}
// Wall time is needed because the calling thread's CPU time would leave out the work done on the
// job workers.
BENCHMARK(BillboardBatchFill)->ArgName("Workers")->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void MemcpyIntoChunk(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    DynamicGeometryBuffer* buffer = scene.device->GetDynamicGeometryBuffer();
    const std::vector<uint8_t> vertices(VertexBytes, 1);
    const std::vector<uint8_t> indices(IndexBytes, 2);
    // Dividing the byte totals back gives 200,000 vertices and 240,000 indices, all asked for in
    // one chunk.
    const uint32_t vertexCount = uint32_t(VertexBytes / BillboardDrawing::VertexStride);
    const uint32_t indexCount = uint32_t(IndexBytes / sizeof(uint16_t));
    for (auto _ : state) {
        ChunkHandle chunk;
        // Success alone is not enough: both pointers are checked too, since the copies below write
        // through them. The break is needed because SkipWithError does not leave the loop by
        // itself.
        if (!buffer->BeginChunk(BillboardDrawing::VertexStride, vertexCount, indexCount, GeometryTopology::Triangles,
                                chunk) ||
            chunk.vertices == nullptr || chunk.indices == nullptr) {
            state.SkipWithError("the chunk was refused");
            break;
        }
        std::memcpy(chunk.vertices, vertices.data(), VertexBytes);
        std::memcpy(chunk.indices, indices.data(), IndexBytes);
        buffer->EndChunk(chunk, vertexCount, indexCount);
        benchmark::ClobberMemory();
        state.PauseTiming();
        buffer->BeginFrame();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(VertexBytes + IndexBytes));
}
BENCHMARK(MemcpyIntoChunk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
