/*
 * Keeps canvases linked to one another, answers inherited settings by walking the parent chain,
 * and fits screen-space roots to a display or camera. Hierarchy and transform messages end in
 * UpdateParent, which takes the canvas out of its old list, changes the parent and enters it in
 * the new one. The two lists are the manager's roots and the parent's nested array; parent and
 * overrideSorting decide between them, so leaving must still see the values used for joining.
 * Setters and animated loads share the cached field copies, then mark the instruction list dirty,
 * re-sort the roots or broadcast to the subtree. Fitting writes the transform first and sends one
 * change message at the end.
 */
#include "modules/ui/canvas/ui_canvas.h"

#include <cmath>

#include "graphics/texture/screen_manager.h"
#include "math/float_functions.h"
#include "math/quaternion.h"
#include "math/rect.h"
#include "modules/ui/canvas/ui_canvas_default_materials.h"
#include "modules/ui/canvas/ui_canvas_manager.h"
#include "modules/ui/canvas/ui_canvas_renderer.h"
#include "objects/class_message_handlers.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/tag_layer_manager.h"
#include "objects/transform/anchored_transform.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

constexpr float DegreesToRadians = 3.14159265358979323846f / 180.0f;

// Answers null for a component without an entity, so test the result before using it.
Transform* TransformOf(const Component* component)
{
    Entity* entity = component->GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

UICanvas* CanvasOn(const Transform* transform)
{
    Entity* entity = transform->GetEntity();
    if (entity == nullptr)
        return nullptr;
    return static_cast<UICanvas*>(entity->QueryComponentByTypeRange(UICanvas::typeRecord));
}

// The nearest canvas on the transform or above it whose entity is active or which is itself
// active and enabled.
UICanvas* FindLinkableCanvas(Transform* transform)
{
    // The search includes the starting transform, so UpdateParent passes in the parent's
    // transform; starting at its own would make a canvas its own parent. A null start answers
    // null, which makes the canvas a root.
    for (Transform* at = transform; at != nullptr; at = at->GetParent()) {
        UICanvas* canvas = CanvasOn(at);
        if (canvas != nullptr && (canvas->GetEntity()->IsActive() || canvas->IsAddedToManager()))
            return canvas;
    }
    return nullptr;
}

void BroadcastFrom(UICanvas& canvas, const MessageDescriptor& message)
{
    Transform* transform = TransformOf(&canvas);
    if (transform == nullptr)
        return;
    MessageData data;
    Transform::BroadcastToSubtree(transform, message, &data);
}

// The tolerance is the one the anchored transform's setters use, so rounding noise from dividing
// by the scale factor does not count as a rect change.
bool NearlyEqual(const Vector2f& a, const Vector2f& b)
{
    return AlmostEqualUlps(a.x, b.x, AnchoredTransform::SetterUlps) &&
           AlmostEqualUlps(a.y, b.y, AnchoredTransform::SetterUlps);
}

// Exact comparison, unlike NearlyEqual: the smallest difference counts as a change. For
// quaternions, q and -q differ here although they describe the same rotation.
bool Differs(const Vector3f& a, const Vector3f& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }
bool Differs(const Quaternionf& a, const Quaternionf& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w;
}

// A transform counts as its own ancestor, so a camera on the canvas's own entity is caught too.
bool IsAncestorOf(const Transform* ancestor, const Transform* transform)
{
    for (const Transform* at = transform; at != nullptr; at = at->GetParent())
        if (at == ancestor)
            return true;
    return false;
}

// Every canvas renderer of the subtree learns that its canvas moved, down to entities that hold
// a canvas of their own.
void MarkRenderersMoved(Transform* node, bool isCanvasNode)
{
    Entity* entity = node->GetEntity();
    if (entity == nullptr)
        return;
    // The flag is true just for the starting node, whose own canvas must not end the walk. The
    // test comes before the renderer lookup, so a renderer sharing an entity with a nested canvas
    // is skipped as well.
    if (!isCanvasNode && entity->QueryComponentByTypeRange(UICanvas::typeRecord) != nullptr)
        return;
    if (auto* renderer = static_cast<UICanvasRenderer*>(entity->QueryComponentByTypeRange(UICanvasRenderer::typeRecord)))
        renderer->SetCanvasMoved();
    for (uint32_t i = 0; i < node->GetChildCount(); ++i)
        MarkRenderersMoved(node->GetChild(i), false);
}

// The payload is the mask of transform change bits, which is why the handler is registered with
// the Integer type.
void HandleTransformChanged(NativeObject* receiver, int32_t, MessageData* data)
{
    static_cast<UICanvas*>(receiver)->OnTransformMessage(static_cast<uint32_t>(data->AsInteger()));
}

void HandleHierarchyChanged(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<UICanvas*>(receiver)->OnHierarchyChanged();
}

// Handlers are registered per class, not per canvas, and the manager is created here, so a canvas
// can expect a manager between this call and CleanupCanvasClass.
void InitialiseCanvasClass()
{
    MessageTable::Get().RegisterHandler(UICanvas::typeRecord, TransformChangedMessage, &HandleTransformChanged,
                                        GetNonObjectTypeRecord(NonObjectTypeId::Integer));
    MessageTable::Get().RegisterHandler(UICanvas::typeRecord, CanvasHierarchyChangedMessage, &HandleHierarchyChanged,
                                        nullptr);
    UICanvasManager::Create();
}

void CleanupCanvasClass()
{
    UICanvasManager::Destroy();
    UICanvasDefaultMaterials::Forget();
}

}  // namespace

