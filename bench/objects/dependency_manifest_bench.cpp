// DependencyManifest::GetAllDependencies on a 10,000-entry manifest with four dependencies
// per entry, beside the baseline: an iterative depth-first walk over
// std::vector<std::vector<int>> of the same graph into a std::set<int>, then the same name
// sort. Target: at most 2x the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/containers/common_string_set.h"
#include "core/text/format_string.h"
#include "objects/dependency_manifest.h"

namespace {

constexpr int32_t EntryCount = 10'000;
constexpr int32_t DependenciesPerEntry = 4;

int32_t DependencyOf(int32_t entry, int32_t slot) { return (entry * 7 + slot * 2503 + 1) % EntryCount; }

struct Graph {
    Graph() : manifest(LabelCoreRecords, CreateMode::ForLoading)
    {
        CommonStringSet::Create();
        for (int32_t entry = 0; entry < EntryCount; ++entry) {
            names.push_back(FormatString("assets/entry_%05d.asset", entry));
            manifest.entryNames.Insert(entry, InternedString()).second.Assign(names.back().c_str(), LabelString);
            DependencyManifest::EntryInfo& info = manifest.GetOrAddInfo(entry);
            std::vector<int>& edges = adjacency.emplace_back();
            for (int32_t slot = 0; slot < DependenciesPerEntry; ++slot) {
                info.dependencies.push_back(DependencyOf(entry, slot));
                edges.push_back(DependencyOf(entry, slot));
            }
        }
    }
    DependencyManifest manifest;
    std::vector<std::vector<int>> adjacency;
    std::vector<CoreString> names;
};

// Built once and kept to the end of the process: the manifest is never destroyed outside the
// object system, which this benchmark does not start.
Graph& TheGraph()
{
    static Graph* graph = new Graph;
    return *graph;
}

void BM_ManifestAllDependencies(benchmark::State& state)
{
    Graph& graph = TheGraph();
    DependencyManifest::NameList out;
    for (auto _ : state) {
        graph.manifest.GetAllDependencies("assets/entry_00000.asset", out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["reached"] = double(out.size());
}
BENCHMARK(BM_ManifestAllDependencies)->Unit(benchmark::kMillisecond);

void BM_Baseline_DepthFirstIntoStdSet(benchmark::State& state)
{
    Graph& graph = TheGraph();
    DependencyManifest::NameList out;
    for (auto _ : state) {
        out.clear();
        std::set<int> reached;
        std::vector<int> pending{0};
        while (!pending.empty()) {
            const int visiting = pending.back();
            pending.pop_back();
            for (const int dependency : graph.adjacency[size_t(visiting)])
                if (reached.insert(dependency).second)
                    pending.push_back(dependency);
        }
        reached.erase(0);
        for (const int index : reached)
            out.emplace_back(graph.names[size_t(index)]);
        std::sort(out.begin(), out.end());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["reached"] = double(out.size());
}
BENCHMARK(BM_Baseline_DepthFirstIntoStdSet)->Unit(benchmark::kMillisecond);

}  // namespace
