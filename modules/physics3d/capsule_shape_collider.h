#pragma once
// CapsuleShapeCollider (persistent id 136, base Collider): a capsule of `radius` and total
// `height` (caps included) along axis `direction` (0 x, 1 y, 2 z) about `center`. The SDK
// capsule lies along its local x axis, so the shape turns a quarter turn about z for
// direction 1 and about y for direction 2. A direction outside 0 to 2 (scripts can set any)
// acts as 0 everywhere; the stored value is kept.
//
// Stored form (no version): the Collider fields, alignment, radius, height (f32), direction
// (i32), center (Vector3f).

#include "modules/physics3d/primitive_collider.h"

class CapsuleShapeCollider : public PrimitiveCollider {
public:
    static constexpr int32_t PersistentId = 136;

    struct Dimensions {
        float radius;
        float cylinderLength;
    };

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    CapsuleShapeCollider(MemoryLabel label, CreateMode mode) : PrimitiveCollider(label, mode) {}

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void Create(const RigidBody3D* excludedBody) override;
    void OnScaleChanged() override;
    void GetBounds(Vector3f& center, Vector3f& extents) const override;

    float GetRadius() const { return radius; }
    void SetRadius(float value);
    float GetHeight() const { return height; }
    void SetHeight(float value);
    int32_t GetDirection() const { return direction; }
    void SetDirection(int32_t value);
    // The direction as it acts: 0 outside 0 to 2.
    int32_t GetEffectiveDirection() const { return direction >= 0 && direction <= 2 ? direction : 0; }
    Dimensions GetScaledDimensions(const Vector3f& multiplier) const;
    Quaternionf GetDirectionRotation() const override;
    // Fits the capsule to bounds in the transform's local space.
    void FitToBounds(const Vector3f& boundsCenter, const Vector3f& boundsExtents);
    void FitToRendererBounds();

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Collider::Fields(visitor);
        visitor.Align();
        visitor.Float("radius", radius);
        visitor.Float("height", height);
        visitor.Int32("direction", direction);
        visitor.Floats("center", FieldList::Vector3Type, {&center.x, &center.y, &center.z}, FieldList::Vector3Names,
                       FieldList::MathsValueMetaFlag);
    }

private:
    PhysicsSdk::Geometry MakeGeometry() const;

    float radius = 0.5f;
    float height = 1.0f;
    int32_t direction = 1;
};
