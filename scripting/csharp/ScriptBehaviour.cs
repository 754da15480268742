// The base of script behaviours written by users: a class derived from it is a behaviour script.
// It offers delayed calls of its own methods by name and coroutines, both stopped with it.
using System.Collections;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public class ScriptBehaviour : Behaviour
    {
        // The method of that name after the delay in seconds; repeatRate 0 calls it once.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Invoke(string methodName, float delay);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InvokeRepeating(string methodName, float delay, float repeatRate);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CancelInvoke(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CancelAllInvokes();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsInvoking(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsInvokingAny();

        // Null, with an error in the log, while the entity is inactive.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Coroutine StartCoroutine(IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Coroutine StartCoroutineByName(string methodName, object argument);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopCoroutineByName(string methodName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopCoroutineByEnumerator(IEnumerator routine);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopCoroutine(Coroutine routine);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void StopAllCoroutines();

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetGuiFlag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGuiFlag(bool value);
        // Whether the behaviour's GUI calls run.
        public bool guiEnabled { get { return GetGuiFlag(); } set { SetGuiFlag(value); } }
    }
}
