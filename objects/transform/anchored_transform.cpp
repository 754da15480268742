/*
 * Works out a transform's local position and rectangle from two anchors, taken as fractions of the
 * parent's rectangle, plus an offset, an extra size and a pivot. Control runs both ways: a setter
 * stores its field and UpdateRect recomputes this element and, if its rectangle changed, its
 * anchored children, while a move made elsewhere arrives as a transform message and is turned back
 * into anchorOffset. The Loaded flag on the position messages sent from here keeps the two
 * directions from feeding each other.
 */
#include "objects/transform/anchored_transform.h"

#include <cmath>

#include "core/services/animation_binding_registry.h"
#include "core/hash/crc32.h"
#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "math/float_functions.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/sprite_query_slots.h"
#include "objects/transform/transform_change_notifier.h"
#include "objects/transform/anchored_transform_script_slots.h"

namespace {

// ======== The z binding ========

// The single-float binding of the local z, registered for class 224 with binding kind 28.
class alignas(16) AnchoredZBinding final : public PropertyBinding {
public:
    bool BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record) override
    {
        (void)flags;
        if (attributeName != AnchoredTransform::ZPropertyName)
            return false;
        record.attributeHash = Crc32OfCString(AnchoredTransform::ZPropertyName);
        return true;
    }
    int32_t GetValueType(NativeObject* target, const AnimationBindingRecord& record, int32_t& bindingIndex) override
    {
        (void)target;
        if (record.isObjectRefCurve != 0 || record.attributeHash != Crc32OfCString(AnchoredTransform::ZPropertyName))
            return BindingValueTypeRefused;
        bindingIndex = 0;
        return BindingValueTypeFloat;
    }
    // A target that is not an AnchoredTransform reads 0 and is never written.
    float GetValue(const BoundProperty& property) override
    {
        if (!AnchoredTransform::IsAnchored(property.target))
            return 0.0f;
        return static_cast<AnchoredTransform*>(property.target)->GetLocalPosition().z;
    }
    // An animated z survives layout, because RecomputeFromAnchors replaces x and y but carries the
    // current z through. The exact comparison skips the reload while a curve holds its value.
    void SetValue(const BoundProperty& property, float value) override
    {
        if (!AnchoredTransform::IsAnchored(property.target))
            return;
        AnchoredTransform* target = static_cast<AnchoredTransform*>(property.target);
        Vector3f position = target->GetLocalPosition();
        if (position.z == value)
            return;
        position.z = value;
        target->SetLocalPositionDeferred(position);
        static_cast<NativeObject*>(target)->OnLoaded(LoadMode::FieldsAnimated);
    }
};

// Made by the class initialiser and deleted by the cleanup under the same label; the registry gets
// the raw pointer.
AnchoredZBinding* zBinding = nullptr;

void HandleTransformChanged(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    (void)messageId;
    static_cast<AnchoredTransform*>(receiver)->OnTransformChanged(static_cast<uint32_t>(data->AsInteger()));
}

bool TransformChangeIgnored(const MessageData& data)
{
    return AnchoredTransform::IgnoresTransformChange(static_cast<uint32_t>(data.AsInteger()));
}

void InitialiseAnchoredTransformClass()
{
    MessageTable::Get().RegisterHandler(AnchoredTransform::typeRecord, TransformChangedMessage,
                                        &HandleTransformChanged, GetNonObjectTypeRecord(NonObjectTypeId::Integer),
                                        &TransformChangeIgnored);
    zBinding = NewLabelled<AnchoredZBinding>(Label25);
    if (AnimationBindingRegistry* registry = GetAnimationInterface())
        registry->RegisterGenericBinding(AnchoredTransform::PersistentId, AnchoredTransform::ZBindingKind, zBinding);
}

void CleanupAnchoredTransformClass()
{
    DeleteLabelled(zBinding, Label25);
    zBinding = nullptr;
}

bool Differs(const Vector3f& a, const Vector3f& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

}  // namespace

// ======== Class ========

void AnchoredTransform::RegisterClass()
{
    RegisterNativeClass<AnchoredTransform, Transform>("AnchoredTransform", {
        .flags = ClassFlagFlag2,
        .classNamespace = "Engine",
        .initialise = &InitialiseAnchoredTransformClass,
        .cleanup = &CleanupAnchoredTransformClass,
    });
}

