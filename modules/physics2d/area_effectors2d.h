#pragma once
// The effectors that push bodies inside an area, each touching body once per step however many
// of its parts touch: DirectionalEffector2D (class 249) applies one force of a set direction,
// RadialEffector2D (class 250) pushes each body along the line from a source point, weakened
// with distance by its force mode. Both vary the magnitude by one random draw per step and
// slow the bodies by their drags. Kinematic and static bodies get nothing.
//
// Stored forms after the effector base: directional (type version 2) useGlobalAngle (byte,
// Align), forceAngle, forceMagnitude, forceVariation, forceTarget, drag, angularDrag; radial
// forceMagnitude, forceVariation, distanceScale, forceSource, forceTarget, forceMode, drag,
// angularDrag. Directional data of version 1 always meant a global angle.

#include "modules/physics2d/effector2d.h"

enum class EffectorTarget2D : int32_t { RigidBody = 0, Collider = 1 };
enum class RadialForceMode2D : int32_t { Constant = 0, InverseLinear = 1, InverseSquared = 2 };

constexpr float DirectionalDefaultMagnitude2D = 0.0f;
constexpr float RadialDefaultMagnitude2D = -10.0f;

class DirectionalEffector2D final : public Effector2D {
public:
    static constexpr int32_t PersistentId = 249;
    static constexpr int32_t ClassVersion = 2;
    static constexpr const char* FormerForceAngleFieldName = "forceDirection";
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void InitialiseClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    DirectionalEffector2D(MemoryLabel label, CreateMode mode) : Effector2D(label, mode) {}

    void ApplyStep(float dt) override;
    int32_t KindQuery() const override { return PersistentId; }

    float GetForceAngle() const { return forceAngle; }
    float GetForceMagnitude() const { return forceMagnitude; }
    float GetForceVariation() const { return forceVariation; }
    float GetDrag() const { return drag; }
    float GetAngularDrag() const { return angularDrag; }
    int32_t GetForceTarget() const { return forceTarget; }
    bool GetUseGlobalAngle() const { return useGlobalAngle != 0; }
    void SetForceAngle(float degrees) { forceAngle = ClampEffector2D(degrees, -EffectorAngleLimit2D, EffectorAngleLimit2D); }
    void SetForceMagnitude(float value) { forceMagnitude = ClampEffector2D(value, -MaximumValue2D, MaximumValue2D); }
    void SetForceVariation(float value) { forceVariation = ClampEffector2D(value, -MaximumValue2D, MaximumValue2D); }
    void SetDrag(float value) { drag = ClampEffector2D(value, 0.0f, MaximumValue2D); }
    void SetAngularDrag(float value) { angularDrag = ClampEffector2D(value, 0.0f, MaximumValue2D); }
    // Stored unchecked; only the consistency check corrects it.
    void SetForceTarget(int32_t target) { forceTarget = target; }
    void SetUseGlobalAngle(bool on) { useGlobalAngle = on ? 1 : 0; }
    XorShift128State& Random() { return random; }

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        Effector2D::Fields(visitor);
        visitor.Bool("useGlobalAngle", useGlobalAngle);
        visitor.Align();
        visitor.Float("forceAngle", forceAngle);
        visitor.Float("forceMagnitude", forceMagnitude);
        visitor.Float("forceVariation", forceVariation);
        visitor.Int32("forceTarget", forceTarget);
        visitor.Float("drag", drag);
        visitor.Float("angularDrag", angularDrag);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(1))
            useGlobalAngle = 1;
    }

private:
    XorShift128State random;
    float forceAngle = 0.0f;
    float forceMagnitude = DirectionalDefaultMagnitude2D;
    float forceVariation = 0.0f;
    float drag = 0.0f;
    float angularDrag = 0.0f;
    int32_t forceTarget = 0;
    uint8_t useGlobalAngle = 0;
};

class RadialEffector2D final : public Effector2D {
public:
    static constexpr int32_t PersistentId = 250;
    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    RadialEffector2D(MemoryLabel label, CreateMode mode) : Effector2D(label, mode) {}

    void ApplyStep(float dt) override;
    int32_t KindQuery() const override { return PersistentId; }

    float GetForceMagnitude() const { return forceMagnitude; }
    float GetForceVariation() const { return forceVariation; }
    float GetDistanceScale() const { return distanceScale; }
    float GetDrag() const { return drag; }
    float GetAngularDrag() const { return angularDrag; }
    int32_t GetForceSource() const { return forceSource; }
    int32_t GetForceTarget() const { return forceTarget; }
    int32_t GetForceMode() const { return forceMode; }
    void SetForceMagnitude(float value) { forceMagnitude = ClampEffector2D(value, -MaximumValue2D, MaximumValue2D); }
    void SetForceVariation(float value) { forceVariation = ClampEffector2D(value, -MaximumValue2D, MaximumValue2D); }
    void SetDistanceScale(float value) { distanceScale = ClampEffector2D(value, MinimumSize2D, MaximumValue2D); }
    void SetDrag(float value) { drag = ClampEffector2D(value, 0.0f, MaximumValue2D); }
    void SetAngularDrag(float value) { angularDrag = ClampEffector2D(value, 0.0f, MaximumValue2D); }
    // Stored unchecked; only the consistency check corrects them.
    void SetForceSource(int32_t source) { forceSource = source; }
    void SetForceTarget(int32_t target) { forceTarget = target; }
    void SetForceMode(int32_t mode) { forceMode = mode; }

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Effector2D::Fields(visitor);
        visitor.Float("forceMagnitude", forceMagnitude);
        visitor.Float("forceVariation", forceVariation);
        visitor.Float("distanceScale", distanceScale);
        visitor.Int32("forceSource", forceSource);
        visitor.Int32("forceTarget", forceTarget);
        visitor.Int32("forceMode", forceMode);
        visitor.Float("drag", drag);
        visitor.Float("angularDrag", angularDrag);
    }

private:
    XorShift128State random;
    float forceMagnitude = RadialDefaultMagnitude2D;
    float forceVariation = 0.0f;
    float distanceScale = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.0f;
    int32_t forceSource = 0;
    int32_t forceTarget = 0;
    int32_t forceMode = 0;
};
