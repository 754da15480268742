// One connection's configuration: sizes, timers, acknowledgements and its channels' kinds.
// It owns an engine record, freed by Dispose or the finaliser.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Networking
{
    public sealed class NetConnectionConfig : IDisposable
    {
        internal IntPtr nativePointer;

        public NetConnectionConfig() { ConnectionConfigCreate(); }
        ~NetConnectionConfig() { ConnectionConfigDestroy(); }
        public void Dispose() { ConnectionConfigDestroy(); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void ConnectionConfigCreate();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ConnectionConfigDestroy();
        // The new channel's id.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte AddChannel(byte kind);
        // ArgumentException when the configuration has no channel.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte GetChannel(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte ChannelCount();
        // ArgumentException below 28 bytes; the size stays.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPacketSize(ushort size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetUse64BitAcks(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetResendTimeoutMax(uint ms);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDisconnectTimeout(uint ms);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetConnectInterval(uint ms);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMinUpdateInterval(uint ms);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPingInterval(uint ms);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLossThreshold(byte percent);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetOverflowThreshold(byte percent);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaxConnectAttempts(byte count);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetExtraFlag(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAckDelay(uint ms);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaxCombinedSize(ushort bytes);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaxCombinedCount(ushort count);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaxSendQueue(ushort count);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetExtraValue(ushort value);
    }
}
