#pragma once
// Joint3D (persistent id 57, abstract, base Component): ties the rigid body of its entity to a
// connected body, or to the world when there is none, through one SDK joint it owns. The base
// keeps the anchor and axis (own entity's space), the connected anchor (connected body's space,
// or the world's), the break limits and two flags; it computes both local frames (x the joint
// axis, y the secondary axis) and keeps the SDK joint's actors, flags and limits in step.
// Concrete joints create the SDK joint of their kind in Create.
//
// Stored form: the Component fields, connected body, anchor, axis, auto-configure byte (then
// alignment), connected anchor, the concrete class's fields, break force, break torque, enable
// collision and enable preprocessing (one byte each). Concrete classes may leave out the
// anchors and axis.
//
// A joint whose entity has no rigid body makes no SDK joint (reported once per creation); its
// setters only store. Main thread.

#include <cstdint>
#include <limits>

#include "core/transfer/field_list.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "objects/component.h"
#include "objects/object_ref.h"
#include "platform/physics3d/physics_sdk.h"

class RigidBody3D;
class Transform;

namespace JointConstants {
// Stands for a joint that never breaks; the SDK gets MaxBreakValue instead.
constexpr float Unbreakable = std::numeric_limits<float>::infinity();
constexpr float MaxBreakValue = std::numeric_limits<float>::max();
constexpr float AxisEpsilon = 1e-10f;
constexpr float NoPreprocessingValue = 1e-5f;
constexpr float LowestValue = -std::numeric_limits<float>::max();
constexpr float HighestValue = std::numeric_limits<float>::max();
constexpr float MinContactDistance = 0.05f;
// The automatic contact distance of a limit: a share of its range, at most the cap.
constexpr float ContactDistanceFraction = 0.49f;
constexpr float ContactDistanceCap = 0.1f;
constexpr float BouncyContactDistance = 0.0f;
// The radian contact distance that asks for the automatic one.
constexpr float ContactDistanceAuto = -1.0f;
// The range of twist limit angles, and half a turn, in degrees.
constexpr float TwistLimitMin = -177.0f;
constexpr float AngleMax = 177.0f;
constexpr float HalfTurnDegrees = 180.0f;
}  // namespace JointConstants

// Degrees to radians as the whole program converts them.
float JointRadians(float degrees);
// The contact distance of a limit (radians): the given distance (degrees; 0 or less asks for
// the automatic one, a share of the limit's range in radians) clamped to at most maxRadians,
// the bouncy distance for a limit with restitution, and never below the smallest distance.
float LimitContactDistance(float degrees, float range, float restitution,
                           float maxRadians = JointConstants::HighestValue);
// NaN becomes the lower bound.
float JointClamp(float value, float low, float high);

class Joint3D : public Component {
public:
    static constexpr int32_t PersistentId = 57;
    // Update masks of the local frames.
    static constexpr int32_t FrameRotations = 1;
    static constexpr int32_t FramePositions = 2;
    static constexpr int32_t FramesBoth = 3;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Joint3D(MemoryLabel label, CreateMode mode);
    ~Joint3D() override;

    // ---- Virtual operations ---------------------------------------------------------------------
    virtual void SetAxis(const Vector3f& value);
    virtual void SetAnchor(const Vector3f& value);
    virtual void SetConnectedAnchor(const Vector3f& value);
    virtual void SetAutoConnectedAnchor(bool value);
    virtual void SetBodiesCollide(bool value);
    virtual void CalculateGlobalFrames(Vector3f& anchorOut, Vector3f& axisOut, Vector3f& secondaryOut);
    // Creates the SDK joint when there is none (or replaces a broken one), pushes the class's
    // settings and runs FinishSetup.
    virtual void Create() = 0;
    virtual void UpdateFramesIfLive(int32_t mask);
    // Joints whose frames take a secondary axis of their own store it; the others have none.
    virtual void SetSecondaryAxis(const Vector3f& value) { (void)value; }

