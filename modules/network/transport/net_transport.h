#pragma once
// NetTransport: the object through which engine code uses the network transport. It owns up
// to 16 UDP hosts, the packet pools they share and the worker (NetWorker) that does all socket
// input and output. Callers on one thread add and remove hosts, send and poll for events;
// every call answers with a NetError byte (and receives with a NetEventKind), never throws.
// One global instance serves the script bindings (Init, Get); other engine code may construct
// and destroy instances of its own.
//
// Threads: every operation here runs on one caller thread at a time. It meets the worker only
// through the worker's request and result queues, the hosts' event queues, the pools and the
// slots' atomic state words; no lock is taken.

#include <array>
#include <cstdint>

#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_config.h"
#include "modules/network/transport/net_error.h"
#include "modules/network/transport/net_pool.h"
#include "modules/network/transport/net_worker.h"

class NetHost;
class NetWebSocketHost;
struct NetConnection;
struct NetDiscovery;

class NetTransport {
public:
    static constexpr uint32_t MaxHosts = 16;
    static constexpr int32_t WebSocketHostId = 0xFFFE;
    static constexpr int32_t MaxSendLength = 65527;  // bytes
    static constexpr uint32_t MaxBroadcastAddresses = 16;
    static constexpr uint32_t StatisticsCount = 255;

    explicit NetTransport(const NetGlobalConfig& config = NetGlobalConfig{});
    ~NetTransport();
    NetTransport(const NetTransport&) = delete;
    NetTransport& operator=(const NetTransport&) = delete;

    // ---- The global instance ----------------------------------------------------------------
    // Creates the global instance once (with the given or the default configuration), fills
    // its frame hook and publishes it.
    static void Init(const NetGlobalConfig* config = nullptr);
    // Empties the frame hook and the published slot, then destroys the instance.
    static void Shutdown();
    // The global instance; raises the script runtime's null-reference exception without one.
    static NetTransport& Get();
    static bool IsStarted();
    static uint32_t NowMs() { return NetNowMs(); }

    // ---- Hosts ------------------------------------------------------------------------------
    // The host id, or -1 with a report: topology refused, 16 hosts already, socket not opened,
    // either extra integer nonzero.
    int32_t AddHost(const NetTopology& topology, const char* address, uint16_t port, int32_t extraA, int32_t extraB);
    // True when removed or under way; false with a report for an unknown or empty id, or a
    // host already being removed.
    bool RemoveHost(int32_t hostId);
    // Whether the id names a live host; false after a report otherwise.
    bool CheckHostId(int32_t hostId, bool webSocketServes);
    // Reports that the operation is not supported; 0.
    int32_t NotSupported(int32_t hostId, const char* address, uint16_t port, int32_t extraA, int32_t extraB,
                         const void* options);
    // Takes at most one answer of the worker; false when nothing is left to run.
    bool SyncHosts();
    // The WebSocket server host, listening on the address text (null: every interface) and
    // port without TLS or origin check: WebSocketHostId, or -1 with a report when one exists,
    // the topology is refused or the library cannot serve the address and port. Its
    // connections take Send, Receive, ReceiveFromHost, Disconnect and RemoveHost; every other
    // call on WebSocketHostId answers error 1 (GetConnectionInfo: 8).
    int32_t AddWebSocketHost(const NetTopology& topology, const char* address, uint16_t port);
    NetWebSocketHost* WebSocketHost() const { return webSocket; }

    // ---- Connections ------------------------------------------------------------------------
    // The slot id of an outgoing connection (slot 0: the first free default slot), or 0 with
    // error 1 (bad host), 4 (no free slot) or 8 (the address does not resolve for the host
    // socket's family). The worker sends the requests.
    int32_t Connect(int32_t hostId, const char* address, uint16_t port, int32_t slotId, NetError* error);
    // As Connect with a socket address copied as given; its family must be IPv4 or IPv6 and
    // its length above 0, else error 8.
    int32_t ConnectEndPoint(int32_t hostId, const void* address, int32_t length, int32_t slotId, NetError* error);
    // Asks the worker to end a connected slot; error 2 for any slot not connected.
    bool Disconnect(int32_t hostId, int32_t connectionId, NetError* error);

