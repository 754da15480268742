#include "modules/text/font_module.h"

#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "modules/text/font.h"
#include "modules/text/font_library.h"
#include "modules/text/system_font_registry.h"
#include "modules/text/text_module_interface.h"
#include "serialize/transfer_rename.h"

namespace {

bool libraryCreated = false;

}  // namespace

void FontModule::StaticInit()
{
    Font::RegisterClass();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::ModuleInitialise>(&Init);
    callbacks->Register<ModuleList::ModuleShutdown>(&Cleanup);
}

void FontModule::Init()
{
    Font::RegisterTransfers();
    void* storage = MemAlloc(sizeof(TextModuleInterface), 16, Label34, AllocOptionAllowFailure);
    SetTextModuleInterface(storage != nullptr ? new (storage) TextModuleInterface() : nullptr);
}

void FontModule::Cleanup()
{
    TextModuleInterface* module = GetTextModuleInterface();
    if (module == nullptr)
        return;
    SetTextModuleInterface(nullptr);
    module->~TextModuleInterface();
    MemFree(module, Label34);
}

void FontModule::InitializeClass()
{
    if (!FontLibrary::Create())
        ReportAt("The font library could not be started: dynamic fonts draw no glyphs", ReportMode::Error);
    libraryCreated = true;
    TransferRename::RegisterRenamedField(GlyphRecord::TypeName, GlyphRecord::FormerAdvanceFieldName,
                                         GlyphRecord::AdvanceFieldName);
}

void FontModule::CleanupClass()
{
    if (libraryCreated)
        FontLibrary::Destroy();
    libraryCreated = false;
    SystemFontRegistry::Destroy();
}
