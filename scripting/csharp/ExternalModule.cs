// The outside module: never part of this program, so IsAvailable answers false and every
// object call raises EngineException saying the feature is not available. A module's error
// text arrives as the EngineException's message.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core.Internal
{
    public static class ExternalService
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsAvailable();
    }

    public static class ExternalObjects
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Create(int first, int second, int third, out IntPtr moduleObject);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void QueryA(int first, int second, int third, out int result);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void QueryB(int value, string text, int other, out int result);
    }
}
