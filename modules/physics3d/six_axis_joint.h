#pragma once
// SixAxisJoint (persistent id 153, base Joint3D, class version 2): the configurable joint. Each
// of the six degrees of freedom of the joint frame (x, y, z, and the twist and two swings about
// the frame's x, y and z axes) is locked, limited or free; limits may be soft, drives pull
// towards a target pose and velocity, and projection may be on. It always runs on the SDK's
// six-axis joint (whose approximations of the callers' SDK the layer's header names). Its
// frame's second axis is its own, optionally in world space, and the two bodies may swap their
// slots. Every setter of a motion, limit, drive or projection re-pushes the whole
// configuration; the target setters push only their target.
//
// Stored form: the joint's head, version 2, secondary axis, the six motions (int32 each),
// linear limit spring and limit, twist limit spring, low and high twist limits, swing limit
// spring, the two swing limits, target position and velocity, the x, y and z drives, target
// rotation and angular velocity, rotation drive mode, the twist, swing and slerp drives,
// projection mode, distance and angle, world-space axes and swapped bodies (then alignment),
// the joint's tail. Data of version 1 kept each limit's softness inside it, and drives of
// version 1 get the largest force limit.

#include <cstdint>

#include "modules/physics3d/joint_limit_records.h"

class SixAxisJoint : public Joint3D {
public:
    static constexpr int32_t PersistentId = 153;
    static constexpr int32_t ClassVersion = 2;
    // Motions.
    static constexpr int32_t Locked = 0;
    static constexpr int32_t Limited = 1;
    static constexpr int32_t Free = 2;
    static constexpr float LinearLimitMin = 0.001f;
    static constexpr float SwingLimitMin = 1.0f;        // degrees
    static constexpr float ZeroSwingAngle = 0.001f;     // radians
    static constexpr float AngularBounceThreshold = 0.5f;
    static constexpr float LinearContactDistance = 0.01f;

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

    // Motions of x, y, z, twist, swing 1 and swing 2 (0 locked, 1 limited, 2 free).
    void SetMotion(int32_t dof, int32_t motion);
    int32_t GetMotion(int32_t dof) const { return dof >= 0 && dof < 6 ? motions[dof] : Locked; }
    void SetLinearLimit(const JointLimit& value);
    void SetTwistLimitLow(const JointLimit& value);
    void SetTwistLimitHigh(const JointLimit& value);
    void SetSwingLimit1(const JointLimit& value);
    void SetSwingLimit2(const JointLimit& value);
    void SetLinearLimitSoftness(const JointLimitSpring& value);
    void SetTwistLimitSoftness(const JointLimitSpring& value);
    void SetSwingLimitSoftness(const JointLimitSpring& value);
    // Drives 0 x, 1 y, 2 z, 3 twist, 4 swing, 5 slerp.
    void SetDrive(int32_t index, const AxisDrive3D& value);
    const AxisDrive3D& GetDrive(int32_t index) const { return *DriveSlot(index); }
    void SetRotationDriveKind(int32_t value);
    void SetProjectionKind(int32_t value);
    void SetProjectionDistance(float value);
    void SetProjectionAngle(float value);
    void SetTargetPosition(const Vector3f& value);
    void SetTargetRotation(const Quaternionf& value);
    void SetTargetVelocity(const Vector3f& value);
    void SetTargetAngularVelocity(const Vector3f& value);
    void SetAxesInWorldSpace(bool value);
    void SetBodiesSwapped(bool value);

