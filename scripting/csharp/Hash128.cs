// A 16-byte hash, laid out as the engine's: its bytes in order.
using System.Runtime.InteropServices;

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Hash128
    {
        public ulong firstHalf;
        public ulong secondHalf;

        public bool isValid { get { return firstHalf != 0 || secondHalf != 0; } }
    }
}
