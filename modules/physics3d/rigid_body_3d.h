#pragma once
// RigidBody3D (persistent id 54, base Component): one dynamic SDK actor for its entity and
// every collider below it that has no nearer body. It owns the actor: it creates it lazily,
// recreates it when the body enters or leaves the scene (carrying velocities, solver counts,
// sleep threshold, maximum angular velocity, the contact report threshold and a manual centre
// of mass and inertia across), and releases it, moving its colliders elsewhere.
//
// Stored form, version 2: the Component fields, mass, drag, angular drag (f32), use gravity,
// is kinematic, interpolation (one byte each), alignment, constraints and collision detection
// mode (i32): 24 bytes after the Component part. Stored interpolation and collision modes
// outside 0 to 2 act as 0 wherever they are used; the stored bytes are kept.
//
// Main thread, between steps.

#include <cstdint>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "core/transfer/field_list.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/physics3d/physics_list.h"
#include "objects/component.h"
#include "platform/physics3d/physics_sdk.h"

class Collider;
struct InterpolationRecord;
struct RayHitRecord;
class Transform;
struct RootMotionMessageData;

// Force modes of components and scripts.
enum class ForceKind : int32_t { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

// Freeze bits of the constraints.
namespace BodyConstraints {
constexpr int32_t FreezePositionX = 2;
constexpr int32_t FreezePositionY = 4;
constexpr int32_t FreezePositionZ = 8;
constexpr int32_t FreezeRotationX = 16;
constexpr int32_t FreezeRotationY = 32;
constexpr int32_t FreezeRotationZ = 64;
constexpr int32_t FreezePosition = 14;
constexpr int32_t FreezeRotation = 0x70;
}  // namespace BodyConstraints

class RigidBody3D : public Component {
public:
    static constexpr int32_t PersistentId = 54;
    static constexpr int32_t ClassVersion = 2;
    static constexpr const char* ClassName = "Rigidbody";
    static constexpr uint32_t ConstraintsMetaFlags = 4194305;
    // Bit 0 of the pose-from-transform flags: this step's kinematic target came from the
    // transform, so the step does not write the actor's pose back.
    static constexpr int32_t PoseFromTransform = 1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterMessageHandlers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    RigidBody3D(MemoryLabel label, CreateMode mode);
    ~RigidBody3D() override;

    // ---- Object and component operations ----------------------------------------------------
    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    void Deactivate(DeactivateMode mode) override;
    void WillDestroy() override;
    void CheckConsistency();

    // ---- The actor ----------------------------------------------------------------------------
    void CreateOrUpdateActor(bool inScene);
    void ReleaseActor(bool moveColliders);
    void UpdateMassDistribution();
    // Colliders ask for the mass distribution after each shape change; it is computed once,
    // before the next step or the next read of the mass, so that attaching many colliders
    // stays linear.
    void RequestMassUpdate() { massUpdatePending = 1; }
    void FlushMassUpdate() const;
    void ApplyConstraints();
    void SyncActorToTransform();
    void OnTransformChanged(uint32_t bits);
    // The animation controller's root motion: nothing without an actor or when another
    // handler applied it; marks the record handled.
    void ApplyRootMotion(RootMotionMessageData& record);
    void OnEntityFlagsChanged(uint32_t flags) override;
    void OnMessageInterestChanged(uint32_t flags);
    void UpdateInterpolation();
    PhysicsSdk::Actor* GetActor() const { return actor; }
    bool IsInScene() const { return actor != nullptr && inScene; }

