#pragma once
// PrimitiveCollider: what the box, sphere and capsule colliders share: a centre in the
// transform's local space at which the shape sits, the shape pose that carries it (and, for
// the capsule, a direction rotation), and the transform-change handling that rebuilds the
// geometry on a scale change and re-places the shape otherwise. Not a registered class: each
// concrete collider registers with Collider as its base.

#include "modules/physics3d/collider.h"

class PrimitiveCollider : public Collider {
public:
    PrimitiveCollider(MemoryLabel label, CreateMode mode) : Collider(label, mode) {}

    const Vector3f& GetCenter() const { return center; }
    void SetCenter(const Vector3f& value);
    Vector3f GetWorldCenter() const;

    void GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation) const override;
    void UpdateStaticPose() override;
    void OnTransformChanged(uint32_t bits) override;

protected:
    // The rotation of the shape relative to the transform (the capsule's direction).
    virtual Quaternionf GetDirectionRotation() const { return Quaternionf::Identity(); }
    // The bounds of the entity's renderer in its render transform's frame; false without an
    // entity, a renderer or bounds with extent.
    bool GetRendererBounds(Vector3f& boundsCenter, Vector3f& boundsExtents) const;
    // The lossy scale times the multiplier, each product in single precision.
    Vector3f ScaleTimes(const Vector3f& multiplier) const;

    Vector3f center{0.0f, 0.0f, 0.0f};
};
