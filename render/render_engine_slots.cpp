/*
 * Connects the engine's frame loop and lower layers to the render library through records of
 * function pointers, so that those callers need no render types. InstallRenderLibrary comes first
 * and sets only the entries that register, start and stop the library. StartRender then calls
 * InstallRenderEngineSlots, which fills the working hooks, and StopRender calls
 * UninstallRenderEngineSlots, which empties them. Most hooks are small adapters that look up a
 * global object when called, and several do nothing when it is absent. The owner record ties the
 * install state to the uninstall function and to the check for empty slots.
 */
#include "render/render_engine_slots.h"

#include "core/services/slot_install_registry.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shaders/grab_textures.h"
#include "graphics/shaders/shader_reevaluation.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/texture_service_slots.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"
#include "objects/entity.h"
#include "render/lighting/light_probe_volume_manager.h"
#include "render/lighting/light_shader_setup.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/renderers/lod_group_manager.h"
#include "render/renderers/render_class_transfers.h"
#include "render/renderers/skinned_cloth_renderers.h"
#include "render/renderers/skinned_mesh_update.h"
#include "render/renderers/sprite.h"
#include "render/render_classes.h"
#include "render/pipeline/renderer_scene.h"
#include "render/screen_capture.h"
#include "render/splash/splash_frame.h"
#include "runtime/frame_service_slots.h"
#include "runtime/engine_sequence.h"
#include "runtime/runtime_service_slots.h"
#include "runtime/splash_screen.h"
#include "scripting/render_behaviour_slots.h"

namespace {

// The slot passes a plain NativeObject, so the type test is what makes the downcast valid. Null or
// an object of another class is ignored.
void WarmUp(NativeObject* manager)
{
    if (manager != nullptr && manager->IsDerivedFrom(BuiltinShaderSettings::typeRecord))
        WarmUpShaderVariants(*static_cast<BuiltinShaderSettings*>(manager));
}

// The scene exists only between StartRender and StopRender, so a call outside that span does
// nothing.
void ClearScene()
{
    if (RendererScene* scene = RendererScene::Get())
        scene->Clear();
}

// The frame's render lists start with the probe volumes brought up to date, so that every camera
// of the frame binds the same volume textures.
void PrepareRenderFrame()
{
    if (LightProbeVolumeManager* volumes = LightProbeVolumeManager::Get())
        volumes->Update();
    // Offscreen cameras render in this step, after the volumes are updated and through a different
    // slot from the display cameras.
    GetCameraRegistry()->RenderOffscreenCameras();
}

void RenderDisplayCameras(int32_t displayIndex) { GetCameraRegistry()->RenderDisplayCameras(displayIndex); }

// This hook and the next use the registry without a null check, so it has to exist for as long as
// the texture slots are filled.
void OnRenderSurfaceReleased(const RenderSurface* surface, const RenderTexture* texture)
{
    GetCameraRegistry()->OnSurfaceReleased(surface, texture);
}

void OnRenderTextureDestroyed(const RenderTexture* texture) { GetCameraRegistry()->OnRenderTextureDestroyed(texture); }

// Grab passes copy from the camera that is rendering.
bool CurrentCameraGrabView(GrabView& out)
{
    // Without a registry or a current camera the result is false and out keeps its old contents,
    // so callers must test the result before they read it.
    const CameraRegistry* registry = GetCameraRegistry();
    const Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    out.pixelRect = camera->GetRoundedPixelRect();
    out.wideFormat = camera->GetHDR();
    return true;
}

// Render targets bound for the current camera take its rounded pixel rect as their viewport.
bool CurrentCameraRects(RectInt* roundedPixelRect, Rectf* normalizedRect, bool* viewportFlag)
{
    // The three outputs are written only on success and must not be null then. With no camera
    // rendering they stay as the caller left them.
    const CameraRegistry* registry = GetCameraRegistry();
    const Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    *roundedPixelRect = camera->GetRoundedPixelRect();
    *normalizedRect = camera->GetNormalizedViewportRect();
    *viewportFlag = true;
    return true;
}

// The frame's one-frame renderers are no longer needed once every display is drawn.
void ClearOneFrameRenderers()
{
    // StopRender makes the same registry call directly, because by then this slot is empty.
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->ClearOneFrameRenderers();
}

void UpdateSceneVisibility()
{
    if (RendererScene* scene = RendererScene::Get())
        scene->UpdateVisibilityStates();
}

// The quality settings write the global LOD manager's bias and maximum level.
bool HasLodManager() { return LodGroupManager::Get() != nullptr; }

// With no manager the bias is dropped, not stored for later; HasLodManager lets the caller find
// out first.
void SetLodBias(float bias)
{
    if (LodGroupManager* manager = LodGroupManager::Get())
        manager->SetLodBias(bias);
}

void SetLodMaximumLevel(int32_t level)
{
    // A negative level becomes 0 before the cast. Otherwise -1 would turn into 4294967295 as an
    // unsigned maximum level.
    if (LodGroupManager* manager = LodGroupManager::Get())
        manager->SetMaximumLodLevel(uint32_t(level < 0 ? 0 : level));
}

// Script behaviours reach their camera's image-effect chain through these.
void* CameraOfEntity(Entity* entity)
{
    // The camera leaves as a void pointer, so script code can hold it without knowing the type.
    // Null means no entity or no camera on it.
    return entity != nullptr ? entity->QueryComponentByTypeRange(Camera::typeRecord) : nullptr;
}

void AddImageEffect(void* camera, const ImageEffectRecord& record)
{
    // The cast is unchecked: pass only a non-null pointer obtained from CameraOfEntity. The same
    // holds for RemoveImageEffect.
    static_cast<Camera*>(camera)->AddImageEffect(record);
}

void RemoveImageEffect(void* camera, const ImageEffectRecord& record)
{
    static_cast<Camera*>(camera)->RemoveImageEffect(record);
}

void FindEmptyRenderFrameSlots(EmptySlotList& list)
{
    // Each slot goes to the list with its name, so a gap can be reported by name. A new frame slot
    // is covered only once it has a line here.
    const RenderFrameSlots& slots = GetRenderFrameSlots();
    list.Expect(slots.GrabScreenCapture, "GrabScreenCapture");
    list.Expect(slots.PrepareRenderFrame, "PrepareRenderFrame");
    list.Expect(slots.DrawDisplay, "DrawDisplay");
    list.Expect(slots.DrawSplashFrame, "DrawSplashFrame");
    list.Expect(slots.RendererSceneUpkeep, "RendererSceneUpkeep");
    list.Expect(slots.RenderPipelineEndOfFrame, "RenderPipelineEndOfFrame");
    list.Expect(slots.RendererSceneEndFrame, "RendererSceneEndFrame");
    list.Expect(slots.ShaderProgramUpkeep, "ShaderProgramUpkeep");
}

// The render library owns RenderFrameSlots: filled while the library runs (StartRender to
// StopRender).
const SlotRecordOwner renderFrameSlotsOwner{"RenderFrameSlots", "render", &UninstallRenderEngineSlots,
                                            &FindEmptyRenderFrameSlots};

}  // namespace

