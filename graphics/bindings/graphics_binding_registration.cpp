#include "graphics/bindings/graphics_bindings.h"

#include <initializer_list>

#include "core/startup/module_callbacks.h"

namespace {
void RegisterTables() { GraphicsBindings::RegisterAll(); }
}  // namespace

uint32_t GraphicsBindings::RegisterAll()
{
    uint32_t count = 0;
    for (auto table : {ShaderGlobalEntries(), ShaderEntries(), QualitySettingsEntries(), MaterialPropertyBlockEntries(),
                        MeshEntries(), MeshCombineEntries(), MaterialEntries(),
                        ShaderVariantSetEntries(), ScreenEntries(), SystemInfoEntries(), ComputeShaderEntries(),
                        GraphicsBufferEntries(), GeneratedMaterialEntries(), TextureStaticEntries(),
                        TextureEntries(), Texture2DEntries(), CubemapEntries(), TextureVolumeEntries(),
                        SparseTextureEntries(), RenderTextureEntries()})
        count += RegisterNativeCallTable(table);
    return count;
}

void GraphicsBindings::AddToNativeBindingList()
{
    if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
        callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterTables);
}
