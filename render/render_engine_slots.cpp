#include "render/render_engine_slots.h"

#include "core/services/slot_install_registry.h"
#include "render/builtin_shader_settings.h"
#include "render/renderers/render_class_transfers.h"
#include "render/render_classes.h"
#include "render/pipeline/renderer_scene.h"
#include "render/screen_capture.h"
#include "runtime/frame_service_slots.h"
#include "runtime/engine_sequence.h"

namespace {

void WarmUp(NativeObject* manager)
{
    if (manager != nullptr && manager->IsDerivedFrom(BuiltinShaderSettings::typeRecord))
        WarmUpShaderVariants(*static_cast<BuiltinShaderSettings*>(manager));
}

void ClearScene()
{
    if (RendererScene* scene = RendererScene::Get())
        scene->Clear();
}

void FindEmptyRenderFrameSlots(EmptySlotList& list)
{
    list.Expect(GetRenderFrameSlots().GrabScreenCapture, "GrabScreenCapture");
}

// The render library owns RenderFrameSlots: filled while the library runs (StartRender to
// StopRender).
const SlotRecordOwner renderFrameSlotsOwner{"RenderFrameSlots", "render", &UninstallRenderEngineSlots,
                                            &FindEmptyRenderFrameSlots};

}  // namespace

void InstallRenderEngineSlots()
{
    if (!RecordSlotInstall(renderFrameSlotsOwner))
        return;
    EngineSequenceSlots& slots = GetEngineSequenceSlots();
    slots.WarmUpShaderVariants = &WarmUp;
    slots.ClearRendererScene = &ClearScene;
    slots.WaitForScreenCaptureWriter = &ScreenCapture::WaitForWriter;
    GetRenderFrameSlots().GrabScreenCapture = &ScreenCapture::GrabPending;
}

void UninstallRenderEngineSlots()
{
    EngineSequenceSlots& slots = GetEngineSequenceSlots();
    slots.WarmUpShaderVariants = nullptr;
    slots.ClearRendererScene = nullptr;
    slots.WaitForScreenCaptureWriter = nullptr;
    GetRenderFrameSlots() = RenderFrameSlots{};
    ScreenCapture::WaitForWriter();
    ScreenCapture::DropPendingRequest();
    RecordSlotUninstall(renderFrameSlotsOwner);
}

void InstallRenderLibrary()
{
    EngineSequenceSlots& libraries = GetEngineSequenceSlots();
    libraries.RegisterRenderClasses = &RegisterRenderClasses;
    libraries.RegisterRenderClassTransfers = &RegisterRenderClassTransfers;
    libraries.StartRender = &StartRender;
    libraries.StopRender = &StopRender;
    // Its record is filled later, when RuntimeStartup starts the library.
    DeclareSlotOwner(renderFrameSlotsOwner);
}
