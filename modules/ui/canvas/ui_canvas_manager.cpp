/*
 * Drives the canvases through the frame. Create makes the single instance and fills the frame
 * hooks, whose plain functions forward to it: fitting the roots, placing camera canvases, updating
 * batches, then drawing overlays per display or submitting to cameras. These steps walk the list
 * of root canvases, and each root takes care of its nested ones. Beside that list a set of dirty
 * renderers is kept per canvas, filled by AddDirty and emptied by SyncDirtyRenderers during the
 * batch update.
 */
#include "modules/ui/canvas/ui_canvas_manager.h"

#include <algorithm>
#include <vector>

#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/pixel_rect.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_property_id.h"
#include "math/color.h"
#include "math/rect.h"
#include "runtime/frame_hook_table.h"
#include "modules/ui/bindings/ui_canvas_script_classes.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_canvas_renderer.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "render/camera/camera.h"
#include "render/camera/camera_registry.h"

namespace {

// Set by Create and cleared by Destroy; the hooks do nothing while it is null.
UICanvasManager* instance = nullptr;

constexpr uint32_t OverlayClearFlags = 4;
constexpr const char* ScreenParamsName = "eg_ScreenParams";

void FitAllRootsHook()
{
    if (instance != nullptr)
        instance->FitAllRoots();
}
void PlaceCameraCanvasesHook()
{
    if (instance != nullptr)
        instance->PlaceCameraCanvases();
}
void UpdateAllCanvasesHook()
{
    if (instance != nullptr)
        instance->UpdateAllCanvases();
}
void RenderOverlaysHook(int32_t display)
{
    if (instance != nullptr)
        instance->RenderOverlays(display);
}
// The capture pair runs the off-screen cameras' list first, then the on-screen one.
void RenderForOffscreenCamerasHook()
{
    if (instance != nullptr)
        instance->RenderForAllCameras(CaptureLists::OffscreenCameras);
}
void RenderForOnscreenCamerasHook()
{
    if (instance != nullptr)
        instance->RenderForAllCameras(CaptureLists::OnscreenCameras);
}
void RenderForCameraCallback(Camera* camera)
{
    if (instance != nullptr)
        instance->RenderForCamera(camera);
}

// Looks the id up at the time of use, so a camera that is gone from the map, or an id of another
// type of object, gives null.
Camera* ListedCamera(int32_t instanceId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* object = map != nullptr && instanceId != 0 ? map->Find(instanceId) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Camera::typeRecord) ? static_cast<Camera*>(object) : nullptr;
}

// The property is global to all shaders and keeps its value until set again, so each render method
// sets it before its canvases draw.
void SetSpaceProperty(float value)
{
    if (GlobalShaderProperties* globals = GlobalShaderProperties::Get())
        globals->sheet.SetFloat(ShaderPropertyNameToID(UICanvasManager::SpacePropertyName), value);
}

void MarkSubtreeDirty(UICanvas* canvas)
{
    canvas->MarkDirty(UIInstructionDirty::List);
    for (UICanvas* child : canvas->NestedCanvases())
        MarkSubtreeDirty(child);
}

}  // namespace

UICanvasManager* UICanvasManager::Get() { return instance; }

void UICanvasManager::Create()
{
    if (instance != nullptr)
        return;
    instance = NewLabelled<UICanvasManager>(Label52);
    FrameHookTable& table = FrameHookTable::Get();
    // HookFiller marks these entries as the canvas manager's, which lets Destroy clear them all
    // with one call.
    table.FillHook(FrameHookSlot::CanvasFitting, &FitAllRootsHook, HookFiller);
    table.FillHook(FrameHookSlot::CanvasFittingLate, &FitAllRootsHook, HookFiller);
    table.FillHook(FrameHookSlot::CanvasHook100, &PlaceCameraCanvasesHook, HookFiller);
    table.FillHook(FrameHookSlot::CanvasHook101, &UpdateAllCanvasesHook, HookFiller);
    table.FillDisplayHook(FrameHookSlot::DisplayPrepare, &RenderOverlaysHook, HookFiller);
    table.FillHook(FrameHookSlot::CanvasHook103, &RenderForOffscreenCamerasHook, HookFiller);
    table.FillHook(FrameHookSlot::CanvasHook102, &RenderForOnscreenCamerasHook, HookFiller);
    GlobalCallbacks::Get().Register<GlobalList::CameraWillRenderNow>(&RenderForCameraCallback);
}

