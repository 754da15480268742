// Frustum planes of a matrix, a plane set tested against a box and the bounds of points.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        public Vector3f normal;
        public float distance;

        public Plane(Vector3f normal, float distance) { this.normal = normal; this.distance = distance; }
    }

    public static class GeometryUtility
    {
        public static Plane[] CalculateFrustumPlanes(Matrix4x4f worldToProjection)
        {
            Plane[] planes = new Plane[6];
            CalculateFrustumPlanes(planes, ref worldToProjection);
            return planes;
        }
        public static void CalculateFrustumPlanes(Matrix4x4f worldToProjection, Plane[] planes)
        {
            CalculateFrustumPlanes(planes, ref worldToProjection);
        }
        public static bool TestPlanesAABB(Plane[] planes, AABB bounds) { return TestPlanesAabb(planes, ref bounds); }
        public static AABB CalculateBounds(Vector3f[] positions, Matrix4x4f transform)
        {
            AABB bounds; CalculateBounds(positions, ref transform, out bounds); return bounds;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CalculateFrustumPlanes(Plane[] planes, ref Matrix4x4f matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool TestPlanesAabb(Plane[] planes, ref AABB bounds);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CalculateBounds(Vector3f[] positions, ref Matrix4x4f matrix, out AABB bounds);
    }
}
