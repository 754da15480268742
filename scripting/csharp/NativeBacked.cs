// Script classes whose objects each own an engine record: the curve, the colour gradient and the
// edge insets. The engine reads the record's address from the first field, at the same offset as
// EngineObject's native pointer, so that field stays first. The parameterless constructor makes
// the record and the finaliser frees it; a script field of these classes is stored as the record.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // One key of a curve: its time, its value and the slopes on either side.
    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        public float time;
        public float value;
        public float inSlope;
        public float outSlope;

        public Keyframe(float time, float value) { this.time = time; this.value = value; inSlope = 0; outSlope = 0; }

        public Keyframe(float time, float value, float inSlope, float outSlope)
        {
            this.time = time; this.value = value; this.inSlope = inSlope; this.outSlope = outSlope;
        }
    }

    // What a curve does before its first key and after its last.
    public enum CurveWrapMode
    {
        Unset = 0,
        Repeat = 2,
        PingPong = 4,
        Clamp = 8,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationCurve
    {
        internal IntPtr nativePointer;

        public AnimationCurve() { nativePointer = Create(); }

        // The keys sorted by time; keys whose time or value is not finite are left out.
        public AnimationCurve(params Keyframe[] keys) : this() { SetKeys(keys); }

        ~AnimationCurve()
        {
            if (nativePointer != IntPtr.Zero)
                Destroy(nativePointer);
            nativePointer = IntPtr.Zero;
        }

        // Inserts the key in time order and answers its index; -1 when a key of that exact time
        // exists.
        public int AddKey(Keyframe key) { return AddKeyNative(ref key); }

        public int AddKey(float time, float value) { return AddKey(new Keyframe(time, value)); }

        // A key at (time, value) whose slopes, and its neighbours', are smoothed; -1 as AddKey.
        public int AddSmoothKey(float time, float value) { return AddKeyAtTime(time, value); }

        // Replaces the key at index, keeping time order, and answers its new index.
        public int MoveKey(int index, Keyframe key) { return MoveKeyNative(index, ref key); }

        // Setting sorts by time and leaves out keys whose time or value is not finite; null
        // leaves none. Reading copies the keys into a new array, empty for a curve without keys.
        public Keyframe[] keys { get { return GetKeys(); } set { SetKeys(value); } }

        public int length { get { return GetKeyCount(); } }

        public Keyframe this[int index]
        {
            get
            {
                Keyframe key;
                GetKey(index, out key);
                return key;
            }
        }

        public CurveWrapMode preWrapMode
        {
            get { return (CurveWrapMode)GetWrapMode(0); }
            set { SetWrapMode(0, (int)value); }
        }

        public CurveWrapMode postWrapMode
        {
            get { return (CurveWrapMode)GetWrapMode(1); }
            set { SetWrapMode(1, (int)value); }
        }

        // The value at a time, wrapped before the first and after the last key.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float Evaluate(float time);
        // Index out of range raises IndexOutOfRangeException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveKey(int index);
        // Both slopes of the key become the weighted mean of the slopes to its neighbours.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SmoothTangents(int index, float weight);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern IntPtr Create();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Destroy(IntPtr record);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetKeys(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Keyframe[] GetKeys();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int AddKeyAtTime(float time, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int MoveKeyNative(int index, ref Keyframe key);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int AddKeyNative(ref Keyframe key);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetKeyCount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetKey(int index, out Keyframe key);
        // End 0 is before the first key, 1 after the last.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetWrapMode(int end);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetWrapMode(int end, int mode);
    }

    // A colour key of a gradient; the alpha of its colour is not used.
    [StructLayout(LayoutKind.Sequential)]
    public struct GradientColorKey
    {
        public ColorRGBAf color;
        public float time;

        public GradientColorKey(ColorRGBAf color, float time) { this.color = color; this.time = time; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GradientAlphaKey
    {
        public float alpha;
        public float time;

        public GradientAlphaKey(float alpha, float time) { this.alpha = alpha; this.time = time; }
    }

    // Up to eight colour and eight alpha keys; times run from 0 to 1. The engine keeps colours
    // as bytes and times in 1/65535 steps, so a key reads back rounded to those.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Gradient
    {
        internal IntPtr nativePointer;

        public Gradient() { nativePointer = Create(); }

        ~Gradient()
        {
            if (nativePointer != IntPtr.Zero)
                Destroy(nativePointer);
            nativePointer = IntPtr.Zero;
        }

        // Setting sorts the keys by time; fewer than two keys of a kind are made two.
        public GradientColorKey[] colorKeys
        {
            get
            {
                GradientColorKey[] keys = new GradientColorKey[GetKeyCount(0)];
                CopyColorKeys(keys);
                return keys;
            }
            set
            {
                if (value == null)
                    throw new ArgumentNullException("value");
                SetColorKeys(value);
            }
        }

        public GradientAlphaKey[] alphaKeys
        {
            get
            {
                GradientAlphaKey[] keys = new GradientAlphaKey[GetKeyCount(1)];
                CopyAlphaKeys(keys);
                return keys;
            }
            set
            {
                if (value == null)
                    throw new ArgumentNullException("value");
                SetAlphaKeys(value);
            }
        }

        // 0 blends between neighbouring keys; any other value holds each key up to the next.
        public int mode
        {
            get { return GetMode(); }
            set { SetMode(value); }
        }

        // A null array or one of more than eight keys is reported and changes neither kind.
        public void SetKeys(GradientColorKey[] colorKeys, GradientAlphaKey[] alphaKeys)
        {
            SetKeysNative(colorKeys, alphaKeys);
        }

        // The colour at a time; times outside 0 to 1 take the nearer end.
        public ColorRGBAf Evaluate(float time)
        {
            ColorRGBAf color;
            EvaluateNative(time, out color);
            return color;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern IntPtr Create();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Destroy(IntPtr record);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetMode();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetKeysNative(GradientColorKey[] colorKeys, GradientAlphaKey[] alphaKeys);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void EvaluateNative(float time, out ColorRGBAf color);
        // Kind 0 counts the colour keys, 1 the alpha keys.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetKeyCount(int kind);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void CopyColorKeys(GradientColorKey[] into);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void CopyAlphaKeys(GradientAlphaKey[] into);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetColorKeys(GradientColorKey[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetAlphaKeys(GradientAlphaKey[] keys);
    }

    // Four signed distances in from the edges of a rectangle.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class EdgeInsets
    {
        internal IntPtr nativePointer;

        public EdgeInsets() { nativePointer = Create(); }

        public EdgeInsets(int left, int right, int top, int bottom) : this()
        {
            this.left = left; this.right = right; this.top = top; this.bottom = bottom;
        }

        ~EdgeInsets()
        {
            if (nativePointer != IntPtr.Zero)
                Destroy(nativePointer);
            nativePointer = IntPtr.Zero;
        }

        public int left { get { return GetSide(0); } set { SetSide(0, value); } }
        public int right { get { return GetSide(1); } set { SetSide(1, value); } }
        public int top { get { return GetSide(2); } set { SetSide(2, value); } }
        public int bottom { get { return GetSide(3); } set { SetSide(3, value); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern IntPtr Create();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Destroy(IntPtr record);
        // Sides in the order left, right, top, bottom (0 to 3).
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetSide(int side);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetSide(int side, int value);

        public int horizontal { get { return GetHorizontal(); } }
        public int vertical { get { return GetVertical(); } }
        // The rectangle grown by the insets on every side; Remove shrinks it back.
        public Rectf Add(Rectf rect) { Rectf value; Add(ref rect, out value); return value; }
        public Rectf Remove(Rectf rect) { Rectf value; Remove(ref rect, out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetHorizontal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetVertical();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Add(ref Rectf rect, out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Remove(ref Rectf rect, out Rectf value);
    }
}
