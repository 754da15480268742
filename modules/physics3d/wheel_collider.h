#pragma once
// WheelCollider (persistent id 146, base Collider): a collider without a shape of its own; it
// is one wheel of the vehicle of the nearest rigid body on its entity or above it. All wheels
// of a body share one vehicle, which grows by a slot per wheel (at most 20); a removed wheel
// leaves a disabled slot that the next wheel reuses, and the vehicle goes with its last wheel.
// The wheel's two friction curves drive the tire model (Vehicles::WheelTireForce), which reads
// them through the slot's tire data: the forward curve, then the sideways curve.
//
// Stored form (no version): the Component fields, center (Vector3f), radius, suspensionSpring
// (spring, damper, targetPosition), suspensionDistance, forcePointDistance, mass, dampingRate,
// forwardFriction and sidewaysFriction (five f32 each), the enabled byte, alignment.
//
// Main thread only.

#include <cstdint>

#include "modules/physics3d/collider.h"
#include "modules/physics3d/hinge_joint_3d.h"

struct TireFrictionCurve {
    static constexpr const char* TypeName = "WheelFrictionCurve";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 20;
    float peakSlip = 0.0f;
    float peakValue = 0.0f;
    float tailSlip = 0.0f;
    float tailValue = 0.0f;
    float stiffness = 0.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("extremumSlip", peakSlip);
        visitor.Float("extremumValue", peakValue);
        visitor.Float("asymptoteSlip", tailSlip);
        visitor.Float("asymptoteValue", tailValue);
        visitor.Float("stiffness", stiffness);
    }
};

// The ground under a wheel.
struct WheelGroundHit {
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force = 0.0f;
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Collider* collider = nullptr;
};

namespace WheelDefaults {
constexpr float Radius = 0.5f;  // also the target position, the forward tail value, the sideways tail slip
constexpr float Spring = 35000.0f;
constexpr float Damper = 4500.0f;
constexpr float SuspensionDistance = 0.3f;
constexpr float Mass = 20.0f;
constexpr float DampingRate = 0.25f;
constexpr float Minimum = 1e-5f;  // m
constexpr float Floor = 1e-5f;    // of the radius, the travel and the mass
constexpr float DampingMinimum = 1e-4f;
constexpr float DampingFloor = 1e-4f;
constexpr float Width = 0.2f;
constexpr float MaxBrakeTorque = 1e9f;
constexpr float SubstepThreshold = 5.0f;  // m/s
constexpr float SteerLowest = -90.0f;     // degrees
constexpr float SteerHighest = 90.0f;
constexpr int32_t MostWheels = 20;
}  // namespace WheelDefaults

class WheelCollider : public Collider {
public:
    static constexpr int32_t PersistentId = 146;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterMessageHandlers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    WheelCollider(MemoryLabel label, CreateMode mode);
    ~WheelCollider() override;

    bool SupportsMaterial() const override { return false; }
    bool SupportsTrigger() const override { return false; }
    RigidBody3D* GetAttachedRigidBody() const override { return attachedBody; }
    void Create(const RigidBody3D* excludedBody) override;
    void OnScaleChanged() override {}
    void ReleaseShape() override { Remove(); }
    void CreateShapeIfMissing() override;
    void OnTransformChanged(uint32_t bits) override;
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;
    void WheelLayerChanged();

    void Remove();
    bool IsAttached() const;
    int32_t GetWheelIndex() const { return wheelIndex; }
    // Pushes the sprung mass of every enabled wheel of the vehicle for the body's mass.
    static void ComputeSprungMasses(PhysicsSdk::Vehicle* vehicle, float mass);

    const Vector3f& GetCenter() const { return center; }
    void SetCenter(const Vector3f& value);
    float GetRadius() const { return radius; }
    void SetRadius(float value);
    const SpringDamper3D& GetSuspensionSpring() const { return suspensionSpring; }
    void SetSuspensionSpring(const SpringDamper3D& value);
    float GetSuspensionDistance() const { return suspensionDistance; }
    void SetSuspensionDistance(float value);
    float GetForcePointDistance() const { return forcePointDistance; }
    void SetForcePointDistance(float value);
    float GetMass() const { return mass; }
    void SetMass(float value);
    float GetDampingRate() const { return dampingRate; }
    void SetDampingRate(float value);
    const TireFrictionCurve& GetForwardFriction() const { return forwardFriction; }
    void SetForwardFriction(const TireFrictionCurve& value);
    const TireFrictionCurve& GetSidewaysFriction() const { return sidewaysFriction; }
    void SetSidewaysFriction(const TireFrictionCurve& value);

    void SetMotorTorque(float value);
    float GetMotorTorque() const;
    void SetBrakeTorque(float value);
    float GetBrakeTorque() const;
    void SetSteerAngle(float degrees);
    float GetSteerAngle() const;
    bool IsGrounded() const;
    float GetSprungMass() const;
    float GetRpm() const;
    bool GetGroundHit(WheelGroundHit& hit) const;
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    void ConfigureSubsteps(float speedThreshold, int32_t stepsBelow, int32_t stepsAbove);

    // The radius and travel under the transform's scale, floored.
    float GetScaledRadius() const;
    float GetScaledTravel() const;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Collider::Fields(visitor);
        visitor.Floats("m_Center", FieldList::Vector3Type, {&center.x, &center.y, &center.z}, FieldList::Vector3Names,
                       FieldList::MathsValueMetaFlag);
        visitor.Float("m_Radius", radius);
        visitor.Record("m_SuspensionSpring", suspensionSpring);
        visitor.Float("m_SuspensionDistance", suspensionDistance);
        visitor.Float("m_ForceAppPointDistance", forcePointDistance);
        visitor.Float("m_Mass", mass);
        visitor.Float("m_WheelDampingRate", dampingRate);
        visitor.Record("m_ForwardFriction", forwardFriction);
        visitor.Record("m_SidewaysFriction", sidewaysFriction);
    }
    void AfterFieldsRead();

private:
    RigidBody3D* FindRigidBody(const RigidBody3D* excluded) const;
    void AttachToVehicle(const RigidBody3D* excluded);
    void GrowVehicle(RigidBody3D& body);
    void ConfigureWheel(RigidBody3D& body, PhysicsSdk::Vehicle* vehicle, int32_t slot);
    void UpdateWheelGeometry();
    void UpdateForceOffsets();
    void Wake() const;
    PhysicsSdk::Vehicle* Vehicle() const;
    float ScaleY() const;
    void ReportAboutSelf(const char* text, uint32_t mode) const;

    Vector3f center{0.0f, 0.0f, 0.0f};
    float radius = WheelDefaults::Radius;
    SpringDamper3D suspensionSpring{};
    float suspensionDistance = WheelDefaults::SuspensionDistance;
    float forcePointDistance = 0.0f;
    float mass = WheelDefaults::Mass;
    float dampingRate = WheelDefaults::DampingRate;

public:
    // The tire model reads both curves through the address of the first.
    TireFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, WheelDefaults::Radius, 1.0f};
    TireFrictionCurve sidewaysFriction{0.2f, 1.0f, WheelDefaults::Radius, 0.75f, 1.0f};

private:
    RigidBody3D* attachedBody = nullptr;
    int32_t wheelIndex = -1;
    // A refusal (no body, a full vehicle) is reported once until the wheel attaches or moves.
    bool refusalReported = false;
};
