#pragma once
// The engine pieces the node benchmarks need, started once per process in start-up order: the
// object system with the core and render classes (the benchmark's own renderer among them),
// then the render library.

#include <cstdint>

#include "bench/main_thread_memory.h"
#include "core/containers/common_string_set.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/native_object_internal.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "render/renderers/renderer.h"

// A renderer of kind 4, the kind the preparation benchmark registers.
class BenchRenderer final : public Renderer {
public:
    static constexpr uint32_t Kind = 4;
    static constexpr int32_t PersistentId = 9110;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<BenchRenderer, Renderer>("BenchRenderer"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BenchRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, Kind) {}
};

inline void StartNodeBenchEngineOnce()
{
    static const bool started = [] {
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRenderClasses();
        BenchRenderer::RegisterClass();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        StartRender();
        return true;
    }();
    (void)started;
}

template <class T>
T* ProduceForBench()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}
