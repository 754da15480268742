/*
 * Gathers the binding tables of the graphics library and registers them with the script runtime in
 * one fixed order. AddToNativeBindingList only queues a callback; the tables are registered when
 * the module callbacks run that list. RegisterAll then enrols the render buffer layout, asks each
 * table function for its span and adds up the registered entries.
 */
#include "graphics/bindings/graphics_bindings.h"

#include "core/startup/module_callbacks.h"
#include "graphics/bindings/script_graphics_targets.h"

namespace {
// Drops the count that RegisterAll returns, so it can serve as a callback without a result.
void RegisterTables() { GraphicsBindings::RegisterAll(); }

using TableOfEntries = std::span<const NativeCallBinding> (*)();

// One table per line, in registration order: a new group appends its own line.
const TableOfEntries Tables[] = {
    &GraphicsBindings::ShaderGlobalEntries,
    &GraphicsBindings::ShaderEntries,
    &GraphicsBindings::QualitySettingsEntries,
    &GraphicsBindings::MaterialPropertyBlockEntries,
    &GraphicsBindings::MeshEntries,
    &GraphicsBindings::MeshCombineEntries,
    &GraphicsBindings::MaterialEntries,
    &GraphicsBindings::ShaderVariantSetEntries,
    &GraphicsBindings::ScreenEntries,
    &GraphicsBindings::SystemInfoEntries,
    &GraphicsBindings::ComputeShaderEntries,
    &GraphicsBindings::GraphicsBufferEntries,
    &GraphicsBindings::GeneratedMaterialEntries,
    &GraphicsBindings::TextureStaticEntries,
    &GraphicsBindings::TextureEntries,
    &GraphicsBindings::Texture2DEntries,
    &GraphicsBindings::CubemapEntries,
    &GraphicsBindings::TextureVolumeEntries,
    &GraphicsBindings::SparseTextureEntries,
    &GraphicsBindings::RenderTextureEntries,
    &GraphicsBindings::ImmediateDrawEntries,
    &GraphicsBindings::RenderBufferEntries,
    &GraphicsBindings::GraphicsTargetEntries,
};

}  // namespace

uint32_t GraphicsBindings::RegisterAll()
{
    // Enrolled ahead of the loop, so the layout is in place before any entry is registered.
    ScriptGraphics::RenderBufferLayout().Enrol();
    uint32_t count = 0;
    for (TableOfEntries table : Tables)
        count += RegisterNativeCallTable(table());
    return count;
}

void GraphicsBindings::AddToNativeBindingList()
{
    // Without module callbacks nothing is queued and nothing is reported.
    if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
        callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterTables);
}
