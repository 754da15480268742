#pragma once
// UICanvas (persistent id 223, base EnabledComponent): turns a transform subtree into a user
// interface surface. A canvas without an active ancestor canvas is a root; a nested one
// reads its root's settings through the parent chain, except where it overrides sorting or
// pixel snapping. A root draws as a screen overlay (mode 0), fitted in front of a camera
// (mode 1) or as scene geometry (mode 2); a mode-1 root whose camera no longer resolves reads
// as mode 0 everywhere.
//
// Linking: active canvases are kept by UICanvasManager, roots (and nested canvases that
// override sorting) in its ordered root list, the others in their parent's nested list.
// Canvases re-link on the hierarchy-changed message and on transform parent changes.
//
// Stored form (version 2), after the enabled component's fields: renderMode (i32),
// worldCamera (reference), planeDistance (float), pixelPerfect, receivesEvents,
// overrideSorting, overridePixelPerfect (bytes), sortingGridSize (float), alignment, then with
// meta flag 1: sortingLayerID (u32), sortingOrder (i16), targetDisplay (i8).
//
// Main thread only; the instruction list and batch data are shared with the batching jobs,
// whose fence is waited on before they change.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"
#include "modules/ui/canvas/ui_batch_data.h"
#include "modules/ui/canvas/ui_instruction_list.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"

class AnchoredTransform;
class Camera;
class Transform;

enum class UICanvasRenderMode : int32_t {
    ScreenSpaceOverlay = 0,
    ScreenSpaceCamera = 1,
    WorldSpace = 2,
};