void UICanvasManager::Destroy()
{
    if (instance == nullptr)
        return;
    // The hooks and the camera callback go first, since the instance pointer stays non-null until
    // after the deletion and their null test would not stop them.
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    GlobalCallbacks::Get().Unregister<GlobalList::CameraWillRenderNow>(&RenderForCameraCallback);
    DeleteLabelled(instance, Label52);
    instance = nullptr;
}

// Returns true only if the renderer was recorded; a null canvas or one on an inactive entity
// records nothing.
bool UICanvasManager::AddDirty(UICanvas* canvas, UICanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return false;
    Entity* entity = canvas->GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return false;
    dirtySets[canvas].insert(renderer);
    return true;
}

void UICanvasManager::RemoveDirty(UICanvas* canvas, UICanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    dirtySets[canvas].erase(renderer);
}

void UICanvasManager::DropCanvasSet(UICanvas* canvas) { dirtySets.erase(canvas); }

// Uses find instead of the index operator, so that asking about an unknown canvas adds no empty
// set.
bool UICanvasManager::IsDirty(UICanvas* canvas, UICanvasRenderer* renderer) const
{
    auto found = dirtySets.find(canvas);
    return found != dirtySets.end() && found->second.count(renderer) != 0;
}

void UICanvasManager::SyncDirtyRenderers(UICanvas* canvas)
{
    if (canvas == nullptr)
        return;
    auto found = dirtySets.find(canvas);
    if (found == dirtySets.end())
        return;
    // A sync never adds to the set it walks: renderers mark themselves only from operations.
    for (UICanvasRenderer* renderer : found->second)
        renderer->SyncInstructions();
    // Empties the set but keeps the canvas's entry for the next marks.
    found->second.clear();
}

// Camera and world canvases go to the end; an overlay canvas goes before the first root with a
// greater sorting order. A null canvas or one already listed changes nothing.
void UICanvasManager::InsertRoot(UICanvas* canvas)
{
    if (canvas == nullptr || IndexOfRoot(canvas) != int32_t(roots.Size()))
        return;
    if (canvas->RootRenderMode() != UICanvasRenderMode::ScreenSpaceOverlay) {
        roots.PushBack(canvas);
        return;
    }
    const int16_t order = canvas->SortingOrderRoot();
    uint32_t at = 0;
    // Equal orders are passed over, so a newcomer goes behind them: order 5 into 0, 5, 5, 9 lands
    // at index 3.
    while (at < roots.Size() && roots[at]->SortingOrderRoot() <= order)
        ++at;
    // The list grows first, so a failure returns before any entry has moved. The entries then
    // shift from the back, so that none is overwritten before it is copied.
    if (!roots.PushBack(canvas))
        return;
    for (uint32_t i = roots.Size() - 1; i > at; --i)
        roots[i] = roots[i - 1];
    roots[at] = canvas;
}

// For a canvas that is not a root this returns early and leaves its dirty set in place.
void UICanvasManager::RemoveRoot(UICanvas* canvas)
{
    const uint32_t at = uint32_t(IndexOfRoot(canvas));
    if (at == roots.Size())
        return;
    for (uint32_t i = at + 1; i < roots.Size(); ++i)
        roots[i - 1] = roots[i];
    roots.Resize(roots.Size() - 1);
    // The sets are keyed by canvas pointer, so the entry goes when the root leaves the list.
    DropCanvasSet(canvas);
}

// Reorders the whole list by CompareRoots, where InsertRoot places a single canvas by sorting
// order alone.
void UICanvasManager::SortRoots() { std::sort(roots.begin(), roots.end(), &UICanvas::CompareRoots); }

// Returns the list size, not -1, when the canvas is absent; InsertRoot and RemoveRoot test for
// that value.
int32_t UICanvasManager::IndexOfRoot(const UICanvas* canvas) const
{
    for (uint32_t i = 0; i < roots.Size(); ++i)
        if (roots[i] == canvas)
            return int32_t(i);
    return int32_t(roots.Size());
}

void UICanvasManager::MarkAllDirty()
{
    for (UICanvas* root : roots)
        MarkSubtreeDirty(root);
}

void UICanvasManager::FitAllRoots()
{
    for (uint32_t i = 0; i < roots.Size(); ++i)
        roots[i]->FitRootToScreen(false);
}

