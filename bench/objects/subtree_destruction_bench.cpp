// Destroying a hierarchy of 50k objects (12500 entities in an 8-ary tree, each with a
// transform and three components) with DestroyEntityHierarchy, main-thread time per object,
// beside destroying the same hierarchy inline with NativeObject::Destroy (children first,
// destructor and free on the main thread). Target: at most 0.5 times the inline cost.
//
// This file sorts after send_message_bench.cpp, whose scene registers the core classes, so
// that the shared start-up finds them registered when both run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/objects/lifecycle_bench_support.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"

namespace {

constexpr uint32_t EntityCount = 12500;
constexpr uint32_t PlainComponentsPerEntity = 3;
constexpr uint32_t ObjectsPerEntity = PlainComponentsPerEntity + 2;  // the entity and its transform too
constexpr uint32_t Fanout = 8;

template <class T>
T* Make()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

// Entities in creation order; entity i hangs under entity (i - 1) / 8.
std::vector<Entity*> BuildHierarchy()
{
    std::vector<Entity*> entities;
    entities.reserve(EntityCount);
    for (uint32_t index = 0; index < EntityCount; ++index) {
        Entity* entity = Make<Entity>();
        entity->AddComponentInternal(Make<Transform>());
        for (uint32_t slot = 0; slot < PlainComponentsPerEntity; ++slot)
            entity->AddComponentInternal(Make<Component>());
        if (index > 0)
            Transform::SetParent(entity->GetTransform(), entities[(index - 1) / Fanout]->GetTransform(), 0);
        entities.push_back(entity);
    }
    entities[0]->Activate();
    return entities;
}

void BM_DestroyEntityHierarchy(benchmark::State& state)
{
    StartLifecycleBenchObjects();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Entity*> entities = BuildHierarchy();
        state.ResumeTiming();
        DestroyEntityHierarchy(entities[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * EntityCount * ObjectsPerEntity);
}
BENCHMARK(BM_DestroyEntityHierarchy)->Unit(benchmark::kMillisecond);

void BM_Baseline_InlineDestroyChildrenFirst(benchmark::State& state)
{
    StartLifecycleBenchObjects();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Entity*> entities = BuildHierarchy();
        state.ResumeTiming();
        // Every child has a larger index than its parent: from the back, children go first.
        for (auto entity = entities.rbegin(); entity != entities.rend(); ++entity) {
            for (uint32_t index = (*entity)->GetComponentCount(); index-- > 0;)
                NativeObject::Destroy((*entity)->GetComponentAtIndex(index));
            NativeObject::Destroy(*entity);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * EntityCount * ObjectsPerEntity);
}
BENCHMARK(BM_Baseline_InlineDestroyChildrenFirst)->Unit(benchmark::kMillisecond);

}  // namespace
