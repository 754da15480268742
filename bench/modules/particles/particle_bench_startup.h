#pragma once
// Once per process, for every particle benchmark of the binary: the main thread's memory as
// start-up makes it, quiet logs, the object system with the core, runtime, render and particle
// classes, the message table and the global manager slots' types. Each benchmark file adds what
// only it needs after this.

#include <cstdarg>
#include <cstdint>

#include "bench/main_thread_memory.h"
#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "modules/particles/particles_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "runtime/runtime_classes.h"

namespace ParticleBenchStartup {

inline bool QuietPrint(int32_t, const char*, va_list) { return false; }

inline void StartClassesOnce()
{
    static const bool started = [] {
        EnsureMainThreadMemory();
        Log::SetPrintHook(&QuietPrint);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        RegisterRenderClasses();
        ParticlesModule::RegisterClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        MessageTable::Get().BuildMatrix();
        return true;
    }();
    (void)started;
}

}  // namespace ParticleBenchStartup
