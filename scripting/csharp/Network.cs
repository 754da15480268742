// The multiplayer network manager and the host-list client as scripts reach them: starting a
// server or connecting, the players, view ids, instantiation, the connection test, the NAT
// facilitator, the relay and the host list. Failures are logged and come back as the results.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public enum NetworkPeerType
    {
        Disconnected = 0,
        Server = 1,
        Client = 2,
    }

    public static class Network
    {
        public static NetworkPeerType peerType { get { return (NetworkPeerType)GetPeerType(); } }
        public static bool isServer { get { return IsServer(); } }
        public static bool isClient { get { return IsClient(); } }
        public static int logLevel { get { return GetLogLevel(); } set { SetLogLevel(value); } }
        public static float sendRate { get { return GetSendRate(); } set { SetSendRate(value); } }
        public static bool isMessageQueueRunning { get { return GetMessageQueueRunning(); } set { SetMessageQueueRunning(value); } }
        public static int minimumAllocatableViewIDs { get { return GetMinimumViewIds(); } set { SetMinimumViewIds(value); } }
        // The level prefix that the next scene's view ids take.
        public static int levelPrefix { set { SetManagerWord(value); } }
        // -1 keeps the players connected now and takes no more.
        public static int maxConnections { get { return GetMaxConnections(); } set { SetMaxConnections(value); } }
        public static double time { get { double seconds; GetTime(out seconds); return seconds; } }
        public static string incomingPassword { get { return GetIncomingPassword(); } set { SetIncomingPassword(value); } }
        public static NetworkPlayer[] connections { get { return GetConnections(); } }
        public static bool useNat { get { return GetNatEnabled(); } set { SetNatEnabled(value); } }
        public static string natFacilitatorIP { get { return GetNatIntroducerAddress(); } set { SetNatIntroducerAddress(value); } }
        public static int natFacilitatorPort { get { return GetNatIntroducerPort(); } set { SetNatIntroducerPort(value); } }
        public static string connectionTesterIP { get { return GetTesterAddress(); } set { SetTesterAddress(value); } }
        public static int connectionTesterPort { get { return GetTesterPort(); } set { SetTesterPort(value); } }
        public static string proxyIP { get { return GetProxyAddress(); } set { SetProxyAddress(value); } }
        public static int proxyPort { get { return GetProxyPort(); } set { SetProxyPort(value); } }
        public static string proxyPassword { get { return GetProxyPassword(); } set { SetProxyPassword(value); } }
        public static bool useProxy { get { return GetUseProxy(); } set { SetUseProxy(value); } }

        public static int InitializeServer(int connections, int listenPort, bool useNat) { return InitializeServerWithNat(connections, listenPort, useNat); }
        public static int Connect(string host, int port) { return Connect(host, port, 0, 0, ""); }
        public static int Connect(string host, int port, string password) { return Connect(host, port, 0, 0, password); }
        public static int Connect(string guid) { return ConnectByGuid(guid, ""); }
        public static int Connect(string[] hosts, int port, string password) { return ConnectToAny(hosts, port, 0, password); }
        public static void Disconnect() { Disconnect(200); }
        public static void CloseConnection(NetworkPlayer target, bool sendDisconnectionNotification) { CloseConnection(ref target, sendDisconnectionNotification); }
        public static int GetAveragePing(NetworkPlayer player) { return GetAveragePing(ref player); }
        public static int GetPlayerPort(NetworkPlayer player) { return GetPlayerPort(ref player); }
        public static string GetPlayerAddress(NetworkPlayer player) { return GetPlayerAddress(ref player); }
        public static string GetPlayerGuid(NetworkPlayer player) { return GetPlayerGuid(ref player); }
        public static void SetSendingEnabled(NetworkPlayer player, int group, bool enabled) { SetPlayerSendingEnabled(ref player, group, enabled); }
        public static void SetReceivingEnabled(NetworkPlayer player, int group, bool enabled) { SetPlayerReceivingEnabled(ref player, group, enabled); }
        public static NetworkViewID unassignedViewID { get { NetworkViewID id; GetUnassignedViewId(out id); return id; } }
        public static NetworkViewID AllocateViewID() { NetworkViewID id; AllocateViewId(out id); return id; }
        public static bool IsViewIDMine(NetworkViewID id) { return IsViewIdMine(ref id); }
        public static NetworkPlayer GetViewIDOwner(NetworkViewID id) { int owner; GetViewIdOwner(ref id, out owner); return new NetworkPlayer(owner); }
        public static bool ViewIDEquals(NetworkViewID a, NetworkViewID b) { return ViewIdEquals(ref a, ref b); }
        public static string ViewIDToString(NetworkViewID id) { return ViewIdToString(ref id); }
        public static void Destroy(NetworkViewID id) { DestroyView(ref id); }
        public static void DestroyPlayerObjects(NetworkPlayer player) { DestroyPlayerObjects(ref player); }
        // Player -1 and the unassigned view id match every buffered call of the masked groups.
        public static void RemoveRPCs(NetworkPlayer player, NetworkViewID id, uint groupMask) { RemoveRpcs(ref player, ref id, groupMask); }
        public static NetworkView FindView(NetworkViewID id) { return FindViewById(ref id); }
        public static EngineObject Instantiate(EngineObject prefab, Vector3f position, Quaternionf rotation, int group)
        {
            return Instantiate(prefab, ref position, ref rotation, group);
        }

        // Host list.
        public static string hostListServerIP { get { return GetHostListAddress(); } set { SetHostListAddress(value); } }
        public static int hostListServerPort { get { return GetHostListPort(); } set { SetHostListPort(value); } }
        public static int hostListUpdateRate { get { return GetHostListUpdateRate(); } set { SetHostListUpdateRate(value); } }
        public static bool dedicatedServer { get { return GetDedicatedServer(); } set { SetDedicatedServer(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPeerType();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsServer();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsClient();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLogLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLogLevel(int level);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetSendRate();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSendRate(float rate);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetMessageQueueRunning();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMessageQueueRunning(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMinimumViewIds();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMinimumViewIds(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetManagerWord(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMaxConnections();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMaxConnections(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetTime(out double seconds);
        // Whether the manager's peer runs.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool ExternalEntry();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int InitializeServer(int connections, int listenPort);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int InitializeServerWithNat(int connections, int port, bool useNat);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Connect(string host, int port, int localPort, int unused, string password);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int ConnectByGuid(string guid, string password);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int ConnectToAny(string[] hosts, int port, int localPort, string password);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Disconnect(int timeoutMs);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CloseConnection(ref NetworkPlayer target, bool notify);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InitializeSecurity();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAveragePing(ref NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPlayerPort(ref NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetInternalPort();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetExternalPort();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetPlayerAddress(ref NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetPlayerGuid(ref NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetInternalAddress();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetOwnGuid();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetLocalAddress();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetIncomingPassword();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIncomingPassword(string password);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkPlayer[] GetConnections();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetSendingEnabled(int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPlayerSendingEnabled(ref NetworkPlayer player, int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPlayerReceivingEnabled(ref NetworkPlayer player, int group, bool enabled);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetViewIdOwner(ref NetworkViewID id, out int owner);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsViewIdMine(ref NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ViewIdEquals(ref NetworkViewID a, ref NetworkViewID b);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string ViewIdToString(ref NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void AllocateViewId(out NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetUnassignedViewId(out NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyView(ref NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyPlayerObjects(ref NetworkPlayer player);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void RemoveRpcs(ref NetworkPlayer player, ref NetworkViewID id, uint groupMask);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern NetworkView FindViewById(ref NetworkViewID id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject Instantiate(EngineObject prefab, ref Vector3f position, ref Quaternionf rotation, int group);
        // The last result unless forced or none yet; -1 while a test runs, -2 after an error.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int TestConnection(bool forceTest);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int TestConnectionNat(bool forceTest);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HavePublicAddress();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetTesterAddress();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetTesterPort();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTesterAddress(string host);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTesterPort(int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetNatEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNatEnabled(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetNatIntroducerAddress();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetNatIntroducerPort();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNatIntroducerAddress(string host);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetNatIntroducerPort(int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetProxyAddress();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetProxyAddress(string host);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetProxyPort();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetProxyPort(int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetProxyPassword();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetProxyPassword(string password);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseProxy();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUseProxy(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetHostListAddress();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetHostListAddress(string host);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetHostListPort();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetHostListPort(int port);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetHostListUpdateRate();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetHostListUpdateRate(int seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetDedicatedServer();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDedicatedServer(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RequestHostList(string gameType);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RegisterHost(string gameType, string gameName, string comment);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnregisterHost();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearHostList();
        // The hosts of the last host list received, one new object each.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern HostData[] PollHostList();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject GetNullObject();
    }
}
