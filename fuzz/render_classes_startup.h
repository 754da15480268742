#pragma once
// Once per process, for the fuzz targets of render-side stored classes: logs and reports kept
// quiet, the object system with the core and render classes and their transfers registered,
// and a null graphics device. StartRenderingOnce is the form for targets whose objects run in
// a started render system (cameras, renderers, canvases).

#include <cstdarg>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "fuzz/fuzz_log_capture.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/screen_manager.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "serialize/class_transfer_registration.h"

namespace RenderClassesStartup {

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
        RegisterRenderClasses();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRenderClassTransfers();
        SetRealGraphicsDevice(CreateNullGraphicsDevice());
        return true;
    }();
    (void)started;
}

// StartOnce's steps with the message table, the classes' post-initialise step, the render
// start-up and the headless screen; registerClasses and registerTransfers (either may be null)
// add a target's own classes beside the render ones and then their transfers. Reports are
// counted by the fuzz log, never printed. Call it from the target's own once-only start-up.
inline void StartRendering(void (*registerClasses)(), void (*registerTransfers)())
{
    FuzzLog::Capture();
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
    RegisterClassTransfers();
    RegisterRenderClassTransfers();
    if (registerTransfers != nullptr)
        registerTransfers();
    SetRealGraphicsDevice(CreateNullGraphicsDevice());
    ScreenManager::Create();
}

}  // namespace RenderClassesStartup
