// A host's topology: the default connection configuration and how many default slots, the
// special configurations and the queue sizes. It owns an engine record.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Networking
{
    public sealed class NetTopology : IDisposable
    {
        internal IntPtr nativePointer;

        public NetTopology(NetConnectionConfig defaultConfig, ushort defaultConnections) { TopologyCreate(defaultConfig, defaultConnections); }
        ~NetTopology() { TopologyDestroy(); }
        public void Dispose() { TopologyDestroy(); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void TopologyCreate(NetConnectionConfig defaultConfig, ushort defaultConnections);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void TopologyDestroy();
        // The number of special configurations now.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ushort AddSpecialConfig(NetConnectionConfig config);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReceiveQueueSize(ushort size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetSendQueueSize(ushort size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTuning(float value);
    }
}