    // ---- Settings -----------------------------------------------------------------------------
    void SetMass(float value);
    float GetMass() const;
    float GetStoredMass() const { return mass; }
    void SetDrag(float value);
    float GetDrag() const;
    void SetAngularDrag(float value);
    float GetAngularDrag() const;
    void SetUseGravity(bool value);
    bool GetUseGravity() const;
    void SetKinematic(bool value);
    bool IsKinematic() const { return isKinematic != 0; }
    void SetConstraints(int32_t value);
    int32_t GetConstraints() const { return constraints; }
    void SetFreezeRotation(bool value);
    bool GetFreezeRotation() const { return (constraints & BodyConstraints::FreezeRotation) == BodyConstraints::FreezeRotation; }
    void SetCollisionDetectionMode(int32_t mode);
    // The mode as it acts: a stored value outside 0 to 2 acts as 0.
    int32_t GetEffectiveCollisionDetectionMode() const;
    int32_t GetCollisionDetectionMode() const { return collisionDetectionMode; }
    void SetDetectCollisions(bool value);
    bool GetDetectCollisions() const { return detectCollisions != 0; }
    void SetInterpolation(uint8_t value);
    uint8_t GetInterpolation() const { return interpolation; }
    // The interpolation as it acts: a stored value outside 0 to 2 acts as 0.
    uint8_t GetEffectiveInterpolation() const { return interpolation <= 2 ? interpolation : 0; }
    int32_t GetPoseFromTransformFlags() const { return poseFromTransformFlags; }
    InterpolationRecord* GetInterpolationRecord() const { return interpolationRecord; }

    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& position);
    void ResetCenterOfMass();
    Vector3f GetWorldCenterOfMass() const;
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& inertia);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    void ResetInertiaTensor();
    void SetDensity(float density);
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    void SetMaxAngularVelocity(float value);
    float GetMaxAngularVelocity() const;
    void SetSolverIterations(int32_t count);
    void SetSolverVelocityIterations(int32_t count);
    int32_t GetSolverIterations() const;
    int32_t GetSolverVelocityIterations() const;
    void SetSleepThreshold(float value);
    float GetSleepThreshold() const;
    void SetContactReportThreshold(float value);
    float GetContactReportThreshold() const;
    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    // ---- Poses and forces ---------------------------------------------------------------------
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void AddForce(const Vector3f& force, ForceKind mode);
    void AddRelativeForce(const Vector3f& force, ForceKind mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, ForceKind mode);
    void AddTorque(const Vector3f& torque, ForceKind mode);
    void AddRelativeTorque(const Vector3f& torque, ForceKind mode);
    // The closest point of the shapes' world bounds to p (the world centre of mass without
    // shapes) and its squared distance.
    void NearestPointOnBounds(const Vector3f& p, Vector3f& closest, float& squaredDistance) const;
    // A force that falls off with the distance from centre up to radius, pushing away from the
    // centre lowered by upwardsModifier.
    void AddBlastForce(float force, const Vector3f& center, float radius, float upwardsModifier, ForceKind mode);
    // Sweeps the body's shapes along the unit direction, with the collision mask of the entity's
    // layer; the body's own colliders are never hit. EveryHit answers the manager's hit list.
    bool SweepTest(const Vector3f& direction, float maxDistance, int32_t triggerMode, RayHitRecord& hit) const;
    const std::vector<RayHitRecord, StlAllocator<RayHitRecord, LabelPhysics3D>>& SweepTestEveryHit(
        const Vector3f& direction, float maxDistance, int32_t triggerMode) const;
    Vector3f GetPointVelocity(const Vector3f& point) const;
    Vector3f GetLocalPointVelocity(const Vector3f& point) const;

    // The SDK mode of a force: velocity changes and accelerations are scaled by the mass.
    static PhysicsSdk::ForceMode ForceModeOf(ForceKind mode);
    static PhysicsSdk::ForceMode TorqueModeOf(ForceKind mode);

    // Wakes a dynamic, non-kinematic actor in a scene that sleeps.
    static void WakeActorIfAsleep(PhysicsSdk::Actor* actor);

    PhysicsListLink<RigidBody3D>& ManagerLink() { return managerLink; }

    // ---- What mesh and wheel colliders keep on the body ---------------------------------------
    // Triangle-mesh colliders link themselves here when they attach: such shapes must be made
    // again whenever the body turns kinematic or dynamic. Destroying the body unlinks them.
    void LinkMeshCollider(PhysicsListLink<Collider>& link) { meshColliders.Append(link); }
    int32_t GetMeshColliderCount() const { return meshColliders.Count(); }
    // The vehicle that the body's wheel colliders build (not owned), its index in the vehicle
    // tables (-1 for none) and its per-wheel query results: a block of MemAlloc memory under
    // LabelPhysics3D that the body owns and frees with itself or when another replaces it.
    PhysicsSdk::Vehicle* GetVehicle() const { return vehicle; }
    void SetVehicle(PhysicsSdk::Vehicle* value) { vehicle = value; }
    int32_t GetVehicleIndex() const { return vehicleIndex; }
    void SetVehicleIndex(int32_t index) { vehicleIndex = index; }
    // The vehicle's wheels follow the body's mass (their sprung masses); nothing without a
    // vehicle or a vehicle module.
    void UpdateVehicleMass();
    // A collider attached to the body: the vehicle tags its shapes again at the next update.
    void MarkVehicleDirty();
    void* GetWheelResults() const { return wheelResults; }
    void AdoptWheelResults(void* block);

    // ---- Stored fields ------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Float("m_Mass", mass, 4);
        visitor.Float("m_Drag", drag, 4);
        visitor.Float("m_AngularDrag", angularDrag, 4);
        visitor.Bool("m_UseGravity", useGravity, 1);
        visitor.Bool("m_IsKinematic", isKinematic, 1);
        visitor.UInt8("m_Interpolate", interpolation, 1);
        visitor.Align();
        if (visitor.StoredVersionAtMost(1))
            visitor.Bool("m_FreezeRotation", storedFreezeRotation, 1);
        else
            visitor.Int32("m_Constraints", constraints, ConstraintsMetaFlags);
        visitor.Int32("m_CollisionDetection", collisionDetectionMode, 4);
    }
    void BeforeRead() { storedFreezeRotation = 0xFF; }
    // Version 1 stored a freeze-rotation byte in place of the constraints.
    void AfterFieldsRead()
    {
        if (storedFreezeRotation != 0xFF)
            constraints = storedFreezeRotation != 0 ? BodyConstraints::FreezeRotation : 0;
        storedFreezeRotation = 0xFF;
        appliedCollisionDetectionMode = collisionDetectionMode;
        appliedDetectCollisions = detectCollisions;
    }

private:
    Transform* GetOwnTransform() const;
    bool CanAddForce(const Vector3f& vector) const;
    void CollectColliders(DynamicArray<Collider*>& out) const;
    void RecreateActorShapes();
    Vector3f ZeroFrozen(const Vector3f& v, int32_t firstBit) const;

    PhysicsListLink<RigidBody3D> managerLink;
    PhysicsList<Collider> meshColliders;
    PhysicsSdk::Actor* actor = nullptr;
    PhysicsSdk::Vehicle* vehicle = nullptr;
    void* wheelResults = nullptr;
    int32_t vehicleIndex = -1;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag;
    uint8_t inScene = 0;
    uint8_t automaticInertia = 1;
    uint8_t automaticCenterOfMass = 1;
    uint8_t useGravity = 1;
    uint8_t isKinematic = 0;
    int32_t constraints = 0;
    int32_t collisionDetectionMode = 0;
    int32_t appliedCollisionDetectionMode = 0;
    uint8_t detectCollisions = 1;
    uint8_t appliedDetectCollisions = 1;
    uint8_t interpolation = 0;
    uint8_t storedFreezeRotation = 0xFF;
    int32_t poseFromTransformFlags = 0;
    InterpolationRecord* interpolationRecord = nullptr;
    uint8_t massUpdatePending = 0;
};
