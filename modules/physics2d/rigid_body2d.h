#pragma once
// RigidBody2D (class 50, base Component): puts its entity into the 2D world as one engine
// body. The colliders on the entity and on descendants without a rigid body of their own
// attach their parts to that body. The component is the body's owner (BodyOwner2D): the
// engine reads the imposed mass and the centre and inertia overrides from it and calls it
// back after every mass reset, which re-makes the axis-lock joints.
//
// Body types are numbered Dynamic 0, Kinematic 1, Static 2 here, the other way round in the
// engine. Angles are degrees at this interface and radians in the engine.
//
// Stored form, class version 4: the Component part, bodyType, simulated,
// kinematicFullContacts, autoMass (bytes), Align, mass, linearDrag, angularDrag,
// gravityScale, material, interpolation, sleepMode, collisionDetection, constraints. By name,
// version-1 data's fixed-rotation byte becomes FreezeRotation and version-3 data's kinematic
// byte the body type.
//
// Main thread.

#include <cstdint>

#include "math/quaternion.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "modules/physics2d/engine/body_owner2d.h"
#include "modules/physics2d/owned_link2d.h"
#include "modules/physics2d/physics2d_limits.h"
#include "objects/component.h"
#include "objects/object_ref.h"

class Body2D;
struct RootMotionMessageData;
class Collider2D;
class JointComponent2D;
class JointConstraint2D;
class RigidBody2D;
struct QueryHit2D;

enum class BodyType2D : int32_t { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class Interpolation2D : int32_t { None = 0, Interpolate = 1, Extrapolate = 2 };
enum class SleepMode2D : int32_t { NeverSleep = 0, StartAwake = 1, StartAsleep = 2 };
enum class CollisionDetection2D : int32_t { Discrete = 0, Continuous = 1 };
enum class ForceMode2D : int32_t { Force = 0, Impulse = 1 };

constexpr int32_t FreezePositionX2D = 1;
constexpr int32_t FreezePositionY2D = 2;
constexpr int32_t FreezeRotation2D = 4;

// The pose record of Physics2DWorld's step and pose pass.
struct BodyPose2D {
    OwnedLink2D<RigidBody2D> link;  // in the world's interpolated list
    Vector3f previousPosition;
    Quaternionf previousRotation;
    Vector3f writtenPosition;
    Quaternionf writtenRotation;
    Vector3f currentPosition;
    Quaternionf currentRotation;
    Vector2f savedVelocity;
    float savedAngularVelocity = 0.0f;  // radians per second
    bool writing = false;
    bool valid = false;
    bool linearMovePending = false;
    bool angularMovePending = false;
};

class RigidBody2D : public Component, public BodyOwner2D {
public:
    static constexpr int32_t PersistentId = 50;
    static constexpr int32_t ClassVersion = 4;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    static void InitialiseClass();

    RigidBody2D(MemoryLabel label, CreateMode mode);
    ~RigidBody2D() override;

    // ---- Object life ---------------------------------------------------------------------
    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    void OnLoaded(LoadMode mode) override;
    void Deactivate(DeactivateMode mode) override;

    // ---- The engine body -------------------------------------------------------------------
    Body2D* GetBody() const { return body; }
    void CreateBody();
    void DestroyBody(int32_t mode);
    // The entity's own rigid body (not excluded, entity active), else the nearest ancestor's.
    static RigidBody2D* FindForEntity(Entity* entity, const RigidBody2D* excluded);
    // The colliders owning the body's parts, without duplicates.
    uint32_t CollectAttachedColliders(DynamicArray<Collider2D*>& out) const;
    void RefreshAttachedColliders();
    void RecreateHierarchyColliders();
    // Moves onto this body the parts of hierarchy colliders that it owns but that sit on
    // another body.
    void AdoptHierarchyColliders();
    void UpdateConstraintJoints();
    void OnMassChanged(bool keepAxisLocks) override;
    // Every joint component on the body makes its engine joint anew (measuring its rest
    // state afresh outside the simulation).
    void RefreshJoints();
    // The joint components whose engine joints hold the body, without duplicates.
    uint32_t CollectJointComponents(DynamicArray<JointComponent2D*>& out) const;

