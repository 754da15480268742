#pragma once
// HingeJointComponent2D (class 233, base AnchoredJointComponent2D): the two bodies share one
// point and turn freely about it, within angle limits and driven by a motor when asked, through
// the engine's pivot joint. Angles are degrees here and radians in the engine; limits given in
// reversed order reach the engine sorted and stay stored as given.
//
// Stored form: the anchored base, useMotor (byte, Align), motor, useLimits (byte, Align),
// limits.

#include "modules/physics2d/anchored_joint_component2d.h"
#include "modules/physics2d/joint_values2d.h"
#include "modules/physics2d/saved_rest_angle2d.h"

class PivotJoint2D;

class HingeJointComponent2D final : public AnchoredJointComponent2D {
public:
    static constexpr int32_t PersistentId = 233;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    HingeJointComponent2D(MemoryLabel label, CreateMode mode);

    bool GetUseMotor() const { return useMotor != 0; }
    bool GetUseLimits() const { return useLimits != 0; }
    const MotorSettings2D& GetMotor() const { return motor; }
    const AngleLimits2D& GetLimits() const { return limits; }
    void SetUseMotor(bool on);
    void SetUseLimits(bool on);
    // Clamped and stored; each also switches its feature on.
    void SetMotor(const MotorSettings2D& value);
    void SetLimits(const AngleLimits2D& value);

    // Zero without a joint.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

    void DestroyJoint(bool forgetState) override;
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    void OnLoaded(LoadMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        AnchoredJointComponent2D::Fields(visitor);
        visitor.Bool("useMotor", useMotor);
        visitor.Align();
        visitor.Record("motor", motor);
        visitor.Bool("useLimits", useLimits);
        visitor.Align();
        visitor.Record("limits", limits);
    }

private:
    void CreateJoint() override;
    PivotJoint2D* Pivot() const;

    MotorSettings2D motor;
    AngleLimits2D limits;
    uint8_t useMotor = 0;
    uint8_t useLimits = 0;
    SavedRestAngle2D restAngle;
};
