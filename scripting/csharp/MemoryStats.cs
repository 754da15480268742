// The engine's memory totals in bytes (64-bit: a machine's memory outgrows 32 bits) and the
// calling thread's temporary allocator.
using System.Runtime.CompilerServices;

namespace Engine.Core.Profiling
{
    public static class MemoryStats
    {
        // False without per-thread temporary allocators or below 1 MB (1048576 bytes).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SetTempAllocatorSize(uint bytes);
        // 0 without per-thread temporary allocators.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern uint GetTempAllocatorSize();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern long GetTotalAllocatedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern long GetTotalUnusedReservedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern long GetTotalReservedMemory();
    }
}
