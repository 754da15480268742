#pragma once
// DistanceJointComponent2D (class 232) and SpringJointComponent2D (class 231), both on
// AnchoredJointComponent2D: they keep the two anchors a distance apart. The distance kind
// holds it rigidly through the engine's length joint, or only as a maximum through its tether
// joint with maxDistanceOnly (switching it makes the joint anew, since the engine kind
// changes); the spring kind holds it softly, with a frequency and a damping ratio. With
// autoConfigureDistance on, the distance is measured between the anchors at creation.
//
// Stored forms after the anchored base: distance kind autoConfigureDistance (byte, Align),
// distance, maxDistanceOnly (byte, Align); spring kind autoConfigureDistance (byte, Align),
// distance, dampingRatio, frequency. By name, data of version 3 or lower does not
// auto-configure its distance.

#include "modules/physics2d/anchored_joint_component2d.h"
#include "modules/physics2d/joint_values2d.h"

class DistanceJointComponent2D final : public AnchoredJointComponent2D {
public:
    static constexpr int32_t PersistentId = 232;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    DistanceJointComponent2D(MemoryLabel label, CreateMode mode);

    float GetDistance() const { return distance; }
    bool GetMaxDistanceOnly() const { return maxDistanceOnly != 0; }
    bool GetAutoConfigureDistance() const { return autoConfigureDistance != 0; }
    void SetAutoConfigureDistance(bool on) { autoConfigureDistance = on ? 1 : 0; }
    void SetDistance(float value);
    void SetMaxDistanceOnly(bool on);

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    // With animated fields: the clamped values written to the live joint.
    void OnLoaded(LoadMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        AnchoredJointComponent2D::Fields(visitor);
        visitor.Bool("autoConfigureDistance", autoConfigureDistance);
        visitor.Align();
        visitor.Float("distance", distance);
        visitor.Bool("maxDistanceOnly", maxDistanceOnly);
        visitor.Align();
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        AnchoredJointComponent2D::UpgradeByName(visitor);
        if (visitor.StoredVersionAtMost(3))
            autoConfigureDistance = 0;
    }

private:
    void CreateJoint() override;

    float distance = 1.0f;
    uint8_t maxDistanceOnly = 0;
    uint8_t autoConfigureDistance = 1;
};

class SpringJointComponent2D final : public AnchoredJointComponent2D {
public:
    static constexpr int32_t PersistentId = 231;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    SpringJointComponent2D(MemoryLabel label, CreateMode mode);

    float GetDistance() const { return distance; }
    float GetDampingRatio() const { return dampingRatio; }
    float GetFrequency() const { return frequency; }
    bool GetAutoConfigureDistance() const { return autoConfigureDistance != 0; }
    void SetAutoConfigureDistance(bool on) { autoConfigureDistance = on ? 1 : 0; }
    void SetDistance(float value);
    void SetDampingRatio(float value);
    void SetFrequency(float value);

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    // With animated fields: the clamped values written to the live joint.
    void OnLoaded(LoadMode mode) override;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        AnchoredJointComponent2D::Fields(visitor);
        visitor.Bool("autoConfigureDistance", autoConfigureDistance);
        visitor.Align();
        visitor.Float("distance", distance);
        visitor.Float("dampingRatio", dampingRatio);
        visitor.Float("frequency", frequency);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        AnchoredJointComponent2D::UpgradeByName(visitor);
        if (visitor.StoredVersionAtMost(3))
            autoConfigureDistance = 0;
    }

private:
    void CreateJoint() override;

    float distance = 1.0f;
    float dampingRatio = 0.0f;
    float frequency = 1.0f;
    uint8_t autoConfigureDistance = 1;
};

inline float ClampDistance2D(float value) { return ClampJointValue2D(value, JointMinimumDistance2D, JointValueBound2D); }
