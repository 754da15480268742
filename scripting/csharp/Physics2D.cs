// The script side of 2D physics: the static calls of the module (gravity, layers, collider
// pairs, ray, segment and overlap queries), the hit and collision records the engine fills, and
// the calls on the module's components. The records' layouts are the engine's: a hit is eight
// floats and the hit collider, a contact point two vectors and two colliders.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

#pragma warning disable 0649 // the engine writes the records' fields

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct QueryHit2D
    {
        public Vector2f centroid;
        public Vector2f point;
        public Vector2f normal;
        public float distance;
        public float fraction;
        public Collider2D collider;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint2D
    {
        public Vector2f point;
        public Vector2f normal;
        public Collider2D collider;
        public Collider2D otherCollider;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct MotorSettings2D
    {
        public float motorSpeed;
        public float maxMotorTorque;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AngleLimits2D
    {
        public float min;
        public float max;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TranslationLimits2D
    {
        public float min;
        public float max;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct SuspensionSettings2D
    {
        public float dampingRatio;
        public float frequency;
        public float angle;
    }

    // What a 2D collision message hands its script method, seen from the receiving side.
    public class Collision2D
    {
        public RigidBody2D rigidbody;
        public Collider2D collider;
        public ContactPoint2D[] contacts;
        public Vector2f relativeVelocity;
        public bool enabled;
    }

    public static class Physics2D
    {
        public const int AllLayers = -1;

        public static Vector2f gravity
        {
            get { Vector2f value; GetGravity(out value); return value; }
            set { SetGravity(ref value); }
        }

        // A single hit: false leaves hit as it was.
        public static bool Raycast(Vector2f origin, Vector2f direction, float distance, out QueryHit2D hit)
        {
            QueryHit2D local = new QueryHit2D();
            bool found = Raycast(ref origin, ref direction, distance, AllLayers, float.NegativeInfinity, float.PositiveInfinity, ref local);
            hit = local;
            return found;
        }
        public static QueryHit2D[] RaycastAll(Vector2f origin, Vector2f direction, float distance)
        {
            return RaycastAll(ref origin, ref direction, distance, AllLayers, float.NegativeInfinity, float.PositiveInfinity);
        }
        public static int RaycastNonAlloc(Vector2f origin, Vector2f direction, QueryHit2D[] results, float distance)
        {
            return RaycastNonAlloc(ref origin, ref direction, results, distance, AllLayers, float.NegativeInfinity, float.PositiveInfinity);
        }
        public static Collider2D OverlapArea(Vector2f a, Vector2f b)
        {
            return OverlapArea(ref a, ref b, AllLayers, float.NegativeInfinity, float.PositiveInfinity);
        }
        public static Collider2D OverlapPoint(Vector2f point)
        {
            return OverlapPoint(ref point, AllLayers, float.NegativeInfinity, float.PositiveInfinity);
        }
        public static int OverlapCircleNonAlloc(Vector2f centre, float radius, Collider2D[] results)
        {
            return OverlapCircleNonAlloc(ref centre, radius, results, AllLayers, float.NegativeInfinity, float.PositiveInfinity);
        }

        public static int velocityIterations { get { return GetVelocityIterations(); } set { SetVelocityIterations(value); } }
        public static int positionIterations { get { return GetPositionIterations(); } set { SetPositionIterations(value); } }
        public static bool queriesHitTriggers { get { return GetQueriesHitTriggers(); } set { SetQueriesHitTriggers(value); } }
        public static bool queriesStartInColliders { get { return GetQueriesStartInColliders(); } set { SetQueriesStartInColliders(value); } }

        public static bool CircleCast(Vector2f origin, float radius, Vector2f direction, float distance, out QueryHit2D hit)
        {
            QueryHit2D local = new QueryHit2D();
            bool found = CircleCast(ref origin, radius, ref direction, distance, AllLayers, float.NegativeInfinity, float.PositiveInfinity, ref local);
            hit = local;
            return found;
        }
        public static QueryHit2D[] BoxCastAll(Vector2f origin, Vector2f size, float angle, Vector2f direction, float distance)
        {
            return BoxCastAll(ref origin, ref size, angle, ref direction, distance, AllLayers, float.NegativeInfinity, float.PositiveInfinity);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CircleCast(ref Vector2f origin, float radius, ref Vector2f direction, float distance, int layerMask, float minDepth, float maxDepth, ref QueryHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern QueryHit2D[] CircleCastAll(ref Vector2f origin, float radius, ref Vector2f direction, float distance, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int CircleCastNonAlloc(ref Vector2f origin, float radius, ref Vector2f direction, QueryHit2D[] results, float distance, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool BoxCast(ref Vector2f origin, ref Vector2f size, float angle, ref Vector2f direction, float distance, int layerMask, float minDepth, float maxDepth, ref QueryHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern QueryHit2D[] BoxCastAll(ref Vector2f origin, ref Vector2f size, float angle, ref Vector2f direction, float distance, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int BoxCastNonAlloc(ref Vector2f origin, ref Vector2f size, float angle, ref Vector2f direction, QueryHit2D[] results, float distance, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetVelocityIterations();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetVelocityIterations(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPositionIterations();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPositionIterations(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetQueriesHitTriggers();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetQueriesHitTriggers(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetQueriesStartInColliders();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetQueriesStartInColliders(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLayerCollisionMask(int layer, int mask);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetLayerCollisionMask(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsTouchingLayers(Collider2D collider, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGravity(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGravity(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoreLayerCollision(int a, int b, bool ignore);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetIgnoreLayerCollision(int a, int b);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoreCollision(Collider2D a, Collider2D b, bool ignore);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsTouching(Collider2D a, Collider2D b);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Raycast(ref Vector2f origin, ref Vector2f direction, float distance, int layerMask, float minDepth, float maxDepth, ref QueryHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern QueryHit2D[] RaycastAll(ref Vector2f origin, ref Vector2f direction, float distance, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RaycastNonAlloc(ref Vector2f origin, ref Vector2f direction, QueryHit2D[] results, float distance, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Linecast(ref Vector2f start, ref Vector2f end, int layerMask, float minDepth, float maxDepth, ref QueryHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern QueryHit2D[] LinecastAll(ref Vector2f start, ref Vector2f end, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D OverlapPoint(ref Vector2f point, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] OverlapPointAll(ref Vector2f point, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int OverlapPointNonAlloc(ref Vector2f point, Collider2D[] results, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D OverlapArea(ref Vector2f a, ref Vector2f b, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] OverlapAreaAll(ref Vector2f a, ref Vector2f b, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int OverlapAreaNonAlloc(ref Vector2f a, ref Vector2f b, Collider2D[] results, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D OverlapCircle(ref Vector2f centre, float radius, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] OverlapCircleAll(ref Vector2f centre, float radius, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int OverlapCircleNonAlloc(ref Vector2f centre, float radius, Collider2D[] results, int layerMask, float minDepth, float maxDepth);

        public static float restitutionVelocityThreshold { get { return GetRestitutionVelocityThreshold(); } set { SetRestitutionVelocityThreshold(value); } }
        public static float linearCorrectionLimit { get { return GetLinearCorrectionLimit(); } set { SetLinearCorrectionLimit(value); } }
        public static float angularCorrectionLimit { get { return GetAngularCorrectionLimit(); } set { SetAngularCorrectionLimit(value); } }
        public static float translationLimitPerStep { get { return GetTranslationLimitPerStep(); } set { SetTranslationLimitPerStep(value); } }
        public static float rotationLimitPerStep { get { return GetRotationLimitPerStep(); } set { SetRotationLimitPerStep(value); } }
        public static float polygonSkinRadius { get { return GetPolygonSkinRadius(); } set { SetPolygonSkinRadius(value); } }
        public static float positionCorrectionRate { get { return GetPositionCorrectionRate(); } set { SetPositionCorrectionRate(value); } }
        public static float toiCorrectionRate { get { return GetToiCorrectionRate(); } set { SetToiCorrectionRate(value); } }
        public static float sleepDelay { get { return GetSleepDelay(); } set { SetSleepDelay(value); } }
        public static float linearSleepSpeed { get { return GetLinearSleepSpeed(); } set { SetLinearSleepSpeed(value); } }
        public static float angularSleepSpeed { get { return GetAngularSleepSpeed(); } set { SetAngularSleepSpeed(value); } }
        public static bool stopCallbacksOnPairChange { get { return GetStopCallbacksOnPairChange(); } set { SetStopCallbacksOnPairChange(value); } }
        public static float displayScalar { get { return GetDisplayScalar(); } set { SetDisplayScalar(value); } }
        // The four display options and colours, index 0 to 3; nothing in the simulation reads them.
        public static ColorRGBAf GetDisplayColor(int index) { ColorRGBAf c; GetDisplayColor(index, out c); return c; }
        public static void SetDisplayColor(int index, ColorRGBAf colour) { SetDisplayColor(index, ref colour); }

        public static bool CapsuleCast(Vector2f origin, Vector2f size, int capsuleDirection, float angle, Vector2f direction, float distance, out QueryHit2D hit)
        {
            QueryHit2D local = new QueryHit2D();
            bool found = CapsuleCast(ref origin, ref size, capsuleDirection, angle, ref direction, distance, AllLayers, float.NegativeInfinity, float.PositiveInfinity, ref local);
            hit = local;
            return found;
        }
        public static QueryHit2D[] CapsuleCastAll(Vector2f origin, Vector2f size, int capsuleDirection, float angle, Vector2f direction, float distance)
        {
            return CapsuleCastAll(ref origin, ref size, capsuleDirection, angle, ref direction, distance, AllLayers, float.NegativeInfinity, float.PositiveInfinity);
        }
        public static bool GetRayIntersection(Ray ray, float distance, out QueryHit2D hit)
        {
            QueryHit2D local = new QueryHit2D();
            bool found = GetRayIntersection(ref ray, distance, AllLayers, ref local);
            hit = local;
            return found;
        }
        public static QueryHit2D[] GetRayIntersectionAll(Ray ray, float distance) { return GetRayIntersectionAll(ref ray, distance, AllLayers); }
        public static int GetRayIntersectionNonAlloc(Ray ray, QueryHit2D[] results, float distance) { return GetRayIntersectionNonAlloc(ref ray, results, distance, AllLayers); }
        public static Collider2D OverlapBox(Vector2f centre, Vector2f size, float angle) { return OverlapBox(ref centre, ref size, angle, AllLayers, float.NegativeInfinity, float.PositiveInfinity); }
        public static Collider2D[] OverlapBoxAll(Vector2f centre, Vector2f size, float angle) { return OverlapBoxAll(ref centre, ref size, angle, AllLayers, float.NegativeInfinity, float.PositiveInfinity); }
        public static int OverlapBoxNonAlloc(Vector2f centre, Vector2f size, float angle, Collider2D[] results) { return OverlapBoxNonAlloc(ref centre, ref size, angle, results, AllLayers, float.NegativeInfinity, float.PositiveInfinity); }
        public static Collider2D OverlapCapsule(Vector2f centre, Vector2f size, int capsuleDirection, float angle) { return OverlapCapsule(ref centre, ref size, capsuleDirection, angle, AllLayers, float.NegativeInfinity, float.PositiveInfinity); }
        public static Collider2D[] OverlapCapsuleAll(Vector2f centre, Vector2f size, int capsuleDirection, float angle) { return OverlapCapsuleAll(ref centre, ref size, capsuleDirection, angle, AllLayers, float.NegativeInfinity, float.PositiveInfinity); }
        public static int OverlapCapsuleNonAlloc(Vector2f centre, Vector2f size, int capsuleDirection, float angle, Collider2D[] results) { return OverlapCapsuleNonAlloc(ref centre, ref size, capsuleDirection, angle, results, AllLayers, float.NegativeInfinity, float.PositiveInfinity); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRestitutionVelocityThreshold();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRestitutionVelocityThreshold(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLinearCorrectionLimit();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLinearCorrectionLimit(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAngularCorrectionLimit();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAngularCorrectionLimit(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetTranslationLimitPerStep();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTranslationLimitPerStep(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetRotationLimitPerStep();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRotationLimitPerStep(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetPolygonSkinRadius();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPolygonSkinRadius(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetPositionCorrectionRate();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPositionCorrectionRate(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetToiCorrectionRate();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetToiCorrectionRate(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetSleepDelay();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSleepDelay(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLinearSleepSpeed();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLinearSleepSpeed(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAngularSleepSpeed();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAngularSleepSpeed(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetStopCallbacksOnPairChange();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStopCallbacksOnPairChange(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDisplayScalar();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDisplayScalar(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetDisplayFlag(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetDisplayFlag(int index, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetDisplayColor(int index, out ColorRGBAf colour);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDisplayColor(int index, ref ColorRGBAf colour);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetIgnoreCollision(Collider2D a, Collider2D b);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CapsuleCast(ref Vector2f origin, ref Vector2f size, int capsuleDirection, float angle, ref Vector2f direction, float distance, int layerMask, float minDepth, float maxDepth, ref QueryHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern QueryHit2D[] CapsuleCastAll(ref Vector2f origin, ref Vector2f size, int capsuleDirection, float angle, ref Vector2f direction, float distance, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int CapsuleCastNonAlloc(ref Vector2f origin, ref Vector2f size, int capsuleDirection, float angle, ref Vector2f direction, QueryHit2D[] results, float distance, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRayIntersection(ref Ray ray, float distance, int layerMask, ref QueryHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern QueryHit2D[] GetRayIntersectionAll(ref Ray ray, float distance, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRayIntersectionNonAlloc(ref Ray ray, QueryHit2D[] results, float distance, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D OverlapBox(ref Vector2f centre, ref Vector2f size, float angle, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] OverlapBoxAll(ref Vector2f centre, ref Vector2f size, float angle, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int OverlapBoxNonAlloc(ref Vector2f centre, ref Vector2f size, float angle, Collider2D[] results, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D OverlapCapsule(ref Vector2f centre, ref Vector2f size, int capsuleDirection, float angle, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider2D[] OverlapCapsuleAll(ref Vector2f centre, ref Vector2f size, int capsuleDirection, float angle, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int OverlapCapsuleNonAlloc(ref Vector2f centre, ref Vector2f size, int capsuleDirection, float angle, Collider2D[] results, int layerMask, float minDepth, float maxDepth);
    }

    public class PhysicsMaterial2D : EngineObject
    {
        public PhysicsMaterial2D(string name) { Create(name); }
        public float friction { get { return GetFriction(); } set { SetFriction(value); } }
        public float bounciness { get { return GetBounciness(); } set { SetBounciness(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFriction();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFriction(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBounciness();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBounciness(float value);
    }

    public class RigidBody2D : Component
    {
        public Vector2f position { get { Vector2f v; GetPosition(out v); return v; } set { SetPosition(ref value); } }
        public Vector2f velocity { get { Vector2f v; GetVelocity(out v); return v; } set { SetVelocity(ref value); } }
        public float rotation { get { return GetRotation(); } set { SetRotation(value); } }
        public float angularVelocity { get { return GetAngularVelocity(); } set { SetAngularVelocity(value); } }
        public int bodyType { get { return GetBodyType(); } set { SetBodyType(value); } }
        public float gravityScale { get { return GetGravityScale(); } set { SetGravityScale(value); } }
        public float mass { get { return GetMass(); } set { SetMass(value); } }
        public void MovePosition(Vector2f target) { MovePosition(ref target); }
        public void AddForce(Vector2f force, int mode = 0) { AddForce(ref force, mode); }
        public void AddForceAtPosition(Vector2f force, Vector2f position, int mode = 0) { AddForceAtPosition(ref force, ref position, mode); }
        public int Cast(Vector2f direction, QueryHit2D[] results, float distance) { return Cast(ref direction, results, distance); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPosition(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPosition(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRotation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRotation(float degrees);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void MovePosition(ref Vector2f target);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVelocity(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVelocity(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAngularVelocity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularVelocity(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetBodyType();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBodyType(int type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetGravityScale();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGravityScale(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMass();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMass(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsSleeping();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Sleep();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void WakeUp();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void AddTorque(float torque, int mode = 0);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddForce(ref Vector2f force, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddForceAtPosition(ref Vector2f force, ref Vector2f position, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouching(Collider2D collider);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouchingLayers(int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Cast(ref Vector2f direction, QueryHit2D[] results, float distance);

        public bool useAutoMass { get { return GetAutoMass(); } set { SetAutoMass(value); } }
        public PhysicsMaterial2D sharedMaterial { get { return GetMaterial(); } set { SetMaterial(value); } }
        public Vector2f centerOfMass { get { Vector2f v; GetCenterOfMass(out v); return v; } set { SetCenterOfMass(ref value); } }
        public Vector2f worldCenterOfMass { get { Vector2f v; GetWorldCenterOfMass(out v); return v; } }
        public float inertia { get { return GetInertia(); } set { SetInertia(value); } }
        public float drag { get { return GetLinearDrag(); } set { SetLinearDrag(value); } }
        public float angularDrag { get { return GetAngularDrag(); } set { SetAngularDrag(value); } }
        public bool useFullKinematicContacts { get { return GetKinematicFullContacts(); } set { SetKinematicFullContacts(value); } }
        public bool freezeRotation { get { return GetFreezeRotation(); } set { SetFreezeRotation(value); } }
        public int constraints { get { return GetConstraints(); } set { SetConstraints(value); } }
        public bool simulated { get { return GetSimulated(); } set { SetSimulated(value); } }
        public int interpolation { get { return GetInterpolation(); } set { SetInterpolation(value); } }
        public int sleepMode { get { return GetSleepMode(); } set { SetSleepMode(value); } }
        public int collisionDetectionMode { get { return GetCollisionDetection(); } set { SetCollisionDetection(value); } }
        public bool OverlapPoint(Vector2f point) { return OverlapPoint(ref point); }
        public void AddRelativeForce(Vector2f force, int mode = 0) { AddRelativeForce(ref force, mode); }
        public Vector2f GetPoint(Vector2f world) { Vector2f v; GetPoint(ref world, out v); return v; }
        public Vector2f GetRelativePoint(Vector2f local) { Vector2f v; GetRelativePoint(ref local, out v); return v; }
        public Vector2f GetVector(Vector2f world) { Vector2f v; GetVector(ref world, out v); return v; }
        public Vector2f GetRelativeVector(Vector2f local) { Vector2f v; GetRelativeVector(ref local, out v); return v; }
        public Vector2f GetPointVelocity(Vector2f world) { Vector2f v; GetPointVelocity(ref world, out v); return v; }
        public Vector2f GetRelativePointVelocity(Vector2f local) { Vector2f v; GetRelativePointVelocity(ref local, out v); return v; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void MoveRotation(float degrees);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoMass();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoMass(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern PhysicsMaterial2D GetMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaterial(PhysicsMaterial2D material);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCenterOfMass(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCenterOfMass(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetWorldCenterOfMass(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetInertia();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetInertia(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetLinearDrag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLinearDrag(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAngularDrag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularDrag(float value);
        // For a dynamic body: simulates it as kinematic (or back) without changing bodyType.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetKinematicEngineType(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetKinematicFullContacts();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetKinematicFullContacts(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetFreezeRotation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFreezeRotation(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetConstraints();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetConstraints(int bits);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsAwake();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetSimulated();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSimulated(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetInterpolation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetInterpolation(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetSleepMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSleepMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCollisionDetection();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCollisionDetection(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool OverlapPoint(ref Vector2f point);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddRelativeForce(ref Vector2f force, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPoint(ref Vector2f world, out Vector2f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRelativePoint(ref Vector2f local, out Vector2f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVector(ref Vector2f world, out Vector2f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRelativeVector(ref Vector2f local, out Vector2f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPointVelocity(ref Vector2f world, out Vector2f result);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRelativePointVelocity(ref Vector2f local, out Vector2f result);
    }

    public class Collider2D : Behaviour
    {
        public Vector2f offset { get { Vector2f v; GetOffset(out v); return v; } set { SetOffset(ref value); } }
        public bool isTrigger { get { return GetIsTrigger(); } set { SetIsTrigger(value); } }
        public bool usedByEffector { get { return GetUsedByEffector(); } set { SetUsedByEffector(value); } }
        public bool OverlapPoint(Vector2f point) { return OverlapPoint(ref point); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetOffset(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetOffset(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIsTrigger(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUsedByEffector();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUsedByEffector(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool OverlapPoint(ref Vector2f point);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouching(Collider2D other);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsTouchingLayers(int layerMask);
        public float density { get { return GetDensity(); } set { SetDensity(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDensity(float value);

        public RigidBody2D attachedRigidbody { get { return GetAttachedRigidbody(); } }
        public int shapeCount { get { return GetShapeCount(); } }
        public AABB bounds { get { AABB b; GetBounds(out b); return b; } }
        public PhysicsMaterial2D sharedMaterial { get { return GetSharedMaterial(); } set { SetSharedMaterial(value); } }
        public float friction { get { return GetFriction(); } }
        public float bounciness { get { return GetBounciness(); } }
        public int Raycast(Vector2f direction, QueryHit2D[] results, float distance) { return Raycast(ref direction, results, distance, Physics2D.AllLayers, float.NegativeInfinity, float.PositiveInfinity); }
        public int Cast(Vector2f direction, QueryHit2D[] results, float distance, bool ignoreSiblingColliders = true) { return Cast(ref direction, results, distance, ignoreSiblingColliders); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetIsTrigger();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDensity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern RigidBody2D GetAttachedRigidbody();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetShapeCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBounds(out AABB value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern PhysicsMaterial2D GetSharedMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSharedMaterial(PhysicsMaterial2D material);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFriction();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBounciness();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Raycast(ref Vector2f direction, QueryHit2D[] results, float distance, int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int Cast(ref Vector2f direction, QueryHit2D[] results, float distance, bool ignoreSiblingColliders);
    }

    public class BoxCollider2D : Collider2D
    {
    public Vector2f size { get { Vector2f v; GetSize(out v); return v; } set { SetSize(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSize(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSize(ref Vector2f value);
    }
    public class CircleCollider2D : Collider2D
    {
        public float radius { get { return GetRadius(); } set { SetRadius(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRadius();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRadius(float value);
    }
    public class CapsuleCollider2D : Collider2D
    {
        public Vector2f size { get { Vector2f v; GetSize(out v); return v; } set { SetSize(ref value); } }
        public int direction { get { return GetDirection(); } set { SetDirection(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSize(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSize(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDirection();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDirection(int direction);
    }
    public class EdgeCollider2D : Collider2D
    {
        public int edgeCount { get { return GetEdgeCount(); } }
        public int pointCount { get { return GetPointCount(); } }
        public Vector2f[] points { get { return GetPoints(); } set { SetPoints(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetEdgeCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetPointCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector2f[] GetPoints();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPoints(Vector2f[] points);
    }

    public class PolygonCollider2D : Collider2D
    {
        public int pathCount { get { return GetPathCount(); } set { SetPathCount(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetPathCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector2f[] GetPath(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPath(int index, Vector2f[] points);
        public Vector2f[] points { get { return GetPoints(); } set { SetPoints(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector2f[] GetPoints();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPoints(Vector2f[] points);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPathCount(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetTotalPointCount();
    }

    public class JointComponent2D : Behaviour
    {
        public RigidBody2D connectedBody { get { return GetConnectedBody(); } set { SetConnectedBody(value); } }
        public bool enableCollision { get { return GetEnableCollision(); } set { SetEnableCollision(value); } }
        public float breakForce { get { return GetBreakForce(); } set { SetBreakForce(value); } }
        public float breakTorque { get { return GetBreakTorque(); } set { SetBreakTorque(value); } }
        public Vector2f GetReactionForce(float timeStep) { Vector2f v; GetReactionForce(timeStep, out v); return v; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern RigidBody2D GetConnectedBody();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetConnectedBody(RigidBody2D body);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnableCollision(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBreakForce();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBreakForce(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBreakTorque();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBreakTorque(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetReactionForce(float timeStep, out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetReactionTorque(float timeStep);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetEnableCollision();
    }

    public class AnchoredJointComponent2D : JointComponent2D
    {
        public Vector2f anchor { get { Vector2f v; GetAnchor(out v); return v; } set { SetAnchor(ref value); } }
        public Vector2f connectedAnchor { get { Vector2f v; GetConnectedAnchor(out v); return v; } set { SetConnectedAnchor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnchor(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetConnectedAnchor(ref Vector2f value);
        public bool autoConfigureConnectedAnchor { get { return GetAutoConfigureConnectedAnchor(); } set { SetAutoConfigureConnectedAnchor(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAnchor(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetConnectedAnchor(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoConfigureConnectedAnchor();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoConfigureConnectedAnchor(bool on);
    }

    public class HingeJointComponent2D : AnchoredJointComponent2D
    {
        public MotorSettings2D motor { get { MotorSettings2D m; GetMotor(out m); return m; } set { SetMotor(ref value); } }
        public AngleLimits2D limits { get { AngleLimits2D l; GetLimits(out l); return l; } set { SetLimits(ref value); } }
        public bool useMotor { get { return GetUseMotor(); } set { SetUseMotor(value); } }
        public float jointAngle { get { return GetJointAngle(); } }
        public float jointSpeed { get { return GetJointSpeed(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMotor(out MotorSettings2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMotor(ref MotorSettings2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLimits(out AngleLimits2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLimits(ref AngleLimits2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseMotor();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseMotor(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetJointAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetJointSpeed();
        public bool useLimits { get { return GetUseLimits(); } set { SetUseLimits(value); } }
        public int limitState { get { return GetLimitState(); } }
        public float referenceAngle { get { return GetReferenceAngle(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseLimits();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseLimits(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLimitState();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetReferenceAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetMotorTorque(float timeStep);
    }

    public class DistanceJointComponent2D : AnchoredJointComponent2D
    {
        public float distance { get { return GetDistance(); } set { SetDistance(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDistance(float value);
        public bool maxDistanceOnly { get { return GetMaxDistanceOnly(); } set { SetMaxDistanceOnly(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetMaxDistanceOnly();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaxDistanceOnly(bool value);
        public bool autoConfigureDistance { get { return GetAutoConfigureDistance(); } set { SetAutoConfigureDistance(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoConfigureDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoConfigureDistance(bool value);
    }
    public class SpringJointComponent2D : AnchoredJointComponent2D
    {
        public float distance { get { return GetDistance(); } set { SetDistance(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDistance(float value);
        public float dampingRatio { get { return GetDampingRatio(); } set { SetDampingRatio(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDampingRatio();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDampingRatio(float value);
        public float frequency { get { return GetFrequency(); } set { SetFrequency(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFrequency();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFrequency(float value);
        public bool autoConfigureDistance { get { return GetAutoConfigureDistance(); } set { SetAutoConfigureDistance(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoConfigureDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoConfigureDistance(bool value);
    }
    public class SliderJointComponent2D : AnchoredJointComponent2D
    {
        public float angle { get { return GetAngle(); } set { SetAngle(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngle(float value);
        public bool autoConfigureAngle { get { return GetAutoConfigureAngle(); } set { SetAutoConfigureAngle(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoConfigureAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoConfigureAngle(bool value);
        public bool useMotor { get { return GetUseMotor(); } set { SetUseMotor(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseMotor();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseMotor(bool value);
        public bool useLimits { get { return GetUseLimits(); } set { SetUseLimits(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseLimits();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseLimits(bool value);
        public float jointTranslation { get { return GetJointTranslation(); }  }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetJointTranslation();
        public float jointSpeed { get { return GetJointSpeed(); }  }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetJointSpeed();
        public float referenceAngle { get { return GetReferenceAngle(); }  }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetReferenceAngle();
        public MotorSettings2D motor { get { MotorSettings2D m; GetMotor(out m); return m; } set { SetMotor(ref value); } }
        public TranslationLimits2D limits { get { TranslationLimits2D l; GetLimits(out l); return l; } set { SetLimits(ref value); } }
        public int limitState { get { return GetLimitState(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMotor(out MotorSettings2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMotor(ref MotorSettings2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLimits(out TranslationLimits2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLimits(ref TranslationLimits2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLimitState();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetMotorForce(float timeStep);
    }
    public class WheelJointComponent2D : AnchoredJointComponent2D
    {
        public bool useMotor { get { return GetUseMotor(); } set { SetUseMotor(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseMotor();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseMotor(bool value);
        public float jointTranslation { get { return GetJointTranslation(); }  }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetJointTranslation();
        public SuspensionSettings2D suspension { get { SuspensionSettings2D s; GetSuspension(out s); return s; } set { SetSuspension(ref value); } }
        public MotorSettings2D motor { get { MotorSettings2D m; GetMotor(out m); return m; } set { SetMotor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSuspension(out SuspensionSettings2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSuspension(ref SuspensionSettings2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMotor(out MotorSettings2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMotor(ref MotorSettings2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetMotorTorque(float timeStep);
    }
    public class FixedJointComponent2D : AnchoredJointComponent2D
    {
        public float dampingRatio { get { return GetDampingRatio(); } set { SetDampingRatio(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDampingRatio();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDampingRatio(float value);
        public float frequency { get { return GetFrequency(); } set { SetFrequency(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFrequency();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFrequency(float value);
        public float referenceAngle { get { return GetReferenceAngle(); }  }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetReferenceAngle();
    }
    public class FrictionJointComponent2D : AnchoredJointComponent2D
    {
        public float maxForce { get { return GetMaxForce(); } set { SetMaxForce(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMaxForce();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaxForce(float value);
        public float maxTorque { get { return GetMaxTorque(); } set { SetMaxTorque(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMaxTorque();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaxTorque(float value);
    }
    public class RelativeJointComponent2D : JointComponent2D
    {
        public float maxForce { get { return GetMaxForce(); } set { SetMaxForce(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMaxForce();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaxForce(float value);
        public float maxTorque { get { return GetMaxTorque(); } set { SetMaxTorque(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMaxTorque();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaxTorque(float value);
        public float correctionScale { get { return GetCorrectionScale(); } set { SetCorrectionScale(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetCorrectionScale();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCorrectionScale(float value);
        public float angularOffset { get { return GetAngularOffset(); } set { SetAngularOffset(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAngularOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularOffset(float value);
    public Vector2f linearOffset { get { Vector2f v; GetLinearOffset(out v); return v; } set { SetLinearOffset(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLinearOffset(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLinearOffset(ref Vector2f value);
        public bool autoConfigureOffset { get { return GetAutoConfigureOffset(); } set { SetAutoConfigureOffset(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoConfigureOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoConfigureOffset(bool value);
    public Vector2f target { get { Vector2f v; GetTarget(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTarget(out Vector2f value);
    }
    public class TargetJointComponent2D : JointComponent2D
    {
    public Vector2f anchor { get { Vector2f v; GetAnchor(out v); return v; } set { SetAnchor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAnchor(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnchor(ref Vector2f value);
    public Vector2f target { get { Vector2f v; GetTarget(out v); return v; } set { SetTarget(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTarget(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTarget(ref Vector2f value);
        public float maxForce { get { return GetMaxForce(); } set { SetMaxForce(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetMaxForce();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaxForce(float value);
        public float dampingRatio { get { return GetDampingRatio(); } set { SetDampingRatio(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDampingRatio();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDampingRatio(float value);
        public float frequency { get { return GetFrequency(); } set { SetFrequency(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFrequency();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFrequency(float value);
        public bool autoConfigureTarget { get { return GetAutoConfigureTarget(); } set { SetAutoConfigureTarget(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoConfigureTarget();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoConfigureTarget(bool value);
    }

    public class SteadyForce2D : Behaviour
    {
        public Vector2f force { get { Vector2f v; GetForce(out v); return v; } set { SetForce(ref value); } }
        public Vector2f relativeForce { get { Vector2f v; GetRelativeForce(out v); return v; } set { SetRelativeForce(ref value); } }
        public float torque { get { return GetTorque(); } set { SetTorque(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetForce(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForce(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRelativeForce(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRelativeForce(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetTorque();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTorque(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Reset();
    }

    public class Effector2D : Behaviour
    {
        public bool useColliderMask { get { return GetUseColliderMask(); } set { SetUseColliderMask(value); } }
        public int colliderMask { get { return GetColliderMask(); } set { SetColliderMask(value); } }
        public int kind { get { return KindQuery(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseColliderMask();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseColliderMask(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetColliderMask();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColliderMask(int mask);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int KindQuery();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Reset();
    }

    public class DirectionalEffector2D : Effector2D
    {
        public float forceMagnitude { get { return GetForceMagnitude(); } set { SetForceMagnitude(value); } }
        public int forceTarget { get { return GetForceTarget(); } set { SetForceTarget(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetForceMagnitude();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceMagnitude(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceTarget(int target);
        public float forceAngle { get { return GetForceAngle(); } set { SetForceAngle(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetForceAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceAngle(float value);
        public float forceVariation { get { return GetForceVariation(); } set { SetForceVariation(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetForceVariation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceVariation(float value);
        public float drag { get { return GetDrag(); } set { SetDrag(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDrag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDrag(float value);
        public float angularDrag { get { return GetAngularDrag(); } set { SetAngularDrag(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAngularDrag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularDrag(float value);
        public bool useGlobalAngle { get { return GetUseGlobalAngle(); } set { SetUseGlobalAngle(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseGlobalAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseGlobalAngle(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetForceTarget();
    }

    public class RadialEffector2D : Effector2D
    {
        public float forceMagnitude { get { return GetForceMagnitude(); } set { SetForceMagnitude(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetForceMagnitude();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceMagnitude(float value);
        public float forceVariation { get { return GetForceVariation(); } set { SetForceVariation(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetForceVariation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceVariation(float value);
        public float distanceScale { get { return GetDistanceScale(); } set { SetDistanceScale(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDistanceScale();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDistanceScale(float value);
        public float drag { get { return GetDrag(); } set { SetDrag(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDrag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDrag(float value);
        public float angularDrag { get { return GetAngularDrag(); } set { SetAngularDrag(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAngularDrag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularDrag(float value);
        public int forceSource { get { return GetForceSource(); } set { SetForceSource(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetForceSource();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceSource(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetForceTarget();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceTarget(int value);
        public int forceMode { get { return GetForceMode(); } set { SetForceMode(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetForceMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceMode(int value);
    }
    public class FluidEffector2D : Effector2D
    {
        public float surfaceLevel { get { return GetSurfaceLevel(); } set { SetSurfaceLevel(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSurfaceLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSurfaceLevel(float value);
        public float density { get { return GetDensity(); } set { SetDensity(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDensity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDensity(float value);
        public float linearDrag { get { return GetLinearDrag(); } set { SetLinearDrag(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetLinearDrag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLinearDrag(float value);
        public float angularDrag { get { return GetAngularDrag(); } set { SetAngularDrag(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAngularDrag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularDrag(float value);
        public float flowAngle { get { return GetFlowAngle(); } set { SetFlowAngle(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFlowAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFlowAngle(float value);
        public float flowMagnitude { get { return GetFlowMagnitude(); } set { SetFlowMagnitude(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFlowMagnitude();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFlowMagnitude(float value);
        public float flowVariation { get { return GetFlowVariation(); } set { SetFlowVariation(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFlowVariation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFlowVariation(float value);
    }

    public class OneWayEffector2D : Effector2D
    {
        public float surfaceArc { get { return GetSurfaceArc(); } set { SetSurfaceArc(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSurfaceArc();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSurfaceArc(float degrees);
        public bool useOneWay { get { return GetUseOneWay(); } set { SetUseOneWay(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseOneWay();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseOneWay(bool value);
        public bool useOneWayGrouping { get { return GetUseOneWayGrouping(); } set { SetUseOneWayGrouping(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseOneWayGrouping();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseOneWayGrouping(bool value);
        public bool useSideFriction { get { return GetUseSideFriction(); } set { SetUseSideFriction(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseSideFriction();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseSideFriction(bool value);
        public bool useSideBounce { get { return GetUseSideBounce(); } set { SetUseSideBounce(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseSideBounce();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseSideBounce(bool value);
        public float sideArc { get { return GetSideArc(); } set { SetSideArc(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSideArc();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSideArc(float value);
        public float rotationalOffset { get { return GetRotationalOffset(); } set { SetRotationalOffset(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRotationalOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRotationalOffset(float value);
    }

    public class ConveyorEffector2D : Effector2D
    {
        public float speed { get { return GetSpeed(); } set { SetSpeed(value); } }
        public bool useFriction { get { return GetUseFriction(); } set { SetUseFriction(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSpeed();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSpeed(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseFriction(bool on);
        public float speedVariation { get { return GetSpeedVariation(); } set { SetSpeedVariation(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSpeedVariation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSpeedVariation(float value);
        public float forceScale { get { return GetForceScale(); } set { SetForceScale(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetForceScale();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetForceScale(float value);
        public bool useContactForce { get { return GetUseContactForce(); } set { SetUseContactForce(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseContactForce();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseContactForce(bool value);
        public bool useBounce { get { return GetUseBounce(); } set { SetUseBounce(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseBounce();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseBounce(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseFriction();
    }
}
