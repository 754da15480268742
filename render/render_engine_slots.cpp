#include "render/render_engine_slots.h"

#include "render/builtin_shader_settings.h"
#include "render/render_class_transfers.h"
#include "render/render_classes.h"
#include "render/renderer_scene.h"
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

}  // namespace

void InstallRenderEngineSlots()
{
    EngineSequenceSlots& slots = GetEngineSequenceSlots();
    slots.WarmUpShaderVariants = &WarmUp;
    slots.ClearRendererScene = &ClearScene;
    slots.WaitForScreenCaptureWriter = &ScreenCapture::WaitForWriter;
    GetFrameServiceSlots().GrabScreenCapture = &ScreenCapture::GrabPending;
}

void UninstallRenderEngineSlots()
{
    EngineSequenceSlots& slots = GetEngineSequenceSlots();
    slots.WarmUpShaderVariants = nullptr;
    slots.ClearRendererScene = nullptr;
    slots.WaitForScreenCaptureWriter = nullptr;
    GetFrameServiceSlots().GrabScreenCapture = nullptr;
    ScreenCapture::WaitForWriter();
    ScreenCapture::DropPendingRequest();
}

void InstallRenderLibrary()
{
    EngineSequenceSlots& libraries = GetEngineSequenceSlots();
    libraries.RegisterRenderClasses = &RegisterRenderClasses;
    libraries.RegisterRenderClassTransfers = &RegisterRenderClassTransfers;
    libraries.StartRender = &StartRender;
    libraries.StopRender = &StopRender;
}