    // ---- Life cycle -----------------------------------------------------------------------------
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void Deactivate(DeactivateMode mode) override;
    // The SDK joint goes with the component: it would otherwise outlive it, naming it.
    void WillDestroy() override;
    void CheckConsistency();

    // ---- Further operations ---------------------------------------------------------------------
    void SetConnectedBody(ObjectRef reference);
    ObjectRef GetConnectedBodyRef() const { return connectedBody; }
    void SetBreakForce(float value);
    void SetBreakTorque(float value);
    void SetPreprocessingOn(bool value);
    void GetCurrentForce(Vector3f& linear, Vector3f& angular) const;
    void WakeBodies() const;
    void ReleaseSdkJoint();
    bool IsLive() const;
    PhysicsSdk::Joint* GetSdkJoint() const { return sdkJoint; }

    const Vector3f& GetAnchor() const { return anchor; }
    const Vector3f& GetAxis() const { return axis; }
    const Vector3f& GetConnectedAnchor() const { return connectedAnchor; }
    bool GetAutoConnectedAnchor() const { return autoConnectedAnchor != 0; }
    float GetBreakForce() const { return breakForce; }
    float GetBreakTorque() const { return breakTorque; }
    bool GetBodiesCollide() const { return bodiesCollide != 0; }
    bool GetPreprocessingOn() const { return preprocessingOn != 0; }

protected:
    // The rigid body of the own entity, and the connected body when it resolves.
    RigidBody3D* GetOwnBody() const;
    RigidBody3D* GetConnectedBody() const;
    // The own body's actor, made when missing; null (reported) without a rigid body.
    PhysicsSdk::Actor* OwnActorForCreation();
    PhysicsSdk::Actor* ConnectedActor() const;
    void FinishSetup(bool swapBodies);
    void UpdateFrames(int32_t mask);
    Vector3f ComputeConnectedAnchor();

    template <class Visitor>
    void HeadFields(Visitor& visitor, bool anchors, bool withAxis)
    {
        Component::Fields(visitor);
        visitor.Ref("m_ConnectedBody", "ObjectRef<Rigidbody>", connectedBody);
        if (!anchors)
            return;
        visitor.Floats("m_Anchor", FieldList::Vector3Type, {&anchor.x, &anchor.y, &anchor.z}, FieldList::Vector3Names);
        if (withAxis)
            visitor.Floats("m_Axis", FieldList::Vector3Type, {&axis.x, &axis.y, &axis.z}, FieldList::Vector3Names);
        visitor.Bool("m_AutoConfigureConnectedAnchor", autoConnectedAnchor);
        visitor.Align();
        visitor.Floats("m_ConnectedAnchor", FieldList::Vector3Type,
                       {&connectedAnchor.x, &connectedAnchor.y, &connectedAnchor.z}, FieldList::Vector3Names);
    }
    template <class Visitor>
    void TailFields(Visitor& visitor)
    {
        visitor.Float("m_BreakForce", breakForce);
        visitor.Float("m_BreakTorque", breakTorque);
        visitor.Bool("m_EnableCollision", bodiesCollide);
        visitor.Bool("m_EnablePreprocessing", preprocessingOn);
    }

    PhysicsSdk::Joint* sdkJoint = nullptr;
    uint8_t autoConnectedAnchor = 1;
    Vector3f anchor{0.0f, 0.0f, 0.0f};
    Vector3f connectedAnchor{0.0f, 0.0f, 0.0f};
    Vector3f axis{1.0f, 0.0f, 0.0f};
    uint8_t framesDirty = 1;
    float breakForce = JointConstants::Unbreakable;
    float breakTorque = JointConstants::Unbreakable;
    uint8_t bodiesCollide = 0;
    uint8_t preprocessingOn = 1;
    ObjectRef connectedBody;
    // Slot of the own body's actor: 1 for a six-axis joint with swapped bodies.
    int32_t ownSlot = 0;

private:
    void ApplyPreprocessing();
};

// The break limit the SDK gets for a stored one.
float SdkBreakValue(float value);
