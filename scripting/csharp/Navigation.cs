// The script side of navigation: the static queries and settings, the path object, and the
// agent, obstacle and off-mesh link components. NavHit and OffMeshLinkData have the byte
// layout of the engine's records, which the engine writes in place; a field is never added,
// removed or reordered here.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

#pragma warning disable 0649 // the engine writes nativePointer and the triangulation's arrays

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct NavHit
    {
        public Vector3f position;
        public Vector3f normal;
        public float distance;
        public int mask;
        int hitFlag;

        public bool hit { get { return hitFlag != 0; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct OffMeshLinkData
    {
        int validFlag;
        int activatedFlag;
        int ownerInstanceId;
        public int linkType;
        public Vector3f startPosition;
        public Vector3f endPosition;

        public bool valid { get { return validFlag != 0; } }
        public bool activated { get { return activatedFlag != 0; } }
        // The link component that made the link; null for a link of the navigation data.
        public OffMeshLink offMeshLink { get { return OffMeshLink.LinkFromOwner(ownerInstanceId); } }
    }

    public enum NavPathStatus
    {
        Complete = 0,
        Partial = 1,
        Invalid = 2,
    }

    // The navigation mesh as triangles: three indices and one area per triangle.
    public sealed class NavTriangulation
    {
        public Vector3f[] vertices;
        public int[] indices;
        public int[] areas;
    }

    // A computed path: the polygons it crosses, whose corners scripts read. It owns an engine
    // record, freed by Dispose or the finaliser.
    public sealed class NavPath : IDisposable
    {
        internal IntPtr nativePointer;

        public NavPath() { Initialise(); }
        ~NavPath() { Destroy(); }
        public void Dispose() { Destroy(); GC.SuppressFinalize(this); }

        public Vector3f[] corners { get { return CalculateCorners(); } }
        public NavPathStatus status { get { return (NavPathStatus)GetStatus(); } }

        // The corners into the array, at most its length; how many were written.
        public int GetCorners(Vector3f[] results) { return GetCornersNonAlloc(results); }
        public void Clear() { ClearCorners(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Initialise();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Destroy();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCornersNonAlloc(Vector3f[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector3f[] CalculateCorners();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetStatus();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ClearCorners();
    }

    public static class Navigation
    {
        public const int AllAreas = -1;

        public static float avoidancePredictionTime
        {
            get { return GetAvoidancePredictionTime(); }
            set { SetAvoidancePredictionTime(value); }
        }
        public static int pathfindingIterationsPerFrame
        {
            get { return GetPathfindingIterationsPerFrame(); }
            set { SetPathfindingIterationsPerFrame(value); }
        }
        public static Vector3f queryExtents { get { Vector3f extents; GetQueryExtents(out extents); return extents; } }
        public static int agentCount { get { return GetAgentCount(); } }
        public static int obstacleCount { get { return GetObstacleCount(); } }
        public static int offMeshLinkCount { get { return GetOffMeshLinkCount(); } }
        public static int loadedDataCount { get { return GetLoadedDataCount(); } }

        public static bool Raycast(Vector3f source, Vector3f target, out NavHit hit, int areaMask)
        {
            return RaycastInternal(ref source, ref target, out hit, areaMask);
        }
        public static bool FindClosestEdge(Vector3f source, out NavHit hit, int areaMask)
        {
            return FindClosestEdgeInternal(ref source, out hit, areaMask);
        }
        public static bool SamplePosition(Vector3f source, out NavHit hit, float maxDistance, int areaMask)
        {
            return SamplePositionInternal(ref source, out hit, maxDistance, areaMask);
        }
        public static bool CalculatePath(Vector3f source, Vector3f target, int areaMask, NavPath path)
        {
            return CalculatePathInternal(ref source, ref target, areaMask, path);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAreaCost(int area, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAreaCost(int area);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAreaFromName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetAreaName(int area);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern NavTriangulation CalculateTriangulation();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Triangulate(out Vector3f[] vertices, out int[] indices);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAvoidancePredictionTime(float seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAvoidancePredictionTime();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPathfindingIterationsPerFrame(int iterations);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPathfindingIterationsPerFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetQueryExtents(out Vector3f extents);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAgentCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetObstacleCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOffMeshLinkCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLoadedDataCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool RaycastInternal(ref Vector3f source, ref Vector3f target, out NavHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool FindClosestEdgeInternal(ref Vector3f source, out NavHit hit, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool SamplePositionInternal(ref Vector3f source, out NavHit hit, float maxDistance, int areaMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool CalculatePathInternal(ref Vector3f source, ref Vector3f target, int areaMask, NavPath path);
    }
}
