// DestroyAllObjects over 100k objects (entities with their transforms, plain named objects and
// a few managers) beside the floor of the same work: one loop of NativeObject::DestroyInsideLock
// over every object under the global object lock. Target: at most 3 times the baseline.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/containers/common_string_set.h"
#include "files/file_system.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "runtime/engine_sequence.h"
#include "runtime/plugin_interface_registry.h"
#include "runtime/preload_data.h"
#include "serialize/object_store.h"

namespace {

constexpr int32_t EntityCount = 40000;      // each with a transform: 80k objects
constexpr int32_t PlainObjectCount = 20000;
constexpr int32_t ManagerSlots[] = {1, 7, 11, 12};

// The engine core, started once for the process.
void StartEngineOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    FileSystem::Create();
    CommonStringSet::Create();
    ObjectSystem::Startup();
    PluginInterfaceRegistry::Init();
    ObjectStore::Create();
    EngineCoreInit();
}

NativeObject* Produce(const TypeRecord& record)
{
    return ProduceObject(&record, 0, LabelCoreRecords, CreateMode::Normal);
}

void Populate()
{
    for (int32_t index = 0; index < EntityCount; ++index) {
        Entity* entity = static_cast<Entity*>(Produce(Entity::typeRecord));
        entity->AddComponentInternal(static_cast<Component*>(Produce(Transform::typeRecord)));
    }
    for (int32_t index = 0; index < PlainObjectCount; ++index)
        Produce(PreloadData::typeRecord);
    for (const int32_t slot : ManagerSlots)
        if (const TypeRecord* record = GlobalManagerTable::Get().slotTypes[slot])
            SetGlobalManager(slot, Produce(*record));
}

void BM_DestroyAllObjects(benchmark::State& state)
{
    StartEngineOnce();
    for (auto _ : state) {
        state.PauseTiming();
        Populate();
        state.ResumeTiming();
        DestroyAllObjects();
    }
    state.SetItemsProcessed(state.iterations() * (2 * EntityCount + PlainObjectCount));
}
BENCHMARK(BM_DestroyAllObjects)->Unit(benchmark::kMillisecond);

void BM_DestroyInsideLockLoopBaseline(benchmark::State& state)
{
    StartEngineOnce();
    std::vector<int32_t> ids;
    for (auto _ : state) {
        state.PauseTiming();
        Populate();
        ids.clear();
        for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
            ids.push_back(instanceId);
        for (int32_t slot = 0; slot < GlobalManagerTable::SlotCount; ++slot)
            SetGlobalManager(slot, nullptr);
        state.ResumeTiming();
        // Each id looked up again, as the passes do: an entity takes its components along.
        ObjectLock::Lock();
        for (const int32_t instanceId : ids)
            if (NativeObject* object = InstanceIdMap::Get()->Find(instanceId))
                NativeObject::DestroyInsideLock(object);
        ObjectLock::Unlock();
    }
    state.SetItemsProcessed(state.iterations() * (2 * EntityCount + PlainObjectCount));
}
BENCHMARK(BM_DestroyInsideLockLoopBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
