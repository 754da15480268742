// One unreferenced-object collection over 100k live objects without a script runtime, in ns
// per object, beside one plain pass over the InstanceIdMap that reads each object's word
// (the floor of the gather step). Target: at most 8 times the pass.
//
// The scene: 25k entities made at run time, each with one component (the components are
// roots), and 50k persistent detached components held by retained-object handles (candidates
// that the retained-object listener marks). Nothing is unloaded, so every run sees the same
// scene.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/objects/lifecycle_bench_support.h"
#include "core/log/log.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/retained_objects.h"
#include "objects/unreferenced_object_collector.h"

namespace {

constexpr uint32_t EntityCount = 25000;
constexpr uint32_t RetainedCount = 50000;

template <class T>
T* Make()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

struct CollectionScene {
    std::vector<RetainedObjectHandle> handles;

    CollectionScene()
    {
        StartLifecycleBenchObjects();
        for (uint32_t index = 0; index < EntityCount; ++index)
            Make<Entity>()->AddComponentInternal(Make<Component>());
        handles.reserve(RetainedCount);
        for (uint32_t index = 0; index < RetainedCount; ++index) {
            Component* component = Make<Component>();
            component->SetPersistent(true);
            handles.emplace_back(component->GetInstanceId());
        }
    }
};

CollectionScene& TheScene()
{
    static CollectionScene scene;
    return scene;
}

void BM_UnreferencedObjectCollect(benchmark::State& state)
{
    TheScene();
    const uint32_t live = InstanceIdMap::Get()->Size();
    // The collection's two log lines per run would drown the benchmark's output.
    Log::SetPrintHook([](int32_t, const char*, va_list) { return false; });
    for (auto _ : state)
        UnreferencedObjectCollector::Collect();
    Log::SetPrintHook(nullptr);
    if (InstanceIdMap::Get()->Size() != live)
        state.SkipWithError("the collection unloaded objects of the scene");
    state.SetItemsProcessed(int64_t(state.iterations()) * live);
}
BENCHMARK(BM_UnreferencedObjectCollect)->Unit(benchmark::kMillisecond);

void BM_Baseline_InstanceIdMapWordPass(benchmark::State& state)
{
    TheScene();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
            sum += object->GetWord();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * InstanceIdMap::Get()->Size());
}
BENCHMARK(BM_Baseline_InstanceIdMapWordPass)->Unit(benchmark::kMillisecond);

}  // namespace
