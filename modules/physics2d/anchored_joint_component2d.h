#pragma once
// AnchoredJointComponent2D (class 229, abstract, base JointComponent2D): the joints with an
// anchor on each body. The anchor is in the own entity's local space before scaling; the
// connected anchor in the connected body's (before its scaling), or a world point without a
// connected body. With autoConfigureConnectedAnchor on, every creation that follows a
// destruction derives the connected anchor from where the anchor lies at that moment.
//
// Stored form: the joint base, autoConfigureConnectedAnchor (byte, Align), anchor,
// connectedAnchor. By name, data of version 3 or lower comes up with auto-configuration off.

#include "modules/physics2d/joint_component2d.h"

class AnchoredJointComponent2D : public JointComponent2D {
public:
    static constexpr int32_t PersistentId = 229;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    const Vector2f& GetAnchor() const { return anchor; }
    const Vector2f& GetConnectedAnchor() const { return connectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return autoConfigureConnectedAnchor != 0; }
    // Each stores, then re-creates a live joint.
    virtual void SetAnchor(const Vector2f& value);
    virtual void SetConnectedAnchor(const Vector2f& value);
    void SetAutoConfigureConnectedAnchor(bool on);

    // The anchors the engine gets, each scaled by its body's lossy scale: anchorA on the own
    // body, anchorB on the other (a world point on the ground body). Auto-configuration
    // stores the connected anchor unscaled; a connected body with a zero or non-finite scale
    // keeps the stored one, which cannot be unscaled.
    void ComputeAnchors(Vector2f& anchorA, Vector2f& anchorB);
    // The world distance between the two anchors placed on their bodies.
    float GetAnchorDistance(const Vector2f& anchorA, const Vector2f& anchorB) const;

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        JointComponent2D::Fields(visitor);
        visitor.Bool("autoConfigureConnectedAnchor", autoConfigureConnectedAnchor);
        visitor.Align();
        visitor.Record("anchor", anchor);
        visitor.Record("connectedAnchor", connectedAnchor);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(3))
            autoConfigureConnectedAnchor = 0;
    }

protected:
    AnchoredJointComponent2D(MemoryLabel label, CreateMode mode) : JointComponent2D(label, mode) {}

    Vector2f anchor;
    Vector2f connectedAnchor;
    uint8_t autoConfigureConnectedAnchor = 1;
};

// Vector helpers of the kinds: a non-finite component makes the whole vector zero.
Vector2f FiniteOrZero2D(const Vector2f& value);
// The lossy scale (x, y) of the component's entity, (1, 1) without one.
Vector2f LossyScale2D(const Component* component);
