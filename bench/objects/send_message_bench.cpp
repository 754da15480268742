// Entity::SendMessage to 10k entities of 8 components each, one of which listens, beside a
// hand-written loop over the same pairs that calls the listening component's handler
// directly (one class-index comparison per component: the lower bound).
// Target: at most 1.5 times the direct loop (the send's one multiply and one bit test per
// component).
//
// The scene registers the core classes and its two component classes and numbers the
// classes again, so it also runs after the reference benchmark of this binary (which
// starts the object system for a class of its own); this file sorts after that one, so its
// benchmarks run second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "objects/component.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/non_object_types.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"

namespace {

constexpr uint32_t EntityCount = 10000;
constexpr uint32_t ComponentsPerEntity = 8;
constexpr uint32_t ListenerSlot = 3;

template <class T>
void RegisterBenchComponent(const char* name, int32_t persistentId)
{
    ClassDescriptor descriptor;
    descriptor.base = &Component::typeRecord;
    descriptor.factory = &ConstructObject<T>;
    descriptor.name = name;
    descriptor.persistentId = persistentId;
    descriptor.size = sizeof(T);
    descriptor.record = &T::typeRecord;
    TypeRegistry::RegisterClass(descriptor);
}

class Listener : public Component {
public:
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Listener(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    int64_t sum = 0;
};

class Filler : public Component {
public:
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Filler(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

void ListenerHandler(NativeObject* receiver, int32_t, MessageData* data)
{
    static_cast<Listener*>(receiver)->sum += data->AsInteger();
}

struct Scene {
    std::vector<Entity*> entities;

    Scene()
    {
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterBenchComponent<Listener>("BenchListener", 310);
        RegisterBenchComponent<Filler>("BenchFiller", 311);
        TypeRegistry::Finalise();
        MessageTable& table = MessageTable::Get();
        table.Initialise(NativeObject::typeRecord);
        TypeRegistry::RunInitialise();
        table.RegisterHandler(Listener::typeRecord, TransformChangedMessage, &ListenerHandler,
                              GetNonObjectTypeRecord(NonObjectTypeId::Integer));
        TypeRegistry::RunPostInitialise();
        table.BuildMatrix();

        entities.reserve(EntityCount);
        for (uint32_t index = 0; index < EntityCount; ++index) {
            Entity* entity =
                static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
            for (uint32_t slot = 0; slot < ComponentsPerEntity; ++slot) {
                const TypeRecord* record = slot == ListenerSlot ? &Listener::typeRecord : &Filler::typeRecord;
                entity->AddComponentInternal(
                    static_cast<Component*>(ProduceObject(record, 0, LabelCoreRecords, CreateMode::Normal)));
            }
            entities.push_back(entity);
        }
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_Entity_SendMessage(benchmark::State& state)
{
    Scene& scene = TheScene();
    MessageData data = MessageData::Integer(GetNonObjectTypeRecord(NonObjectTypeId::Integer), 1);
    for (auto _ : state) {
        for (Entity* entity : scene.entities)
            entity->SendMessage(TransformChangedMessage, &data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * EntityCount * ComponentsPerEntity);
}
BENCHMARK(BM_Entity_SendMessage)->Unit(benchmark::kMicrosecond);

void BM_Baseline_DirectHandlerLoop(benchmark::State& state)
{
    Scene& scene = TheScene();
    MessageData data = MessageData::Integer(GetNonObjectTypeRecord(NonObjectTypeId::Integer), 1);
    const int32_t listenerIndex = Listener::typeRecord.classIndex;
    const int32_t messageId = TransformChangedMessage.id;
    // Called through its pointer, as every handler is: the loop saves the matrix, not the call.
    MessageHandler handler = &ListenerHandler;
    benchmark::DoNotOptimize(handler);
    for (auto _ : state) {
        for (Entity* entity : scene.entities) {
            for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
                const ComponentPair& pair = entity->GetComponentPair(index);
                if (pair.classIndex == listenerIndex)
                    handler(pair.component, messageId, &data);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * EntityCount * ComponentsPerEntity);
}
BENCHMARK(BM_Baseline_DirectHandlerLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