AnchoredTransform::AnchoredTransform(MemoryLabel label, CreateMode mode)
    : Transform(label, mode),
      lowerAnchor(DefaultAnchor, DefaultAnchor),
      upperAnchor(DefaultAnchor, DefaultAnchor),
      extraSize(DefaultExtraSize, DefaultExtraSize),
      pivotPoint(DefaultAnchor, DefaultAnchor)
{
}

bool AnchoredTransform::IsExactlyAnchored(const NativeObject* object)
{
    // Equal indices are required, so derived classes do not match. The sign test comes first
    // because a negative index would turn into a huge unsigned number.
    return object != nullptr && typeRecord.classIndex >= 0 &&
           object->GetClassIndex() == static_cast<uint32_t>(typeRecord.classIndex);
}

void AnchoredTransform::OnLoaded(LoadMode mode)
{
    Transform::OnLoaded(mode);
    // Any one of these bits skips the recompute. A pending re-anchor is dropped in either case.
    if (!HasAnyLoadBit(mode, LoadMode::Bit1 | LoadMode::MadeByCode | LoadMode::Activated))
        UpdateRect(true);
    reanchorPending = 0;
    NotifyScripts();
}

void AnchoredTransform::Reset()
{
    // The fields below are written without the setters, so they trigger no layout; rectDirty
    // records that localRect no longer matches them.
    Transform::Reset();
    lowerAnchor = ResetVector * ResetAnchorFactor;
    upperAnchor = ResetVector * ResetAnchorFactor;
    pivotPoint = ResetVector * ResetAnchorFactor;
    extraSize = ResetVector * ResetSizeFactor;
    anchorOffset = Vector2f();
    rectDirty = 1;
}

// ======== The rectangle ========

AnchoredRect AnchoredTransform::ComputeAnchorRect()
{
    // The parent's rectangle is read where it is stored rather than copied out of GetRect:
    // the copy comes back in two registers that go through the stack into one 16-byte load,
    // which the CPU cannot forward and waits for on every element of a layout pass.
    static constexpr AnchoredRect withoutAnchoredParent{};
    const AnchoredRect* parentRect = &withoutAnchoredParent;
    Transform* parent = GetParent();
    if (IsAnchored(parent))
        parentRect = &static_cast<AnchoredTransform*>(parent)->CurrentRect();
    // Example in x: a parent at -50, 100 wide, with both anchors 0.5 gives ax0 = ax1 = 0. With
    // offset 10, extra size 20 and pivot 0.5 the rectangle starts at 0 + 10 - 10 = 0 and is 20
    // wide. Anchors 0 and 1 would make it 100 + 20 = 120 wide.
    const float ax0 = parentRect->x + parentRect->width * lowerAnchor.x;
    const float ay0 = parentRect->y + parentRect->height * lowerAnchor.y;
    const float ax1 = parentRect->x + parentRect->width * upperAnchor.x;
    const float ay1 = parentRect->y + parentRect->height * upperAnchor.y;
    AnchoredRect rect;
    rect.x = ax0 + anchorOffset.x - extraSize.x * pivotPoint.x;
    rect.y = ay0 + anchorOffset.y - extraSize.y * pivotPoint.y;
    rect.width = (ax1 - ax0) + extraSize.x;
    rect.height = (ay1 - ay0) + extraSize.y;
    return rect;
}

uint32_t AnchoredTransform::RecomputeFromAnchors()
{
    const AnchoredRect rect = ComputeAnchorRect();
    uint32_t bits = 0;
    const Vector3f current = GetLocalPosition();
    const Vector2f pivot = PivotPosition(rect);
    const Vector3f position(pivot.x, pivot.y, current.z);
    if (Differs(position, current)) {
        SetLocalPositionDeferred(position);
        bits |= PositionMoved;
    }
    // localRect is measured from the pivot: width 20 and pivot 0.5 give x = -10. A pure move
    // therefore leaves it equal.
    AnchoredRect local;
    local.x = -rect.width * pivotPoint.x;
    local.y = -rect.height * pivotPoint.y;
    local.width = rect.width;
    local.height = rect.height;
    if (!(local == localRect)) {
        localRect = local;
        bits |= RectChanged;
    }
    rectDirty = 0;
    return bits;
}

