// The 3D physics components as scripts see them: the rigid body, the colliders, the character
// controller, the material, the constant force, the terrain and wheel colliders, and the
// records the engine hands to their messages. A component whose native object is gone raises
// NullReferenceException from every call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

#pragma warning disable 0649 // the engine writes the records' fields

namespace Engine.Core
{
    public enum ForceMode
    {
        Force = 0,
        Impulse = 1,
        VelocityChange = 2,
        Acceleration = 5,
    }

    // The sides of a character controller's move that touched something.
    [Flags]
    public enum CollisionFlags
    {
        None = 0,
        Sides = 1,
        Above = 2,
        Below = 4,
    }

    // How a material's friction or bounciness combines with the other one's.
    public enum PhysicMaterialCombine
    {
        Average = 0,
        Minimum = 1,
        Multiply = 2,
        Maximum = 3,
    }

    // One contact of a collision, seen from the collider receiving it.
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint
    {
        public Vector3f point;
        public Vector3f normal;
        public int thisColliderId;
        public int otherColliderId;
        public float separation;
    }

    // A collision delivered to one side: the other side's body and collider, and the contacts.
    public class Collision
    {
        public Rigidbody rigidbody;
        public Collider collider;
        public Vector3f relativeVelocity;
        public Vector3f impulse;
        public ContactPoint[] contacts;
    }

    // One hit of a character controller's move.
    public class CharacterContact
    {
        public CharacterController controller;
        public Collider collider;
        public Vector3f point;
        public Vector3f normal;
        public Vector3f moveDirection;
        public float moveLength;
        // Written 0 by the engine; kept for the layout.
        internal int pushed;
    }

