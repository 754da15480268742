#pragma once
// HingeJoint3D (persistent id 59, base Joint3D): lets the two bodies turn about the joint axis,
// with angle limits, a motor and a spring, and reads the hinge angle and speed. It runs on the
// SDK's revolute joint, except while the spring is on and the motor off: then on the SDK's
// six-axis joint, whose twist drive pulls towards the spring's target angle (a spring with the
// motor on is ignored). Every creation makes the SDK joint again, keeping the old joint's local
// frames; the angle counts from the pose at the last creation. Turning the spring off while the
// motor stays off keeps the six-axis joint, its drive cleared, until the next creation.
//
// Stored form: the joint's head, use spring (then alignment), spring (spring, damper, target
// position), use motor (then alignment), motor (target velocity, force, free spin), use limits
// (then alignment), limits (min, max, bounciness, min bounce speed, contact distance), the
// joint's tail. Angles are in degrees.

#include <cstdint>

#include "modules/physics3d/joint_3d.h"

struct HingeLimits {
    static constexpr const char* TypeName = "JointLimits";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 20;
    float min = 0.0f;
    float max = 0.0f;
    float bounciness = 0.0f;
    float minBounceSpeed = JointConstants::MinContactDistance;
    float contactDistance = 0.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("min", min);
        visitor.Float("max", max);
        visitor.Float("bounciness", bounciness);
        visitor.Float("bounceMinVelocity", minBounceSpeed);
        visitor.Float("contactDistance", contactDistance);
    }
    // Older data kept one bounciness per end: the larger one serves.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        float probe = 0.0f;
        if (visitor.Float("bounciness", probe))
            return;
        float minBounce = 0.0f;
        float maxBounce = 0.0f;
        visitor.Float("minBounce", minBounce);
        visitor.Float("maxBounce", maxBounce);
        bounciness = minBounce > maxBounce ? minBounce : maxBounce;
    }
};

struct SpringDamper3D {
    static constexpr const char* TypeName = "JointSpring";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 12;
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("spring", spring);
        visitor.Float("damper", damper);
        visitor.Float("targetPosition", targetPosition);
    }
};

struct HingeMotor {
    static constexpr const char* TypeName = "JointMotor";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 12;
    float targetVelocity = 0.0f;
    float force = 0.0f;
    int32_t spinFree = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("targetVelocity", targetVelocity);
        visitor.Float("force", force);
        visitor.Int32("freeSpin", spinFree, 256);
    }
};

class HingeJoint3D : public Joint3D {
public:
    static constexpr int32_t PersistentId = 59;
    static constexpr float TwistLimitMin = JointConstants::TwistLimitMin;
    static constexpr float AngleMax = JointConstants::AngleMax;
    static constexpr float HalfTurnDegrees = JointConstants::HalfTurnDegrees;
    static constexpr float TargetPositionMin = -180.0f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    using Joint3D::Joint3D;

    void Create() override;
    void CheckConsistency();
    void OnLoaded(LoadMode mode) override;

    void SetLimits(const HingeLimits& value);
    const HingeLimits& GetLimits() const { return limits; }
    void SetMotor(const HingeMotor& value);
    const HingeMotor& GetMotor() const { return motor; }
    void SetSpring(const SpringDamper3D& value);
    const SpringDamper3D& GetSpring() const { return spring; }
    void SetLimitsOn(bool value);
    void SetMotorOn(bool value);
    void SetSpringOn(bool value);
    bool GetLimitsOn() const { return limitsOn != 0; }
    bool GetMotorOn() const { return motorOn != 0; }
    bool GetSpringOn() const { return springOn != 0; }
    // Degrees in (-180, 180], and degrees per second; 0 without an SDK joint.
    float GetAngle() const;
    float GetVelocity() const;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        HeadFields(visitor, true, true);
        visitor.Bool("m_UseSpring", springOn);
        visitor.Align();
        visitor.Record("m_Spring", spring);
        visitor.Bool("m_UseMotor", motorOn);
        visitor.Align();
        visitor.Record("m_Motor", motor);
        visitor.Bool("m_UseLimits", limitsOn);
        visitor.Align();
        visitor.Record("m_Limits", limits);
        TailFields(visitor);
    }

private:
    void RecreateSdkJoint();
    void ApplyLimitsFlag();
    void ApplyLimits();
    void ApplyMotor();
    void ApplySpring();
    void ApplyTwistMotion();
    bool HoldsSixAxis() const;
    void RecreateAndApply();
    void ApplyAll(const PhysicsSdk::Pose& frame0, const PhysicsSdk::Pose& frame1);
    Quaternionf ActorRotation(int32_t slot) const;

    HingeLimits limits;
    SpringDamper3D spring;
    HingeMotor motor;
    Quaternionf referenceRotation = Quaternionf::Identity();
    uint8_t limitsOn = 0;
    uint8_t motorOn = 0;
    uint8_t springOn = 0;
    uint8_t useSixAxisMode = 0;
};
