#pragma once
// TwistSwingJoint3D (persistent id 144, base Joint3D, class version 2): a ball and socket for
// limbs. The bodies cannot separate, the twist about the joint axis stays between a low and a
// high angle, and the swings stay within two half-angles about the frame's y and z axes, all
// on the SDK's six-axis joint (which makes the swing cone two angle limits; see the layer's
// header). The swing axis is the frame's second axis. Projection is stored and handed over.
//
// Stored form: the joint's head, version 2, swing axis, twist limit spring, low and high twist
// limits, swing limit spring, the two swing limits, projection on (then alignment), projection
// distance and angle, the joint's tail. Data of version 1 kept each limit's softness inside it.

#include <cstdint>

#include "modules/physics3d/joint_limit_records.h"

class TwistSwingJoint3D : public Joint3D {
public:
    static constexpr int32_t PersistentId = 144;
    static constexpr int32_t ClassVersion = 2;
    static constexpr float DefaultLowTwist = -20.0f;
    static constexpr float DefaultHighTwist = 70.0f;
    static constexpr float DefaultSwing = 40.0f;
    static constexpr float SwingLimitMin = 1.0f;      // degrees
    static constexpr float ZeroSwingAngle = 0.001f;   // radians

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    using Joint3D::Joint3D;

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void CheckConsistency();
    void Create() override;
    void CalculateGlobalFrames(Vector3f& anchorOut, Vector3f& axisOut, Vector3f& secondaryOut) override;
    void SetSecondaryAxis(const Vector3f& value) override;

    void SetTwistLimitLow(const JointLimit& value);
    void SetTwistLimitHigh(const JointLimit& value);
    void SetSwingLimit1(const JointLimit& value);
    void SetSwingLimit2(const JointLimit& value);
    void SetTwistLimitSoftness(const JointLimitSpring& value);
    void SetSwingLimitSoftness(const JointLimitSpring& value);
    void SetProjectionOn(bool value);
    void SetProjectionDistance(float value);
    void SetProjectionAngle(float value);

    const Vector3f& GetSwingAxis() const { return swingAxis; }
    const JointLimit& GetTwistLimitLow() const { return twistLimitLow; }
    const JointLimit& GetTwistLimitHigh() const { return twistLimitHigh; }
    const JointLimit& GetSwingLimit1() const { return swingLimit1; }
    const JointLimit& GetSwingLimit2() const { return swingLimit2; }
    const JointLimitSpring& GetTwistLimitSoftness() const { return twistLimitSoftness; }
    const JointLimitSpring& GetSwingLimitSoftness() const { return swingLimitSoftness; }
    bool GetProjectionOn() const { return projectionOn != 0; }
    float GetProjectionDistance() const { return projectionDistance; }
    float GetProjectionAngle() const { return projectionAngle; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        HeadFields(visitor, true, true);
        visitor.Version(ClassVersion);
        visitor.Floats("m_SwingAxis", FieldList::Vector3Type, {&swingAxis.x, &swingAxis.y, &swingAxis.z},
                       FieldList::Vector3Names);
        visitor.Record("m_TwistLimitSpring", twistLimitSoftness);
        visitor.Record("m_LowTwistLimit", twistLimitLow);
        visitor.Record("m_HighTwistLimit", twistLimitHigh);
        visitor.Record("m_SwingLimitSpring", swingLimitSoftness);
        visitor.Record("m_Swing1Limit", swingLimit1);
        visitor.Record("m_Swing2Limit", swingLimit2);
        visitor.Bool("m_EnableProjection", projectionOn);
        visitor.Align();
        visitor.Float("m_ProjectionDistance", projectionDistance);
        visitor.Float("m_ProjectionAngle", projectionAngle);
        TailFields(visitor);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(1))
            return;
        JointLimits::UpgradePair(visitor, "m_LowTwistLimit", "m_HighTwistLimit", twistLimitSoftness, twistLimitLow,
                                 twistLimitHigh);
        JointLimits::UpgradePair(visitor, "m_Swing1Limit", "m_Swing2Limit", swingLimitSoftness, swingLimit1,
                                 swingLimit2);
    }

private:
    void PushTwistLow();
    void PushTwistHigh();
    void PushSwing(bool first);
    void PushTwistSoftness();
    void PushSwingSoftness();
    void PushProjection();

    Vector3f swingAxis{0.0f, 1.0f, 0.0f};
    JointLimitSpring twistLimitSoftness;
    JointLimit twistLimitLow;
    JointLimit twistLimitHigh;
    JointLimitSpring swingLimitSoftness;
    JointLimit swingLimit1;
    JointLimit swingLimit2;
    uint8_t projectionOn = 0;
    float projectionDistance = 0.0f;
    float projectionAngle = 0.0f;
};
