#pragma once
// NetworkManager (persistent id 149, global manager slot 13): the multiplayer core. It owns
// one PacketPeer and runs it as a server or a client; it keeps the connected players, the
// per-group send and receive switches, the view-id allocator and the addresses of the
// facilitator, connection-test and relay services. Connection events go out to every entity.
//
// Peers are outside data: only the layer may produce its own ids (it drops a peer's packet
// that carries one), the welcome is taken only from the server (or the relay it uses), the
// relay's messages only from the relay, and the pong that completes a connect to several
// hosts only from a host that was pinged. Multiplayer traffic is not encrypted.
//
// Main thread. The packet library has no thread of its own and is serviced in Update. The one
// other thread runs ping requests, one at a time (ping_request.h).

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/containers/dynamic_bit_array.h"
#include "modules/network/multiplayer/network_prefab_key.h"
#include "modules/network/multiplayer/network_player_record.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/network/multiplayer/view_id_allocator.h"
#include "objects/manager_object.h"
#include "platform/packet/nat_punchthrough_plugin.h"
#include "platform/packet/packet_peer.h"

struct MessageDescriptor;

class ConnectionTester;
class NetworkView;
class PingRequest;

class NetworkManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 149;
    static constexpr int32_t GlobalManagerSlot = 13;
    static constexpr float DefaultSendRate = 15.0f;
    static constexpr uint16_t FacilitatorPort = 50005;
    static constexpr uint16_t TesterPort = 10737;
    static constexpr uint16_t RelayPort = 10746;
    static constexpr uint32_t ConnectAttempts = 12;
    static constexpr uint32_t ConnectAttemptIntervalMs = 500;
    static constexpr int32_t HostReplyTimeoutSeconds = 5;
    static constexpr int32_t ViewIdBatchSize = 50;
    // The names of the internal procedures.
    static constexpr const char* ViewIdRequestProcedure = "__RPCNetworkViewIdRequest";
    static constexpr const char* ViewIdReplyProcedure = "__RPCNetworkViewIdReply";
    static constexpr const char* DestroyProcedure = "__RPCNetworkDestroy";
    static constexpr const char* InstantiateProcedure = "__RPCNetworkInstantiate";
    // The script method a behaviour of an instantiated copy defines to hear who made it (the
    // call's info as its only parameter).
    static constexpr const char* InstantiateCallbackName = "OnNetworkInstantiate";
    // Seconds before a destroyed view's entity goes; 0 or less destroys it at once.
    static constexpr float DestroyDelaySeconds = 0.0f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    // Every engine start-up fills the class transfer table anew.
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    NetworkManager(MemoryLabel label, CreateMode mode);
    ~NetworkManager() override;

    // The manager in slot 13, or null.
    static NetworkManager* Get();

    // ---- Stored fields: the log level, the send rate and the prefab keys ------------------
    // Stored form: i32 log level, f32 send rate, u32 count, then count pairs {key, reference}.
    // A key stored twice keeps its first pair.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("m_DebugLevel", debugLogLevel);
        visitor.Float("m_Sendrate", sendRate);
        visitor.Sequence("m_AssetToPrefab", prefabKeys, 0, "network prefab keys");
    }
    void AfterFieldsRead();
    void OnLoaded(LoadMode mode) override;
    void Reset() override;
    // Keeps the first pair of a key; answers false when the key was already there.
    bool AddPrefabKey(const Hash128& key, ObjectRef prefab);
    const std::vector<NetworkPrefabKey>& PrefabKeys() const { return prefabKeys; }
    // The key of a prefab by its instance id; null when it may not be instantiated.
    const Hash128* FindPrefabKey(int32_t instanceId) const;

    // ---- Settings of the process -------------------------------------------------------
    // How peers are made: the packet library's factory unless a test installs its own. The
    // settings (bind address, time-out) go to every peer made afterwards.
    using PeerMaker = PacketPeer* (*)(const PacketPeerSettings&);
    using PeerDestroyer = void (*)(PacketPeer*);
    static void SetPeerMaker(PeerMaker maker, PeerDestroyer destroyer);
    // A peer made and destroyed as the manager's own are (the host-list client's query peer).
    static PacketPeer* MakePeer();
    static void DestroyPeer(PacketPeer* peer);
    static PacketPeerSettings& PeerSettings();
    // The default hosts of the outside services, used when their address is 0. Empty by
    // default: an empty host fails to resolve and is reported.
    struct ServiceHosts {
        std::string facilitator;
        std::string tester;
        std::string relay;
    };
    static ServiceHosts& DefaultServiceHosts();
    // Where the connection events go: every entity, unless a test listens instead.
    using EventSink = void (*)(const MessageDescriptor& message, bool hasArgument, int32_t argument);
    static void SetEventSink(EventSink sink);
    static void SendEvent(const MessageDescriptor& message, int32_t argument);
    // The real time in seconds that the update compares; the process clock unless replaced.
    using RealTimeSource = double (*)();
    static void SetRealTimeSource(RealTimeSource source);
    // Sends one view's state at the send rate: to every player from a server (target
    // unassigned), to the server from a client that owns the view. The views' state
    // synchronisation fills it; empty, no state is sent.
    using StateSender = void (*)(NetworkManager& manager, NetworkView& view, const PeerAddress& target);
    static void SetStateSender(StateSender sender);
    static double RealTimeNow();

    // ---- Connection control --------------------------------------------------------------
    int32_t StartServer(int32_t connections, uint16_t listenPort, bool useNat);
    int32_t Connect(const char* host, uint16_t port, uint16_t localPort, const std::string& password);
    int32_t ConnectToServer(const char* host, uint16_t port, const std::string& password);
    int32_t ConnectToHosts(const std::vector<std::string>& hosts, uint16_t port, uint16_t localPort,
                           const std::string& password);
    // Reaches a server behind a NAT: connects to the facilitator, which both know, and punches
    // through to the server of the peer id once it accepts.
    int32_t ConnectViaNat(PeerId target, uint16_t targetIndex, uint16_t localPort, const std::string& password);
    void Disconnect(uint32_t waitMs, bool resetSecurity);
    void ResetAfterConnectionLoss(int32_t reason);
    void DropPlayer(int32_t playerId, bool notify);
    void EnableSecurity();
    void SetIncomingPassword(const std::string& password);
    std::string GetIncomingPassword() const;
    void SetMaxConnections(int32_t count);
    void SetUseNat(bool on);
    void OnQuit();

    // ---- Service addresses ---------------------------------------------------------------
    void SetFacilitatorAddress(const char* host, uint16_t port);
    // Keeps the connection-test server's address and starts the tester again: undetermined.
    void SetTesterAddress(const char* host, uint16_t port);
    void SetRelayAddress(const char* host, uint16_t port);
    void SetRelayPassword(const std::string& password) { relayPassword = password; }
    void SetUseRelay(bool on) { useRelay = on ? 1 : 0; }
    void SetHostListServerAddress(const PeerAddress& address) { hostListServerAddress = address; }
    void SwitchFacilitator(const PeerAddress& address);

    // ---- Queries -------------------------------------------------------------------------
    NetworkPeerType PeerType() const { return peerType; }
    bool IsServer() const { return peerType == NetworkPeerType::Server; }
    bool IsClient() const { return peerType == NetworkPeerType::Client; }
    int32_t PlayerCount() const { return static_cast<int32_t>(players.size()); }
    std::vector<int32_t> PlayerIds() const;
    // The player table in order; a caller that walks it changes no player meanwhile.
    const std::vector<NetworkPlayerRecord>& Players() const { return players; }
    const NetworkPlayerRecord* FindPlayer(int32_t playerId) const;
    const NetworkPlayerRecord* FindPlayerByAddress(const PeerAddress& address) const;
    PeerAddress AddressOfPlayer(int32_t playerId) const;
    int32_t PlayerIdOf(const PeerAddress& address) const;
    uint16_t PortOfPlayer(int32_t playerId) const;
    std::string AddressTextOfPlayer(int32_t playerId) const;
    std::string PeerIdTextOfPlayer(int32_t playerId) const;
    int32_t PingOfPlayer(int32_t playerId) const;
    int32_t OwnPlayerId() const { return ownPlayerId; }
    uint16_t OwnBoundPort() const;
    std::string OwnAddressText() const;
    std::string OwnPeerIdText() const;
    bool HasIncomingPassword() const;
    bool NatEnabled() const { return natEnabled != 0; }
    int32_t MaxConnections() const { return maxConnections; }
    bool GroupSends(int32_t group) const;
    uint32_t GroupSendMask() const { return groupSendMask; }
    bool ReceivingEnabled() const { return receivingEnabled != 0; }
    int32_t DebugLogLevel() const { return debugLogLevel; }
    int32_t TestResult() const { return testResult; }
    const PeerAddress& TesterAddress() const { return testerAddress; }
    // Null until the first test or tester address.
    ConnectionTester* Tester() { return tester.get(); }
    uint64_t NetworkTime() const;
    double NetworkTimeSeconds() const;
    float SendRate() const { return sendRate; }
    double LastSendTime() const { return lastSendTime; }
    const PeerAddress& ServerAddress() const { return serverAddress; }
    const PeerAddress& RelayAddress() const { return relayAddress; }
    const std::string& RelayPassword() const { return relayPassword; }
    const PeerAddress& FacilitatorAddress() const { return facilitatorAddress; }
    bool UsesRelay() const { return useRelay != 0; }
    uint16_t RelayedPort() const { return relayedPort; }
    const ViewIdAllocator& Allocator() const { return allocator; }
    int32_t MinimumViewIdsAhead() const { return minimumViewIdsAhead; }
    PacketPeer& Peer() { return *peer; }

    // ---- Switches ------------------------------------------------------------------------
    void SetReceivingEnabled(bool on) { receivingEnabled = on ? 1 : 0; }
    void SetDebugLogLevel(int32_t level) { debugLogLevel = level; }
    void SetSendRate(float rate) { sendRate = rate; }
    void SetMinimumViewIdsAhead(int32_t count) { minimumViewIdsAhead = count; }
    void SetGroupSend(int32_t group, bool on);
    void SetPlayerGroupSend(int32_t playerId, int32_t group, bool on);
    void SetPlayerGroupReceive(int32_t playerId, int32_t group, bool on);
    bool AcceptsGroupFrom(const PeerAddress& address, int32_t group) const;
    bool SendsGroupTo(const PeerAddress& address, int32_t group) const;
    static bool SendsGroupTo(const NetworkPlayerRecord& record, int32_t group)
    {
        return group >= 0 && group < 32 && (record.sendMask & (1u << group)) != 0;
    }

    // ---- Views ---------------------------------------------------------------------------
    // A view joins the end of the synchronised or the unsynchronised list, leaving the other;
    // one already in the target list stays where it is.
    void ListView(NetworkView* view, bool synchronised);
    void UnlistView(NetworkView* view);
    void AddToAllViews(NetworkView* view);
    // Takes the view out of every list (its destruction).
    void ForgetView(NetworkView* view);
    // The synchronised list first, then the unsynchronised one; null with an error when no
    // view has the id.
    NetworkView* FindView(const NetworkViewId& id) const;
    // A scene id numbered one past the largest scene number of any view.
    NetworkViewId NextSceneViewId() const;
    // Keeps a scene id with a non-zero number that no other view has; otherwise logs the old
    // id and gives the view NextSceneViewId.
    void MakeViewIdUnique(NetworkView& view, const NetworkViewId& id);
    const std::vector<NetworkView*>& SynchronisedViews() const { return synchronisedViews; }
    const std::vector<NetworkView*>& UnsynchronisedViews() const { return unsynchronisedViews; }
    const std::vector<NetworkView*>& AllViews() const { return allViews; }
    uint32_t ScopeSlotCount() const { return scopeSlots.BitCount(); }
    // What a view's state send works in, kept from view to view and frame to frame so that a
    // send makes no blocks: the players of each message, the message and the state built for
    // it. A send runs no other view's send, so one is enough.
    struct StateSendScratch {
        std::vector<const NetworkPlayerRecord*> deltaGroup;
        std::vector<const NetworkPlayerRecord*> initialGroup;
        PacketBitStream stream;
        std::vector<uint8_t> state;
    };
    StateSendScratch& StateScratch() { return stateScratch; }
    int32_t LevelPrefix() const { return levelPrefix; }
    void SetLevelPrefix(int32_t prefix) { levelPrefix = prefix; }

    // ---- View ids ------------------------------------------------------------------------
    NetworkViewId AllocateViewId();
    void RegisterProcedure(const std::string& name, RemoteProcedure handler);

    // ---- Remote calls (network_manager_calls.cpp) --------------------------------------------
    // A call kept on the server for the players who join later, in arrival order.
    struct BufferedCall {
        std::string name;
        NetworkViewId viewId;
        int32_t playerId = -1;  // the player who made the call
        int32_t group = 0;
        std::vector<uint8_t> arguments;  // the whole call stream, in whole bytes
    };
    // The mode's target decides who gets it: a server sends to every player whose mask has
    // the group (and buffers with bit 4), a client to the server.
    void SendCall(const std::string& name, int32_t mode, const PacketBitStream& stream, const NetworkViewId& viewId,
                  int32_t group);
    // Every player but the excluded address, who is not leaving and whose send mask has the
    // group; the time is the call's (a relayed call keeps its sender's).
    void SendCallToPlayers(const std::string& name, const PacketBitStream& stream, const PeerAddress* excluded,
                           int32_t group, uint64_t time);
    // Nothing when the record's send mask lacks the group.
    void SendCallToPlayer(const std::string& name, const NetworkPlayerRecord& record, const PacketBitStream& stream,
                          int32_t group, uint64_t time);
    // No group or leaving test: the server passing on a client's call to one player.
    void SendCallToPlayerId(const std::string& name, const PacketBitStream& stream, int32_t playerId);
    // A received call: a server relays targets Others and All to the others and buffers
    // buffered calls under the sender's player id.
    void OnCallReceived(const std::string& name, int32_t mode, const NetworkViewId& viewId, int32_t group,
                        const PeerAddress& sender, const PacketBitStream& stream, uint64_t time);
    void BufferCall(const std::string& name, int32_t playerId, const NetworkViewId& viewId, int32_t group,
                    const PacketBitStream& stream);
    void SendBufferedCalls(const NetworkPlayerRecord& record);
    // Player -1 and the all-zero view id match every call; the mask selects the groups. A
    // client asks the server (message 130), which removes only that client's calls.
    void RemoveBufferedCalls(int32_t playerId, const NetworkViewId& viewId, uint32_t groupMask);
    const std::vector<BufferedCall>& BufferedCalls() const { return bufferedCalls; }

    // ---- Instantiation (network_manager_instantiate.cpp) -------------------------------------
    // Copies a prefab (an entity in the prefab keys, or a component of one) at the pose on every
    // peer, the copies' views getting the same view ids depth first; the call is buffered for
    // later players. Null, after an error, when not connected or the prefab is not registered.
    NativeObject* Instantiate(NativeObject* prefab, const Vector3f& position, const Quaternionf& rotation,
                              int32_t group);

    // ---- Destruction (network_manager_destroy.cpp) -------------------------------------------
    // Destroys the entity of the view with the id here and on every peer; nothing is sent when
    // no view has the id. A peer accepts the destroy call only from the view's owner (a client
    // only from the server).
    void Destroy(const NetworkViewId& id);
    // Every view whose id the player owns; a client may name only itself.
    void DestroyObjectsOfPlayer(int32_t playerId);

    // ---- Connection test -------------------------------------------------------------------
    // The last result unless forced or none yet; otherwise one step of the tester (made on
    // first use), whose status the update then follows.
    int32_t TestConnection(bool force);

    // ---- Pings ---------------------------------------------------------------------------
    // Takes a reference; the request runs on the ping thread when its turn comes.
    void QueuePing(PingRequest* request);
    size_t QueuedPings() const { return pingQueue.size(); }
    bool PingRunning() const { return pingRunning.load(); }
    // Waits for the ping thread to finish its request.
    void JoinPingThread();

    // ---- The packet loop -----------------------------------------------------------------
    void Update();
    // Handles the current packet under its message id.
    void DispatchPacket(uint8_t messageId);
    // Runs one packet through the dispatcher as the update would (the fuzz target's entry).
    void DispatchOne(const PacketRecord& packet);

    // ---- Logging -------------------------------------------------------------------------
    void NetworkLogError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkLog(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkLogFull(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // Whether NetworkLogFull shows anything: a caller whose arguments cost asks first.
    bool LogsFull() const { return debugLogLevel >= 2; }

private:
    static inline StateSender stateSender = nullptr;

    bool StartPeer(uint32_t slots, uint16_t localPort);
    bool ResolveService(PeerAddress& address, const std::string& defaultHost, const char* serviceName);
    bool ConnectPeer(const PeerAddress& address, const std::string& password);
    bool SendWorkStream(const PeerAddress& target);
    void Broadcast(const MessageDescriptor& message);
    void Broadcast(const MessageDescriptor& message, int32_t argument);
    void Fail(int32_t code, const char* what);
    int32_t AllocateScopeSlot();
    void AddPlayerForNewConnection(const PeerAddress* relayedAddress);
    void OnWelcome();
    void RemovePlayer(const PeerAddress& address);
    NetworkPlayerRecord* FindPlayerRecord(int32_t playerId);
    NetworkPlayerRecord* FindPlayerRecordByAddress(const PeerAddress& address);

    void OnConnectionAccepted();
    void OnNewIncomingConnection();
    void OnDisconnection(uint8_t id);
    void OnPong();
    void OnNatResult(uint8_t id);
    void OnNatFinished();
    void OnFromRelayedClient();
    void OnRelayAnswer();
    void OnRemoveBufferedCalls();
    void OnStateUpdate(const PeerAddress& sender);
    bool CallPlayer(const std::string& name, const PacketBitStream& stream, const NetworkPlayerRecord& record,
                    uint64_t time);
    void RemoveMatchingCalls(int32_t playerId, const NetworkViewId& viewId, uint32_t groupMask);
    void OnViewIdRequest(const RemoteCallRecord& call);
    void OnViewIdReply(const RemoteCallRecord& call);
    void OnDestroyCall(const RemoteCallRecord& call);
    void OnInstantiateCall(const RemoteCallRecord& call);
    NativeObject* BuildInstance(PacketBitStream& stream, const PeerAddress& sender, uint64_t time);
    void RunRemoteCall(const uint8_t* data, uint32_t length, const PeerAddress& sender);
    void StartPingThread(PingRequest* request);
    bool IsServiceAddress(const PeerAddress& address, const PeerAddress& service) const;
    // The tester's resolved server once a tester exists, else the stored tester address.
    bool IsTesterAddress(const PeerAddress& address) const;
    void MakeTesterIfMissing();
    bool WasPinged(const PeerAddress& address) const;

    uint8_t receivingEnabled = 1;
    float sendRate = DefaultSendRate;
    double lastSendTime = 0.0;
    NetworkPeerType peerType = NetworkPeerType::NotConnected;
    int32_t ownPlayerId = -1;
    int32_t playerCounter = 0;
    int32_t minimumViewIdsAhead = 100;
    PacketPeer* peer = nullptr;
    const PacketRecord* currentPacket = nullptr;
    PacketBitStream workStream;
    PeerAddress serverAddress;
    std::string serverPassword;
    PeerId natTargetId;
    uint16_t natTargetIndex = 0;
    std::vector<NetworkPlayerRecord> players;
    int32_t debugLogLevel = 0;
    ViewIdAllocator allocator;
    uint32_t groupSendMask = 0;
    uint8_t natEnabled = 0;
    NatPunchthroughPlugin natPlugin;
    PeerAddress facilitatorAddress;
    uint8_t pendingHostReply = 0;
    int64_t pendingHostReplySince = 0;
    std::vector<PeerAddress> pingedHosts;
    PeerAddress hostListServerAddress;
    PeerAddress previousFacilitatorAddress;
    DynamicBitArray scopeSlots{LabelCoreRecords};
    int32_t testResult = -1;
    PeerAddress testerAddress;
    std::unique_ptr<ConnectionTester> tester;
    int32_t maxConnections = 0;
    PeerAddress relayAddress;
    uint8_t useRelay = 0;
    std::string relayPassword;
    uint16_t relayedPort = 0;
    std::vector<NetworkView*> synchronisedViews;
    std::vector<NetworkView*> unsynchronisedViews;
    std::vector<NetworkView*> allViews;
    StateSendScratch stateScratch;
    int32_t levelPrefix = 0;
    std::vector<BufferedCall> bufferedCalls;
    std::vector<NetworkPrefabKey> prefabKeys;  // ordered by key
    std::vector<std::pair<int32_t, Hash128>> prefabLookup;  // ordered by instance id
    // The ping thread works on one request at a time; the queue belongs to the main thread.
    std::thread pingThread;
    std::atomic<bool> pingRunning{false};
    std::deque<PingRequest*> pingQueue;
};
