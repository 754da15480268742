// The transport's own configuration: worker pacing, pool sizes and the largest datagram. It
// owns an engine record.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Networking
{
    public sealed class NetGlobalConfig : IDisposable
    {
        internal IntPtr nativePointer;

        public NetGlobalConfig() { GlobalConfigCreate(); }
        ~NetGlobalConfig() { GlobalConfigDestroy(); }
        public void Dispose() { GlobalConfigDestroy(); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GlobalConfigCreate();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GlobalConfigDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReactorMode(byte mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaxReceivePerTick(ushort count);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaxSendPool(ushort count);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaxPacketSize(ushort bytes);
    }
}