void AnchoredTransform::UpdateRect(bool notify, const AnchoredRect* newRect)
{
    uint32_t bits = 0;
    // A supplied rectangle is stored as it is; the anchors, the position and rectDirty are left
    // alone.
    if (newRect != nullptr) {
        if (!(*newRect == localRect)) {
            localRect = *newRect;
            bits |= RectChanged;
        }
    } else {
        bits = RecomputeFromAnchors();
    }
    // Loaded makes IgnoresTransformChange drop this message; without it OnTransformChanged would
    // take the layout's own move for an outside one and work out anchorOffset again.
    if ((bits & PositionMoved) != 0 && notify)
        SendTransformChanged(this, uint32_t(TransformChangeFlag::Position) | uint32_t(TransformChangeFlag::Loaded));
    // Anchored children are laid out from their parent's localRect, so a move that leaves it
    // unchanged needs no work on them.
    if ((bits & RectChanged) == 0)
        return;
    // Children go first, so receivers of this element's message find them already laid out. A
    // child that is not anchored ends the descent on its branch.
    for (uint32_t index = 0; index < GetChildCount(); ++index) {
        Transform* child = GetChild(index);
        if (IsAnchored(child))
            static_cast<AnchoredTransform*>(child)->UpdateRect(notify);
    }
    if (notify) {
        MessageData data;
        SendMessage(AnchoredRectChangedMessage, &data);
    }
}

AnchoredRect AnchoredTransform::GetRect()
{
    return CurrentRect();
}

// ======== Setters ========

void AnchoredTransform::SetWithUpdate(Vector2f& field, const Vector2f& value)
{
    // A value within SetterUlps of the stored one costs no layout pass. Otherwise the field has to
    // be stored before UpdateRect, which reads it.
    if (CompareApproximatelyULP2(value, field, SetterUlps))
        return;
    field = value;
    UpdateRect(true);
}

void AnchoredTransform::SetAnchorOffset(const Vector2f& value) { SetWithUpdate(anchorOffset, value); }

void AnchoredTransform::SetPivotPoint(const Vector2f& value) { SetWithUpdate(pivotPoint, value); }

void AnchoredTransform::SetLowerAnchor(const Vector2f& value) { SetWithUpdate(lowerAnchor, value); }

void AnchoredTransform::SetUpperAnchor(const Vector2f& value) { SetWithUpdate(upperAnchor, value); }

void AnchoredTransform::SetExtraSize(const Vector2f& value) { SetWithUpdate(extraSize, value); }

void AnchoredTransform::SetSizeFromSprite()
{
    SpriteMetrics metrics;
    Entity* entity = GetEntity();
    Component* renderer = entity != nullptr ? entity->GetComponentByClassId(SpriteRendererClassId, nullptr) : nullptr;
    const SpriteQuerySlots& slots = GetSpriteQuerySlots();
    const bool hasSprite = renderer != nullptr && slots.GetRendererSprite != nullptr &&
                           slots.GetRendererSprite(renderer, metrics);
    // A pixels-per-unit of 0 or not finite would make the size infinite: such a sprite is
    // treated as missing.
    if (!hasSprite || !std::isfinite(metrics.pixelsPerUnit) || metrics.pixelsPerUnit == 0.0f) {
        SetWithUpdate(extraSize, Vector2f(DefaultSizeWithoutSprite, DefaultSizeWithoutSprite));
        return;
    }
    // Example: a 200 by 100 sprite at 100 pixels per unit is 2 by 1. With bounds centre (0.5, 0)
    // and extents (1, 0.5) the lower left corner is (-0.5, -0.5), so the pivot becomes 0.5 / 2 =
    // 0.25 and 0.5 / 1 = 0.5.
    const Vector2f size(metrics.rectSize.x / metrics.pixelsPerUnit, metrics.rectSize.y / metrics.pixelsPerUnit);
    SetWithUpdate(extraSize, size);
    // The size is already stored; a zero side keeps the old pivot, since the new one would need a
    // division by zero.
    if (size.x == 0.0f || size.y == 0.0f)
        return;
    const float lowerLeftX = metrics.boundsCentre.x - metrics.boundsExtents.x;
    const float lowerLeftY = metrics.boundsCentre.y - metrics.boundsExtents.y;
    SetWithUpdate(pivotPoint, Vector2f(-lowerLeftX / size.x, -lowerLeftY / size.y));
}

