#pragma once
// SphereShapeCollider (persistent id 135, base Collider): a sphere of `radius` in local units
// about `center`; the SDK radius is the radius times the largest absolute scale component,
// at least the minimum extent.
//
// Stored form, version 2: the Collider fields, alignment, radius (f32), center (Vector3f).

#include "modules/physics3d/primitive_collider.h"

class SphereShapeCollider : public PrimitiveCollider {
public:
    static constexpr int32_t PersistentId = 135;
    static constexpr int32_t ClassVersion = 2;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    SphereShapeCollider(MemoryLabel label, CreateMode mode) : PrimitiveCollider(label, mode) {}

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void Create(const RigidBody3D* excludedBody) override;
    void OnScaleChanged() override;
    void GetBounds(Vector3f& center, Vector3f& extents) const override;

    float GetRadius() const { return radius; }
    void SetRadius(float value);
    float GetScaledRadius(const Vector3f& multiplier) const;
    void FitToRendererBounds();

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Collider::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Align();
        visitor.Float("radius", radius);
        visitor.Floats("center", FieldList::Vector3Type, {&center.x, &center.y, &center.z}, FieldList::Vector3Names,
                       FieldList::MathsValueMetaFlag);
    }

private:
    PhysicsSdk::Geometry MakeGeometry() const;

    float radius = 0.5f;
};