    // ---- Connection statistics --------------------------------------------------------------
    // Each answers 0 with error 1 for a bad host and 2 for a slot that is not connected.
    // The smoothed round trip in ms.
    uint32_t GetRoundTrip(int32_t hostId, int32_t connectionId, NetError* error);
    uint32_t GetLostPackets(int32_t hostId, int32_t connectionId, NetError* error);
    // Data packets per second over the last ping period.
    uint32_t GetOutgoingRate(int32_t hostId, int32_t connectionId, NetError* error);
    uint32_t GetIncomingRate(int32_t hostId, int32_t connectionId, NetError* error);
    // How long ago, in ms of our clock, the peer's clock showed peerClock; error 8 before
    // any round-trip sample has fixed the clock offset.
    uint32_t GetRemoteDelay(int32_t hostId, int32_t connectionId, uint32_t peerClock, NetError* error);

    // ---- Messages ---------------------------------------------------------------------------
    bool Send(int32_t hostId, int32_t connectionId, int32_t channelId, const void* bytes, int32_t length,
              NetError* error);
    // One payload stored once for several default connections of a host. Prepare: errors 1,
    // 3, 4 (no buffer), 5 (length 0), 7 (too long), 8 (one is prepared already, or no bytes).
    // Send: errors 1, 2 (a special slot, or not connected), 4 (no room), 8 (none prepared).
    // Release: drops the host's hold on it; 8 when none is prepared. While one is prepared,
    // Send and receives on that host answer 8.
    bool PrepareSharedMessage(int32_t hostId, int32_t channelId, const void* bytes, int32_t length, NetError* error);
    bool SendSharedMessage(int32_t hostId, int32_t connectionId, NetError* error);
    bool ReleaseSharedMessage(int32_t hostId, NetError* error);
    // The next event of any host, starting after the host that delivered the last one. The
    // outs are set for kinds Data, Connect, Disconnect and Discovery.
    NetEventKind Receive(int32_t* hostId, int32_t* connectionId, int32_t* channelId, void* buffer, int32_t bufferSize,
                         int32_t* receivedSize, NetError* error);
    NetEventKind ReceiveFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId, void* buffer,
                                 int32_t bufferSize, int32_t* receivedSize, NetError* error);

    // ---- Relay registration ------------------------------------------------------------------
    // Registers the host with the relay at address and port (numeric, resolved for the host
    // socket's family) under the ids given. Only while idle: error 4 otherwise; 8 when the
    // address does not resolve; 1 for a bad host.
    bool ConnectRelayHost(int32_t hostId, const char* address, uint16_t port, uint32_t networkLow,
                          uint32_t networkHigh, uint32_t sourceLow, uint32_t sourceHigh, uint16_t nodeId,
                          NetError* error);
    // 1 once when the relay accepted, 2 once when the registration ended (it is idle again),
    // else 3; error 1 and 3 for a bad host.
    int32_t PollRelayEvent(int32_t hostId, NetError* error);
    // Leaves the relay; from any state but registered the leave is reported with error 8 and
    // still made.
    bool DisconnectRelayHost(int32_t hostId, NetError* error);

    // A connection through the relay at address and port (numeric) to the peer behind relay
    // slot relaySlotId: the slot reserved as Connect does (error 4 when none), the relay address
    // resolved into it (error 8, the slot freed), the ids stored, and its bandwidth bucket set
    // (bytes per second, 0 unlimited; capacity the rate times the factor, at least F0). The
    // worker sends relay connect packets until the relay names the routing slots, then the
    // handshake through the relay. The slot id, or 0; error 1 for a bad host.
    int32_t ConnectRelayPeer(int32_t hostId, const char* address, uint16_t port, int32_t slotId, uint16_t relaySlotId,
                             uint32_t networkLow, uint32_t networkHigh, uint32_t sourceLow, uint32_t sourceHigh,
                             uint16_t nodeId, uint32_t bandwidth, float bucketFactor, NetError* error);

    // Of a connected and reported slot: the peer's numeric address and port, and the relay
    // network id and relay slot stored for it (0 for a direct connection). Error 2 for any
    // other slot, 1 for a bad host.
    bool GetConnectionInfo(int32_t hostId, int32_t connectionId, char* text, int32_t textSize, int32_t* port,
                           uint64_t* networkId, int32_t* relaySlotId, NetError* error);

    // ---- Broadcast discovery ----------------------------------------------------------------
    // Announces the host to every broadcast address each interval ms, to the port given.
    // Errors: 8 (port 0 or 65535 and above, a negative key, version or subversion, no
    // broadcast address, or a broadcast already running), 1, 7 (payload longer than
    // maxPacketSize - 49), 4 (no broadcast socket).
    bool StartDiscovery(int32_t hostId, int32_t port, int32_t key, int32_t version, int32_t subversion,
                        const void* payload, int32_t length, uint32_t interval, NetError* error);
    // A running broadcast stops at the worker's next round.
    void StopDiscovery();
    bool IsDiscoveryRunning() const;
    // The key, version and subversion a host's discovery events must carry; error 1.
    bool SetDiscoveryFilter(int32_t hostId, int32_t key, int32_t version, int32_t subversion, NetError* error);
    // Of the discovery event the host returned last: the sender's numeric address and its
    // host's own port, or the payload (received size = its length; error 7 when the buffer
    // is smaller). Error 8 when the last event was not a discovery event, 1 for a bad host.
    bool GetDiscoverySender(int32_t hostId, char* text, int32_t textSize, int32_t* port, NetError* error);
    bool GetDiscoveryPayload(int32_t hostId, void* buffer, int32_t bufferSize, int32_t* receivedSize, NetError* error);
    // Replaces the machine's broadcast addresses (network order) before discovery first
    // starts: tests announce to 127.0.0.1 so that nothing leaves the machine.
    void OverrideBroadcastAddresses(const uint32_t* addresses, int32_t count);
    const NetDiscovery* Discovery() const { return discovery; }

    // ---- State ------------------------------------------------------------------------------
    NetHost* Host(int32_t hostId) const;
    NetWorker& Worker() { return worker; }
    NetPool& IncomingPool() { return incomingPool; }
    NetPool& MessageBufferPool() { return messageBufferPool; }
    NetPool& PacketPool() { return packetPool; }
    const NetGlobalConfig& GlobalConfig() const { return globalConfig; }
    bool Started() const { return started; }
    uint32_t ActiveHostCount() const { return activeHosts.count; }
    int32_t BroadcastAddressCount() const { return broadcastCount; }
    const uint32_t* BroadcastAddresses() const { return broadcastAddresses; }
    uint32_t SentMessages() const { return sentMessages; }

    std::array<uint32_t, StatisticsCount> incomingStats{};
    std::array<uint32_t, StatisticsCount> outgoingStats{};

