// The cloth of a skinned mesh as scripts see it: its settings, its particles (copies), its
// per-particle coefficients and the colliders it collides with. A cloth whose native object is
// gone raises NullReferenceException from every call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // How far a particle may leave its skinned position (0 or less: fixed to it), and how far it
    // stays outside the skinned surface.
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSkinningCoefficient
    {
        public float maxDistance;
        public float collisionSphereDistance;
    }

    // Two sphere colliders the cloth treats as one capsule; a null second one leaves a sphere.
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSphereColliderPair
    {
        public SphereCollider first;
        public SphereCollider second;

        public ClothSphereColliderPair(SphereCollider first) { this.first = first; this.second = null; }
        public ClothSphereColliderPair(SphereCollider first, SphereCollider second) { this.first = first; this.second = second; }
    }

    public class Cloth : Component
    {
        public bool enabled { get { return GetEnabled(); } set { SetEnabled(value); } }
        public float bendingStiffness { get { return GetBendingStiffness(); } set { SetBendingStiffness(value); } }
        public float stretchingStiffness { get { return GetStretchingStiffness(); } set { SetStretchingStiffness(value); } }
        public float damping { get { return GetDamping(); } set { SetDamping(value); } }
        public bool useGravity { get { return GetUseGravity(); } set { SetUseGravity(value); } }
        public bool useTethers { get { return GetUseTethers(); } set { SetUseTethers(value); } }
        public Vector3f externalAcceleration { get { Vector3f v; GetExternalAcceleration(out v); return v; } set { SetExternalAcceleration(ref value); } }
        public Vector3f randomAcceleration { get { Vector3f v; GetRandomAcceleration(out v); return v; } set { SetRandomAcceleration(ref value); } }
        public float worldVelocityScale { get { return GetWorldVelocityScale(); } set { SetWorldVelocityScale(value); } }
        public float worldAccelerationScale { get { return GetWorldAccelerationScale(); } set { SetWorldAccelerationScale(value); } }
        public float friction { get { return GetFriction(); } set { SetFriction(value); } }
        public float collisionMassScale { get { return GetCollisionMassScale(); } set { SetCollisionMassScale(value); } }
        public float sleepThreshold { get { return GetSleepThreshold(); } set { SetSleepThreshold(value); } }
        // 0 is off, any other value on.
        public float enableContinuousCollision { get { return GetEnableContinuousCollision(); } set { SetEnableContinuousCollision(value); } }
        public float useVirtualParticles { get { return GetUseVirtualParticles(); } set { SetUseVirtualParticles(value); } }
        // Solver steps per second; stored as at least 1.
        public uint clothSolverFrequency { get { return (uint)GetClothSolverFrequency(); } set { SetClothSolverFrequency(value); } }
        public Vector3f[] vertices { get { return GetVertices(); } }
        public Vector3f[] normals { get { return GetNormals(); } }
        // One per particle; setting an array of another length raises ArgumentException.
        public ClothSkinningCoefficient[] coefficients { get { return GetCoefficients(); } set { SetCoefficients(value); } }
        public CapsuleCollider[] capsuleColliders { get { return GetCapsuleColliders(); } set { SetCapsuleColliders(value); } }
        public ClothSphereColliderPair[] sphereColliders { get { return GetSphereColliders(); } set { SetSphereColliders(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetEnabledFading(bool enabled, float interpolationTime);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearTransformMotion();

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnabled(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBendingStiffness();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBendingStiffness(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStretchingStiffness();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStretchingStiffness(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDamping();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDamping(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseGravity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseGravity(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseTethers();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseTethers(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetExternalAcceleration(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetExternalAcceleration(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRandomAcceleration(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRandomAcceleration(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetWorldVelocityScale();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWorldVelocityScale(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetWorldAccelerationScale();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWorldAccelerationScale(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetFriction();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFriction(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetCollisionMassScale();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCollisionMassScale(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSleepThreshold();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSleepThreshold(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetEnableContinuousCollision();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnableContinuousCollision(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetUseVirtualParticles();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseVirtualParticles(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetClothSolverFrequency();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetClothSolverFrequency(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector3f[] GetVertices();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector3f[] GetNormals();
        [MethodImpl(MethodImplOptions.InternalCall)] extern ClothSkinningCoefficient[] GetCoefficients();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCoefficients(ClothSkinningCoefficient[] value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern CapsuleCollider[] GetCapsuleColliders();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCapsuleColliders(CapsuleCollider[] value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern ClothSphereColliderPair[] GetSphereColliders();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSphereColliders(ClothSphereColliderPair[] value);
    }
}
