// Canvas record building with 1 and with 8 workers: one canvas of 2,000 renderers, each a mesh
// of 10 quads (20,000 quads), half of them over others, through the rebuild chain's record step
// on the main job queue (storage, the ranges' jobs and their combination), every material
// checked live as the chain checks it. Target: with 8 workers at most 0.25 times the one-worker time. The same with 20,000
// renderers shows how the building scales once the range rule allows more ranges than two.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/main_job_queue.h"
#include "bench/objects/lifecycle_bench_support.h"
#include "core/threads/job_queue.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/mesh/vertex_data.h"
#include "modules/ui/canvas/ui_record_jobs.h"
#include "objects/component.h"
#include "objects/native_object.h"

namespace {

constexpr int32_t RendererCount = 2000;
constexpr int32_t LargeRendererCount = 20000;
constexpr int32_t QuadsPerRenderer = 10;

SharedMeshData* TenQuadMesh()
{
    SharedMeshData* mesh = SharedMeshData::Create();
    uint32_t streams[VertexStreamCount];
    std::memcpy(streams, DefaultStreamMasks, sizeof(streams));
    mesh->vertexData.Resize(4 * QuadsPerRenderer, 1u << VertexChannel::Position, 0, streams, DefaultChannelFormats);
    for (uint16_t quad = 0; quad < QuadsPerRenderer; ++quad)
        for (uint16_t corner : {0, 1, 2, 2, 3, 0}) {
            const uint16_t index = uint16_t(quad * 4 + corner);
            mesh->indexBytes.PushBack(uint8_t(index));
            mesh->indexBytes.PushBack(uint8_t(index >> 8));
        }
    return mesh;
}

struct RecordScene {
    SharedMeshData* mesh = TenQuadMesh();
    std::vector<UIRenderInstruction> instructions;

    RecordScene()
    {
        StartLifecycleBenchObjects();
        const int32_t materials[2] = {MakeMaterialStandIn(), MakeMaterialStandIn()};
        instructions.resize(LargeRendererCount);
        uint32_t seed = 20261230;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int32_t i = 0; i < LargeRendererCount; ++i) {
            UIRenderInstruction& instruction = instructions[size_t(i)];
            // Even renderers tile the canvas; odd ones are dropped over them at random.
            const float x = i % 2 == 0 ? float((i / 2) % 40) * 48.0f : float(next() % 1900);
            const float y = i % 2 == 0 ? float((i / 2) / 40) * 21.0f : float(next() % 1060);
            instruction.meshData = mesh;
            mesh->Retain();
            instruction.activeCount = 1;
            instruction.materials[0] = materials[i % 2 == 0 ? 0 : next() % 2];
            instruction.submeshes[0].vertexCount = 4 * QuadsPerRenderer;
            instruction.submeshes[0].indexCount = 6 * QuadsPerRenderer;
            instruction.texture = 10 + i % 3;
            instruction.instructionIndex = i;
            instruction.matrix.SetTranslate(Vector3f(x, y, 0.0f));
            instruction.canvasBounds = MinMaxAABB(Vector3f(x, y, 0.0f), Vector3f(x + 44.0f, y + 20.0f, 0.0f));
            instruction.rect = RectFormsOfBounds(instruction.canvasBounds);
        }
    }
    // Any live object stands in for a material: the record builder asks only whether the id lives.
    static int32_t MakeMaterialStandIn()
    {
        NativeObject* object = ProduceObject(&Component::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        return object->GetInstanceId();
    }
};

RecordScene& TheScene()
{
    static RecordScene scene;
    return scene;
}

void BM_CanvasRecordBuilding(benchmark::State& state)
{
    RecordScene& scene = TheScene();
    UseMainJobQueueWorkers(int(state.range(0)), "canvas records");
    const int32_t renderers = int32_t(state.range(1));
    int32_t rangeCount = 0;
    UIRecordStorage storage;
    for (auto _ : state) {
        UIBatching::BuiltRecords built;
        JobFence fence;
        UIBatching::ScheduleRecordBuilding(fence, built, storage, scene.instructions.data(), renderers, true);
        fence.Sync();
        state.PauseTiming();
        rangeCount = built.segmentCount;
        UIBatching::ReleaseBuiltRecords(built);
        state.ResumeTiming();
    }
    state.counters["ranges"] = double(rangeCount);
    state.SetItemsProcessed(int64_t(state.iterations()) * renderers);
}
BENCHMARK(BM_CanvasRecordBuilding)
    ->ArgNames({"workers", "renderers"})
    ->Args({1, RendererCount})
    ->Args({8, RendererCount})
    ->Args({1, LargeRendererCount})
    ->Args({8, LargeRendererCount})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
