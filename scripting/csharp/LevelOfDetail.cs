// Level-of-detail groups: a group shows one set of its renderers at a time, chosen by how
// large the group appears on screen, and may cross-fade between sets.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // One level: used while the group's relative height on screen is at least
    // screenRelativeTransitionHeight. The engine reads this struct in place: keep its fields and
    // their order.
    [StructLayout(LayoutKind.Sequential)]
    public struct LOD
    {
        public float screenRelativeTransitionHeight;
        // The share (0 to 1) of the level's height band spent cross-fading.
        public float fadeTransitionWidth;
        public Renderer[] renderers;

        public LOD(float screenRelativeTransitionHeight, Renderer[] renderers)
        {
            this.screenRelativeTransitionHeight = screenRelativeTransitionHeight;
            fadeTransitionWidth = 0;
            this.renderers = renderers;
        }
    }

    public class LODGroup : Component
    {
        // Seconds; a value not above 0 raises ArgumentException.
        public static float crossFadeAnimationDuration { get { return GetCrossFadeTime(); } set { SetCrossFadeTime(value); } }

        public Vector3f localReferencePoint
        {
            get { Vector3f v; GetLocalReferencePoint(out v); return v; }
            set { SetLocalReferencePoint(ref value); }
        }

        public float size { set { SetSize(value); } }
        public int lodCount { get { return GetLodCount(); } }
        public int fadeMode { set { SetFadeMode(value); } }
        public bool animateCrossFading { set { SetAnimateCrossFading(value); } }

        // At most 8 levels (more are warned about and cut); heights are clamped to 0 to 1 and
        // must fall strictly from level to level, or the levels are refused with an error.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLods(LOD[] lods);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern LOD[] GetLods();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RecalculateBounds();
        // A negative index stops forcing a level.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ForceLod(int index);

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetCrossFadeTime();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetCrossFadeTime(float seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetLocalReferencePoint(out Vector3f point);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetLocalReferencePoint(ref Vector3f point);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetSize(float size);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern int GetLodCount();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetFadeMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetAnimateCrossFading(bool value);
    }
}
