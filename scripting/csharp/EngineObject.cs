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
    }
}
