// ObjectRef::Dereference of 1M random live ids in a map of 131072 objects, beside the same
// lookups in a raw google::dense_hash_map<int, void*> with IntegerHash (the same container:
// the upper bound) and in std::unordered_map<int, void*>.
// Target: at most 1.2 times the raw dense map, and faster than std::unordered_map.

#include <benchmark/benchmark.h>

#include <sparsehash/dense_hash_map>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/hash/integer_hash.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"

namespace {

// Times 1,048,576 id lookups per iteration in three ways, with the container as the main
// difference between the loops. Each benchmark builds its own Scene before its timed loop and the
// Scene destroys its objects on return, so neither cost is measured. The two baselines first copy
// the scene's id and pointer pairs into a local map, while ObjectRef::Dereference is given the id
// alone.
constexpr uint32_t ObjectCount = 131072;
constexpr uint32_t LookupCount = 1u << 20;

// Adds no state to NativeObject: the lookups need only live objects with ids.
class BenchObject : public NativeObject {
public:
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BenchObject(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
};

void RegisterBenchObject()
{
    // A Scene is built for every benchmark run, but the class must be registered once; the
    // static's initialiser runs on the first call only.
    static const bool registered = [] {
        ObjectSystem::Startup();
        ClassDescriptor descriptor;
        descriptor.base = &NativeObject::typeRecord;
        descriptor.factory = &ConstructObject<BenchObject>;
        descriptor.name = "BenchObject";
        // Kept apart from 310 and 311, which send_message_bench.cpp registers in the same
        // registry.
        descriptor.persistentId = 300;
        descriptor.size = sizeof(BenchObject);
        descriptor.record = &BenchObject::typeRecord;
        TypeRegistry::RegisterClass(descriptor);
        TypeRegistry::Finalise();
        return true;
    }();
    (void)registered;
}

// 131072 live objects and 1M ids drawn from theirs, for one benchmark run: the objects go
// with the scene, so later benchmarks of the binary do not find them.
struct Scene {
    std::vector<NativeObject*> objects;
    std::vector<int32_t> lookups;

    Scene()
    {
        RegisterBenchObject();
        objects.reserve(ObjectCount);
        for (uint32_t index = 0; index < ObjectCount; ++index)
            objects.push_back(ProduceObject(&BenchObject::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // The fixed seed makes each run pick the same sequence of object positions, so the three
        // benchmarks share one access pattern.
        std::mt19937 random(12345);
        // Both bounds are inclusive, hence ObjectCount - 1. With 1,048,576 draws over 131,072
        // objects, an object is looked up 8 times on average.
        std::uniform_int_distribution<uint32_t> pick(0, ObjectCount - 1);
        lookups.reserve(LookupCount);
        for (uint32_t index = 0; index < LookupCount; ++index)
            lookups.push_back(objects[pick(random)]->GetInstanceId());
    }
    ~Scene()
    {
        for (NativeObject* object : objects)
            DestroyObjectById(object->GetInstanceId());
    }
    // A copy would hold the same pointers, and its destructor would destroy the objects a second
    // time.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
};

void BM_ObjectRef_Dereference(benchmark::State& state)
{
    const Scene scene;
    for (auto _ : state) {
        // Summing the pointers uses every result, so the compiler cannot drop the lookups;
        // unsigned overflow just wraps.
        uintptr_t sum = 0;
        for (int32_t id : scene.lookups)
            sum += reinterpret_cast<uintptr_t>(ObjectRef::Dereference(id));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * LookupCount);
}
BENCHMARK(BM_ObjectRef_Dereference)->Unit(benchmark::kMillisecond);

void BM_Baseline_RawDenseHashMap(benchmark::State& state)
{
    const Scene scene;
    google::dense_hash_map<int, void*, IntegerHash> map(ObjectCount);
    // dense_hash_map requires the empty key before the first insert, and a reserved key must not
    // be inserted as an id.
    map.set_empty_key(-1);
    map.set_deleted_key(-2);
    for (NativeObject* object : scene.objects)
        map[object->GetInstanceId()] = object;
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (int32_t id : scene.lookups) {
            auto found = map.find(id);
            // The ids come from the objects that filled the map, so the zero for a miss is only a
            // guard.
            sum += found != map.end() ? reinterpret_cast<uintptr_t>(found->second) : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * LookupCount);
}
BENCHMARK(BM_Baseline_RawDenseHashMap)->Unit(benchmark::kMillisecond);

void BM_Baseline_StdUnorderedMap(benchmark::State& state)
{
    const Scene scene;
    std::unordered_map<int, void*> map;
    // Buckets for all the objects are made up front, so filling the map does not rehash.
    map.reserve(ObjectCount);
    for (NativeObject* object : scene.objects)
        map[object->GetInstanceId()] = object;
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (int32_t id : scene.lookups) {
            auto found = map.find(id);
            sum += found != map.end() ? reinterpret_cast<uintptr_t>(found->second) : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * LookupCount);
}
BENCHMARK(BM_Baseline_StdUnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace
