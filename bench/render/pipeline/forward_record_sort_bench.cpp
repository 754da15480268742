// RecordSort: the forward pass's sort of 100,000 draw records (SortForwardRecords, the opaque and
// the transparent order) beside the baseline StdSortSameOrder: std::sort of the same records
// with the same comparison. Both start each iteration from the same shuffled copy (untimed).
// Target: at most 1.1 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "render/pipeline/forward_record_order.h"
#include "render/render_node.h"

namespace {

constexpr int32_t RecordCount = 100'000;

// Items of 2,000 nodes over a few queues, sort keys, materials and lightmaps, one or two passes
// each, as a forward opaque or transparent list gives them.
struct RecordSet {
    RecordSet()
    {
        std::mt19937 random(20261229);
        nodes.resize(2000);
        for (RenderNode& node : nodes) {
            node.sortKey = 0x80008000u + uint32_t(random() % 2);
            node.lightmapIndices[0] = uint16_t(random() % 4 == 0 ? 0xFFFF : random() % 3);
        }
        while (records.size() < size_t(RecordCount)) {
            RenderPassItem item;
            item.nodeIndex = int32_t(random() % nodes.size());
            item.renderQueue = int16_t(2000 + (random() % 4) * 100);
            item.sortKey = -float(random() % 4000) * 0.25f;
            item.materialKey = int32_t(random() % 50);
            item.materialIndex = int16_t(random() % 2);
            item.sortOrder = random() % 3;
            items.push_back(item);
            const uint32_t passes = 1 + random() % 2;
            for (uint32_t pass = 0; pass < passes && records.size() < size_t(RecordCount); ++pass)
                records.push_back(ForwardDrawRecord{nullptr, int32_t(items.size() - 1),
                                                    pass | (pass == 0 ? ForwardRecordBit::FirstPass : 0u)});
        }
        std::shuffle(records.begin(), records.end(), random);
    }
    ForwardSortState State() const { return ForwardSortState{items.data(), nodes.data(), true}; }

    std::vector<RenderNode> nodes;
    std::vector<RenderPassItem> items;
    std::vector<ForwardDrawRecord> records;
};

const RecordSet& Records()
{
    static const RecordSet set;
    return set;
}

void RecordSort(benchmark::State& state)
{
    const RecordSet& set = Records();
    const bool opaque = state.range(0) != 0;
    std::vector<ForwardDrawRecord> working;
    for (auto _ : state) {
        state.PauseTiming();
        working = set.records;
        state.ResumeTiming();
        SortForwardRecords(working.data(), working.data() + working.size(), set.State(), opaque);
        benchmark::DoNotOptimize(working.data());
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(RecordSort)->Arg(1)->Arg(0)->ArgName("opaque")->Unit(benchmark::kMillisecond);

void StdSortSameOrder(benchmark::State& state)
{
    const RecordSet& set = Records();
    const bool opaque = state.range(0) != 0;
    const ForwardSortState sortState = set.State();
    std::vector<ForwardDrawRecord> working;
    for (auto _ : state) {
        state.PauseTiming();
        working = set.records;
        state.ResumeTiming();
        std::sort(working.begin(), working.end(), [&](const ForwardDrawRecord& a, const ForwardDrawRecord& b) {
            return opaque ? ForwardOpaqueLess(sortState, a, b) : ForwardTransparentLess(sortState, a, b);
        });
        benchmark::DoNotOptimize(working.data());
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(StdSortSameOrder)->Arg(1)->Arg(0)->ArgName("opaque")->Unit(benchmark::kMillisecond);

}  // namespace
