// The script side of an immediate-mode GUI style: a style object over a native style record the
// engine owns for it. The eight interaction states and the four edge insets are viewed in place
// through their addresses, which stay valid while the style lives; a state index outside 0..7 or
// an inset index outside 0..3 raises IndexOutOfRangeException, and a released style raises
// NullReferenceException from every call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Engine.Core;

namespace Engine.GUI
{
    // A style state as the engine lays it out: the background texture's instance id (0 = none)
    // and the text colour.
    [StructLayout(LayoutKind.Sequential)]
    public struct GUIStyleStateValue
    {
        public int backgroundInstanceId;
        public ColorRGBAf textColor;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GUIEdgeInsets
    {
        public int left, right, top, bottom;
    }

    public sealed class GUIStyle : IDisposable
    {
        // The native style record; the engine writes it.
        internal IntPtr nativeRecord;

        public GUIStyle() { InitNative(); }
        public GUIStyle(GUIStyle other) { CopyNative(other); }
        ~GUIStyle() { ReleaseNative(); }
        public void Dispose() { ReleaseNative(); GC.SuppressFinalize(this); }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Normal, hover, active, focused, then the same four when on.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern IntPtr GetStatePointer(int index);
        // Border, margin, padding, overflow.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern IntPtr GetOffsetPointer(int index);
        public void SetState(int index, GUIStyleStateValue state) { SetStateNative(index, ref state); }
        public void SetOffset(int index, GUIEdgeInsets insets) { SetOffsetNative(index, ref insets); }

        public extern int imagePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool wordWrap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int clipping { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector2f contentOffset { get { Vector2f v; GetContentOffset(out v); return v; } set { SetContentOffset(ref value); } }
        public Vector2f clipOffset { get { Vector2f v; GetClipOffset(out v); return v; } set { SetClipOffset(ref value); } }
        public extern float fixedWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Only a live font is kept; anything else leaves the style without one.
        public extern EngineObject font { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitNative();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReleaseNative();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CopyNative(GUIStyle source);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStateNative(int index, ref GUIStyleStateValue state);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetOffsetNative(int index, ref GUIEdgeInsets insets);
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetFontInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetContentOffset(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetContentOffset(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetClipOffset(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetClipOffset(ref Vector2f value);
    }
}

namespace Engine.GUI
{
    // A style state of its own (not one inside a style): its background texture and text colour.
    public sealed class GUIStyleState : IDisposable
    {
        // The native state record; the engine writes it.
        internal IntPtr nativeRecord;

        public GUIStyleState() { InitNative(); }
        ~GUIStyleState() { ReleaseNative(); }
        public void Dispose() { ReleaseNative(); GC.SuppressFinalize(this); }

        // Only a live texture is kept; anything else leaves the state without one.
        public extern EngineObject background { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public ColorRGBAf textColor { get { ColorRGBAf c; GetTextColor(out c); return c; } set { SetTextColor(ref value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitNative();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReleaseNative();
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetBackgroundInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTextColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTextColor(ref ColorRGBAf value);
    }
}
