// The base of every script object bound to a native engine object. The engine reads and writes
// the first field in place (its offset comes from the runtime once this assembly loads); no
// script code may move it after another field.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public partial class EngineObject
    {
        // The native object this wrapper is bound to; zero once the native object is gone.
        internal IntPtr nativePointer;

        public bool IsAlive { get { return nativePointer != IntPtr.Zero; } }

        public static implicit operator bool(EngineObject value)
        {
            return !ReferenceEquals(value, null) && value.nativePointer != IntPtr.Zero;
        }
    }

    // A component whose script class the engine calls every frame (execution order, messages).
    public class Behaviour : Component
    {
        // Enabled, and its entity active.
        public bool isActiveAndEnabled { get { return IsActiveAndEnabled(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsActiveAndEnabled();
    }

    // The base of script-defined assets that are not components: a class derived from it is the
    // second kind of script class.
    public class ScriptableAsset : EngineObject
    {
        // Null when the type is no script class.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ScriptableAsset CreateInstance(Type type);
        // Null, with an error, when no script asset holds a data-object class of the name.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ScriptableAsset CreateInstanceByName(string className);
    }

    // The exception native calls raise for engine faults.
    public class EngineException : Exception
    {
        public EngineException() { }
        public EngineException(string message) : base(message) { }
    }

    // A script-side view of an anchored transform; told when its anchors change.
    public class AnchoredTransform : Component
    {
        public event Action<AnchoredTransform> AnchorsChanged;

        // Called by the engine with the wrapper of the transform that changed.
        internal static void SendAnchorsChanged(AnchoredTransform transform)
        {
            if (!ReferenceEquals(transform, null) && transform.AnchorsChanged != null)
                transform.AnchorsChanged(transform);
        }

        // The layout inside the parent's rectangle (all zero when the parent is no anchored
        // transform). A value within a few units in the last place of the stored one changes
        // nothing and notifies nothing.
        public Rectf rect { get { Rectf value; GetRect(out value); return value; } }
        public Vector2f anchorMin { get { Vector2f v; GetAnchorMin(out v); return v; } set { SetAnchorMin(ref value); } }
        public Vector2f anchorMax { get { Vector2f v; GetAnchorMax(out v); return v; } set { SetAnchorMax(ref value); } }
        public Vector2f anchoredPosition { get { Vector2f v; GetAnchoredPosition(out v); return v; } set { SetAnchoredPosition(ref value); } }
        public Vector2f sizeDelta { get { Vector2f v; GetSizeDelta(out v); return v; } set { SetSizeDelta(ref value); } }
        public Vector2f pivot { get { Vector2f v; GetPivot(out v); return v; } set { SetPivot(ref value); } }
        // Nothing drives a layout rectangle on this platform: null and 0 whatever is set.
        public EngineObject drivenByObject { get { return GetDrivingObject(); } set { SetDrivingObject(value); } }
        public int drivenProperties { get { return GetDrivenProperties(); } set { SetDrivenProperties(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRect(out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAnchorMin(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnchorMin(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAnchorMax(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnchorMax(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetAnchoredPosition(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnchoredPosition(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSizeDelta(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSizeDelta(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPivot(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPivot(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetDrivingObject();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDrivingObject(EngineObject value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDrivenProperties();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDrivenProperties(int value);
    }
}