class UICanvas : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 223;
    static constexpr int32_t ClassVersion = 2;
    // The default plane distance and reference pixels per unit.
    static constexpr float DefaultDistance = 100.0f;
    // The floor of the scale factor and reference pixels setters, and the floor applied to
    // the scale factor after loading.
    static constexpr float MinimumScale = 0.0001f;
    static constexpr float MinimumLoadedScale = 0.0001f;
    static constexpr float DefaultSortingGridSize = 0.1f;
    // A fitted root's pivot and anchors, the half factor of its centre and the factor from
    // orthographic size to view height.
    static constexpr float FittedPivot = 0.5f;
    static constexpr float FittedAnchor = 0.0f;
    static constexpr float HalfFactor = 0.5f;
    static constexpr float OrthographicHeightFactor = 2.0f;
    // The z a fitted overlay root may keep without being put back on the plane.
    static constexpr float FittedZTolerance = 0.001f;
    static constexpr float UnsetSiblingIndex = -1.0f;
    // Transform change bits of a fit: position, rotation, scale; and the parent change bit.
    static constexpr uint32_t PositionChanged = 0x1;
    static constexpr uint32_t RotationChanged = 0x2;
    static constexpr uint32_t ScaleChanged = 0x8;
    static constexpr uint32_t ParentChanged = 0x80;
    static constexpr uint32_t ChildrenChanged = 0x200;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    UICanvas(MemoryLabel label, CreateMode mode);
    ~UICanvas() override;

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- Root chain -----------------------------------------------------------------------------
    UICanvas* GetParentCanvas() const { return parent; }
    bool IsRoot() const { return parent == nullptr; }
    UICanvas* RootCanvas();
    UICanvasRenderMode RootRenderMode();
    float ScaleFactorRoot();
    float ReferencePixelsRoot();
    int32_t TargetDisplayRoot();
    float SortingGridSizeRoot();
    bool PixelPerfectRoot();
    int16_t SortingOrderRoot();
    uint32_t SortingLayerIdRoot();
    UICanvas* NearestSortingCanvas();
    Matrix4x4f RootTransform();
    // (x, y, width, height) of the root camera's pixel rectangle in mode 1, else of the canvas's
    // own target display.
    void GetRenderingDisplaySize(float (&out)[4]);
    // The pixel size of display d: the display's own for 0 < d < the display count, else the
    // main screen's.
    static void GetDisplaySize(int32_t display, int32_t& width, int32_t& height);
    // The root's camera when it resolves to a camera.
    Camera* ResolveCamera() const;

    // ---- Own fields -----------------------------------------------------------------------------
    UICanvasRenderMode GetRenderMode() const { return UICanvasRenderMode(renderMode); }
    int32_t GetWorldCameraId() const { return worldCamera.instanceId; }
    float GetPlaneDistance() const { return planeDistance; }
    bool GetPixelPerfect() const { return pixelPerfect != 0; }
    bool GetOverridePixelPerfect() const { return overridePixelPerfect != 0; }
    bool GetOverrideSorting() const { return overrideSorting != 0; }
    float GetScaleFactor() const { return scaleFactor; }
    float GetReferencePixelsPerUnit() const { return referencePixelsPerUnit; }
    float GetSortingGridSize() const { return sortingGridSize; }
    uint32_t GetSortingLayerId() const { return sortingLayerId; }
    int16_t GetSortingOrder() const { return sortingOrder; }
    int8_t GetTargetDisplay() const { return targetDisplay; }
    int16_t GetSortingLayerValue() const { return sortingLayerValue; }
    float GetSiblingIndex() const { return siblingIndex; }
    void SetSiblingIndex(float value) { siblingIndex = value; }
    const DynamicArray<UICanvas*>& NestedCanvases() const { return nested; }

    // ---- Setters (scripts reach them through the bindings) --------------------------------------
    void SetRenderMode(UICanvasRenderMode mode);
    void SetWorldCamera(int32_t cameraInstanceId);
    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);
    void SetPlaneDistance(float value);
    void SetSortingGridSize(float value);
    void SetPixelPerfect(bool value);
    void SetOverridePixelPerfect(bool value);
    void SetOverrideSorting(bool value);
    void SetSortingOrder(int16_t value);
    void SetSortingLayerId(uint32_t value);
    void SetSortingLayerName(const char* name);
    void SetTargetDisplay(int8_t value);

    // ---- Linking and ordering ---------------------------------------------------------------------
    void UpdateParent();
    void ApplyOverrideSorting();
    // Leaves the root or nested list, tells the subtree, forgets the parent and releases the
    // instruction list.
    void Detach();
    void OnTransformMessage(uint32_t changeBits);
    void OnHierarchyChanged();
    // After loading: the scale floor, the nesting repaired, a rect transform added when missing.
    void OnValidateRoot();
    static bool CompareRoots(UICanvas* a, UICanvas* b);
    static bool CompareNested(UICanvas* a, UICanvas* b);
    // Removes the nested canvas (nothing when absent); appends it once.
    void RemoveNested(UICanvas* child);
    void AppendNested(UICanvas* child);
    bool HasNested(const UICanvas* child) const;

    // ---- Fitting -----------------------------------------------------------------------------
    // Places a root of own mode 0 or 1 on its screen or before its camera.
    void FitRootToScreen(bool notify);
    // A mode-1 root in front of its camera; answers the change bits written (not sent).
    uint32_t PlaceCameraCanvas();
    void ApplyCameraPlacement();

    // Sends the settings-changed message to every entity of the canvas's subtree.
    void SendSettingsChanged();
    void MarkDirty(int16_t bits) { instructions.MarkDirty(bits); }
    // The canvas matrix of the instruction list, from the root's transform.
    void RecomputeCanvasMatrix();

    // ---- Instruction list (ui_canvas_instructions.cpp) ----------------------------------------
    // Gathers the list again when its dirty bit 4 is set, sorts the nested canvases and numbers
    // the renderers of the nearest sorting canvas's tree; then dirty bit 2.
    void RebuildInstructions();
    // Draw numbers for every attached slot of this canvas and, at their places, of the nested
    // canvases.
    void NumberInstructions(int32_t& counter);
    // The product of the group alphas from this canvas up to the root.
    float GroupAlpha();
    // The per-frame step of a root (recursing into its nested canvases): fitted when asked, the
    // list gathered again when marked, the dirty renderers synced, and the draw data rebuilt on
    // the job queue when marked.
    void UpdateBatches(bool fit);
    // 120 without a rect transform, else truncate(sorting grid size x its larger side), at least 1.
    int32_t MinimumGridCellSize();
    // Waits until the batching jobs no longer read the list and the fill has written the buffers.
    void WaitForBatches() { batchData.WaitForFill(); }
    // Marks the content bounds stale here and on every ancestor.
    void MarkBoundsDirty();
    // The batch data's bounds merged with every nested canvas's content bounds, in the root
    // canvas's space; cached until marked stale.
    MinMaxAABB ContentBounds();
    // The content bounds of the canvas when it is a root or overrides sorting, else of its
    // parent's sorting canvas.
    MinMaxAABB SortingCanvasBounds();

    // ---- Overlay drawing (ui_canvas_drawing.cpp) -----------------------------------------------
    // Ortho over the target display times the root's local-to-world matrix.
    Matrix4x4f OverlayMatrix();
    // Draws the batches group by group, nested canvases at their groups' places.
    void DrawOverlay();

    // ---- Camera submission (ui_canvas_submission.cpp) -------------------------------------------
    // One canvas draw node per draw group for the camera, nested canvases at their groups'
    // places; counter numbers the nodes (16-bit, wrapping). Unless force, a camera that is not
    // enabled and active gets nothing.
    void SubmitForCamera(Camera* camera, uint16_t& counter, bool force);
    // ((v + 32768) << 16) | (o + 32768) of the nearest sorting canvas's sorting layer value v and
    // sorting order o.
    uint32_t NodeSortKey();

    UIInstructionList& Instructions() { return instructions; }
    UIBatchData& BatchData() { return batchData; }

    // ---- Stored fields ----------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        EnabledComponent::Fields(visitor);
        visitor.Int32("renderMode", renderMode);
        visitor.Ref("worldCamera", "PPtr<Camera>", worldCamera);
        visitor.Float("planeDistance", planeDistance);
        visitor.UInt8("pixelPerfect", pixelPerfect);
        visitor.UInt8("receivesEvents", receivesEvents);
        visitor.UInt8("overrideSorting", overrideSorting);
        visitor.UInt8("overridePixelPerfect", overridePixelPerfect);
        visitor.Float("sortingGridSize", sortingGridSize);
        visitor.Align();
        visitor.UInt32("sortingLayerID", sortingLayerId, SortingFieldMetaFlags);
        visitor.Int16("sortingOrder", sortingOrder, SortingFieldMetaFlags);
        visitor.Int8("targetDisplay", targetDisplay, SortingFieldMetaFlags);
    }

