// The network transport: hosts that listen on a port, connections between their slots,
// message channels, broadcast discovery and the relay. Errors come back through the error
// byte (0 is none); every call with a host id raises NullReferenceException before Init.
using System.Runtime.CompilerServices;

namespace Engine.Networking
{
    public enum NetworkEventType
    {
        Data = 0,
        Connect = 1,
        Disconnect = 2,
        Nothing = 3,
        Broadcast = 4,
    }

    public static class NetworkTransport
    {
        // Raised once a frame while the transport is initialised, for scripts that poll it.
        public static event System.Action frameUpdate;

        // The engine calls it once a frame while the transport is initialised.
        static void FrameUpdate()
        {
            System.Action handlers = frameUpdate;
            if (handlers != null)
                handlers();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InitWithConfig(NetGlobalConfig config);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Shutdown();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsStarted();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddHost(NetTopology topology, int port, int extraA, int extraB);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddHostAt(NetTopology topology, string address, int port, int extraA, int extraB);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddWebSocketHost(NetTopology topology, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AddWebSocketHostAt(NetTopology topology, string address, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RemoveHost(int hostId);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Connect(int hostId, string address, int port, int slotId, out byte error);
        // A socket address in the runtime's form (System.Net.SocketAddress bytes).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectEndPoint(int hostId, byte[] address, int length, int slotId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectNotSupported(int hostId, string address, int port, int extraA, int extraB, NetOptionRecord options);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Disconnect(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int length, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Receive(out int hostId, out int connectionId, out int channelId, byte[] buffer, int size, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ReceiveFromHost(int hostId, out int connectionId, out int channelId, byte[] buffer, int size, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool PrepareSharedMessage(int hostId, int channelId, byte[] buffer, int length, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SendSharedMessage(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool ReleaseSharedMessage(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetConnectionInfo(int hostId, int connectionId, out int port, out ulong networkId, out int relaySlotId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRoundTrip(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetLostPackets(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetIncomingRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetOutgoingRateChecked(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetRemoteDelay(int hostId, int connectionId, int peerClock, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetTime();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetWorkerTickTime();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetReceivedMessageCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetSentMessageCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ushort GetMaxPacketSize();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int SetStatValue(int table, int index, int value, int unused);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool StartDiscovery(int hostId, int port, int key, int version, int subversion, int interval, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool StartDiscoveryWithPayload(int hostId, int port, int key, int version, int subversion, byte[] payload, int length, int interval, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopDiscovery();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsDiscoveryRunning();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetDiscoveryFilter(int hostId, int key, int version, int subversion, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetDiscoverySender(int hostId, out int port, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void GetDiscoveryPayload(int hostId, byte[] buffer, int size, out int receivedSize, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ConnectRelayHost(int hostId, string address, int port, uint networkLow, uint networkHigh, uint sourceLow, uint sourceHigh, ushort nodeId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ConnectRelayPeer(int hostId, string address, int port, int slotId, ushort relaySlotId, uint networkLow, uint networkHigh, uint sourceLow, uint sourceHigh, ushort nodeId, uint bandwidth, float bucketFactor, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisconnectRelayHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int PollRelayEvent(int hostId, out byte error);
        // The process-wide id counter: NextId answers it and counts on; ReserveId moves it past a value.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int NextId();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ReserveId(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string EmptyText();
    }
}
