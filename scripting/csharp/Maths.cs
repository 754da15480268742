// The maths that scripts hand to the engine's native maths library: vector and rotation
// interpolation, matrices, boxes, and a few scalar functions. Angles are in radians unless a
// name says degrees.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class Maths
    {
        // t is clamped to 0 to 1; the Unclamped forms take it as it is.
        public static Vector3f Slerp(Vector3f from, Vector3f to, float t) { Vector3f r; Vector3Slerp(ref from, ref to, t, out r); return r; }
        public static Vector3f SlerpUnclamped(Vector3f from, Vector3f to, float t) { Vector3f r; Vector3SlerpUnclamped(ref from, ref to, t, out r); return r; }
        public static Vector3f RotateTowards(Vector3f current, Vector3f target, float maxRadiansDelta, float maxMagnitudeDelta)
        {
            Vector3f r; Vector3RotateTowards(ref current, ref target, maxRadiansDelta, maxMagnitudeDelta, out r); return r;
        }
        public static void OrthoNormalize(ref Vector3f normal, ref Vector3f tangent) { OrthoNormalize2(ref normal, ref tangent); }
        public static void OrthoNormalize(ref Vector3f normal, ref Vector3f tangent, ref Vector3f binormal)
        {
            OrthoNormalize3(ref normal, ref tangent, ref binormal);
        }

        public static Quaternionf FromToRotation(Vector3f from, Vector3f to) { Quaternionf r; QuaternionFromToRotation(ref from, ref to, out r); return r; }
        public static Quaternionf Slerp(Quaternionf a, Quaternionf b, float t) { Quaternionf r; QuaternionSlerp(ref a, ref b, t, out r); return r; }
        public static Quaternionf SlerpUnclamped(Quaternionf a, Quaternionf b, float t) { Quaternionf r; QuaternionSlerpUnclamped(ref a, ref b, t, out r); return r; }
        // The conjugate: the inverse of a unit rotation.
        public static Quaternionf Inverse(Quaternionf q) { Quaternionf r; QuaternionInverse(ref q, out r); return r; }
        public static Quaternionf Euler(Vector3f radians) { Quaternionf r; QuaternionFromEuler(ref radians, out r); return r; }

        // All zeros for a singular matrix; Invert answers false for one instead.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Matrix4x4f Inverse(Matrix4x4f m) { Matrix4x4f r; MatrixInverse(ref m, out r); return r; }
        public static bool Invert(Matrix4x4f m, out Matrix4x4f result) { return MatrixInvert(ref m, out result); }
        public static Matrix4x4f Transpose(Matrix4x4f m) { Matrix4x4f r; MatrixTranspose(ref m, out r); return r; }
        public static bool IsIdentity(Matrix4x4f m) { return MatrixIsIdentity(ref m); }
        public static float Determinant(Matrix4x4f m) { return MatrixDeterminant(ref m); }
        public static Matrix4x4f TRS(Vector3f position, Quaternionf rotation, Vector3f scale)
        {
            Matrix4x4f r; MatrixTRS(ref position, ref rotation, ref scale, out r); return r;
        }
        public static Matrix4x4f Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4f r; MatrixOrtho(left, right, bottom, top, zNear, zFar, out r); return r;
        }
        public static Matrix4x4f Perspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar)
        {
            Matrix4x4f r; MatrixPerspective(fieldOfViewDegrees, aspect, zNear, zFar, out r); return r;
        }

        // Points on a face count as inside.
        public static bool Contains(AABB box, Vector3f point) { return BoundsContains(ref box, ref point); }
        public static float SqrDistance(AABB box, Vector3f point) { return BoundsSqrDistance(ref box, ref point); }
        // The entry distance of a hit (negative from inside); 0 for a miss.
        public static bool IntersectRay(AABB box, Ray ray, out float distance) { return BoundsIntersectRay(ref ray, ref box, out distance); }
        public static Vector3f ClosestPoint(AABB box, Vector3f point) { Vector3f r; BoundsClosestPoint(ref box, ref point, out r); return r; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ClosestPowerOfTwo(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GammaToLinear(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float LinearToGamma(float value);
        // Smooth noise of the plane, 0 to 1.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float PerlinNoise(float x, float y);

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Vector3Slerp(ref Vector3f from, ref Vector3f to, float t, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Vector3SlerpUnclamped(ref Vector3f from, ref Vector3f to, float t, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void OrthoNormalize2(ref Vector3f a, ref Vector3f b);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void OrthoNormalize3(ref Vector3f a, ref Vector3f b, ref Vector3f c);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Vector3RotateTowards(ref Vector3f current, ref Vector3f target, float maxRadiansDelta, float maxMagnitudeDelta, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void QuaternionFromToRotation(ref Vector3f from, ref Vector3f to, out Quaternionf result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void QuaternionSlerp(ref Quaternionf a, ref Quaternionf b, float t, out Quaternionf result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void QuaternionSlerpUnclamped(ref Quaternionf a, ref Quaternionf b, float t, out Quaternionf result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void QuaternionInverse(ref Quaternionf q, out Quaternionf result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void QuaternionFromEuler(ref Vector3f radians, out Quaternionf result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void MatrixInverse(ref Matrix4x4f m, out Matrix4x4f result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool MatrixInvert(ref Matrix4x4f m, out Matrix4x4f result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void MatrixTranspose(ref Matrix4x4f m, out Matrix4x4f result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool MatrixIsIdentity(ref Matrix4x4f m);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern float MatrixDeterminant(ref Matrix4x4f m);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void MatrixTRS(ref Vector3f position, ref Quaternionf rotation, ref Vector3f scale, out Matrix4x4f result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void MatrixOrtho(float left, float right, float bottom, float top, float zNear, float zFar, out Matrix4x4f result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void MatrixPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar, out Matrix4x4f result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool BoundsContains(ref AABB box, ref Vector3f point);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern float BoundsSqrDistance(ref AABB box, ref Vector3f point);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool BoundsIntersectRay(ref Ray ray, ref AABB box, out float distance);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void BoundsClosestPoint(ref AABB box, ref Vector3f point, out Vector3f result);
    }

    public static class QuaternionMaths
    {
        // The identity for an axis of (nearly) zero length, whatever the angle.
        public static Quaternionf AngleAxis(float degrees, Vector3f axis) { Quaternionf r; AngleAxisDegrees(degrees, ref axis, out r); return r; }
        public static Quaternionf AxisAngle(Vector3f axis, float radians) { Quaternionf r; AngleAxisRadians(ref axis, radians, out r); return r; }
        // A zero forward is logged and gives the identity.
        public static Quaternionf LookRotation(Vector3f forward, Vector3f up) { Quaternionf r; LookRotationNative(ref forward, ref up, out r); return r; }
        public static Vector3f ToEuler(Quaternionf q) { Vector3f r; ToEulerAngles(ref q, out r); return r; }
        // The identity gives angle 0 about the x axis.
        public static void ToAngleAxis(Quaternionf q, out float radians, out Vector3f axis) { ToAngleAxisNative(ref q, out axis, out radians); }
        // Normalised blends along the shorter arc; Lerp clamps t to 0 to 1.
        public static Quaternionf Lerp(Quaternionf a, Quaternionf b, float t) { Quaternionf r; LerpNative(ref a, ref b, t, out r); return r; }
        public static Quaternionf LerpUnclamped(Quaternionf a, Quaternionf b, float t) { Quaternionf r; LerpUnclampedNative(ref a, ref b, t, out r); return r; }

        // 0 counts as a power of two.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsPowerOfTwo(uint value);
        // Only the low 16 bits are read.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float HalfToFloat(int bits);

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void AngleAxisDegrees(float degrees, ref Vector3f axis, out Quaternionf result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void AngleAxisRadians(ref Vector3f axis, float radians, out Quaternionf result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void LookRotationNative(ref Vector3f forward, ref Vector3f up, out Quaternionf result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void ToEulerAngles(ref Quaternionf q, out Vector3f result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void ToAngleAxisNative(ref Quaternionf q, out Vector3f axis, out float radians);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void LerpNative(ref Quaternionf a, ref Quaternionf b, float t, out Quaternionf result);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void LerpUnclampedNative(ref Quaternionf a, ref Quaternionf b, float t, out Quaternionf result);
    }
}