// ======== Class ========

void UICanvas::RegisterClass()
{
    RegisterNativeClass<UICanvas, EnabledComponent>("UICanvas", {
        .flags = ClassFlagFlag2,
        .classNamespace = "Engine",
        .initialise = &InitialiseCanvasClass,
        .cleanup = &CleanupCanvasClass,
    });
}

void UICanvas::RegisterTransfers() { ClassTransferTable::Register(typeRecord, ClassTransferRoutines<UICanvas>::routines); }

UICanvas::UICanvas(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

UICanvas::~UICanvas()
{
    // Canvases still linked below this one must not keep a pointer to it.
    for (UICanvas* child : nested)
        if (child->parent == this)
            child->parent = nullptr;
    // Nested canvases that override sorting sit in the manager's root list instead of the nested
    // array, so their parent pointers have to be cleared here.
    if (UICanvasManager* manager = UICanvasManager::Get()) {
        for (UICanvas* root : manager->Roots())
            if (root->parent == this)
                root->parent = nullptr;
        // Comes after the loop because it changes the list being walked.
        manager->RemoveRoot(this);
        manager->DropCanvasSet(this);
    }
    if (parent != nullptr)
        parent->RemoveNested(this);
    nested.ClearAndFree();
}

void UICanvas::Reset()
{
    EnabledComponent::Reset();
    renderMode = int32_t(UICanvasRenderMode::WorldSpace);
    worldCamera = ObjectRef{};
    scaleFactor = 1.0f;
    referencePixelsPerUnit = DefaultDistance;
    pixelPerfect = 0;
    overridePixelPerfect = 0;
    receivesEvents = 1;
    planeDistance = DefaultDistance;
    sortingLayerId = 0;
    sortingOrder = 0;
    targetDisplay = 0;
    overrideSorting = 0;
    sortingGridSize = 0.0f;
    // Brings the copies in line with the defaults, so the next animated load does not mistake them
    // for edits.
    RefreshChangeCaches();
}

// ======== Root chain ========

UICanvas* UICanvas::RootCanvas()
{
    // A canvas without a parent answers itself, so the result is not null. The loop ends because
    // UpdateParent takes parents from above in the transform hierarchy, which keeps the chain free
    // of cycles.
    UICanvas* canvas = this;
    while (canvas->parent != nullptr)
        canvas = canvas->parent;
    return canvas;
}

// Reads this canvas's own reference without walking the chain, so a nested canvas must go through
// RootCanvas() first. The type test covers a reference that leads to some other kind of object.
Camera* UICanvas::ResolveCamera() const
{
    NativeObject* object = worldCamera.Dereference();
    return object != nullptr && object->IsDerivedFrom(Camera::typeRecord) ? static_cast<Camera*>(object) : nullptr;
}

UICanvasRenderMode UICanvas::RootRenderMode()
{
    UICanvas* root = RootCanvas();
    const UICanvasRenderMode mode = root->GetRenderMode();
    // Callers rely on this fallback: when the answer is ScreenSpaceCamera, the root's camera has
    // resolved, and they use it without a null test.
    if (mode == UICanvasRenderMode::ScreenSpaceCamera && root->ResolveCamera() == nullptr)
        return UICanvasRenderMode::ScreenSpaceOverlay;
    return mode;
}

// The three values below come from the root; a nested canvas's own copy has no effect on the
// answer.
float UICanvas::ScaleFactorRoot() { return RootCanvas()->scaleFactor; }
float UICanvas::ReferencePixelsRoot() { return RootCanvas()->referencePixelsPerUnit; }
int32_t UICanvas::TargetDisplayRoot() { return RootCanvas()->targetDisplay; }

float UICanvas::SortingGridSizeRoot()
{
    const float size = RootCanvas()->sortingGridSize;
    // A stored zero stands for the default: 0 reads as 0.1, while 0.25 reads as 0.25.
    return size != 0.0f ? size : DefaultSortingGridSize;
}

// The nearest canvas that overrides pixel snapping decides, and the root decides if none does.
// With a plain canvas under an overriding one set to 0 under a root set to 1, the answer is false.
bool UICanvas::PixelPerfectRoot()
{
    for (UICanvas* canvas = this; canvas != nullptr; canvas = canvas->parent)
        if (canvas->overridePixelPerfect != 0 || canvas->parent == nullptr)
            return canvas->pixelPerfect != 0;
    return false;
}

// Works like PixelPerfectRoot but with the sorting override. The root ends the walk whatever its
// flag says, so a nested order of 7 without the override is ignored in favour of the order further
// up.
UICanvas* UICanvas::NearestSortingCanvas()
{
    for (UICanvas* canvas = this; canvas != nullptr; canvas = canvas->parent)
        if (canvas->overrideSorting != 0 || canvas->parent == nullptr)
            return canvas;
    return this;
}

int16_t UICanvas::SortingOrderRoot() { return NearestSortingCanvas()->sortingOrder; }
uint32_t UICanvas::SortingLayerIdRoot() { return NearestSortingCanvas()->sortingLayerId; }

// Answers the world-to-local matrix of the root, which takes world positions into the space that
// the whole canvas tree shares.
Matrix4x4f UICanvas::RootTransform()
{
    Transform* transform = TransformOf(RootCanvas());
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f();
}

void UICanvas::GetDisplaySize(int32_t display, int32_t& width, int32_t& height)
{
    // Both sizes stay zero when there is no screen manager, so callers must cope with an empty
    // display.
    width = 0;
    height = 0;
    ScreenManager* screen = ScreenManager::Get();
    if (screen == nullptr)
        return;
    // Display 0, an index out of range and a display whose size query fails fall through to the
    // main screen.
    if (display > 0 && display < screen->GetDisplayCount() && screen->GetDisplaySize(display, width, height))
        return;
    width = screen->GetWidth();
    height = screen->GetHeight();
}

void UICanvas::GetRenderingDisplaySize(float (&out)[4])
{
    if (RootRenderMode() == UICanvasRenderMode::ScreenSpaceCamera) {
        Rectf rect;
        // No null test is needed, because RootRenderMode reports camera mode just when this camera
        // resolves.
        RootCanvas()->ResolveCamera()->GetPixelRect(rect);
        out[0] = rect.x;
        out[1] = rect.y;
        out[2] = rect.width;
        out[3] = rect.height;
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    GetDisplaySize(targetDisplay, width, height);
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = float(width);
    out[3] = float(height);
}

// ======== Setters ========

void UICanvas::SetRenderMode(UICanvasRenderMode mode)
{
    // Called on a nested canvas, this changes the root, since render mode is read from there.
    UICanvas* root = RootCanvas();
    if (root->renderMode == int32_t(mode))
        return;
    root->renderMode = int32_t(mode);
    // Returns early for world space, so switching to that mode leaves the last fitted size and
    // position in place.
    root->FitRootToScreen(true);
}

void UICanvas::SetWorldCamera(int32_t cameraInstanceId)
{
    UICanvas* root = RootCanvas();
    root->worldCamera.instanceId = cameraInstanceId;
    // Tests the stored mode, not RootRenderMode: a root whose new camera does not resolve reads as
    // an overlay and still has to be fitted as one.
    if (root->GetRenderMode() == UICanvasRenderMode::ScreenSpaceCamera) {
        root->FitRootToScreen(true);
        root->SendSettingsChanged();
    }
}

void UICanvas::SetScaleFactor(float value)
{
    UICanvas* root = RootCanvas();
    // NaN would pass both comparisons below and be stored, and fitting divides by this value.
    if (std::isnan(value))
        return;
    // Zero and negative values become 0.0001, which keeps the divisions in FitRootToScreen
    // defined.
    if (value < MinimumScale)
        value = MinimumScale;
    if (value == root->scaleFactor)
        return;
    root->scaleFactor = value;
    root->FitRootToScreen(true);
    root->SendSettingsChanged();
}

void UICanvas::SetReferencePixelsPerUnit(float value)
{
    UICanvas* root = RootCanvas();
    if (value < MinimumScale)
        value = MinimumScale;
    if (value == root->referencePixelsPerUnit)
        return;
    root->referencePixelsPerUnit = value;
    // No fit is needed here, as FitRootToScreen does not read this value; the subtree just has to
    // hear of it.
    root->SendSettingsChanged();
}

void UICanvas::SetPlaneDistance(float value)
{
    if (value == planeDistance)
        return;
    planeDistance = value;
    // Without this, a later load with FieldsAnimated would see a difference and repeat the work.
    cachedPlaneDistance = value;
    // The distance is a sort key among roots, see CompareRoots, so a nested canvas just stores it.
    if (parent == nullptr) {
        if (UICanvasManager* manager = UICanvasManager::Get())
            manager->SortRoots();
        MarkDirty(UIInstructionDirty::Both);
    }
}

void UICanvas::SetSortingGridSize(float value)
{
    if (parent != nullptr)
        return;
    // Clamps to 0..1: -2 becomes 0, which reads back as the default, and 3 becomes 1.
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    if (value == sortingGridSize)
        return;
    sortingGridSize = value;
    cachedSortingGridSize = value;
    MarkDirty(UIInstructionDirty::Both);
}

// Acts on this canvas and not on the root, because a nested canvas may override pixel snapping
// with its own value.
void UICanvas::SetPixelPerfect(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    if (byte == pixelPerfect)
        return;
    pixelPerfect = byte;
    cachedPixelPerfect = byte;
    SendSettingsChanged();
}

void UICanvas::SetOverridePixelPerfect(bool value) { overridePixelPerfect = value ? 1 : 0; }

void UICanvas::SetOverrideSorting(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    // A root is its own sorting canvas whatever the flag says, so the call is ignored there.
    if (parent == nullptr || byte == overrideSorting)
        return;
    // Must be stored before ApplyOverrideSorting, which picks the destination list from the new
    // value.
    overrideSorting = byte;
    ApplyOverrideSorting();
}

void UICanvas::SetSortingOrder(int16_t value)
{
    // A nested canvas without the override takes its order from further up, so a value set here
    // would not be read.
    if (parent != nullptr && overrideSorting == 0)
        return;
    sortingOrder = value;
    // CompareRoots looks at the order in overlay mode alone, so the other modes need no new sort.
    if (RootRenderMode() == UICanvasRenderMode::ScreenSpaceOverlay)
        if (UICanvasManager* manager = UICanvasManager::Get())
            manager->SortRoots();
}

void UICanvas::SetSortingLayerId(uint32_t value)
{
    if (RootRenderMode() == UICanvasRenderMode::ScreenSpaceOverlay)
        return;
    if (parent != nullptr && overrideSorting == 0)
        return;
    TagLayerManager* layers = TagLayerManager::Get();
    // An unknown layer falls back to id 0, the same id Reset assigns.
    if (layers == nullptr || !layers->IsValidSortingLayerId(value))
        value = 0;
    if (value == sortingLayerId)
        return;
    sortingLayerId = value;
    // Sorting compares the cached layer value and not the id, so the two must change together.
    CacheSortingLayerValue();
}

void UICanvas::SetSortingLayerName(const char* name)
{
    TagLayerManager* layers = TagLayerManager::Get();
    SetSortingLayerId(layers != nullptr ? layers->SortingLayerIdFromName(name) : 0);
}

void UICanvas::SetTargetDisplay(int8_t value)
{
    // A camera root whose camera does not resolve reads as an overlay and is accepted here too.
    if (parent != nullptr || RootRenderMode() != UICanvasRenderMode::ScreenSpaceOverlay)
        return;
    // Just stored; the next fit reads the size of the new display.
    targetDisplay = value;
}

void UICanvas::CacheSortingLayerValue()
{
    TagLayerManager* layers = TagLayerManager::Get();
    // The id names a layer, while this value gives its place in the order. It is narrowed to 16
    // bits, the width NodeSortKey packs.
    sortingLayerValue = int16_t(layers != nullptr ? layers->SortingLayerValueFromId(sortingLayerId) : 0);
}

void UICanvas::RefreshChangeCaches()
{
    cachedPlaneDistance = planeDistance;
    cachedPixelPerfect = pixelPerfect;
    cachedOverrideSorting = overrideSorting;
    cachedSortingGridSize = sortingGridSize;
}

void UICanvas::SendSettingsChanged() { BroadcastFrom(*this, CanvasSettingsChangedMessage); }

void UICanvas::RecomputeCanvasMatrix() { instructions.canvasMatrix = RootTransform(); }

// ======== Linking ========

void UICanvas::RemoveNested(UICanvas* child)
{
    for (uint32_t i = 0; i < nested.Size(); ++i)
        if (nested[i] == child) {
            // Shifts the rest down instead of moving the last one in, so the sorted order
            // survives: removing A from A, B, C leaves B, C.
            for (uint32_t j = i + 1; j < nested.Size(); ++j)
                nested[j - 1] = nested[j];
            nested.Resize(nested.Size() - 1);
            // Runs just when the child was found, so a call for an absent canvas changes nothing.
            if (UICanvasManager* manager = UICanvasManager::Get())
                manager->DropCanvasSet(child);
            return;
        }
}

void UICanvas::AppendNested(UICanvas* child)
{
    // RemoveNested deletes the first match alone, so a duplicate would outlive its removal and
    // could leave a dangling pointer.
    if (!HasNested(child))
        nested.PushBack(child);
}

bool UICanvas::HasNested(const UICanvas* child) const
{
    for (const UICanvas* canvas : nested)
        if (canvas == child)
            return true;
    return false;
}

// The counterpart of JoinPlace. It works out which list holds the canvas from the current parent
// and override flag, so call it before either changes.
void UICanvas::LeavePlace()
{
    if (parent == nullptr || overrideSorting != 0) {
        if (UICanvasManager* manager = UICanvasManager::Get())
            manager->RemoveRoot(this);
    }
    if (parent != nullptr && overrideSorting == 0)
        parent->RemoveNested(this);
}

// Roots and overriding nested canvases go to the manager; the others go to the parent's nested
// array. Set parent before the call.
void UICanvas::JoinPlace()
{
    if (parent == nullptr || overrideSorting != 0) {
        if (UICanvasManager* manager = UICanvasManager::Get())
            manager->InsertRoot(this);
    } else {
        parent->AppendNested(this);
    }
}

void UICanvas::UpdateParent()
{
    Transform* transform = TransformOf(this);
    UICanvas* found = transform != nullptr ? FindLinkableCanvas(transform->GetParent()) : nullptr;
    // Hierarchy messages arrive often without a new parent; leaving here avoids relinking and a
    // rebuild.
    if (found == parent)
        return;
    if (parent != nullptr)
        boundsDirty = 1;
    if (found != nullptr)
        found->boundsDirty = 1;
    // The order matters: leaving needs the old parent and joining the new one. A canvas moved from
    // under A to the top level leaves A's nested array, gets a null parent and enters the root
    // list.
    LeavePlace();
    parent = found;
    JoinPlace();
    // The matrix comes from the root, which may be a different canvas after the relink.
    RecomputeCanvasMatrix();
    MarkDirty(UIInstructionDirty::Both);
}

void UICanvas::ApplyOverrideSorting()
{
    cachedOverrideSorting = overrideSorting;
    if (parent != nullptr) {
        UICanvasManager* manager = UICanvasManager::Get();
        // LeavePlace cannot do this, because it would read the new flag and look in the list the
        // canvas has yet to enter.
        if (overrideSorting != 0) {
            parent->RemoveNested(this);
            if (manager != nullptr)
                manager->InsertRoot(this);
        } else {
            if (manager != nullptr)
                manager->RemoveRoot(this);
            parent->AppendNested(this);
        }
    }
    // Canvases below check their parents again when they handle this, and the manager marks its
    // canvases dirty.
    BroadcastFrom(*this, CanvasHierarchyChangedMessage);
    RecomputeCanvasMatrix();
    MarkDirty(UIInstructionDirty::Both);
}

void UICanvas::AddToManager()
{
    // Enters as a root for the moment. The broadcast below starts at this canvas's own transform,
    // and handling it runs UpdateParent, which moves the canvas under a parent if there is one.
    if (UICanvasManager* manager = UICanvasManager::Get())
        manager->InsertRoot(this);
    BroadcastFrom(*this, CanvasHierarchyChangedMessage);
    RecomputeCanvasMatrix();
    MarkDirty(UIInstructionDirty::Both);
    // A parent found by that relinking has to gather its instructions again to include this
    // canvas.
    if (parent != nullptr)
        parent->MarkDirty(UIInstructionDirty::Both);
}

void UICanvas::RemoveFromManager() { Detach(); }

void UICanvas::Detach()
{
    // The batching jobs may still be reading the instruction list that is released at the end.
    WaitForBatches();
    // Has to come before parent is cleared, or the canvas would stay in its parent's nested array.
    LeavePlace();
    if (UICanvasManager* manager = UICanvasManager::Get())
        manager->DropCanvasSet(this);
    if (parent != nullptr)
        parent->MarkDirty(UIInstructionDirty::List);
    BroadcastFrom(*this, CanvasHierarchyChangedMessage);
    parent = nullptr;
    instructions.Release();
}

void UICanvas::OnTransformMessage(uint32_t changeBits)
{
    // An unlinked canvas has no place to update; AddToManager links it later.
    if (!IsAddedToManager())
        return;
    // The mask can hold several bits: 0x280 means that both the parent and the children changed.
    // The parent is handled first, so the next step marks the new one.
    if ((changeBits & ParentChanged) != 0)
        UpdateParent();
    if ((changeBits & ChildrenChanged) != 0 && parent != nullptr)
        parent->MarkDirty(UIInstructionDirty::List);
    if (Transform* transform = TransformOf(this))
        MarkRenderersMoved(transform, true);
    // UpdateParent returns early when the parent is the same, so a plain move still needs these
    // two steps.
    RecomputeCanvasMatrix();
    MarkDirty(UIInstructionDirty::Both);
}

void UICanvas::OnHierarchyChanged()
{
    // Runs even when this canvas is not linked itself, because others may have gained or lost a
    // parent.
    if (UICanvasManager* manager = UICanvasManager::Get())
        manager->MarkAllDirty();
    if (IsAddedToManager())
        UpdateParent();
}

void UICanvas::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    MarkDirty(UIInstructionDirty::Both);
    if (IsAddedToManager() && HasAnyLoadBit(mode, LoadMode::Bit1 | LoadMode::MadeByCode)) {
        FitRootToScreen(true);
        SendSettingsChanged();
    }
    // The layer value is not among the stored fields, so it is worked out again from the loaded
    // id.
    if (HasAnyLoadBit(mode, LoadMode::Bit1 | LoadMode::MadeByCode | LoadMode::Activated))
        CacheSortingLayerValue();
    // Done before the comparisons below, so freshly loaded values do not count as edits.
    if (HasAnyLoadBit(mode, LoadMode::Bit1 | LoadMode::Bit2))
        RefreshChangeCaches();
    if (!HasAnyLoadBit(mode, LoadMode::FieldsAnimated))
        return;
    // Animation writes the fields directly and bypasses the setters, so from here on their side
    // effects are repeated for the values that differ from the copies.
    if (planeDistance != cachedPlaneDistance) {
        cachedPlaneDistance = planeDistance;
        if (parent == nullptr)
            if (UICanvasManager* manager = UICanvasManager::Get())
                manager->SortRoots();
        MarkDirty(UIInstructionDirty::Both);
    }
    if (pixelPerfect != cachedPixelPerfect) {
        cachedPixelPerfect = pixelPerfect;
        SendSettingsChanged();
    }
    if (overrideSorting != cachedOverrideSorting)
        ApplyOverrideSorting();
    if (sortingGridSize != cachedSortingGridSize) {
        const float clamped = sortingGridSize < 0.0f ? 0.0f : (sortingGridSize > 1.0f ? 1.0f : sortingGridSize);
        // The clamped value is written back before the second comparison: with a copy of 1 and an
        // animated 1.5, the field returns to 1 and nothing is marked dirty.
        sortingGridSize = clamped;
        if (clamped != cachedSortingGridSize) {
            cachedSortingGridSize = clamped;
            MarkDirty(UIInstructionDirty::Both);
        }
    }
}

void UICanvas::OnValidateRoot()
{
    // The negated test also catches NaN, for which a plain less-than would be false.
    if (!(scaleFactor >= MinimumLoadedScale))
        scaleFactor = MinimumLoadedScale;
    UICanvasManager* manager = UICanvasManager::Get();
    if (parent != nullptr) {
        // Loading can change the flag without its setter, so the canvas may sit in the list that
        // matches the old value; both branches move it across.
        if (overrideSorting != 0 && parent->HasNested(this)) {
            parent->RemoveNested(this);
            if (manager != nullptr)
                manager->InsertRoot(this);
        } else if (overrideSorting == 0 && !parent->HasNested(this)) {
            if (manager != nullptr)
                manager->RemoveRoot(this);
            parent->AppendNested(this);
        }
    }
    if (manager != nullptr && RootRenderMode() == UICanvasRenderMode::ScreenSpaceOverlay)
        manager->SortRoots();
    Entity* entity = GetEntity();
    // Fitting works on an anchored transform and gives up without one.
    if (entity != nullptr && !AnchoredTransform::IsAnchored(entity->GetTransform()))
        AddComponent(entity, AnchoredTransform::PersistentId, nullptr, nullptr);
    MarkDirty(UIInstructionDirty::Both);
}

bool UICanvas::CompareRoots(UICanvas* a, UICanvas* b)
{
    // Resolved modes are compared, so a camera root without a camera sorts among the overlays. The
    // enum order puts overlays first, then camera roots, then world space.
    const UICanvasRenderMode modeA = a->RootRenderMode();
    const UICanvasRenderMode modeB = b->RootRenderMode();
    if (modeA != modeB)
        return int32_t(modeA) < int32_t(modeB);
    if (modeA == UICanvasRenderMode::ScreenSpaceOverlay && a->SortingOrderRoot() != b->SortingOrderRoot())
        return a->SortingOrderRoot() < b->SortingOrderRoot();
    // Farther canvases come first: a distance of 100 sorts before 50.
    if (modeA == UICanvasRenderMode::ScreenSpaceCamera && a->planeDistance != b->planeDistance)
        return a->planeDistance > b->planeDistance;
    // Instance ids break ties, which keeps the order the same from one sort to the next.
    return a->GetInstanceId() < b->GetInstanceId();
}

bool UICanvas::CompareNested(UICanvas* a, UICanvas* b)
{
    // The layer value outranks the order except under an overlay root, where layers are ignored.
    if (a->RootRenderMode() != UICanvasRenderMode::ScreenSpaceOverlay &&
        a->sortingLayerValue != b->sortingLayerValue)
        return a->sortingLayerValue < b->sortingLayerValue;
    const int16_t orderA = a->SortingOrderRoot();
    const int16_t orderB = b->SortingOrderRoot();
    if (orderA != orderB)
        return orderA < orderB;
    // A negative index means unset. Set ones come first in rising order, so 2, -1 and 0.5 sort as
    // 0.5, 2, -1; two unset ones compare as equal.
    const bool setA = a->siblingIndex >= 0.0f;
    const bool setB = b->siblingIndex >= 0.0f;
    if (setA != setB)
        return setA;
    return setA && a->siblingIndex < b->siblingIndex;
}

// ======== Fitting ========

AnchoredTransform* UICanvas::GetRectTransform() const
{
    Transform* transform = TransformOf(this);
    return AnchoredTransform::IsAnchored(transform) ? static_cast<AnchoredTransform*>(transform) : nullptr;
}

void UICanvas::FitRootToScreen(bool notify)
{
    if (parent != nullptr)
        return;
    // The stored mode decides whether to fit at all, so a camera root that lost its camera still
    // gets through.
    const UICanvasRenderMode own = GetRenderMode();
    if (own != UICanvasRenderMode::ScreenSpaceOverlay && own != UICanvasRenderMode::ScreenSpaceCamera)
        return;
    AnchoredTransform* rt = GetRectTransform();
    if (rt == nullptr)
        return;
    // Gathers the kinds of change made below, so that one message at the end covers them.
    uint32_t changes = 0;
    if (own == UICanvasRenderMode::ScreenSpaceOverlay) {
        Vector3f local = rt->GetLocalPosition();
        if (std::fabs(local.z) > FittedZTolerance) {
            local.z = 0.0f;
            rt->SetLocalPositionDeferred(local);
            changes |= PositionChanged;
        }
    }
    const Vector2f anchor(FittedAnchor, FittedAnchor);
    const Vector2f pivot(FittedPivot, FittedPivot);
    bool rectChanged = false;
    if (!NearlyEqual(rt->lowerAnchor, anchor)) {
        rt->lowerAnchor = anchor;
        rectChanged = true;
    }
    if (!NearlyEqual(rt->upperAnchor, anchor)) {
        rt->upperAnchor = anchor;
        rectChanged = true;
    }
    if (!NearlyEqual(rt->pivotPoint, pivot)) {
        rt->pivotPoint = pivot;
        rectChanged = true;
    }

    // From here the resolved mode counts. A camera root without a camera takes the overlay path,
    // so the other path can use the camera without a null test.
    const UICanvasRenderMode mode = RootRenderMode();
    float width = 0.0f;
    float height = 0.0f;
    float scale = scaleFactor;
    if (mode == UICanvasRenderMode::ScreenSpaceOverlay) {
        int32_t w = 0;
        int32_t h = 0;
        GetDisplaySize(targetDisplay, w, h);
        width = float(w);
        height = float(h);
    } else {
        Camera* camera = ResolveCamera();
        Rectf rect;
        camera->GetPixelRect(rect);
        width = rect.width;
        height = rect.height;
        // Guards the division below; with an empty pixel rectangle the scale stays at the scale
        // factor.
        if (height != 0.0f) {
            // The height in world units that the camera sees at the canvas. An orthographic size
            // of 5 gives 10; a 60 degree field of view at distance 100 gives 2 x 100 x tan(30),
            // about 115.5.
            const float viewHeight =
                camera->GetOrthographic()
                    ? camera->GetOrthographicSize() * OrthographicHeightFactor
                    : 2.0f * planeDistance * std::tan(camera->GetFieldOfView() * 0.5f * DegreesToRadians);
            // World units per canvas unit: 115.5 over 1080 pixels at scale factor 1 gives about
            // 0.107.
            scale = scaleFactor * viewHeight / height;
        }
    }
    // The rect is measured in canvas units: 1920 x 1080 pixels at scale factor 2 gives 960 x 540,
    // and the local scale brings it back to full size.
    const Vector2f size(width / scaleFactor, height / scaleFactor);
    if (!NearlyEqual(rt->extraSize, size)) {
        rt->extraSize = size;
        rectChanged = true;
    }
    // Runs once, after the anchors, pivot and size are written, so the rect is not worked out from
    // a half-changed set.
    if (rectChanged)
        rt->UpdateRect(notify);

    if (mode == UICanvasRenderMode::ScreenSpaceOverlay) {
        // The pivot is in the middle, so the canvas sits at half the pixel size: 1920 x 1080 gives
        // (960, 540).
        const Vector2f centre(width * HalfFactor, height * HalfFactor);
        if (!NearlyEqual(rt->anchorOffset, centre))
            rt->SetAnchorOffset(centre);
        const Vector3f position(centre.x, centre.y, 0.0f);
        const Vector3f scaled(scale, scale, scale);
        // The comparisons must come before the writes below, which would erase the differences.
        if (Differs(rt->GetLocalScale(), scaled))
            changes |= ScaleChanged;
        if (Differs(rt->GetLocalRotation(), Quaternionf::Identity()))
            changes |= RotationChanged;
        if (Differs(rt->GetLocalPosition(), position))
            changes |= PositionChanged;
        rt->SetLocalPositionDeferred(position);
        rt->SetLocalRotationDeferred(Quaternionf::Identity());
        rt->SetLocalScaleDeferred(scaled);
    } else {
        const Vector3f scaled(scale, scale, scale);
        if (Differs(rt->GetLocalScale(), scaled)) {
            rt->SetLocalScaleDeferred(scaled);
            changes |= ScaleChanged;
        }
        // A quiet fit adjusts size and scale but leaves the position before the camera to
        // ApplyCameraPlacement.
        if (notify)
            changes |= PlaceCameraCanvas();
    }
    if (changes != 0)
        Transform::SendTransformChanged(rt, changes);
}

uint32_t UICanvas::PlaceCameraCanvas()
{
    if (parent != nullptr || GetRenderMode() != UICanvasRenderMode::ScreenSpaceCamera)
        return 0;
    Camera* camera = ResolveCamera();
    Transform* own = TransformOf(this);
    Transform* cameraTransform = camera != nullptr ? TransformOf(camera) : nullptr;
    // If the camera hangs below the canvas, moving the canvas would move the camera too, and the
    // target would shift again on each call.
    if (own == nullptr || cameraTransform == nullptr || IsAncestorOf(own, cameraTransform))
        return 0;
    const Quaternionf rotation = cameraTransform->GetRotation();
    // Turns a step along z into the camera's viewing direction. An unrotated camera at (0, 0, -10)
    // with distance 100 puts the canvas at (0, 0, 90).
    const Vector3f forward = Quaternionf::RotateVector(rotation, Vector3f(0.0f, 0.0f, planeDistance));
    const Vector3f cameraPosition = cameraTransform->GetPosition();
    const Vector3f target(cameraPosition.x + forward.x, cameraPosition.y + forward.y, cameraPosition.z + forward.z);
    uint32_t changes = 0;
    // Writing just what differs makes the result zero for a camera at rest, so no message follows.
    if (Differs(own->GetPosition(), target)) {
        own->SetPositionDeferred(target);
        changes |= PositionChanged;
    }
    if (Differs(own->GetRotation(), rotation)) {
        own->SetRotationDeferred(rotation);
        changes |= RotationChanged;
    }
    return changes;
}

void UICanvas::ApplyCameraPlacement()
{
    // A nonzero result means the canvas's transform was found, so it can be used below without a
    // test.
    const uint32_t changes = PlaceCameraCanvas();
    if (changes != 0)
        Transform::SendTransformChanged(TransformOf(this), changes);
}
