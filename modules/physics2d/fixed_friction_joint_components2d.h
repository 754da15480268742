#pragma once
// FixedJointComponent2D (class 255) and FrictionJointComponent2D (class 256), both on
// AnchoredJointComponent2D. The fixed kind glues the two bodies at their anchors, keeping the
// angle between them (softly in rotation with a frequency), through the engine's glue joint;
// the friction kind takes away their relative motion up to a force and a torque through its
// brake joint.
//
// Stored forms after the anchored base: fixed dampingRatio, frequency; friction maxForce,
// maxTorque.

#include "modules/physics2d/anchored_joint_component2d.h"
#include "modules/physics2d/joint_values2d.h"
#include "modules/physics2d/saved_rest_angle2d.h"

class GlueJoint2D;
class BrakeJoint2D;

class FixedJointComponent2D final : public AnchoredJointComponent2D {
public:
    static constexpr int32_t PersistentId = 255;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    FixedJointComponent2D(MemoryLabel label, CreateMode mode) : AnchoredJointComponent2D(label, mode) {}

    float GetDampingRatio() const { return dampingRatio; }
    float GetFrequency() const { return frequency; }
    void SetDampingRatio(float value);
    void SetFrequency(float value);
    // Degrees; zero without a joint.
    float GetReferenceAngle() const;

    void DestroyJoint(bool forgetState) override;
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    // With animated fields: the clamped values written to the live joint.
    void OnLoaded(LoadMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        AnchoredJointComponent2D::Fields(visitor);
        visitor.Float("dampingRatio", dampingRatio);
        visitor.Float("frequency", frequency);
    }

private:
    void CreateJoint() override;
    GlueJoint2D* Glue() const;

    float dampingRatio = 0.0f;
    float frequency = 0.0f;
    SavedRestAngle2D restAngle;
};

class FrictionJointComponent2D final : public AnchoredJointComponent2D {
public:
    static constexpr int32_t PersistentId = 256;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    FrictionJointComponent2D(MemoryLabel label, CreateMode mode) : AnchoredJointComponent2D(label, mode) {}

    float GetMaxForce() const { return maxForce; }
    float GetMaxTorque() const { return maxTorque; }
    void SetMaxForce(float value);
    void SetMaxTorque(float value);

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    // With animated fields: the clamped values written to the live joint.
    void OnLoaded(LoadMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        AnchoredJointComponent2D::Fields(visitor);
        visitor.Float("maxForce", maxForce);
        visitor.Float("maxTorque", maxTorque);
    }

private:
    void CreateJoint() override;
    BrakeJoint2D* Brake() const;

    float maxForce = 1.0f;
    float maxTorque = 1.0f;
};
