/*
 * Ties the text system to the engine's start and stop. StaticInit registers the classes and queues
 * Init, Cleanup and the script bindings as module callbacks. Init publishes the text module and
 * connects the generator cache to frame ageing, scene cleanup, atlas rebuilds and object teardown;
 * Cleanup takes those connections back before it destroys the module. InitializeClass and
 * CleanupClass bracket the FreeType library separately, with a file flag between them.
 */
#include "modules/text/font_module.h"

#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"
#include "modules/text/font.h"
#include "modules/text/font_library.h"
#include "modules/text/mesh_text.h"
#include "modules/text/screen_text.h"
#include "modules/text/system_font_registry.h"
#include "modules/text/text_bindings.h"
#include "modules/text/text_generator.h"
#include "modules/text/text_module.h"
#include "objects/object_queries.h"
#include "objects/object_ref.h"
#include "runtime/engine_sequence.h"
#include "runtime/frame_hook_table.h"
#include "serialize/transfer_rename.h"

namespace {

// Says that InitializeClass has run, not that FreeType started: it is set after a failed Create
// too, and Destroy then returns at once on the null library.
bool libraryCreated = false;
// Cleanup removes the frame hooks by this tag, so Init has to fill them under the same one.
constexpr const char* HookFiller = "fonts";

// After an atlas rebuild every generator's quads name old glyph places: the cache goes and every
// text mesh lays its text out again.
void RefreshTexts()
{
    TextGeneratorCache::Clear();
    // Ids are gathered first and resolved one by one, so an id that no longer leads to an object
    // is skipped.
    DynamicArray<int32_t> ids(LabelTempThread);
    FindObjectIdsOfType(MeshText::typeRecord, ids, false);
    for (int32_t id : ids)
        if (NativeObject* object = ObjectRef::Dereference(id))
            static_cast<MeshText*>(object)->ApplyToMesh();
}

// The object teardown reaches the text module through its interface, before the bulk passes
// destroy the generators' meshes under them.
void PrepareTeardown()
{
    if (TextModuleInterface* module = GetTextModuleInterface())
        module->ReleaseTextResources();
}

}  // namespace

void FontModule::RegisterClasses()
{
    Font::RegisterClass();
    MeshText::RegisterClass();
    ScreenText::RegisterClass();
}

void FontModule::RegisterTransfers()
{
    Font::RegisterTransfers();
    MeshText::RegisterTransfers();
    ScreenText::RegisterTransfers();
}

void FontModule::StaticInit()
{
    // Comes before the null check, so the classes are registered even when there are no module
    // callbacks to join.
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::ModuleInitialise>(&Init);
    callbacks->Register<ModuleList::ModuleShutdown>(&Cleanup);
    callbacks->Register<ModuleList::NativeBindingRegistration>(&TextBindings::RegisterAll);
}

void FontModule::Init()
{
    RegisterTransfers();
    void* storage = MemAlloc(sizeof(TextModule), 16, Label34, AllocOptionAllowFailure);
    // A failed allocation publishes null and start-up continues; PrepareTeardown and Cleanup both
    // test for that null.
    SetTextModuleInterface(storage != nullptr ? new (storage) TextModule() : nullptr);
    FrameHookTable::Get().FillHook(FrameHookSlot::TextCacheAging, &TextGeneratorCache::Age, HookFiller);
    GlobalCallbacks::Get().Register<GlobalList::SceneCleanupBegins>(&TextGeneratorCache::Clear);
    DynamicFont::SetTextRefreshHook(&RefreshTexts);
    GetEngineSequenceSlots().PrepareTextModuleTeardown = &PrepareTeardown;
}

void FontModule::Cleanup()
{
    TextGeneratorCache::Clear();
    DynamicFont::SetTextRefreshHook(nullptr);
    EngineSequenceSlots& sequence = GetEngineSequenceSlots();
    // The slot holds a single function, so it is emptied only while it still holds this module's
    // own.
    if (sequence.PrepareTextModuleTeardown == &PrepareTeardown)
        sequence.PrepareTextModuleTeardown = nullptr;
    GlobalCallbacks::Get().Unregister<GlobalList::SceneCleanupBegins>(&TextGeneratorCache::Clear);
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    TextModuleInterface* module = GetTextModuleInterface();
    if (module == nullptr)
        return;
    // Withdrawn before the destructor runs, so that code reached during destruction gets null from
    // the getter and not a half-destroyed module.
    SetTextModuleInterface(nullptr);
    // The module was built by placement new in MemAlloc storage, so it is destroyed by hand and
    // its block returned under the same label; delete would go to a different allocator.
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
