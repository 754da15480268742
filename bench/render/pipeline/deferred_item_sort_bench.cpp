// DeferredItemSort: the deferred geometry pass's sort job (SortDeferredItemsJob) over 100,000
// draw items with random layers, queues, materials, lightmaps and depths, beside the baseline
// StdSortDeferredOrder: std::sort with DeferredItemLess on a copy of the same items. Both start
// each iteration from the same shuffled copy (untimed). Target: at most 1.1 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/memory/memory_manager.h"
#include "render/deferred/deferred_item_order.h"
#include "render/render_node.h"

namespace {

// Compares two ways of sorting one fixed set of draw items, each item naming a node whose keys
// also take part in the data. The first call to Items() builds the set with a constant seed, and
// both benchmarks then share it read-only. Each iteration copies the items into a working vector
// with the clock paused, because the sort runs in place and would otherwise get sorted input from
// the second iteration on.
constexpr int32_t ItemCount = 100'000;
constexpr int32_t NodeCount = 5'000;

struct ItemSet {
    ItemSet()
    {
        std::mt19937 random(20261230);
        // Nodes come first because the items below refer to them by index, about 20 items to a
        // node.
        for (int32_t index = 0; index < NodeCount; ++index) {
            RenderNode& node = queue.Node(queue.AddNode());
            node.sortKey = 0x80008000u + uint32_t(random() % 3);
            // About a quarter of the nodes get 0xFFFF, the rest 0, 1 or 2.
            node.lightmapIndices[0] = uint16_t(random() % 4 == 0 ? 0xFFFF : random() % 3);
            if (random() % 10 == 0)
                node.staticBatch = StaticBatchInfo{uint16_t(random() % 8), 1};
        }
        items.resize(ItemCount);
        for (RenderPassItem& item : items) {
            item.nodeIndex = int32_t(random() % NodeCount);
            item.renderQueue = int16_t(2000 + (random() % 3) * 50);
            item.materialKey = int32_t(random() % 50);
            item.sortOrder = random() % 3;
            // Quarter steps from 0 down to -999.75, exact in float; 4,000 values over 100,000
            // items make many equal depths.
            item.sortKey = -float(random() % 4000) * 0.25f;
        }
    }

    RenderNodeQueue queue{LabelTempShared};
    std::vector<RenderPassItem> items;
};

const ItemSet& Items()
{
    static const ItemSet set;
    return set;
}

void DeferredItemSort(benchmark::State& state)
{
    const ItemSet& set = Items();
    std::vector<RenderPassItem> working;
    for (auto _ : state) {
        state.PauseTiming();
        working = set.items;
        // Filled after the copy, since the assignment can reallocate working and the record holds
        // raw pointers into it.
        auto* record = static_cast<DeferredSortJobRecord*>(
            MemAlloc(sizeof(DeferredSortJobRecord), alignof(DeferredSortJobRecord), LabelTempShared, 0));
        *record = DeferredSortJobRecord{working.data(), working.data() + working.size(), uint32_t(working.size()),
                                        true, &set.queue};
        state.ResumeTiming();
        SortDeferredItemsJob(record);
        benchmark::DoNotOptimize(working.data());
    }
    state.SetItemsProcessed(state.iterations() * ItemCount);
}
BENCHMARK(DeferredItemSort)->Unit(benchmark::kMillisecond);

void StdSortDeferredOrder(benchmark::State& state)
{
    const ItemSet& set = Items();
    // The node pointer stays valid for the whole run because the shared queue is const and gains
    // no nodes.
    const DeferredSortState sortState{true, set.queue.Nodes()};
    std::vector<RenderPassItem> working;
    for (auto _ : state) {
        state.PauseTiming();
        working = set.items;
        state.ResumeTiming();
        std::sort(working.begin(), working.end(),
                  [&sortState](const RenderPassItem& a, const RenderPassItem& b) { return DeferredItemLess(sortState, a, b); });
        benchmark::DoNotOptimize(working.data());
    }
    state.SetItemsProcessed(state.iterations() * ItemCount);
}
BENCHMARK(StdSortDeferredOrder)->Unit(benchmark::kMillisecond);

}  // namespace
