#pragma once
// Once per process, for the fuzz targets of the particle classes: logs and reports kept quiet,
// the object system with the core, runtime, render and particle classes, the message table and
// the classes' transfers registered, and a null graphics device.

#include <cstdarg>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "modules/particles/particles_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "runtime/runtime_classes.h"
#include "serialize/class_transfer_registration.h"

namespace ParticleClassesStartup {

inline bool QuietPrint(int32_t, const char*, va_list) { return false; }
inline void IgnoreReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

inline void StartOnce()
{
    static const bool started = [] {
        Log::SetPrintHook(&QuietPrint);
        Log::SetReportHook(&IgnoreReport);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        RegisterRenderClasses();
        ParticlesModule::RegisterClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        TypeRegistry::RunInitialise();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        RegisterRenderClassTransfers();
        ParticlesModule::RegisterTransfers();
        SetRealGraphicsDevice(CreateNullGraphicsDevice());
        return true;
    }();
    (void)started;
}

}  // namespace ParticleClassesStartup