void UICanvasManager::PlaceCameraCanvases()
{
    for (uint32_t i = 0; i < roots.Size(); ++i)
        if (roots[i]->RootRenderMode() == UICanvasRenderMode::ScreenSpaceCamera)
            roots[i]->ApplyCameraPlacement();
}

void UICanvasManager::UpdateAllCanvases()
{
    // Script callbacks run before the batches are updated, so what they change is picked up in
    // this same pass.
    UICanvasScriptClasses::InvokeUpdate();
    // The size is read anew at every step, so the loop keeps to the list's current length.
    for (uint32_t i = 0; i < roots.Size(); ++i)
        roots[i]->UpdateBatches(false);
}

// Prepares the device for the whole display once, then draws the overlay roots of that display in
// list order, which makes the root order the draw order.
void UICanvasManager::RenderOverlays(int32_t display)
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return;
    const ColorRGBAf clear(0.0f, 0.0f, 0.0f, 0.0f);
    device->Clear(OverlayClearFlags, &clear, 1.0f, 0);
    int32_t width = 0;
    int32_t height = 0;
    UICanvas::GetDisplaySize(display, width, height);
    device->SetViewport(RoundRectToPixels(Rectf(0.0f, 0.0f, float(width), float(height))));
    int32_t screenParams = 0;
    // The size test also protects the divisions below from a zero width or height.
    if (width > 0 && height > 0 && FindBuiltinVector(ScreenParamsName, screenParams)) {
        float* vector = device->GetBuiltinValues().vectors[screenParams];
        vector[0] = float(width);
        vector[1] = float(height);
        // For a width of 1920 this is about 1.00052.
        vector[2] = 1.0f + 1.0f / float(width);
        vector[3] = 1.0f + 1.0f / float(height);
    }
    SetSpaceProperty(OverlaySpaceValue);
    for (uint32_t i = 0; i < roots.Size(); ++i) {
        UICanvas* root = roots[i];
        if (root->TargetDisplayRoot() == display && root->RootRenderMode() == UICanvasRenderMode::ScreenSpaceOverlay)
            root->DrawOverlay();
    }
}

// World canvases are submitted to any camera passed in, camera canvases only to the camera they
// resolve to, and overlays not at all.
void UICanvasManager::RenderForCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    SetSpaceProperty(CameraSpaceValue);
    // Declared outside the loop, so one counter serves all roots of this call.
    uint16_t counter = 0;
    for (uint32_t i = 0; i < roots.Size(); ++i) {
        UICanvas* root = roots[i];
        const UICanvasRenderMode mode = root->RootRenderMode();
        if (mode == UICanvasRenderMode::WorldSpace ||
            (mode == UICanvasRenderMode::ScreenSpaceCamera && root->RootCanvas()->ResolveCamera() == camera))
            root->SubmitForCamera(camera, counter, true);
    }
}

// Works root by root: each canvas goes to all its cameras before the next canvas starts. With both
// list bits set, the off-screen cameras come first.
void UICanvasManager::RenderForAllCameras(uint32_t lists)
{
    CameraRegistry* registry = GetCameraRegistry();
    if (registry == nullptr)
        return;
    SetSpaceProperty(CameraSpaceValue);
    uint16_t counter = 0;
    // Copies: a submission never changes the lists, but the roots' cameras are resolved anew.
    std::vector<int32_t> cameras;
    if ((lists & CaptureLists::OffscreenCameras) != 0)
        cameras = registry->GetOffscreenCameras();
    if ((lists & CaptureLists::OnscreenCameras) != 0)
        cameras.insert(cameras.end(), registry->GetOnscreenCameras().begin(), registry->GetOnscreenCameras().end());
    for (uint32_t i = 0; i < roots.Size(); ++i) {
        UICanvas* root = roots[i];
        const UICanvasRenderMode mode = root->RootRenderMode();
        if (mode == UICanvasRenderMode::ScreenSpaceOverlay)
            continue;
        // Resolved once per root. It stays null for world canvases, which match by mode instead.
        Camera* own = mode == UICanvasRenderMode::ScreenSpaceCamera ? root->RootCanvas()->ResolveCamera() : nullptr;
        for (int32_t id : cameras) {
            Camera* camera = ListedCamera(id);
            // The camera is known to be non-null here, so a camera canvas that resolves to no
            // camera matches nothing and is not submitted.
            if (camera != nullptr && (mode == UICanvasRenderMode::WorldSpace || camera == own))
                root->SubmitForCamera(camera, counter, false);
        }
    }
}