    public class PhysicMaterial : EngineObject
    {
        public PhysicMaterial() { Create(null); }
        public PhysicMaterial(string name) { Create(name); }
        public float dynamicFriction { get { return GetDynamicFriction(); } set { SetDynamicFriction(value); } }
        public float staticFriction { get { return GetStaticFriction(); } set { SetStaticFriction(value); } }
        public float bounciness { get { return GetBounciness(); } set { SetBounciness(value); } }
        public PhysicMaterialCombine frictionCombine { get { return (PhysicMaterialCombine)GetFrictionCombine(); } set { SetFrictionCombine((int)value); } }
        public PhysicMaterialCombine bounceCombine { get { return (PhysicMaterialCombine)GetBounceCombine(); } set { SetBounceCombine((int)value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDynamicFriction();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDynamicFriction(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStaticFriction();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStaticFriction(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBounciness();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBounciness(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetFrictionCombine();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFrictionCombine(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetBounceCombine();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBounceCombine(int value);
    }

    public class Rigidbody : Component
    {
        public Vector3f velocity { get { Vector3f v; GetVelocity(out v); return v; } set { SetVelocity(ref value); } }
        public Vector3f angularVelocity { get { Vector3f v; GetAngularVelocity(out v); return v; } set { SetAngularVelocity(ref value); } }
        public float drag { get { return GetDrag(); } set { SetDrag(value); } }
        public float angularDrag { get { return GetAngularDrag(); } set { SetAngularDrag(value); } }
        public float mass { get { return GetMass(); } set { SetMass(value); } }
        public bool useGravity { get { return GetUseGravity(); } set { SetUseGravity(value); } }
        public float maxDepenetrationVelocity { get { return GetContactReportThreshold(); } set { SetContactReportThreshold(value); } }
        public bool isKinematic { get { return GetIsKinematic(); } set { SetIsKinematic(value); } }
        public bool freezeRotation { get { return GetFreezeRotation(); } set { SetFreezeRotation(value); } }
        public int constraints { get { return GetConstraints(); } set { SetConstraints(value); } }
        public int collisionDetectionMode { get { return GetCollisionDetectionMode(); } set { SetCollisionDetectionMode(value); } }
        public Vector3f centerOfMass { get { Vector3f v; GetCenterOfMass(out v); return v; } set { SetCenterOfMass(ref value); } }
        public Vector3f worldCenterOfMass { get { Vector3f v; GetWorldCenterOfMass(out v); return v; } }
        public Quaternionf inertiaTensorRotation { get { Quaternionf q; GetInertiaTensorRotation(out q); return q; } set { SetInertiaTensorRotation(ref value); } }
        public Vector3f inertiaTensor { get { Vector3f v; GetInertiaTensor(out v); return v; } set { SetInertiaTensor(ref value); } }
        public bool detectCollisions { get { return GetDetectCollisions(); } set { SetDetectCollisions(value); } }
        public Vector3f position { get { Vector3f v; GetPosition(out v); return v; } set { SetPosition(ref value); } }
        public Quaternionf rotation { get { Quaternionf q; GetRotation(out q); return q; } set { SetRotation(ref value); } }
        public int interpolation { get { return GetInterpolation(); } set { SetInterpolation(value); } }
        public int solverIterations { get { return GetSolverIterations(); } set { SetSolverIterations(value); } }
        public int solverVelocityIterations { get { return GetSolverVelocityIterations(); } set { SetSolverVelocityIterations(value); } }
        // Kept for older scripts: reads 0 and takes nothing.
        public float sleepVelocity { get { return GetInertSetting(); } set { SetInertSetting(value); } }
        public float sleepThreshold { get { return GetSleepThreshold(); } set { SetSleepThreshold(value); } }
        public float maxAngularVelocity { get { return GetMaxAngularVelocity(); } set { SetMaxAngularVelocity(value); } }

        public void AddForce(Vector3f force, ForceMode mode = ForceMode.Force) { AddForce(ref force, mode); }
        public void AddRelativeForce(Vector3f force, ForceMode mode = ForceMode.Force) { AddRelativeForce(ref force, mode); }
        public void AddTorque(Vector3f torque, ForceMode mode = ForceMode.Force) { AddTorque(ref torque, mode); }
        public void AddRelativeTorque(Vector3f torque, ForceMode mode = ForceMode.Force) { AddRelativeTorque(ref torque, mode); }
        public void AddForceAtPosition(Vector3f force, Vector3f position, ForceMode mode = ForceMode.Force) { AddForceAtPosition(ref force, ref position, mode); }
        public void AddExplosionForce(float force, Vector3f position, float radius, float upwardsModifier = 0.0f, ForceMode mode = ForceMode.Force)
        {
            AddExplosionForce(force, ref position, radius, upwardsModifier, mode);
        }
        public Vector3f ClosestPointOnBounds(Vector3f position) { Vector3f v; ClosestPointOnBounds(ref position, out v); return v; }
        public Vector3f GetRelativePointVelocity(Vector3f relativePoint) { Vector3f v; GetRelativePointVelocity(ref relativePoint, out v); return v; }
        public Vector3f GetPointVelocity(Vector3f worldPoint) { Vector3f v; GetPointVelocity(ref worldPoint, out v); return v; }
        public void MovePosition(Vector3f position) { MovePosition(ref position); }
        public void MoveRotation(Quaternionf rotation) { MoveRotation(ref rotation); }
        public bool SweepTest(Vector3f direction, out RaycastHit hit, float maxDistance = float.PositiveInfinity,
                              QueryTriggerInteraction triggers = QueryTriggerInteraction.UseGlobal)
        {
            RaycastHit local = new RaycastHit();
            bool found = SweepTest(ref direction, ref local, maxDistance, triggers);
            hit = local;
            return found;
        }
        public RaycastHit[] SweepTestAll(Vector3f direction, float maxDistance = float.PositiveInfinity,
                                         QueryTriggerInteraction triggers = QueryTriggerInteraction.UseGlobal)
        {
            return SweepTestAll(ref direction, maxDistance, triggers);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVelocity(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVelocity(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAngularVelocity(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularVelocity(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDrag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDrag(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAngularDrag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularDrag(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMass();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMass(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDensity(float density);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseGravity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseGravity(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetContactReportThreshold();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetContactReportThreshold(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetIsKinematic();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIsKinematic(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetFreezeRotation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFreezeRotation(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetConstraints();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetConstraints(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCollisionDetectionMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCollisionDetectionMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddForce(ref Vector3f force, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddRelativeForce(ref Vector3f force, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddTorque(ref Vector3f torque, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddRelativeTorque(ref Vector3f torque, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddForceAtPosition(ref Vector3f force, ref Vector3f position, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddExplosionForce(float force, ref Vector3f position, float radius, float upwardsModifier, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ClosestPointOnBounds(ref Vector3f position, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRelativePointVelocity(ref Vector3f point, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPointVelocity(ref Vector3f point, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCenterOfMass(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCenterOfMass(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetWorldCenterOfMass(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetInertiaTensorRotation(out Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetInertiaTensorRotation(ref Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetInertiaTensor(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetInertiaTensor(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetDetectCollisions();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDetectCollisions(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPosition(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPosition(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRotation(out Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRotation(ref Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void MovePosition(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void MoveRotation(ref Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetInterpolation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetInterpolation(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Sleep();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsSleeping();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void WakeUp();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetCenterOfMass();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetInertiaTensor();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetSolverIterations();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSolverIterations(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetSolverVelocityIterations();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSolverVelocityIterations(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetInertSetting();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetInertSetting(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSleepThreshold();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSleepThreshold(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMaxAngularVelocity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaxAngularVelocity(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SweepTest(ref Vector3f direction, ref RaycastHit hit, float maxDistance, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] extern RaycastHit[] SweepTestAll(ref Vector3f direction, float maxDistance, QueryTriggerInteraction triggers);
    }

    public class Collider : Component
    {
        public bool enabled { get { return GetEnabled(); } }
        public Rigidbody attachedRigidbody { get { return GetAttachedRigidbody(); } }
        public bool isTrigger { get { return GetIsTrigger(); } set { SetIsTrigger(value); } }
        public float contactOffset { get { return GetContactOffset(); } set { SetContactOffset(value); } }
        // The referenced material asset itself.
        public PhysicMaterial sharedMaterial { get { return GetSharedMaterial(); } set { SetSharedMaterial(value); } }
        // This collider's own copy of its material, made on first use.
        public PhysicMaterial material { get { return GetMaterial(); } }
        public AABB bounds { get { AABB b; GetBounds(out b); return b; } }
        public Vector3f ClosestPointOnBounds(Vector3f position) { Vector3f v; ClosestPointOnBounds(ref position, out v); return v; }
        public bool Raycast(Ray ray, out RaycastHit hit, float maxDistance)
        {
            RaycastHit local = new RaycastHit();
            bool found = Raycast(ref ray, ref local, maxDistance);
            hit = local;
            return found;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Rigidbody GetAttachedRigidbody();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetIsTrigger();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIsTrigger(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetContactOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetContactOffset(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern PhysicMaterial GetSharedMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSharedMaterial(PhysicMaterial material);
        [MethodImpl(MethodImplOptions.InternalCall)] extern PhysicMaterial GetMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ClosestPointOnBounds(ref Vector3f position, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBounds(out AABB result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Raycast(ref Ray ray, ref RaycastHit hit, float maxDistance);
    }

    public class BoxCollider : Collider
    {
        public Vector3f center { get { Vector3f v; GetCenter(out v); return v; } set { SetCenter(ref value); } }
        public Vector3f size { get { Vector3f v; GetSize(out v); return v; } set { SetSize(ref value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCenter(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCenter(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSize(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSize(ref Vector3f value);
    }

    public class SphereCollider : Collider
    {
        public Vector3f center { get { Vector3f v; GetCenter(out v); return v; } set { SetCenter(ref value); } }
        public float radius { get { return GetRadius(); } set { SetRadius(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCenter(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCenter(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRadius();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRadius(float value);
    }

    public class CapsuleCollider : Collider
    {
        public Vector3f center { get { Vector3f v; GetCenter(out v); return v; } set { SetCenter(ref value); } }
        public float radius { get { return GetRadius(); } set { SetRadius(value); } }
        public float height { get { return GetHeight(); } set { SetHeight(value); } }
        // 0 along x, 1 along y, 2 along z.
        public int direction { get { return GetDirection(); } set { SetDirection(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCenter(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCenter(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRadius();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRadius(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeight(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDirection();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDirection(int value);
    }

    public class MeshCollider : Collider
    {
        public EngineObject sharedMesh { get { return GetSharedMesh(); } set { SetSharedMesh(value); } }
        // A trigger stays convex: turning it off reports an error.
        public bool convex { get { return GetConvex(); } set { SetConvex(value); } }
        public bool inflateMesh { get { return GetInflateMesh(); } set { SetInflateMesh(value); } }
        public float skinWidth { get { return GetSkinWidth(); } set { SetSkinWidth(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetSharedMesh();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSharedMesh(EngineObject mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetConvex();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetConvex(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetInflateMesh();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetInflateMesh(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSkinWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSkinWidth(float value);
    }

    public class CharacterController : Collider
    {
        // Moves at the speed along the ground, falling under gravity; answers whether it stands.
        public bool SimpleMove(Vector3f speed) { return SimpleMove(ref speed); }
        // Moves by the motion, sliding along what it meets; answers the touched sides.
        public CollisionFlags Move(Vector3f motion) { return (CollisionFlags)Move(ref motion); }
        public bool isGrounded { get { return GetIsGrounded(); } }
        public Vector3f velocity { get { Vector3f v; GetVelocity(out v); return v; } }
        public CollisionFlags collisionFlags { get { return (CollisionFlags)GetCollisionFlags(); } }
        public float radius { get { return GetRadius(); } set { SetRadius(value); } }
        public float height { get { return GetHeight(); } set { SetHeight(value); } }
        public Vector3f center { get { Vector3f v; GetCenter(out v); return v; } set { SetCenter(ref value); } }
        public float slopeLimit { get { return GetSlopeLimit(); } set { SetSlopeLimit(value); } }
        public float stepOffset { get { return GetStepOffset(); } set { SetStepOffset(value); } }
        public float skinWidth { get { return GetSkinWidth(); } set { SetSkinWidth(value); } }
        public bool detectCollisions { get { return GetDetectCollisions(); } set { SetDetectCollisions(value); } }
        public bool enableOverlapRecovery { get { return GetEnableOverlapRecovery(); } set { SetEnableOverlapRecovery(value); } }
        public float minMoveDistance { get { return GetMinMoveDistance(); } set { SetMinMoveDistance(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SimpleMove(ref Vector3f speed);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Move(ref Vector3f motion);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetIsGrounded();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVelocity(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCollisionFlags();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRadius();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRadius(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeight(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCenter(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCenter(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSlopeLimit();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSlopeLimit(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStepOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStepOffset(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSkinWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSkinWidth(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetDetectCollisions();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDetectCollisions(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetEnableOverlapRecovery();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnableOverlapRecovery(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMinMoveDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMinMoveDistance(float value);
    }

    // Applies its forces and torques to the body at every fixed step.
    public class ConstantForce : Behaviour
    {
        public Vector3f force { get { Vector3f v; GetForce(out v); return v; } set { SetForce(ref value); } }
        public Vector3f relativeForce { get { Vector3f v; GetRelativeForce(out v); return v; } set { SetRelativeForce(ref value); } }
        public Vector3f torque { get { Vector3f v; GetTorque(out v); return v; } set { SetTorque(ref value); } }
        public Vector3f relativeTorque { get { Vector3f v; GetRelativeTorque(out v); return v; } set { SetRelativeTorque(ref value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetForce(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForce(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRelativeForce(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRelativeForce(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTorque(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTorque(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRelativeTorque(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRelativeTorque(ref Vector3f value);
    }

    public class TerrainCollider : Collider
    {
        public EngineObject terrainData { get { return GetTerrainData(); } set { SetTerrainData(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetTerrainData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTerrainData(EngineObject data);
    }

    // A wheel's tire friction: rising to the peak value at the peak slip, then falling to the
    // tail value at the tail slip and staying there; stiffness scales it.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelFrictionCurve
    {
        public float extremumSlip;
        public float extremumValue;
        public float asymptoteSlip;
        public float asymptoteValue;
        public float stiffness;
    }

    // A wheel's ground contact.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelHit
    {
        public Vector3f point;
        public Vector3f normal;
        public Vector3f forwardDir;
        public Vector3f sidewaysDir;
        public float force;
        public float forwardSlip;
        public float sidewaysSlip;
        public Collider collider;
    }

    public class WheelCollider : Collider
    {
        public Vector3f center { get { Vector3f v; GetCenter(out v); return v; } set { SetCenter(ref value); } }
        public float radius { get { return GetRadius(); } set { SetRadius(value); } }
        public float suspensionDistance { get { return GetSuspensionDistance(); } set { SetSuspensionDistance(value); } }
        public JointSpring suspensionSpring { get { JointSpring s; GetSuspensionSpring(out s); return s; } set { SetSuspensionSpring(ref value); } }
        public float forceAppPointDistance { get { return GetForceAppPointDistance(); } set { SetForceAppPointDistance(value); } }
        public float mass { get { return GetMass(); } set { SetMass(value); } }
        public float wheelDampingRate { get { return GetWheelDampingRate(); } set { SetWheelDampingRate(value); } }
        public WheelFrictionCurve forwardFriction { get { WheelFrictionCurve c; GetForwardFriction(out c); return c; } set { SetForwardFriction(ref value); } }
        public WheelFrictionCurve sidewaysFriction { get { WheelFrictionCurve c; GetSidewaysFriction(out c); return c; } set { SetSidewaysFriction(ref value); } }
        public float motorTorque { get { return GetMotorTorque(); } set { SetMotorTorque(value); } }
        public float brakeTorque { get { return GetBrakeTorque(); } set { SetBrakeTorque(value); } }
        public float steerAngle { get { return GetSteerAngle(); } set { SetSteerAngle(value); } }
        public bool isGrounded { get { return GetIsGrounded(); } }
        public float sprungMass { get { return GetSprungMass(); } }
        public float rpm { get { return GetRpm(); } }
        public bool GetGroundHit(out WheelHit hit)
        {
            WheelHit local = new WheelHit();
            bool found = GetGroundHitRecord(ref local);
            hit = local;
            return found;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCenter(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCenter(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRadius();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRadius(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSuspensionDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSuspensionDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSuspensionSpring(out JointSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSuspensionSpring(ref JointSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetForceAppPointDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceAppPointDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMass();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMass(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetWheelDampingRate();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWheelDampingRate(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetForwardFriction(out WheelFrictionCurve value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForwardFriction(ref WheelFrictionCurve value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSidewaysFriction(out WheelFrictionCurve value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSidewaysFriction(ref WheelFrictionCurve value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMotorTorque();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMotorTorque(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBrakeTorque();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBrakeTorque(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSteerAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSteerAngle(float degrees);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetIsGrounded();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSprungMass();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRpm();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetGroundHitRecord(ref WheelHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetWorldPose(out Vector3f position, out Quaternionf rotation);
    }
}
