#pragma once
// Once per process, for the fuzz targets and benchmarks of fonts: logs and reports kept quiet,
// the object system with the core, graphics and font classes (and the material, which fonts
// made at run time need), their transfers and the text module started; no graphics device. The
// system font folders are the given tree alone.

#include <cstdarg>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "graphics/materials/material.h"
#include "modules/text/font.h"
#include "modules/text/font_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/fonts/system_font_folders.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "serialize/class_transfer_registration.h"

namespace FontClassesStartup {

inline bool QuietPrint(int32_t, const char*, va_list) { return false; }
inline void IgnoreReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

inline void StartOnce(const char* systemFontTree)
{
    static const bool started = [systemFontTree] {
        Log::SetPrintHook(&QuietPrint);
        Log::SetReportHook(&IgnoreReport);
        SystemFontFolders::SetTreesForTests({CoreString(systemFontTree)});
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRenderClasses();
        FontModule::RegisterClasses();
        TypeRegistry::Finalise();
        FontModule::Init();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRenderClassTransfers();
        return true;
    }();
    (void)started;
}

}  // namespace FontClassesStartup
