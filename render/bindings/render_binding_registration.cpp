/*
 * Gathers the library's binding tables and hands their entries to the script runtime. At engine
 * start AddToNativeBindingList queues a callback; when the callback list runs, that callback calls
 * RegisterAll, which walks the tables in order and adds up the entries registered.
 */
#include "render/bindings/render_bindings.h"

#include "core/startup/module_callbacks.h"
#include "scripting/script_record_layout.h"

namespace {
// Drops RegisterAll's count, which gives the callback list a function without a result.
void RegisterTables() { RenderBindings::RegisterAll(); }

using TableOfEntries = std::span<const NativeCallBinding> (*)();

// One table per line, in registration order: a new group appends its own line.
const TableOfEntries Tables[] = {
    &RenderBindings::LightEntries,
    &RenderBindings::LightingSettingsEntries,
    &RenderBindings::LightProbeVolumeEntries,
    &RenderBindings::VisibilityGroupEntries,
    &RenderBindings::BuiltinShaderSettingsEntries,
    &RenderBindings::RendererEntries,
    &RenderBindings::RendererPlacementEntries,
    &RenderBindings::MeshHolderEntries,
    &RenderBindings::SkinnedMeshRendererEntries,
    &RenderBindings::PrimitiveEntries,
    &RenderBindings::LodGroupEntries,
    &RenderBindings::RenderSettingsEntries,
    &RenderBindings::ScreenCaptureEntries,
    &RenderBindings::RealtimeGIEntries,
    &RenderBindings::GIDebugViewEntries,
    &RenderBindings::CardAssetEntries,
    &RenderBindings::SystemInfoEntries,
    &RenderBindings::SpriteEntries,
    &RenderBindings::SpriteRendererEntries,
    &RenderBindings::PointLineRendererEntries,
    &RenderBindings::MotionTrailRendererEntries,
    &RenderBindings::ScreenElementEntries,
    &RenderBindings::ReflectionProbeEntries,
    &RenderBindings::ProjectorEntries,
    &RenderBindings::LayoutRectEntries,
    &RenderBindings::FlareSourceEntries,
    &RenderBindings::CameraEntries,
    &RenderBindings::CameraStereoEntries,
    &RenderBindings::CameraRenderEntries,
    &RenderBindings::CameraQueryEntries,
    &RenderBindings::GeometryEntries,
    &RenderBindings::GraphicsDrawEntries,
    &RenderBindings::CommandBufferEntries,
};

}  // namespace

uint32_t RenderBindings::RegisterAll()
{
    TextureDrawRecordLayout().Enrol();
    uint32_t count = 0;
    // The list holds functions, not spans, so each table is asked for only now and nothing depends
    // on the order in which static data is set up.
    for (TableOfEntries table : Tables)
        count += RegisterNativeCallTable(table());
    return count;
}

void RenderBindings::AddToNativeBindingList()
{
    // Without the module callbacks nothing is queued, and no error is reported here.
    if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
        callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterTables);
}
