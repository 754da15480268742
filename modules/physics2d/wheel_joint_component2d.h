#pragma once
// WheelJointComponent2D (class 235, base AnchoredJointComponent2D): the own body turns freely
// on a sprung axis of the connected body, driven by a motor when asked, through the engine's
// suspension joint. It needs a connected body: without one there is no joint (never the
// ground body), and it never auto-configures its connected anchor. Its anchors are scaled by
// the bodies' lossy scales as given.
//
// Stored form: the anchored base, suspension, useMotor (byte, Align), motor.

#include "modules/physics2d/anchored_joint_component2d.h"
#include "modules/physics2d/joint_values2d.h"

class SuspensionJoint2D;

class WheelJointComponent2D final : public AnchoredJointComponent2D {
public:
    static constexpr int32_t PersistentId = 235;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    WheelJointComponent2D(MemoryLabel label, CreateMode mode);

    const SuspensionSettings2D& GetSuspension() const { return suspension; }
    const MotorSettings2D& GetMotor() const { return motor; }
    bool GetUseMotor() const { return useMotor != 0; }
    // A new suspension makes the joint anew.
    void SetSuspension(const SuspensionSettings2D& value);
    void SetUseMotor(bool on);
    // Stored as given; switches the motor on.
    void SetMotor(const MotorSettings2D& value);

    // Zero without a joint.
    float GetJointTranslation() const;
    float GetMotorTorque(float timeStep) const;

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    void OnLoaded(LoadMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        AnchoredJointComponent2D::Fields(visitor);
        visitor.Record("suspension", suspension);
        visitor.Bool("useMotor", useMotor);
        visitor.Align();
        visitor.Record("motor", motor);
    }

private:
    void CreateJoint() override;
    SuspensionJoint2D* Suspension() const;

    SuspensionSettings2D suspension;
    MotorSettings2D motor;
    uint8_t useMotor = 0;
};
