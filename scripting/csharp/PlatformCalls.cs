// Calls into operations other platforms offer beside the engine. This platform has none: the
// first six answer false and the last two 0.
using System.Runtime.CompilerServices;

namespace Engine.Core.Internal
{
    public static class PlatformCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CallA();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CallB();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CallC();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CallD();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CallE();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CallF();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int CallG();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int CallH();
    }
}