    // ---- Fields ----------------------------------------------------------------------------
    BodyType2D GetBodyType() const { return static_cast<BodyType2D>(bodyType); }
    void SetBodyType(BodyType2D type, bool force = false);
    bool GetSimulated() const { return simulated != 0; }
    void SetSimulated(bool on, bool synchronise = true);
    bool GetAutoMass() const { return autoMass != 0; }
    void SetAutoMass(bool on);
    float GetMass() const { return mass; }
    void SetMass(float value);
    int32_t GetConstraints() const { return constraints; }
    void SetConstraints(int32_t bits);
    void SetFreezeRotation(bool on);
    Interpolation2D GetInterpolation() const { return static_cast<Interpolation2D>(interpolation); }
    void SetInterpolation(Interpolation2D mode);
    SleepMode2D GetSleepMode() const { return static_cast<SleepMode2D>(sleepMode); }
    void SetSleepMode(SleepMode2D mode);
    CollisionDetection2D GetCollisionDetection() const { return static_cast<CollisionDetection2D>(collisionDetection); }
    void SetCollisionDetection(CollisionDetection2D mode);
    bool GetKinematicFullContacts() const { return kinematicFullContacts != 0; }
    void SetKinematicFullContacts(bool on);
    // Switches the engine body of a dynamic body between kinematic and dynamic, leaving the
    // stored body type as it is; nothing without a body or for other types.
    void SetKinematicEngineType(bool on);
    ObjectRef GetMaterial() const { return material; }
    void SetMaterial(ObjectRef reference);
    float GetLinearDrag() const { return linearDrag; }
    void SetLinearDrag(float value);
    float GetAngularDrag() const { return angularDrag; }
    void SetAngularDrag(float value);
    float GetGravityScale() const { return gravityScale; }
    void SetGravityScale(float value);

    // ---- Motion (degrees at this interface) -----------------------------------------------
    Vector2f GetPosition();
    void SetPosition(const Vector2f& position);
    float GetRotation();
    void SetRotation(float degrees);
    void MovePosition(const Vector2f& target);
    void MoveRotation(float degrees);
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    bool IsSleeping() const;
    bool IsAwake() const { return !IsSleeping(); }
    void SetSleeping(bool sleep);
    void AddForce(const Vector2f& force, ForceMode2D mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& point, ForceMode2D mode);
    void AddRelativeForce(const Vector2f& localForce, ForceMode2D mode);
    void AddTorque(float torque, ForceMode2D mode);
    Vector2f GetPoint(const Vector2f& world) const;
    Vector2f GetRelativePoint(const Vector2f& local) const;
    Vector2f GetVector(const Vector2f& world) const;
    Vector2f GetRelativeVector(const Vector2f& local) const;
    Vector2f GetPointVelocity(const Vector2f& world) const;
    Vector2f GetRelativePointVelocity(const Vector2f& local) const;
    Vector2f GetCenterOfMass() const;
    Vector2f GetWorldCenterOfMass() const;
    void SetCenterOfMass(const Vector2f& local);
    float GetInertia() const;
    void SetInertia(float value);
    bool IsTouching(const Collider2D* collider) const;
    bool IsTouchingLayers(uint32_t mask) const;
    bool OverlapPoint(const Vector2f& point) const;
    // Every attached collider cast along the direction against the layers its layer collides
    // with, leaving this body's parts out; the nearest min(found, capacity) hits.
    uint32_t Cast(const Vector2f& direction, float distance, QueryHit2D* hits, uint32_t capacity) const;