private:
    // A host list in order (intrusive in spirit: a host is on at most one of them).
    struct HostList {
        NetHost* items[MaxHosts];
        uint32_t count = 0;
        void Append(NetHost* host) { items[count++] = host; }
        bool Remove(NetHost* host);
        int32_t IndexOf(const NetHost* host) const;
    };

    void DestroyHost(NetHost* host);
    // Waits until the worker lets the WebSocket host go, then destroys it.
    void RemoveWebSocketHost();
    // The engine side of a reported connection, or null with error 1 or 2.
    const NetConnection* ConnectedOrError(int32_t hostId, int32_t connectionId, NetError* error);
    // The table entry of the id; null after a report when the id is beyond the table or the
    // entry is empty.
    NetHost* TableEntryOrReport(int32_t hostId) const;
    // Posts a host's request to the worker; false when the queue could not take it.
    bool Post(NetHost* host);

    std::array<NetHost*, MaxHosts> hosts{};
    uint32_t hostTableSize = 0;  // entries in use or emptied, at most MaxHosts
    bool started = false;
    NetGlobalConfig globalConfig;
    NetPool incomingPool;
    NetPool messageBufferPool;
    NetPool packetPool;
    HostList pendingAdd;
    HostList pendingRemove;
    HostList activeHosts;
    NetHost* receiveCursor = nullptr;  // the active host to ask first; null for the first
    bool receiveWebSocketNext = false; // the WebSocket host, after the active hosts, is next
    NetWebSocketHost* webSocket = nullptr;
    uint32_t awaitingAnswers = 0;      // hosts posted to the worker and not yet answered
    NetWorker worker;
    uint32_t broadcastAddresses[MaxBroadcastAddresses] = {};
    int32_t broadcastCount = MaxBroadcastAddresses;
    uint32_t sentMessages = 0;
    NetDiscovery* discovery = nullptr;
};
