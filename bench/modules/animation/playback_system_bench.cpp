// The playback system's two hot paths beside their baselines in the same run:
// - stage evaluation: RunStage (2) over 10,000 started main-thread graphs of 10 plain nodes
//   each (a chain of eight with one branch, all weights 1), beside a plain recursive walk over
//   the same nodes calling the same virtual PrepareFrame without hash or entry bookkeeping.
//   Target: at most 1.2x the walk.
// - graph churn: 1,000 graphs of 10 connected nodes built, started, destroyed and applied at a
//   stage start per iteration, beside the same number of new and delete of blocks of the
//   nodes' and lists' sizes through glibc malloc. Target: at most 1.5x, with no system
//   allocation in the steady state once the pool has grown.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/memory/labelled_new.h"
#include "modules/animation/playback/graph_frame_data.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_node.h"
#include "modules/animation/playback/playback_output.h"
#include "modules/animation/playback/playback_system.h"

namespace {

constexpr int32_t GraphCount = 10000;
constexpr int32_t NodesPerGraph = 10;
constexpr int32_t ChurnGraphs = 1000;

uint64_t prepared = 0;

struct CountingNode : PlaybackNode {
    void PrepareFrame(const GraphFrameData&, PlaybackNode*) override { ++prepared; }
};

struct QuietOutput : PlaybackOutput {
    void GetStageCallbacks(DynamicArray<StageCallbackRequest>&) override {}
    void OnTopologyChanged(const GraphFrameData&, PlaybackNode*, int32_t) override {}
};

// Root <- n1 <- ... <- n8 (a chain), and a branch n9 on the root's second slot.
PlaybackNode* BuildTree()
{
    PlaybackNode* nodes[NodesPerGraph];
    for (PlaybackNode*& node : nodes)
        node = NewLabelled<CountingNode>(PlaybackLabels::Records);
    for (int32_t i = 1; i < NodesPerGraph - 1; ++i)
        PlaybackNode::Connect(nodes[i], nodes[i - 1], 0, -1);
    PlaybackNode::Connect(nodes[NodesPerGraph - 1], nodes[0], 0, -1);
    return nodes[0];
}

PlaybackGraph* StartMainThreadGraph(PlaybackNode* root, PlaybackOutput* output)
{
    PlaybackGraph* graph = NewLabelled<PlaybackGraph>(PlaybackLabels::Records);
    graph->AddOutput(root, output, -1, nullptr);
    graph->GetFrameData().threadSafe = 0;
    graph->Start();
    return graph;
}

void DestroyTree(PlaybackNode* root) { PlaybackSystem::Get()->RequestNodeDestroy(root); }

void PlainWalk(const GraphFrameData& frame, PlaybackNode* node, PlaybackNode* consumer)
{
    node->PrepareFrame(frame, consumer);
    for (int32_t i = 0; i < node->GetInputCount(); ++i)
        if (PlaybackNode* input = node->GetInput(i); IsPresentNode(input))
            PlainWalk(frame, input, node);
}

void BM_RunStageMainThreadGraphs(benchmark::State& state)
{
    PlaybackSystem::Create();
    QuietOutput output;
    std::vector<PlaybackNode*> roots;
    std::vector<PlaybackGraph*> graphs;
    for (int32_t g = 0; g < GraphCount; ++g) {
        roots.push_back(BuildTree());
        graphs.push_back(StartMainThreadGraph(roots.back(), &output));
    }
    for (auto _ : state)
        PlaybackSystem::Get()->RunStage(2);
    benchmark::DoNotOptimize(prepared);
    state.SetItemsProcessed(state.iterations() * GraphCount * NodesPerGraph);
    for (int32_t g = 0; g < GraphCount; ++g) {
        graphs[size_t(g)]->Destroy();
        DestroyTree(roots[size_t(g)]);
    }
    PlaybackSystem::Get()->RunStage(2);
    PlaybackSystem::DestroyInstance();
}
BENCHMARK(BM_RunStageMainThreadGraphs)->Unit(benchmark::kMillisecond);

void BM_RunStageBaselinePlainWalk(benchmark::State& state)
{
    PlaybackSystem::Create();
    std::vector<PlaybackNode*> roots;
    for (int32_t g = 0; g < GraphCount; ++g)
        roots.push_back(BuildTree());
    GraphFrameData frame;
    for (auto _ : state)
        for (PlaybackNode* root : roots)
            PlainWalk(frame, root, nullptr);
    benchmark::DoNotOptimize(prepared);
    state.SetItemsProcessed(state.iterations() * GraphCount * NodesPerGraph);
    for (PlaybackNode* root : roots)
        DestroyTree(root);
    PlaybackSystem::Get()->RunStage(2);
    PlaybackSystem::DestroyInstance();
}
BENCHMARK(BM_RunStageBaselinePlainWalk)->Unit(benchmark::kMillisecond);

void BM_GraphChurn(benchmark::State& state)
{
    PlaybackSystem::Create();
    QuietOutput output;
    std::vector<PlaybackNode*> roots(ChurnGraphs);
    std::vector<PlaybackGraph*> graphs(ChurnGraphs);
    for (auto _ : state) {
        for (int32_t g = 0; g < ChurnGraphs; ++g) {
            roots[size_t(g)] = BuildTree();
            graphs[size_t(g)] = StartMainThreadGraph(roots[size_t(g)], &output);
        }
        for (int32_t g = 0; g < ChurnGraphs; ++g) {
            graphs[size_t(g)]->Destroy();
            DestroyTree(roots[size_t(g)]);
        }
        PlaybackSystem::Get()->RunStage(0);
        // Once a frame, as the frame-time hook does.
        PlaybackSystem::GetPortListPool().Prefill();
    }
    state.SetItemsProcessed(state.iterations() * ChurnGraphs);
    PlaybackSystem::DestroyInstance();
}
BENCHMARK(BM_GraphChurn)->Unit(benchmark::kMillisecond);

// What one graph of the churn allocates: per node the node, its port block and the block's two
// lists; per graph the graph and its four lists, and the three request blocks.
void BM_GraphChurnBaselineMalloc(benchmark::State& state)
{
    constexpr size_t PerNode = 4;
    constexpr size_t PerGraph = 5 + 3;
    const size_t sizes[PerNode] = {sizeof(CountingNode), sizeof(PortListBlock), 4 * sizeof(PlaybackInputSlot),
                                   4 * sizeof(PlaybackOutputPort)};
    std::vector<void*> blocks(ChurnGraphs * (NodesPerGraph * PerNode + PerGraph));
    for (auto _ : state) {
        size_t next = 0;
        for (int32_t g = 0; g < ChurnGraphs; ++g) {
            for (int32_t n = 0; n < NodesPerGraph; ++n)
                for (size_t size : sizes)
                    blocks[next++] = std::malloc(size);
            blocks[next++] = std::malloc(sizeof(PlaybackGraph));
            for (size_t k = 1; k < PerGraph; ++k)
                blocks[next++] = std::malloc(16);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (void* block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * ChurnGraphs);
}
BENCHMARK(BM_GraphChurnBaselineMalloc)->Unit(benchmark::kMillisecond);

}  // namespace
