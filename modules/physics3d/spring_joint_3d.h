#pragma once
// SpringJoint3D (persistent id 145, base Joint3D, class version 2): keeps the distance between
// the two anchors between a minimum and a maximum, through the SDK's distance joint with its
// spring on (outside the range a spring of the given stiffness and damping pulls it back). The
// SDK always gets the smaller of the two distances as its minimum.
//
// Stored form: the joint's head without the axis, version 2, spring, damper, min distance, max
// distance, tolerance, the joint's tail.

#include <cstdint>

#include "modules/physics3d/joint_3d.h"

class SpringJoint3D : public Joint3D {
public:
    static constexpr int32_t PersistentId = 145;
    static constexpr int32_t ClassVersion = 2;
    static constexpr float DefaultSpring = 10.0f;
    static constexpr float DefaultTolerance = 0.025f;
    static constexpr float MinTolerance = 1e-4f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    using Joint3D::Joint3D;

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void CheckConsistency();
    void Create() override;

    void SetSpring(float value);
    void SetDamper(float value);
    void SetMinDistance(float value);
    void SetMaxDistance(float value);
    void SetTolerance(float value);
    float GetSpring() const { return spring; }
    float GetDamper() const { return damper; }
    float GetMinDistance() const { return minDistance; }
    float GetMaxDistance() const { return maxDistance; }
    float GetTolerance() const { return tolerance; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        HeadFields(visitor, true, false);
        visitor.Version(ClassVersion);
        visitor.Float("m_Spring", spring);
        visitor.Float("m_Damper", damper);
        visitor.Float("m_MinDistance", minDistance);
        visitor.Float("m_MaxDistance", maxDistance);
        visitor.Float("m_Tolerance", tolerance);
        TailFields(visitor);
    }

private:
    void PushDistances();

    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    float tolerance = 0.0f;
};
