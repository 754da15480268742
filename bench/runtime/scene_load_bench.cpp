// Integration and scene loading through the runtime's operations.
//
// Integration: IntegrationQueue::Integrate with an unbounded budget over 100k waiting objects
// whose OnLoaded is empty. Baseline in the same run: ObjectStore::TryLockIntegration and
// ObjectStore::IntegrateOne called directly for the same ids in the same order. Target: at
// most 1.2 times the baseline.
//
// Scene load: SceneManager::LoadSceneNow of a scene file of 10k small objects (additive, so
// that no teardown is measured). Baseline in the same run: ObjectStore::LoadFile of the same
// file. Target: at most 1.5 times the baseline.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/serialize/object_store_bench_support.h"
#include "runtime/background_job_worker.h"
#include "runtime/integration_queue.h"
#include "runtime/scene_manager.h"

namespace {

constexpr uint32_t SceneObjectCount = 10000;

BenchStore& Bench() { return SharedBenchStore(); }

// Reads the whole benchmark file; its objects wait for integration. Their ids, in the order the
// store hands them to an integration queue.
std::vector<int32_t> LoadWaiting(BenchStore& bench, IntegrationQueue* queue)
{
    LoadProgress progress;
    bench.store->LoadFileObjects(bench.path, nullptr, nullptr, -1, false, progress);
    std::vector<int32_t> ids;
    ids.reserve(BenchObjectCount);
    bench.store->QueuePendingIntegrations(
        [](int32_t id, void* user) { static_cast<std::vector<int32_t>*>(user)->push_back(id); }, &ids);
    if (queue != nullptr) {
        for (const int32_t id : ids)
            queue->PushId(id);
    }
    return ids;
}

void BM_Baseline_TryLockAndIntegrateOne(benchmark::State& state)
{
    BenchStore& bench = Bench();
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<int32_t> ids = LoadWaiting(bench, nullptr);
        state.ResumeTiming();
        for (const int32_t id : ids) {
            if (bench.store->TryLockIntegration())
                bench.store->IntegrateOne(id);
        }
        state.PauseTiming();
        bench.DestroyEverything();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BenchObjectCount);
}
BENCHMARK(BM_Baseline_TryLockAndIntegrateOne)->Unit(benchmark::kMillisecond);

void BM_IntegrationQueue_Integrate(benchmark::State& state)
{
    BenchStore& bench = Bench();
    IntegrationQueue queue;
    for (auto _ : state) {
        state.PauseTiming();
        LoadWaiting(bench, &queue);
        state.ResumeTiming();
        benchmark::DoNotOptimize(queue.Integrate(0x7FFFFFFF));
        state.PauseTiming();
        bench.DestroyEverything();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BenchObjectCount);
}
BENCHMARK(BM_IntegrationQueue_Integrate)->Unit(benchmark::kMillisecond);

struct SceneFile {
    SceneFile() : path(WriteBenchObjectFile("scene_load_bench", BenchRecord::PersistentId, SceneObjectCount, 8)) {}
    ~SceneFile() { std::remove(path.c_str()); }
    std::string path;
};

SceneFile& Scene10k()
{
    Bench();
    static SceneFile file;
    return file;
}

void BM_Baseline_ObjectStoreLoadFile(benchmark::State& state)
{
    BenchStore& bench = Bench();
    const std::string& path = Scene10k().path;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.store->LoadFile(path));
        state.PauseTiming();
        bench.DestroyEverything();
        bench.store->ForgetFileIds(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SceneObjectCount);
}
BENCHMARK(BM_Baseline_ObjectStoreLoadFile)->Unit(benchmark::kMillisecond);

void BM_SceneManager_LoadSceneNow(benchmark::State& state)
{
    BenchStore& bench = Bench();
    const std::string& path = Scene10k().path;
    SceneManager::Create();
    SceneManager& manager = *SceneManager::Get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.LoadSceneNow("Assets/Bench.scene", path, "", Hash128{}, -1, 1));
        state.PauseTiming();
        manager.DropLoadedScenes();
        bench.DestroyEverything();
        bench.store->ForgetFileIds(path);
        state.ResumeTiming();
    }
    DestroyBackgroundJobWorker();
    SceneManager::Destroy();
    state.SetItemsProcessed(state.iterations() * SceneObjectCount);
}
BENCHMARK(BM_SceneManager_LoadSceneNow)->Unit(benchmark::kMillisecond);

}  // namespace
