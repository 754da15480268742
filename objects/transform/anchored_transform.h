#pragma once
// AnchoredTransform (persistent id 224, base Transform): the transform of layout-driven
// elements. Besides the local pose it holds a rectangle in its own local space, placed in the
// parent's rectangle by two anchor points (fractions of the parent's rectangle), an anchor
// offset of the pivot, an extra size added to the distance between the anchors and a pivot
// point (a fraction of the own rectangle). The local x and y follow from these; z is free.
//
// Invariants and order:
// - localRect is always (-width * pivotPoint.x, -height * pivotPoint.y, width, height) once
//   recomputed; rectDirty marks it stale (every read sets it).
// - A parent's rectangle is brought up to date before a child reads it, and a rectangle change
//   walks down to the AnchoredTransform children, so one UpdateRect on the topmost changed
//   element refreshes the whole subtree.
// - Position writes of an update are deferred (no change messages); the only position notice
//   is one SendTransformChanged(0x101) per element whose position moved, and only with notify.
// - Moving the transform directly (TransformChangedMessage with 0x01 and neither 0x100 nor
//   0x200) makes the anchor offset follow.
// Main thread only, like Transform.

#include <cstdint>
#include <utility>

#include "math/vector2.h"
#include "objects/transform/transform.h"

// A rectangle: lower-left corner and size, in local units.
struct AnchoredRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

