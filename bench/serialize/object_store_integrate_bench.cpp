// ObjectStore::Integrate of 100k complete entries whose OnLoaded is empty. Baseline in the
// same run: sorting the same ids and inserting the objects straight into the InstanceIdMap.
// Target: at most 2 times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/serialize/object_store_bench_support.h"

namespace {

constexpr uint32_t ObjectCount = BenchObjectCount;

BenchStore& Bench() { return SharedBenchStore(); }

void BM_Baseline_SortIdsAndInsertIntoInstanceIdMap(benchmark::State& state)
{
    Bench();
    std::vector<NativeObject*> objects;
    std::vector<int32_t> ids;
    for (uint32_t index = 0; index < ObjectCount; ++index) {
        // Ids in the scattered order a hash table hands them out.
        const int32_t id = int32_t(((index * 7919u) % ObjectCount) * 2 + 2);
        objects.push_back(ProduceObject(&BenchRecord::typeRecord, id, Label50, CreateMode::ForLoading));
        ids.push_back(id);
    }
    InstanceIdMap& map = *InstanceIdMap::Get();
    for (auto _ : state) {
        std::vector<int32_t> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        {
            ObjectLockScope lock;
            for (NativeObject* object : objects)
                map.Insert(object->GetInstanceId(), object);
        }
        benchmark::DoNotOptimize(sorted.data());
        state.PauseTiming();
        {
            ObjectLockScope lock;
            for (NativeObject* object : objects)
                map.Erase(object->GetInstanceId(), object);
        }
        state.ResumeTiming();
    }
    for (NativeObject* object : objects)
        NativeObject::DestructAndFree(object);
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_Baseline_SortIdsAndInsertIntoInstanceIdMap)->Unit(benchmark::kMillisecond);

void BM_ObjectStore_Integrate(benchmark::State& state)
{
    BenchStore& bench = Bench();
    for (auto _ : state) {
        state.PauseTiming();
        LoadProgress progress;
        bench.store->LoadFileObjects(bench.path, nullptr, nullptr, -1, false, progress);
        state.ResumeTiming();
        bench.store->LockLoad();
        bench.store->Integrate();
        bench.store->UnlockLoad();
        state.PauseTiming();
        bench.DestroyEverything();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_ObjectStore_Integrate)->Unit(benchmark::kMillisecond);

}  // namespace