    const JointLimit& GetLinearLimit() const { return linearLimit; }
    const JointLimit& GetTwistLimitLow() const { return twistLimitLow; }
    const JointLimit& GetTwistLimitHigh() const { return twistLimitHigh; }
    const JointLimit& GetSwingLimit1() const { return swingLimit1; }
    const JointLimit& GetSwingLimit2() const { return swingLimit2; }
    const JointLimitSpring& GetTwistLimitSoftness() const { return twistLimitSoftness; }
    const JointLimitSpring& GetSwingLimitSoftness() const { return swingLimitSoftness; }
    const JointLimitSpring& GetLinearLimitSoftness() const { return linearLimitSoftness; }
    int32_t GetRotationDriveKind() const { return rotationDriveKind; }
    float GetProjectionDistance() const { return projectionDistance; }
    float GetProjectionAngle() const { return projectionAngle; }
    const Quaternionf& GetTargetRotation() const { return targetRotation; }
    const Vector3f& GetSecondaryAxis() const { return secondaryAxis; }
    bool GetBodiesSwapped() const { return bodiesSwapped != 0; }
    int32_t GetProjectionKind() const { return projectionKind; }
    const Vector3f& GetTargetPosition() const { return targetPosition; }
    const Vector3f& GetTargetVelocity() const { return targetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return targetAngularVelocity; }
    bool GetAxesInWorldSpace() const { return axesInWorldSpace != 0; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        HeadFields(visitor, true, true);
        visitor.Version(ClassVersion);
        visitor.Floats("m_SecondaryAxis", FieldList::Vector3Type, {&secondaryAxis.x, &secondaryAxis.y, &secondaryAxis.z},
                       FieldList::Vector3Names);
        visitor.Int32("m_XMotion", motions[0]);
        visitor.Int32("m_YMotion", motions[1]);
        visitor.Int32("m_ZMotion", motions[2]);
        visitor.Int32("m_AngularXMotion", motions[3]);
        visitor.Int32("m_AngularYMotion", motions[4]);
        visitor.Int32("m_AngularZMotion", motions[5]);
        visitor.Record("m_LinearLimitSpring", linearLimitSoftness);
        visitor.Record("m_LinearLimit", linearLimit);
        visitor.Record("m_AngularXLimitSpring", twistLimitSoftness);
        visitor.Record("m_LowAngularXLimit", twistLimitLow);
        visitor.Record("m_HighAngularXLimit", twistLimitHigh);
        visitor.Record("m_AngularYZLimitSpring", swingLimitSoftness);
        visitor.Record("m_AngularYLimit", swingLimit1);
        visitor.Record("m_AngularZLimit", swingLimit2);
        visitor.Floats("m_TargetPosition", FieldList::Vector3Type,
                       {&targetPosition.x, &targetPosition.y, &targetPosition.z}, FieldList::Vector3Names);
        visitor.Floats("m_TargetVelocity", FieldList::Vector3Type,
                       {&targetVelocity.x, &targetVelocity.y, &targetVelocity.z}, FieldList::Vector3Names);
        visitor.Record("m_XDrive", driveX);
        visitor.Record("m_YDrive", driveY);
        visitor.Record("m_ZDrive", driveZ);
        visitor.Floats("m_TargetRotation", FieldList::QuaternionType,
                       {&targetRotation.x, &targetRotation.y, &targetRotation.z, &targetRotation.w},
                       FieldList::QuaternionNames);
        visitor.Floats("m_TargetAngularVelocity", FieldList::Vector3Type,
                       {&targetAngularVelocity.x, &targetAngularVelocity.y, &targetAngularVelocity.z},
                       FieldList::Vector3Names);
        visitor.Int32("m_RotationDriveMode", rotationDriveKind);
        visitor.Record("m_AngularXDrive", driveTwist);
        visitor.Record("m_AngularYZDrive", driveSwing);
        visitor.Record("m_SlerpDrive", driveSlerp);
        visitor.Int32("m_ProjectionMode", projectionKind);
        visitor.Float("m_ProjectionDistance", projectionDistance);
        visitor.Float("m_ProjectionAngle", projectionAngle);
        visitor.Bool("m_ConfiguredInWorldSpace", axesInWorldSpace);
        visitor.Bool("m_SwapBodies", bodiesSwapped);
        visitor.Align();
        TailFields(visitor);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(1))
            return;
        JointLimits::UpgradeSingle(visitor, "m_LinearLimit", linearLimitSoftness, linearLimit);
        JointLimits::UpgradePair(visitor, "m_LowAngularXLimit", "m_HighAngularXLimit", twistLimitSoftness,
                                 twistLimitLow, twistLimitHigh);
        JointLimits::UpgradePair(visitor, "m_AngularYLimit", "m_AngularZLimit", swingLimitSoftness, swingLimit1,
                                 swingLimit2);
    }

private:
    void ApplySettings();
    void PushTargetPose();
    void PushTargetVelocities();
    AxisDrive3D* DriveSlot(int32_t index);
    const AxisDrive3D* DriveSlot(int32_t index) const;

    int32_t motions[6] = {Free, Free, Free, Free, Free, Free};
    JointLimitSpring linearLimitSoftness;
    JointLimit linearLimit;
    JointLimitSpring twistLimitSoftness;
    JointLimit twistLimitLow;
    JointLimit twistLimitHigh;
    JointLimitSpring swingLimitSoftness;
    JointLimit swingLimit1;
    JointLimit swingLimit2;
    AxisDrive3D driveX, driveY, driveZ;
    AxisDrive3D driveSwing, driveTwist, driveSlerp;
    int32_t projectionKind = 0;
    float projectionDistance = JointConstants::ContactDistanceCap;
    float projectionAngle = JointConstants::HalfTurnDegrees;
    int32_t rotationDriveKind = 0;
    uint8_t axesInWorldSpace = 0;
    uint8_t bodiesSwapped = 0;
    Vector3f targetPosition{0.0f, 0.0f, 0.0f};
    Quaternionf targetRotation = Quaternionf::Identity();
    Vector3f targetVelocity{0.0f, 0.0f, 0.0f};
    Vector3f targetAngularVelocity{0.0f, 0.0f, 0.0f};
    Vector3f secondaryAxis{0.0f, 1.0f, 0.0f};
};
