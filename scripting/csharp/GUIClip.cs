// The script side of the immediate-mode GUI's clip stack on the current display: nested regions
// with scroll and render offsets, conversions between a region's and absolute coordinates, and the
// GUI matrix that scales and turns the whole GUI.
using System;
using System.Runtime.CompilerServices;
using Engine.Core;

namespace Engine.GUI
{
    public static class GUIClip
    {
        public static void Push(Rectf rect, Vector2f scrollOffset, Vector2f renderOffset, bool resetOffset)
        {
            PushNative(ref rect, ref scrollOffset, ref renderOffset, resetOffset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Pop();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reapply();
        // Whether the pointer lies inside the top region.
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static Rectf topRect { get { Rectf r; GetTopRect(out r); return r; } }
        public static Rectf topAbsoluteRect { get { Rectf r; GetTopAbsoluteRect(out r); return r; } }
        public static Rectf visibleRect { get { Rectf r; GetVisibleRect(out r); return r; } }
        public static Vector2f absoluteMousePosition { get { Vector2f p; GetAbsolutePointer(out p); return p; } }
        public static Matrix4x4f matrix { get { Matrix4x4f m; GetMatrix(out m); return m; } set { SetMatrix(ref value); } }
        public static Vector2f Unclip(Vector2f point) { Vector2f p; UnclipPoint(ref point, out p); return p; }
        public static Rectf Unclip(Rectf rect) { Rectf r; UnclipRect(ref rect, out r); return r; }
        public static Vector2f Clip(Vector2f point) { Vector2f p; ClipPoint(ref point, out p); return p; }
        public static Rectf Clip(Rectf rect) { Rectf r; ClipRect(ref rect, out r); return r; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PushNative(ref Rectf rect, ref Vector2f scroll, ref Vector2f renderOffset, bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetTopRect(out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetTopAbsoluteRect(out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetVisibleRect(out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetAbsolutePointer(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetMatrix(out Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMatrix(ref Matrix4x4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void UnclipPoint(ref Vector2f point, out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void UnclipRect(ref Rectf rect, out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ClipPoint(ref Vector2f point, out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ClipRect(ref Rectf rect, out Rectf value);
    }
}