constexpr bool operator==(const AnchoredRect& a, const AnchoredRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class AnchoredTransform : public Transform {
public:
    static constexpr int32_t PersistentId = 224;
    // The animation binding of the local z (binding kind of the registry).
    static constexpr int32_t ZBindingKind = 28;
    // The animated property, bound by its Crc32OfCString.
    static constexpr const char* ZPropertyName = "localPosition.z";
    // Global manager slot of the script core, which the script notification needs.
    static constexpr int32_t ScriptCoreManagerSlot = 5;
    // RecomputeFromAnchors result bits.
    static constexpr uint32_t PositionMoved = 1;
    static constexpr uint32_t RectChanged = 2;
    // Units in the last place within which the setters see no change.
    static constexpr int32_t SetterUlps = 10;
    // Construction defaults: anchors and pivot in every component, extra size in both.
    static constexpr float DefaultAnchor = 0.5f;
    static constexpr float DefaultExtraSize = 100.0f;
    // The extra size SetSizeFromSprite stores without a (usable) sprite.
    static constexpr float DefaultSizeWithoutSprite = 100.0f;
    // Reset: anchors and pivot are ResetVector * ResetAnchorFactor, the extra size
    // ResetVector * ResetSizeFactor, the anchor offset zero.
    static constexpr Vector2f ResetVector{0.5f, 0.5f};
    static constexpr float ResetAnchorFactor = 1.0f;
    static constexpr float ResetSizeFactor = 200.0f;
    // Stored field names, and the name anchorOffset was stored under before (serialize/
    // registers it with the former-name registry beside the class transfers).
    static constexpr const char* LowerAnchorField = "lowerAnchor";
    static constexpr const char* UpperAnchorField = "upperAnchor";
    static constexpr const char* AnchorOffsetField = "anchorOffset";
    static constexpr const char* ExtraSizeField = "extraSize";
    static constexpr const char* PivotPointField = "pivotPoint";
    static constexpr const char* OlderAnchorOffsetField = "anchoredPosition";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AnchoredTransform(MemoryLabel label, CreateMode mode);
    ~AnchoredTransform() override = default;

    // True for an AnchoredTransform or a class derived from it. Inline: a layout pass asks it
    // of every child and every parent.
    static bool IsAnchored(const NativeObject* object)
    {
        return object != nullptr && typeRecord.classIndex >= 0 &&
               TypeRegistry::IsDerivedFrom(object->GetClassIndex(), typeRecord);
    }
    // True for an AnchoredTransform itself, not for a class derived from it.
    static bool IsExactlyAnchored(const NativeObject* object);

    // ---- Virtual operations -------------------------------------------------------------------
    // Transform::OnLoaded, then UpdateRect with notify exactly when mode has none of the bits
    // Bit1, MadeByCode and Activated; reanchorPending is cleared; then NotifyScripts.
    void OnLoaded(LoadMode mode) override;
    void Reset() override;

    // ---- The rectangle ----------------------------------------------------------------------------
    // The own rectangle in the parent's local space (x0, y0, width, height). The parent's
    // rectangle is the parent's localRect (brought up to date first) when the parent is an
    // AnchoredTransform, else all zero.
    AnchoredRect ComputeAnchorRect();
    // Derives the local x and y and localRect from the anchors (PositionMoved, RectChanged as
    // they changed); clears rectDirty. The position is written deferred.
    uint32_t RecomputeFromAnchors();
    // With newRect, replaces localRect when it differs; without, RecomputeFromAnchors. Then a
    // moved position with notify sends one SendTransformChanged(0x101); a changed rectangle
    // updates every AnchoredTransform child the same way (notify passed on) and, with notify,
    // sends AnchoredRectChangedMessage to the own entity.
    void UpdateRect(bool notify, const AnchoredRect* newRect = nullptr);
    // localRect, updated first (without notices) when rectDirty is set.
    AnchoredRect GetRect();
    // The same rectangle read where it is stored.
    const AnchoredRect& CurrentRect()
    {
        if (rectDirty != 0)
            UpdateRect(false);
        return localRect;
    }

    // ---- Setters ----------------------------------------------------------------------------------
    // Nothing when both components lie within SetterUlps units in the last place of the current
    // ones; else the field is stored and UpdateRect runs with notify.
    void SetAnchorOffset(const Vector2f& value);
    void SetPivotPoint(const Vector2f& value);
    void SetLowerAnchor(const Vector2f& value);
    void SetUpperAnchor(const Vector2f& value);
    void SetExtraSize(const Vector2f& value);
    // Stores without any update (a Transform being replaced by an AnchoredTransform).
    void SetAnchorOffsetRaw(const Vector2f& value) { anchorOffset = value; }
    // Size and pivot from the sprite of the entity's sprite renderer (objects/sprite_query_slots.h):
    // extraSize = rectangle size / pixels per unit and, when neither size component is 0, the
    // pivot = -(lower-left corner of the local bounds) / that size. Without a sprite, and for a
    // sprite whose pixels per unit are 0 or not finite (that would give infinite sizes), the
    // extra size becomes DefaultSizeWithoutSprite. Both writes compare like SetAnchorOffset.
    void SetSizeFromSprite();

    // ---- Change handling ---------------------------------------------------------------------------
    // The TransformChangedMessage handler: 0x80 updates the rectangle (notify); 0x01 without
    // 0x100 and 0x200 makes the anchor offset follow the local position (with 0x20 only stored).
    void OnTransformChanged(uint32_t flags);
    // The flags OnTransformChanged does nothing for: without 0x80, either without 0x01 or with
    // 0x100 or 0x200.
    static bool IgnoresTransformChange(uint32_t flags);
    // Value 1 broadcasts AnchoredTransformNotifyMessage to the subtree; then NotifyScripts.
    void Notify(int32_t value);
    // The script core's resolved method with the object's script wrapper; skipped while global
    // manager slot 5 is empty.
    void NotifyScripts();

    // ---- Keep-world re-parenting ------------------------------------------------------------------
    struct ReparentState {
        Vector3f worldPosition;
        Vector2f size;
    };
    // The world position and the rectangle's size (updated first when dirty).
    ReparentState SaveForReparent();
    // Changes extraSize by the difference between the saved size and the new anchor rectangle's,
    // recomputes, turns the moved world position into the new parent's space (the own space
    // without a parent), adds its x and y to anchorOffset and ends with UpdateRect.
    void RestoreAfterReparent(const ReparentState& saved, bool notify);

    // ---- Stored fields ----------------------------------------------------------------------
    // After the Transform fields, five Vector2f (two floats x, y each): lowerAnchor,
    // upperAnchor, anchorOffset, extraSize, pivotPoint. Every read (native, byte-swapped, by
    // name) ends by setting rectDirty. By name an absent field keeps its value. The remap and
    // the write's refresh of the pose are the Transform ones.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Transform::Fields(visitor);
        for (const auto& [fieldName, vector] : {std::pair{LowerAnchorField, &lowerAnchor},
                                                std::pair{UpperAnchorField, &upperAnchor},
                                                std::pair{AnchorOffsetField, &anchorOffset},
                                                std::pair{ExtraSizeField, &extraSize},
                                                std::pair{PivotPointField, &pivotPoint}})
            visitor.Floats(fieldName, FieldList::Vector2Type, {&vector->x, &vector->y}, FieldList::Vector2Names,
                           FieldList::MathsValueMetaFlag);
    }
    void AfterFieldsRead() { rectDirty = 1; }

    AnchoredRect localRect;
    Vector2f lowerAnchor;
    Vector2f upperAnchor;
    Vector2f anchorOffset;
    Vector2f extraSize;
    Vector2f pivotPoint;
    uint8_t reanchorPending = 0;
    uint8_t rectDirty = 1;

private:
    // Stores value in field and updates with notify, unless within SetterUlps.
    void SetWithUpdate(Vector2f& field, const Vector2f& value);
    // The pivot's place in the parent's space for the rectangle.
    Vector2f PivotPosition(const AnchoredRect& rect) const
    {
        return Vector2f(rect.x + rect.width * pivotPoint.x, rect.y + rect.height * pivotPoint.y);
    }
};
