#pragma once
// UICanvasManager: the canvas module's one instance. It keeps the root canvases (and nested
// canvases that override sorting) in draw order, and per canvas the set of canvas renderers
// whose change bits are synced before the canvas is rebuilt.
//
// Created by the canvas class's Initialise callback and destroyed by its Cleanup. Main thread.

#include <cstdint>
#include <map>
#include <set>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"

class Camera;
class UICanvas;
class UICanvasRenderer;

// The camera lists RenderForAllCameras submits to: the render pipeline's first list (the
// off-screen cameras, rendered first) and its second (the on-screen ones).
namespace CaptureLists {
constexpr uint32_t OnscreenCameras = 1;
constexpr uint32_t OffscreenCameras = 2;
}  // namespace CaptureLists

class UICanvasManager {
public:
    static UICanvasManager* Get();
    static void Create();
    static void Destroy();

    // False (nothing) for a null canvas or one whose entity is inactive.
    bool AddDirty(UICanvas* canvas, UICanvasRenderer* renderer);
    void RemoveDirty(UICanvas* canvas, UICanvasRenderer* renderer);
    void DropCanvasSet(UICanvas* canvas);
    bool IsDirty(UICanvas* canvas, UICanvasRenderer* renderer) const;
    // The renderers of the canvas's set, each synced, then the set emptied.
    void SyncDirtyRenderers(UICanvas* canvas);

    // An overlay root goes before the first root of greater sorting order (equal orders keep
    // insertion order); any other is appended. Nothing when present.
    void InsertRoot(UICanvas* canvas);
    void RemoveRoot(UICanvas* canvas);
    void SortRoots();
    // The position among the roots, or the root count when absent.
    int32_t IndexOfRoot(const UICanvas* canvas) const;
    const DynamicArray<UICanvas*>& Roots() const { return roots; }
    // List dirty bit 4 on every root and every canvas nested below it.
    void MarkAllDirty();
    // Frame hook: every root fitted to its screen, without notices.
    void FitAllRoots();
    // Camera-step hooks: mode-1 roots placed before their cameras, then every root updated
    // (the script side's update first, while a script core runs).
    void PlaceCameraCanvases();
    void UpdateAllCanvases();
    // Per-display hook: cleared, sized, then every overlay root of the display drawn.
    void RenderOverlays(int32_t display);
    // Camera callback (list 34, before a one-shot render): every world root and every camera
    // root of this camera submitted to it, even while it is disabled.
    void RenderForCamera(Camera* camera);
    // Capture hooks: every camera and world root submitted to the enabled and active cameras of
    // the lists (CaptureLists bits): a world root to each, a camera root to its own camera.
    void RenderForAllCameras(uint32_t lists);

    // The global float property that tells canvas shaders whether they draw as an overlay.
    static constexpr const char* SpacePropertyName = "_CanvasSpace";
    static constexpr float OverlaySpaceValue = 0.0f;
    static constexpr float CameraSpaceValue = 1.0f;
    // The name under which the manager fills its frame hook slots.
    static constexpr const char* HookFiller = "canvases";

private:
    using RendererSet = std::set<UICanvasRenderer*, std::less<UICanvasRenderer*>, StlAllocator<UICanvasRenderer*, Label52>>;
    using DirtyMap = std::map<UICanvas*, RendererSet, std::less<UICanvas*>,
                              StlAllocator<std::pair<UICanvas* const, RendererSet>, Label52>>;

    DynamicArray<UICanvas*> roots{Label52};
    DirtyMap dirtySets;
};