void InstallRenderEngineSlots()
{
    // When the registry refuses the install, no slot is touched. The matching RecordSlotUninstall
    // is the last step of the uninstall.
    if (!RecordSlotInstall(renderFrameSlotsOwner))
        return;
    EngineSequenceSlots& slots = GetEngineSequenceSlots();
    slots.WarmUpShaderVariants = &WarmUp;
    slots.ClearRendererScene = &ClearScene;
    slots.WaitForScreenCaptureWriter = &ScreenCapture::WaitForWriter;
    RenderFrameSlots& frame = GetRenderFrameSlots();
    frame.GrabScreenCapture = &ScreenCapture::GrabPending;
    frame.DrawSplashScreen = &SplashDrawing::DrawRunningSplash;
    frame.DrawSplashFrame = &SplashDrawing::DrawFrame;
    SplashScreen::SetEngineLogoLookup(&SplashDrawing::FindBuiltinEngineLogo);
    frame.PrepareRenderFrame = &PrepareRenderFrame;
    frame.DrawDisplay = &RenderDisplayCameras;
    frame.RendererSceneUpkeep = &UpdateSceneVisibility;
    frame.RenderPipelineEndOfFrame = &PrepareSceneForRendering;
    frame.RendererSceneEndFrame = &ClearOneFrameRenderers;
    frame.ShaderProgramUpkeep = &ShaderReevaluationHook;
    // A lambda without captures converts to a plain function pointer, which is what the slot
    // holds. The pool is looked up on each call, since it may not exist yet.
    frame.AgeRenderTexturePool = [](int32_t maximumAge) {
        if (RenderTexturePool* pool = RenderTexturePool::Get())
            pool->AgeFreeList(maximumAge);
    };
    // The texture upload queue's frame step runs on the device, where it executes commands.
    frame.ProcessTextureUploads = [](int32_t sliceLimit, int32_t bufferLimit) {
        if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
            device->RunTextureUploadStep(sliceLimit, bufferLimit, 0);
    };
    TextureServiceSlots& textures = GetTextureServiceSlots();
    textures.RenderSurfaceReleased = &OnRenderSurfaceReleased;
    textures.RenderTextureDestroyed = &OnRenderTextureDestroyed;
    textures.CurrentCameraRects = &CurrentCameraRects;
    textures.MarkSpriteRenderDataDirty = &Sprite::MarkAllUVsDirty;
    textures.LightAttenuation = &LightAttenuation;
    // The grab view source and the engine logo lookup are set through functions, not records, so
    // the uninstall has to reset each of them separately.
    SetGrabViewSource(&CurrentCameraGrabView);
    RuntimeServiceSlots& runtime = GetRuntimeServiceSlots();
    runtime.HasLodManager = &HasLodManager;
    runtime.SetLodBias = &SetLodBias;
    runtime.SetLodMaximumLevel = &SetLodMaximumLevel;
    GetFrameServiceSlots().RunSkinningWork = &RunFrameSkinning;
    RenderBehaviourSlots& behaviours = GetRenderBehaviourSlots();
    behaviours.CameraOfEntity = &CameraOfEntity;
    behaviours.AddImageEffect = &AddImageEffect;
    behaviours.RemoveImageEffect = &RemoveImageEffect;
    InstallSkinnedClothRenderers();
}

