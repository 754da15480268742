#pragma once
// RelativeJointComponent2D (class 254) and TargetJointComponent2D (class 257), both on
// JointComponent2D without the anchored pair.
//
// The relative kind drives the connected body (or the ground) to hold a linear and an
// angular offset from the own body, within a force and a torque, through the engine's offset
// joint; with autoConfigureOffset on, the offsets are measured at creation. The target kind
// pulls an anchor of its own body towards a world target with a limited soft force through
// the engine's drag joint; it has no connected body and always collides (its engine joint's
// first body is the ground, the second its own body), and with autoConfigureTarget on its
// target is the entity's position at creation.
//
// Stored forms after the joint base: relative maxForce, maxTorque, correctionScale,
// autoConfigureOffset (byte, Align), linearOffset, angularOffset (degrees); target anchor,
// target, autoConfigureTarget (byte, Align), maxForce, dampingRatio, frequency.

#include "modules/physics2d/joint_component2d.h"
#include "modules/physics2d/joint_values2d.h"

class OffsetJoint2D;
class DragJoint2D;

class RelativeJointComponent2D final : public JointComponent2D {
public:
    static constexpr int32_t PersistentId = 254;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    RelativeJointComponent2D(MemoryLabel label, CreateMode mode) : JointComponent2D(label, mode) {}

    float GetMaxForce() const { return maxForce; }
    float GetMaxTorque() const { return maxTorque; }
    float GetCorrectionScale() const { return correctionScale; }
    bool GetAutoConfigureOffset() const { return autoConfigureOffset != 0; }
    // Read from the live joint when there is one.
    Vector2f GetLinearOffset() const;
    float GetAngularOffset() const;
    void SetMaxForce(float value);
    void SetMaxTorque(float value);
    void SetCorrectionScale(float value);
    void SetAutoConfigureOffset(bool on) { autoConfigureOffset = on ? 1 : 0; }
    void SetLinearOffset(const Vector2f& value);
    void SetAngularOffset(float degrees);
    // Where the own body is driven to; zero without a joint.
    Vector2f GetTarget() const;

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    void OnLoaded(LoadMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        JointComponent2D::Fields(visitor);
        visitor.Float("maxForce", maxForce);
        visitor.Float("maxTorque", maxTorque);
        visitor.Float("correctionScale", correctionScale);
        visitor.Bool("autoConfigureOffset", autoConfigureOffset);
        visitor.Align();
        visitor.Record("linearOffset", linearOffset);
        visitor.Float("angularOffset", angularOffset);
    }

private:
    void CreateJoint() override;
    OffsetJoint2D* Offset() const;

    float maxForce = JointDefaultForce2D;
    float maxTorque = JointDefaultForce2D;
    float correctionScale = RelativeDefaultCorrection2D;
    Vector2f linearOffset;
    float angularOffset = 0.0f;
    uint8_t autoConfigureOffset = 1;
};

class TargetJointComponent2D final : public JointComponent2D {
public:
    static constexpr int32_t PersistentId = 257;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TargetJointComponent2D(MemoryLabel label, CreateMode mode) : JointComponent2D(label, mode) {}

    bool IsOwnBodySecond() const override { return true; }
    bool HasConnectedBody() const override { return false; }

    const Vector2f& GetAnchor() const { return anchor; }
    const Vector2f& GetTarget() const { return target; }
    float GetMaxForce() const { return maxForce; }
    float GetDampingRatio() const { return dampingRatio; }
    float GetFrequency() const { return frequency; }
    bool GetAutoConfigureTarget() const { return autoConfigureTarget != 0; }
    // Re-creates a live joint.
    void SetAnchor(const Vector2f& value);
    // Moves the live joint's target, waking the pulled body.
    void SetTarget(const Vector2f& value);
    void SetAutoConfigureTarget(bool on) { autoConfigureTarget = on ? 1 : 0; }
    void SetMaxForce(float value);
    void SetDampingRatio(float value);
    void SetFrequency(float value);

    void Reset() override;
    // The second reset step: the target starts at the entity's world position.
    void AfterReset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    // With animated fields: the clamped values written to the live joint.
    void OnLoaded(LoadMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        JointComponent2D::Fields(visitor);
        visitor.Record("anchor", anchor);
        visitor.Record("target", target);
        visitor.Bool("autoConfigureTarget", autoConfigureTarget);
        visitor.Align();
        visitor.Float("maxForce", maxForce);
        visitor.Float("dampingRatio", dampingRatio);
        visitor.Float("frequency", frequency);
    }

private:
    void CreateJoint() override;
    DragJoint2D* Drag() const;

    Vector2f anchor;
    Vector2f target;
    float maxForce = JointDefaultForce2D;
    float dampingRatio = 1.0f;
    float frequency = TargetDefaultFrequency2D;
    uint8_t autoConfigureTarget = 1;
};