// ======== Change handling ========

bool AnchoredTransform::IgnoresTransformChange(uint32_t flags)
{
    constexpr uint32_t ignored = uint32_t(TransformChangeFlag::Loaded) | uint32_t(TransformChangeFlag::SiblingOrder);
    // ParentChanged is never ignored. Position alone counts as an outside move; Position with
    // Loaded or SiblingOrder does not.
    return (flags & uint32_t(TransformChangeFlag::ParentChanged)) == 0 &&
           ((flags & uint32_t(TransformChangeFlag::Position)) == 0 || (flags & ignored) != 0);
}

void AnchoredTransform::OnTransformChanged(uint32_t flags)
{
    if ((flags & uint32_t(TransformChangeFlag::ParentChanged)) != 0) {
        UpdateRect(true);
        return;
    }
    if (IgnoresTransformChange(flags))
        return;
    // A pending re-anchor first puts the transform back on its anchors, so the difference taken
    // below vanishes and the incoming move is discarded.
    if (reanchorPending != 0) {
        const Vector2f pivot = PivotPosition(ComputeAnchorRect());
        SetLocalPositionDeferred(Vector3f(pivot.x, pivot.y, GetLocalPosition().z));
        reanchorPending = 0;
    }
    // The offset absorbs the distance from the anchored pivot to the actual position: position 30
    // against a pivot at 10 with offset 10 gives 10 + (30 - 10) = 30.
    const Vector2f pivot = PivotPosition(ComputeAnchorRect());
    const Vector3f position = GetLocalPosition();
    const Vector2f offset = anchorOffset + (Vector2f(position.x, position.y) - pivot);
    constexpr uint32_t storeOnly = 0x20;
    // With this bit the offset is only recorded: no recompute, no child update and no message.
    if ((flags & storeOnly) != 0)
        anchorOffset = offset;
    else
        SetAnchorOffset(offset);
}

void AnchoredTransform::Notify(int32_t value)
{
    // Only the value 1 reaches the subtree, and it does so before this object's scripts are told.
    if (value == 1) {
        MessageData data;
        BroadcastToSubtree(this, AnchoredTransformNotifyMessage, &data);
    }
    NotifyScripts();
}

void AnchoredTransform::NotifyScripts()
{
    const AnchoredTransformScriptSlots& slots = GetAnchoredTransformScriptSlots();
    if (!HasGlobalManager(ScriptCoreManagerSlot) || slots.InvokeNotify == nullptr)
        return;
    slots.InvokeNotify(GetScriptWrapper());
}

// ======== Keep-world re-parenting ========

AnchoredTransform::ReparentState AnchoredTransform::SaveForReparent()
{
    // Has to run while the old parent is still set, as the world position and the size both depend
    // on it.
    const AnchoredRect rect = GetRect();
    return ReparentState{GetPosition(), Vector2f(rect.width, rect.height)};
}

void AnchoredTransform::RestoreAfterReparent(const ReparentState& saved, bool notify)
{
    const AnchoredRect rect = ComputeAnchorRect();
    // The new parent may give the anchors a different span, and extraSize takes up the difference:
    // a saved width of 100 against 150 now adds -50.
    extraSize = extraSize + (saved.size - Vector2f(rect.width, rect.height));
    // Applies the corrected size first, so that GetPosition tells where the anchors now put the
    // transform; the world distance still left goes into anchorOffset.
    RecomputeFromAnchors();
    const Vector3f current = GetPosition();
    const Vector3f moved(saved.worldPosition.x - current.x, saved.worldPosition.y - current.y,
                         saved.worldPosition.z - current.z);
    Transform* space = GetParent() != nullptr ? GetParent() : this;
    // anchorOffset is added to positions in the parent's space, so the world distance is converted
    // before its x and y are used.
    const Vector3f local = space->InverseTransformVector(moved);
    anchorOffset = anchorOffset + Vector2f(local.x, local.y);
    UpdateRect(notify);
}
