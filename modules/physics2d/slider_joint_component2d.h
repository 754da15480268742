#pragma once
// SliderJointComponent2D (class 234, base AnchoredJointComponent2D): the own body slides along
// an axis of the other without turning, within translation limits and driven by a motor when
// asked, through the engine's track joint. The axis angle is degrees; with autoConfigureAngle
// on it is measured at creation as the direction from the own anchor to the connected one.
// Motor speeds and limits are lengths and reach the engine unconverted.
//
// Stored form: the anchored base, autoConfigureAngle (byte, Align), angle, useMotor (byte,
// Align), motor (its second value is the maximum force), useLimits (byte, Align),
// translationLimits. By name, version-1 data measured its angle a quarter turn further round;
// versions 2 and 3 did not auto-configure and kept their motor speed in degrees.

#include "modules/physics2d/anchored_joint_component2d.h"
#include "modules/physics2d/joint_values2d.h"
#include "modules/physics2d/saved_rest_angle2d.h"

class TrackJoint2D;

class SliderJointComponent2D final : public AnchoredJointComponent2D {
public:
    static constexpr int32_t PersistentId = 234;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    SliderJointComponent2D(MemoryLabel label, CreateMode mode);

    float GetAngle() const { return angle; }
    bool GetAutoConfigureAngle() const { return autoConfigureAngle != 0; }
    bool GetUseMotor() const { return useMotor != 0; }
    bool GetUseLimits() const { return useLimits != 0; }
    const MotorSettings2D& GetMotor() const { return motor; }
    const TranslationLimits2D& GetLimits() const { return translationLimits; }
    void SetAutoConfigureAngle(bool on) { autoConfigureAngle = on ? 1 : 0; }
    // A new axis makes the joint anew, measuring its rest angle afresh.
    void SetAngle(float degrees);
    void SetUseMotor(bool on);
    void SetUseLimits(bool on);
    void SetMotor(const MotorSettings2D& value);
    void SetLimits(const TranslationLimits2D& value);

    // Zero without a joint.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float timeStep) const;

    void DestroyJoint(bool forgetState) override;
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    void OnLoaded(LoadMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        AnchoredJointComponent2D::Fields(visitor);
        visitor.Bool("autoConfigureAngle", autoConfigureAngle);
        visitor.Align();
        visitor.Float("angle", angle);
        visitor.Bool("useMotor", useMotor);
        visitor.Align();
        visitor.Record("motor", motor);
        visitor.Bool("useLimits", useLimits);
        visitor.Align();
        visitor.Record("translationLimits", translationLimits);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        AnchoredJointComponent2D::UpgradeByName(visitor);
        if (visitor.StoredVersionAtMost(1)) {
            angle -= SliderFormerAngleOffset2D;
        } else if (visitor.StoredVersionAtMost(3)) {
            autoConfigureAngle = 0;
            motor.motorSpeed *= DegreesToRadians2D;
        }
    }

private:
    void CreateJoint() override;
    TrackJoint2D* Track() const;

    float angle = 0.0f;
    MotorSettings2D motor;
    TranslationLimits2D translationLimits;
    uint8_t useMotor = 0;
    uint8_t useLimits = 0;
    uint8_t autoConfigureAngle = 1;
    SavedRestAngle2D restAngle;
};
