// Node preparation over 100,000 visible renderers of one registered kind with two materials
// each, beside its baseline.
//
// PrepareRenderNodes: the kind's job function builds each node where it stands (the renderer's
// data block copied, the two material entries looked up in memory and referenced), on the
// calling thread (Workers 0) and on 4 workers. The nodes are released between iterations,
// untimed. Baseline NodeBlockCopy: a memcpy of the same 100,000 data blocks, read from the
// renderers, into a node array. Target: at most 3 times the baseline on one thread.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "bench/render/nodes/node_bench_support.h"
#include "core/memory/block_bump_buffer.h"
#include "core/threads/job_queue.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/pipeline/render_node_kind_table.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"

namespace {

constexpr int32_t RendererCount = 100'000;

// Builds every node of the run in the job: nothing here needs the main thread.
void BuildInJob(NodePreparationChunk& chunk)
{
    const int32_t kind = chunk.KindAt(chunk.position);
    while (chunk.position < chunk.end && chunk.KindAt(chunk.position) == kind && chunk.outputIndex < chunk.outputEnd) {
        const RendererNode& part = *chunk.EntryAt(chunk.position)->node;
        RenderNode* node = new (&chunk.nodes[chunk.outputIndex]) RenderNode();
        part.CopyToRenderNode(0.0f, *node);
        if (part.PrepareMaterialsFromJob(*chunk.bumpBuffer, *node))
            ++chunk.outputIndex;
        ++chunk.position;
    }
}

struct PreparationScene {
    Shader shader;
    ShaderRuntime runtime;
    std::vector<RendererSceneEntry> entries;
    std::vector<int32_t> visible;
    NodePreparationInput input;

    PreparationScene()
    {
        StartNodeBenchEngineOnce();
        RegisterRenderNodeKind(BenchRenderer::Kind, &DefaultMainThreadPrepare, &BuildInJob, nullptr, nullptr);
        runtime.defaultProperties = BuildDefaultPropertySheet({});
        shader.SetRuntime(&runtime);
        Material* materials[2];
        for (Material*& material : materials) {
            material = ProduceForBench<Material>();
            material->SetShader(&shader);
            // Ready to draw, so that jobs take its shared data.
            material->AcquireSharedData()->Release();
        }
        entries.resize(RendererCount);
        visible.resize(RendererCount);
        for (int32_t index = 0; index < RendererCount; ++index) {
            BenchRenderer* renderer = ProduceForBench<BenchRenderer>();
            renderer->SetMaterialCount(2);
            renderer->SetMaterialRefAt(materials[0]->GetInstanceId(), 0);
            renderer->SetMaterialRefAt(materials[1]->GetInstanceId(), 1);
            entries[size_t(index)].node = &renderer->GetNode();
            visible[size_t(index)] = index;
        }
        input.sceneLists[0] = NodeSceneList{nullptr, entries.data(), RendererCount};
        input.visibleLists[0] = NodeVisibleList{visible.data(), RendererCount, RendererCount};
    }

    static PreparationScene& Get()
    {
        static PreparationScene scene;
        return scene;
    }
};

void PrepareNodes(benchmark::State& state)
{
    PreparationScene& scene = PreparationScene::Get();
    const int32_t workers = int32_t(state.range(0));
    if (workers > 0)
        JobQueue::CreateMain("Bench.Nodes", workers);
    RenderNodeQueue queue;
    for (auto _ : state) {
        PrepareRenderNodes(scene.input, NodePreparationFlag::CameraMain, queue);
        benchmark::DoNotOptimize(queue.Nodes());
        state.PauseTiming();
        if (queue.GetPreparedCount() != RendererCount)
            state.SkipWithError("not every renderer got its node");
        queue.Clear();
        state.ResumeTiming();
    }
    if (workers > 0)
        DestroyMainJobQueue();
    state.SetItemsProcessed(int64_t(state.iterations()) * RendererCount);
}
BENCHMARK(PrepareNodes)->ArgName("Workers")->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void NodeBlockCopy(benchmark::State& state)
{
    PreparationScene& scene = PreparationScene::Get();
    std::vector<RenderNode> nodes(RendererCount);
    for (auto _ : state) {
        for (int32_t index = 0; index < RendererCount; ++index) {
            const RendererNodeData& block = scene.entries[size_t(scene.visible[size_t(index)])].node->Data();
            std::memcpy(static_cast<void*>(&nodes[size_t(index)]), &block, sizeof(RendererNodeData));
        }
        benchmark::DoNotOptimize(nodes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RendererCount);
}
BENCHMARK(NodeBlockCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
