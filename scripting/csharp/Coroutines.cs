// What coroutines yield, and the steps the engine asks of script code to run them.
using System;
using System.Collections;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    public class YieldInstruction
    {
    }

    // An operation that finishes later; a coroutine that yields one waits until it is done.
    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
        internal IntPtr nativePointer;

        // Runs on the runtime's finaliser thread: the object holds one reference on the
        // operation, which the engine counts atomically and lets go of once, clearing the field.
        ~AsyncOperation()
        {
            ReleaseOperation();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void ReleaseOperation();

        public bool isDone { get { return IsDone(); } }
        // From 0 to 1.
        public float progress { get { return GetProgress(); } }
        // Larger runs first; a negative priority is reported and 0 is used.
        public int priority { get { return GetPriority(); } set { SetPriority(value); } }
        // False holds the operation before its last step until it is set again.
        public bool allowSceneActivation { get { return GetAllowActivation(); } set { SetAllowActivation(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsDone();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetProgress();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetPriority();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPriority(int priority);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAllowActivation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAllowActivation(bool allow);
    }

    // A running coroutine; the engine keeps its coroutine record in the object's third word.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr nativeRecord;

        // Runs on the runtime's finaliser thread: the engine only queues the record there and
        // lets it go on the main thread.
        ~Coroutine()
        {
            if (nativeRecord != IntPtr.Zero)
                QueueRecordRelease(nativeRecord);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void QueueRecordRelease(IntPtr record);
    }

    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }

    public sealed class WaitForFixedStep : YieldInstruction
    {
    }

    // Waits a number of seconds; the engine reads the first field in place.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitSeconds : YieldInstruction
    {
        internal float seconds;

        public WaitSeconds(float seconds) { this.seconds = seconds; }
    }

    public static class CoroutineSupport
    {
        // Calls the named method of the target with one converted argument (none when null).
        public static object CallByName(object target, string methodName, object argument)
        {
            if (target == null || methodName == null)
                return null;
            const BindingFlags flags = BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;
            MethodInfo method = target.GetType().GetMethod(methodName, flags);
            if (method == null)
                return null;
            ParameterInfo[] parameters = method.GetParameters();
            object[] arguments = parameters.Length == 0 ? null
                : new object[] { argument == null ? null : Convert.ChangeType(argument, parameters[0].ParameterType) };
            return method.Invoke(target, arguments);
        }

        // One step of a coroutine: the value it yields, with finished set once it has none.
        public static object Advance(IEnumerator enumerator, out bool finished)
        {
            if (enumerator == null || !enumerator.MoveNext()) {
                finished = true;
                return null;
            }
            finished = false;
            return enumerator.Current;
        }
    }
}
