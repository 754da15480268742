// Random numbers from the engine's one process-wide generator (xorshift128). The same seed
// gives the same sequence on every run and in every synchronised instance.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // The generator's four words, oldest first, as the engine keeps them.
    [StructLayout(LayoutKind.Sequential)]
    public struct RandomState
    {
        public uint x;
        public uint y;
        public uint z;
        public uint w;
    }

    public static class Random
    {
        // Reads the oldest word, which equals the seed only until the first draw.
        public static int seed { get { return GetSeed(); } set { SetSeed(value); } }

        // A state of four zero words is refused with a warning: it would draw only zeros.
        public static RandomState state
        {
            get { RandomState s; GetState(out s); return s; }
            set { SetState(ref value); }
        }

        // 0 to just below 1.
        public static float value { get { return GetValue(); } }

        // Between min and max: max itself can come, min only to within one 2^-23 step.
        public static float Range(float min, float max) { return RangeFloat(min, max); }

        // From min up to but not including max; with max below min, from min down to just above max.
        public static int Range(int min, int max) { return RangeInt(min, max); }

        public static Vector3f insideUnitSphere { get { Vector3f v; GetInsideUnitSphere(out v); return v; } }
        public static Vector2f insideUnitCircle { get { Vector2f v; GetInsideUnitCircle(out v); return v; } }
        public static Vector3f onUnitSphere { get { Vector3f v; GetOnUnitSphere(out v); return v; } }
        // Uniform over all rotations.
        public static Quaternionf rotationUniform { get { Quaternionf q; GetRotationUniform(out q); return q; } }
        // A normalised point of the four-dimensional cube: not uniform over rotations.
        public static Quaternionf rotation { get { Quaternionf q; GetRotation(out q); return q; } }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GetSeed();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetSeed(int seed);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetState(out RandomState state);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void SetState(ref RandomState state);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern float GetValue();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern float RangeFloat(float min, float max);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int RangeInt(int min, int max);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetInsideUnitSphere(out Vector3f point);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetInsideUnitCircle(out Vector2f point);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetOnUnitSphere(out Vector3f point);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRotationUniform(out Quaternionf rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetRotation(out Quaternionf rotation);
    }
}
