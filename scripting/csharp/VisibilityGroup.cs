// Visibility groups: the engine tests many bounding spheres against one camera each time it is
// culled, and against ascending distance bands from a point or a transform, without renderers.
// The group reads the sphere array in place, so a script changes spheres by writing the array.
// A group holds native memory and must be disposed; a disposed group raises
// NullReferenceException from every call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // A sphere as the engine reads it: centre and radius, 16 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundingSphere
    {
        public Vector3f position;
        public float radius;

        public BoundingSphere(Vector3f position, float radius) { this.position = position; this.radius = radius; }
    }

    // One sphere whose visibility or distance band changed since it was last reported.
    public struct VisibilityGroupEvent
    {
        public int index;
        public bool isVisible;
        public bool wasVisible;
        public int currentDistance;
        public int previousDistance;
    }

    public delegate void VisibilityGroupStateChanged(VisibilityGroupEvent evt);

    [StructLayout(LayoutKind.Sequential)]
    public sealed class VisibilityGroup : IDisposable
    {
        internal IntPtr nativePointer;

        // QueryIndices options: match any visibility, any band.
        const int AnyVisibility = 1;
        const int AnyBand = 2;
        const int VisibleBit = 0x80;
        const int BandMask = 0x7F;

        public VisibilityGroupStateChanged onStateChanged;

        public VisibilityGroup() { Construct(); }
        ~VisibilityGroup() { Finalise(); }

        public void Dispose() { Release(); GC.SuppressFinalize(this); }

        public bool enabled { get { return IsEnabled(); } set { SetEnabled(value); } }
        // The camera whose culling decides visibility; other cameras update only the bands.
        public EngineObject targetCamera { get { return GetTargetCamera(); } set { SetTargetCamera(value); } }

        // The spheres in use start as the whole array; SetBoundingSphereCount uses fewer.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBoundingSpheres(BoundingSphere[] spheres);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBoundingSphereCount(int count);
        // The last sphere in use (and its states) moves into index.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void EraseSwapBack(int index);
        // Ascending distances; a sphere beyond a finite last one counts as invisible.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBoundingDistances(float[] distances);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsVisible(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetDistanceBand(int index);

        public void SetDistanceReferencePoint(Vector3f point) { SetDistanceReferencePoint(ref point); }
        public void SetDistanceReferencePoint(Transform transform) { SetDistanceReferenceTransform(transform); }

        // The indices from firstIndex on that match, into result (at most its length); how many.
        public int QueryIndices(bool visible, int[] result, int firstIndex)
        {
            return QueryMatching(visible, 0, AnyBand, result, firstIndex);
        }
        public int QueryIndices(bool visible, int distanceBand, int[] result, int firstIndex)
        {
            return QueryMatching(visible, distanceBand, 0, result, firstIndex);
        }
        public int QueryIndices(int distanceBand, int[] result, int firstIndex)
        {
            return QueryMatching(false, distanceBand, AnyVisibility, result, firstIndex);
        }

        // Called by the engine after its camera's culling with the changed spheres: count records of
        // {index, previous state | current state << 8}, 32 bits each.
        static void OnStateChanged(VisibilityGroup group, IntPtr entries, int count)
        {
            VisibilityGroupStateChanged handler = group.onStateChanged;
            if (handler == null)
                return;
            for (int i = 0; i < count; ++i)
            {
                int states = Marshal.ReadInt32(entries, i * 8 + 4);
                int previous = states & 0xFF;
                int current = (states >> 8) & 0xFF;
                VisibilityGroupEvent evt;
                evt.index = Marshal.ReadInt32(entries, i * 8);
                evt.isVisible = (current & VisibleBit) != 0;
                evt.wasVisible = (previous & VisibleBit) != 0;
                evt.currentDistance = current & BandMask;
                evt.previousDistance = previous & BandMask;
                handler(evt);
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Construct();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Finalise();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnabled(bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SetTargetCamera(EngineObject camera);
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetTargetCamera();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int QueryMatching(bool visible, int band, int options, int[] result, int firstIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDistanceReferencePoint(ref Vector3f point);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDistanceReferenceTransform(Transform transform);
    }
}