void UninstallRenderEngineSlots()
{
    EngineSequenceSlots& slots = GetEngineSequenceSlots();
    // Only these three entries are cleared, not the whole record: it also holds the StartRender
    // and StopRender entries set by InstallRenderLibrary, which a later restart needs.
    slots.WarmUpShaderVariants = nullptr;
    slots.ClearRendererScene = nullptr;
    slots.WaitForScreenCaptureWriter = nullptr;
    // This record belongs to the render library alone, so it can be reset whole, and a newly added
    // frame slot is emptied without a line here.
    GetRenderFrameSlots() = RenderFrameSlots{};
    SplashScreen::SetEngineLogoLookup(nullptr);
    TextureServiceSlots& textures = GetTextureServiceSlots();
    textures.RenderSurfaceReleased = nullptr;
    textures.RenderTextureDestroyed = nullptr;
    textures.CurrentCameraRects = nullptr;
    textures.MarkSpriteRenderDataDirty = nullptr;
    textures.LightAttenuation = nullptr;
    SetGrabViewSource(nullptr);
    RuntimeServiceSlots& runtime = GetRuntimeServiceSlots();
    runtime.HasLodManager = nullptr;
    runtime.SetLodBias = nullptr;
    runtime.SetLodMaximumLevel = nullptr;
    GetFrameServiceSlots().RunSkinningWork = nullptr;
    RenderBehaviourSlots& behaviours = GetRenderBehaviourSlots();
    behaviours.CameraOfEntity = nullptr;
    behaviours.AddImageEffect = nullptr;
    behaviours.RemoveImageEffect = nullptr;
    UninstallSkinnedClothRenderers();
    // The textures go after the grab view source is reset, so no grab pass can get a camera view
    // through it any more.
    ReleaseGrabTextures();
    // Called directly because the slot for it was emptied above. The frame's grab slot is empty
    // too, so the frame loop starts no new capture while this waits, and a request still pending
    // is then dropped.
    ScreenCapture::WaitForWriter();
    ScreenCapture::DropPendingRequest();
    RecordSlotUninstall(renderFrameSlotsOwner);
}

void InstallRenderLibrary()
{
    // Only addresses are stored here and nothing of the library runs yet, so this can be called
    // before any render object exists.
    EngineSequenceSlots& libraries = GetEngineSequenceSlots();
    libraries.RegisterRenderClasses = &RegisterRenderClasses;
    libraries.RegisterRenderClassTransfers = &RegisterRenderClassTransfers;
    libraries.StartRender = &StartRender;
    libraries.StopRender = &StopRender;
    // Its record is filled later, when RuntimeStartup starts the library.
    DeclareSlotOwner(renderFrameSlotsOwner);
}
