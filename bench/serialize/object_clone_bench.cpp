// Cloning a hierarchy of 1000 entities with 4 components each (a transform and three parts
// that carry a value and a reference to another entity's part).
//
// Baseline: the structural copy alone, producing the same clones and waking them through
// the same load queue, without the data pass (no stream write, read or remap). Target: the
// full clone takes at most 3x the baseline.
//
// Each benchmark run starts the object model in the engine's start-up order and stops it
// again at its end, so that the object store benchmarks of this binary start from a clean
// process state.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/containers/common_string_set.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/message_table.h"
#include "objects/object_queries.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/clone_map.h"
#include "serialize/object_cloning.h"
#include "serialize/object_cloning_structure.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace {

constexpr uint32_t EntityCount = 1000;
constexpr uint32_t PartsPerEntity = 3;  // plus the transform
constexpr uint32_t Branching = 10;

class BenchPart : public Component {
public:
    static constexpr int32_t PersistentId = 344;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        ClassDescriptor descriptor;
        descriptor.base = &Component::typeRecord;
        descriptor.factory = &ConstructObject<BenchPart>;
        descriptor.name = "BenchPart";
        descriptor.persistentId = PersistentId;
        descriptor.size = int32_t(sizeof(BenchPart));
        descriptor.record = &typeRecord;
        TypeRegistry::RegisterClass(descriptor);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BenchPart(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    void TransferWrite(StreamWriteTransfer& context) override
    {
        context.Write32(uint32_t(value));
        context.Write32(uint32_t(other.instanceId));
    }
    void TransferRead(StreamReadTransfer& context) override
    {
        uint32_t word = 0;
        context.Read32(word);
        value = int32_t(word);
        context.Read32(word);
        other.instanceId = int32_t(word);
    }
    void TransferRemap(RemapTransfer& context) override { context.TransferObjectRef(other); }

    int32_t value = 0;
    ObjectRef other;
};

// The object model started as the engine starts it, with the source hierarchy: entity i is
// a child of entity (i - 1) / 10, and each part refers to the first part of its parent.
class CloneScene {
public:
    CloneScene()
    {
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        BenchPart::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable& table = MessageTable::Get();
        table.Initialise(NativeObject::typeRecord);
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        table.BuildMatrix();
        RegisterClassTransfers();

        std::vector<Transform*> transforms;
        std::vector<BenchPart*> firstParts;
        for (uint32_t i = 0; i < EntityCount; ++i) {
            Entity* entity =
                static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
            entity->SetName("Bench entity");
            Transform* transform = static_cast<Transform*>(
                ProduceObject(&Transform::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
            transform->Reset();
            entity->AddComponentInternal(transform);
            for (uint32_t part = 0; part < PartsPerEntity; ++part) {
                BenchPart* component = static_cast<BenchPart*>(
                    ProduceObject(&BenchPart::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
                component->value = int32_t(i * PartsPerEntity + part);
                if (i != 0)
                    component->other.instanceId = firstParts[(i - 1) / Branching]->GetInstanceId();
                entity->AddComponentInternal(component);
                if (part == 0)
                    firstParts.push_back(component);
            }
            entity->OnLoaded(LoadMode::MadeByCode);
            if (i != 0)
                Transform::SetParent(transform, transforms[(i - 1) / Branching], 0);
            transforms.push_back(transform);
        }
        root = transforms[0];
    }
    ~CloneScene()
    {
        DynamicArray<int32_t> ids(LabelTempArray);
        FindObjectIdsOfType(NativeObject::typeRecord, ids, false);
        for (const int32_t id : ids)
            DestroyObjectById(id);
        UnregisterClassTransfers();
        MessageTable::Get().Clear();
        TypeRegistry::RunCleanup();
        ObjectSystem::Teardown();
        CommonStringSet::Destroy();
    }
    CloneScene(const CloneScene&) = delete;
    CloneScene& operator=(const CloneScene&) = delete;

    Transform* root = nullptr;
};

// Destroys the clones of one iteration, outside the timing.
void DestroyClones(benchmark::State& state, CloneMap& map)
{
    state.PauseTiming();
    for (const CloneMapPair& pair : map)
        NativeObject::Destroy(pair.clone);
    map.Release();
    state.ResumeTiming();
}

void BM_Baseline_StructuralCopyAndWake(benchmark::State& state)
{
    CloneScene scene;
    for (auto _ : state) {
        CloneMap map;
        {
            ObjectLockScope lock;
            ObjectCloning::CloneTransformSubtree(*scene.root, nullptr, map);
        }
        map.Sort();
        NativeObject* clone = FinishClones(map.Find(scene.root->GetInstanceId()), map);
        benchmark::DoNotOptimize(clone);
        DestroyClones(state, map);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * EntityCount);
}
BENCHMARK(BM_Baseline_StructuralCopyAndWake)->Unit(benchmark::kMillisecond);

void BM_CloneHierarchy(benchmark::State& state)
{
    CloneScene scene;
    for (auto _ : state) {
        CloneMap map;
        NativeObject* clone = FinishClones(CloneObject(scene.root, nullptr, map), map);
        benchmark::DoNotOptimize(clone);
        DestroyClones(state, map);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * EntityCount);
}
BENCHMARK(BM_CloneHierarchy)->Unit(benchmark::kMillisecond);

}  // namespace
