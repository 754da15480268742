// The render pass context over 10,000 nodes in runs of 16 batchable nodes (consecutive runs
// alternate between two batched callbacks, so each run is one batch), on the null device,
// beside its baseline.
//
// PassContextRuns: one BeginPass, then AddNode for every node and a final Flush; each batched
// callback draws its items through their draw callbacks, the per-node work of the baseline.
// The batched draws are counted (625 expected). Baseline DirectDrawCalls: a loop that calls
// each node's draw callback. Target: at most 1.2 times the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/render/nodes/node_bench_support.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/global_shader_properties.h"
#include "render/batched_node_draw.h"
#include "render/pipeline/render_pass_context.h"
#include "render/render_node.h"

namespace {

constexpr uint32_t NodeCount = 10'000;
constexpr uint32_t RunLength = 16;

uint64_t nodesDrawn = 0;
uint64_t batchedDraws = 0;

void DrawNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState*, uint32_t)
{
    nodesDrawn += nodes[nodeIndex].batchWord;
}

void DrawRun(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState&)
{
    ++batchedDraws;
    for (uint32_t item = 0; item < run.itemCount; ++item) {
        const uint32_t index = run.items[item].nodeIndex;
        nodes[index].draw(nodes, index, nullptr, run.items[item].submesh);
    }
}

void DrawRunToo(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& pass)
{
    DrawRun(nodes, run, pass);
}

struct PassScene {
    RenderNodeQueue queue;
    GraphicsDevice* device = nullptr;
    ShaderProgramParameters vertex;
    ShaderPass pass;
    Shader shader;
    MaterialSharedData* material = nullptr;
    GlobalShaderProperties globals;

    PassScene()
    {
        StartNodeBenchEngineOnce();
        device = CreateNullGraphicsDevice();
        SetThreadGraphicsDevice(device);
        pass.stages[0] = &vertex;
        shader.AddPass(&pass);
        material = MaterialSharedData::Create();
        queue.ReserveNodes(NodeCount);
        for (uint32_t index = 0; index < NodeCount; ++index) {
            RenderNode& node = queue.Node(index);
            node.draw = &DrawNode;
            node.batchedDraw = (index / RunLength) % 2 == 0 ? &DrawRun : &DrawRunToo;
            node.batchWord = RenderNodeBatchWord::Batchable;
        }
    }

    static PassScene& Get()
    {
        static PassScene scene;
        return scene;
    }
};

void PassContextRuns(benchmark::State& state)
{
    PassScene& scene = PassScene::Get();
    batchedDraws = 0;
    for (auto _ : state) {
        RenderPassContext context(nullptr, scene.queue, false, false);
        context.BeginPass(scene.globals, *scene.material, scene.shader, 0, RenderNodeBatchWord::Batchable, false,
                          RenderPassTraits{});
        for (uint32_t index = 0; index < NodeCount; ++index)
            context.AddNode(BatchItem{index, 0});
        context.Flush();
    }
    benchmark::DoNotOptimize(nodesDrawn);
    state.counters["batchedDraws"] = benchmark::Counter(double(batchedDraws) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * NodeCount);
}
BENCHMARK(PassContextRuns)->Unit(benchmark::kMicrosecond);

void DirectDrawCalls(benchmark::State& state)
{
    PassScene& scene = PassScene::Get();
    const RenderNode* nodes = scene.queue.Nodes();
    for (auto _ : state) {
        for (uint32_t index = 0; index < NodeCount; ++index)
            nodes[index].draw(nodes, index, nullptr, 0);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(nodesDrawn);
    state.SetItemsProcessed(int64_t(state.iterations()) * NodeCount);
}
BENCHMARK(DirectDrawCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
