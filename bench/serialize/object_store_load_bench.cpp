// ObjectStore::LoadFileObjects of 100k small objects from one file, in fast mode and in
// per-id mode. Baseline in the same run: producing the same objects through their class
// factory and reading each with the stream context over the same ObjectFile's provider
// (ObjectFile::ReadObject), with no store. Targets: fast mode at most 1.5 times the
// baseline, per-id mode at most 2.5 times.

#include <benchmark/benchmark.h>

#include "bench/serialize/object_store_bench_support.h"

namespace {

constexpr uint32_t ObjectCount = BenchObjectCount;

BenchStore& Bench() { return SharedBenchStore(); }

void BM_Baseline_ProduceAndReadWithoutStore(benchmark::State& state)
{
    BenchStore& bench = Bench();
    ObjectFile* file = ObjectFile::Create();
    if (file->Open(bench.path.c_str(), nullptr, ObjectStore::ReadCacheBlockSize, 0, 0, 0, -1) != ObjectFileOpened) {
        state.SkipWithError("the object file does not open");
        file->Release();
        return;
    }
    std::vector<NativeObject*> objects;
    objects.reserve(ObjectCount);
    for (auto _ : state) {
        for (uint32_t index = 0; index < ObjectCount; ++index) {
            NativeObject* object =
                ProduceObject(&BenchRecord::typeRecord, int32_t(2 * index + 2), ObjectFile::ObjectLabel, CreateMode::ForLoading);
            FieldTree* tree = nullptr;
            bool byName = false;
            file->ReadObject(int64_t(index) + 1, ObjectFileReadMode::ForObjectStore, true, tree, byName, *object);
            objects.push_back(object);
        }
        state.PauseTiming();
        for (NativeObject* object : objects)
            NativeObject::DestructAndFree(object);
        objects.clear();
        state.ResumeTiming();
    }
    file->Release();
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(BM_Baseline_ProduceAndReadWithoutStore)->Unit(benchmark::kMillisecond);

void LoadFileObjects(benchmark::State& state, bool fast)
{
    BenchStore& bench = Bench();
    for (auto _ : state) {
        LoadProgress progress;
        if (bench.store->LoadFileObjects(bench.path, nullptr, nullptr, -1, fast, progress) != 0) {
            state.SkipWithError("the object file does not open");
            return;
        }
        state.PauseTiming();
        bench.DestroyEverything();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}

void BM_ObjectStore_LoadFileObjectsFast(benchmark::State& state) { LoadFileObjects(state, true); }
BENCHMARK(BM_ObjectStore_LoadFileObjectsFast)->Unit(benchmark::kMillisecond);

void BM_ObjectStore_LoadFileObjectsPerId(benchmark::State& state) { LoadFileObjects(state, false); }
BENCHMARK(BM_ObjectStore_LoadFileObjectsPerId)->Unit(benchmark::kMillisecond);

}  // namespace