private:
    static constexpr uint32_t SortingFieldMetaFlags = 1;

    AnchoredTransform* GetRectTransform() const;
    void CacheSortingLayerValue();
    void RefreshChangeCaches();
    void JoinPlace();
    void LeavePlace();
    void GatherInstructions(Transform* node, int32_t& counter);
    void DrawGroupPasses(const UIDrawGroup& group);
    void SubmitGroup(const UIDrawGroup& group, const Matrix4x4f& matrix, int32_t layer, Camera* camera, uint16_t counter);
    void AddNestedMarker(UICanvas* child);

    int32_t renderMode = int32_t(UICanvasRenderMode::WorldSpace);
    ObjectRef worldCamera;
    uint8_t overlayMatrixFlag = 1;
    Matrix4x4f overlayMatrix;
    UIInstructionList instructions;
    UIBatchData batchData;
    UICanvas* parent = nullptr;
    float siblingIndex = 0.0f;
    float scaleFactor = 1.0f;
    float referencePixelsPerUnit = DefaultDistance;
    uint8_t pixelPerfect = 0;
    uint8_t overridePixelPerfect = 0;
    uint8_t receivesEvents = 1;  // stored; no canvas operation reads it
    float planeDistance = DefaultDistance;
    uint32_t sortingLayerId = 0;
    int16_t sortingOrder = 0;
    int8_t targetDisplay = 0;
    uint8_t overrideSorting = 0;
    MinMaxAABB contentBounds = EmptyCanvasBounds();
    uint8_t boundsDirty = 1;
    float sortingGridSize = 0.0f;
    // Copies compared by OnLoaded with FieldsAnimated to detect edits.
    float cachedPlaneDistance = DefaultDistance;
    uint8_t cachedPixelPerfect = 0;
    uint8_t cachedOverrideSorting = 0;
    float cachedSortingGridSize = 0.0f;
    int16_t sortingLayerValue = 0;
    DynamicArray<UICanvas*> nested{CanvasArrayLabel};
};
