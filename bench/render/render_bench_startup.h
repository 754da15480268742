#pragma once
// The engine pieces a rendering benchmark stands on, started once per process in start-up
// order: the main thread's memory, the object system with the core and render classes (and a
// benchmark's own classes, registered beside them before the registry is finalised), the
// message table, the classes' initialise steps, then the render library.

#include "bench/main_thread_memory.h"
#include "core/containers/common_string_set.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/native_object_internal.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"

// registerClasses may be null; only the first call's is used.
inline void StartRenderBenchEngineOnce(void (*registerClasses)() = nullptr)
{
    static const bool started = [registerClasses] {
        EnsureMainThreadMemory();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRenderClasses();
        if (registerClasses != nullptr)
            registerClasses();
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
T* ProduceBenchObject()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}
