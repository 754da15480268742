#include "render/bindings/render_bindings.h"

#include <initializer_list>

#include "core/startup/module_callbacks.h"

namespace {
void RegisterTables() { RenderBindings::RegisterAll(); }
}  // namespace

uint32_t RenderBindings::RegisterAll()
{
    uint32_t count = 0;
    for (auto table : {LightEntries(), LightingSettingsEntries(), LightProbeVolumeEntries(), VisibilityGroupEntries(),
                        BuiltinShaderSettingsEntries(), RendererEntries(), RendererPlacementEntries(),
                        MeshHolderEntries(), SkinnedMeshRendererEntries(), PrimitiveEntries(), LodGroupEntries(),
                        RenderSettingsEntries(), ScreenCaptureEntries(), RealtimeGIEntries(), GIDebugViewEntries(),
                        CardAssetEntries(), SystemInfoEntries(), SpriteEntries(), SpriteRendererEntries(),
                        PointLineRendererEntries(), MotionTrailRendererEntries(), ScreenElementEntries(),
                        ReflectionProbeEntries(), ProjectorEntries(), LayoutRectEntries(),
                        FlareSourceEntries()})
        count += RegisterNativeCallTable(table);
    return count;
}

void RenderBindings::AddToNativeBindingList()
{
    if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
        callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterTables);
}