    // The one-step moves, and their end after the step.
    void BeginLinearMove(const Vector2f& target);
    void BeginAngularMove(float targetRadians);
    void EndLinearMove();
    void EndAngularMove();
    // Previous, written and current pose all become the written pose; the record is no longer
    // valid for blending.
    void ResetPoseHistory();

    // ---- The world's records -----------------------------------------------------------------
    OwnedLink2D<RigidBody2D>& BucketLink() { return bucketLink; }
    BodyPose2D& Pose() { return pose; }

    // ---- Message handlers ----------------------------------------------------------------------
    void OnTransformChanged(uint32_t bits);
    void OnEntityPropertyChanged();
    // The animation's root motion: a kinematic body moves by it at once; a dynamic body takes
    // its velocity in the plane of the transform's rotation, keeping weight w of its own
    // vertical velocity (with gravity countered by 1 - w), and turns to its rotation. The
    // motion is then consumed. Nothing without a body, for a static one or once consumed.
    void OnRootMotion(RootMotionMessageData& motion);

    // ---- Stored fields -------------------------------------------------------------------------
    static constexpr const char* FormerFixedRotationFieldName = "fixedRotation";
    static constexpr const char* FormerKinematicFieldName = "isKinematic";

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        Component::Fields(visitor);
        visitor.Int32("bodyType", bodyType, 1u << 23);
        visitor.Bool("simulated", simulated);
        visitor.Bool("kinematicFullContacts", kinematicFullContacts);
        visitor.Bool("autoMass", autoMass);
        visitor.Align();
        visitor.Float("mass", mass);
        visitor.Float("linearDrag", linearDrag);
        visitor.Float("angularDrag", angularDrag);
        visitor.Float("gravityScale", gravityScale);
        visitor.Ref("material", "ObjectRef<PhysicsMaterial2D>", material);
        visitor.Int32("interpolation", interpolation);
        visitor.Int32("sleepMode", sleepMode);
        visitor.Int32("collisionDetection", collisionDetection);
        visitor.Int32("constraints", constraints, 1u << 22);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(1)) {
            uint8_t fixedRotation = 0;
            if (visitor.Bool(FormerFixedRotationFieldName, fixedRotation))
                constraints = fixedRotation != 0 ? (constraints | FreezeRotation2D) : (constraints & ~FreezeRotation2D);
        }
        if (visitor.StoredVersionAtMost(3)) {
            uint8_t kinematic = 0;
            if (visitor.Bool(FormerKinematicFieldName, kinematic))
                bodyType = static_cast<int32_t>(kinematic != 0 ? BodyType2D::Kinematic : BodyType2D::Dynamic);
        }
    }
    void AfterFieldsRead() { automaticMass = autoMass != 0; }

private:
    bool IsStatic() const { return GetBodyType() == BodyType2D::Static; }
    // Wakes a non-static engine body; a static one is put to rest.
    void WakeBody();
    void WarnStatic(const char* operation) const;
    void CreateConstraintJoint(JointConstraint2D*& joint, const Vector2f& axis);
    void DestroyConstraintJoints();
    void WriteDamping();
    // The body's contacts, axis locks and engine body go; the links leave the world's lists.
    void ReleaseBody(bool forgetJointState);

    Body2D* body = nullptr;
    JointConstraint2D* freezeXJoint = nullptr;
    JointConstraint2D* freezeYJoint = nullptr;
    OwnedLink2D<RigidBody2D> bucketLink;
    BodyPose2D pose;
    float linearDrag = 0.0f;
    float angularDrag = DefaultAngularDrag2D;
    float gravityScale = 1.0f;
    uint8_t simulated = 1;
    uint8_t autoMass = 0;
    uint8_t kinematicFullContacts = 0;
    int32_t constraints = 0;
    int32_t interpolation = 0;
    int32_t sleepMode = static_cast<int32_t>(SleepMode2D::StartAwake);
    int32_t collisionDetection = 0;
    int32_t bodyType = 0;
    ObjectRef material;
    bool updatingConstraints = false;
};
