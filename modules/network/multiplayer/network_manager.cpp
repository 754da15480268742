/*
 * Runs this machine's side of a multiplayer session over one packet peer, which the constructor
 * makes and the destructor destroys. StartServer, Connect and ConnectViaNat first call Disconnect,
 * which shuts the peer down and puts the session fields back to idle, and then start the peer
 * again. Connecting only begins here: a success result means the attempt is under way. Script
 * events leave through a replaceable sink whose handlers may call back into the manager, so the
 * order of state changes around a broadcast matters.
 */
#include "modules/network/multiplayer/network_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "core/log/report.h"
#include "modules/network/multiplayer/connection_tester.h"
#include "modules/network/multiplayer/host_list_client.h"
#include "modules/network/multiplayer/host_name_lookup.h"
#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/network_view.h"
#include "modules/network/multiplayer/ping_request.h"
#include "objects/global_manager_table.h"
#include "objects/message_catalogue.h"
#include "objects/message_sending.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "objects/non_object_types.h"

namespace {

PacketPeer* MakeLibraryPeer(const PacketPeerSettings& settings) { return CreatePacketPeer(settings); }

// The maker and destroyer in force, shared by the whole process. The destructor uses whichever
// destroyer is set at that time, so the pair should not change while a peer from the old maker is
// alive.
NetworkManager::PeerMaker peerMaker = &MakeLibraryPeer;
NetworkManager::PeerDestroyer peerDestroyer = &DestroyPacketPeer;

void BroadcastToEntities(const MessageDescriptor& message, bool hasArgument, int32_t argument)
{
    // An event without an argument carries empty data, which keeps it apart from an event whose
    // argument is 0.
    SendMessageToAllEntities(message, hasArgument ? MessageData::Integer(GetNonObjectTypeRecord(NonObjectTypeId::Integer),
                                                                         argument)
                                                  : MessageData{});
}

NetworkManager::EventSink eventSink = &BroadcastToEntities;

double ProcessSeconds()
{
    // A steady clock does not jump when the system time is set. Its starting point is arbitrary,
    // so only differences between two readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

NetworkManager::RealTimeSource realTime = &ProcessSeconds;

// Host 0 with a real port is the form a service address has while no host has been given for it.
PeerAddress ZeroAddress(uint16_t port)
{
    return PeerAddress::FromHostOrder(0, port);
}

void ReportFormatted(uint32_t mode, const char* format, va_list arguments)
{
    // Longer text is cut to 2047 characters and still ends in a null.
    char text[2048];
    std::vsnprintf(text, sizeof(text), format, arguments);
    ReportAt(text, mode);
}

}  // namespace

// ---- Class and process settings -----------------------------------------------------------

void NetworkManager::RegisterClass()
{
    RegisterNativeClass<NetworkManager, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot], {});
}

void NetworkManager::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<NetworkManager>::routines);
}

// Null when the slot is empty or holds an object of another class; the type check has to pass
// before the cast.
NetworkManager* NetworkManager::Get()
{
    NativeObject* manager = GetGlobalManager(GlobalManagerSlot);
    return manager != nullptr && manager->IsDerivedFrom(typeRecord) ? static_cast<NetworkManager*>(manager) : nullptr;
}

// Each null restores its own default, so passing one custom function with a null pairs it with the
// library's other half.
void NetworkManager::SetPeerMaker(PeerMaker maker, PeerDestroyer destroyer)
{
    peerMaker = maker != nullptr ? maker : &MakeLibraryPeer;
    peerDestroyer = destroyer != nullptr ? destroyer : &DestroyPacketPeer;
}

// Gives a further peer from the same maker and settings as the manager's own. The caller has to
// hand it back through DestroyPeer.
PacketPeer* NetworkManager::MakePeer() { return peerMaker(PeerSettings()); }

void NetworkManager::DestroyPeer(PacketPeer* peer)
{
    if (peer != nullptr)
        peerDestroyer(peer);
}

PacketPeerSettings& NetworkManager::PeerSettings()
{
    static PacketPeerSettings settings;
    return settings;
}

NetworkManager::ServiceHosts& NetworkManager::DefaultServiceHosts()
{
    static ServiceHosts hosts;
    return hosts;
}

void NetworkManager::SetEventSink(EventSink sink) { eventSink = sink != nullptr ? sink : &BroadcastToEntities; }

void NetworkManager::SendEvent(const MessageDescriptor& message, int32_t argument) { eventSink(message, true, argument); }

void NetworkManager::SetRealTimeSource(RealTimeSource source) { realTime = source != nullptr ? source : &ProcessSeconds; }

double NetworkManager::RealTimeNow() { return realTime(); }

// Null is kept as null here, unlike the sink and the clock, which fall back to a default.
void NetworkManager::SetStateSender(StateSender sender) { stateSender = sender; }

// ---- Life ---------------------------------------------------------------------------------

NetworkManager::NetworkManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode)
{
    // The peer comes first: the procedures below are registered on it and Disconnect calls
    // Shutdown on it.
    peer = peerMaker(PeerSettings());
    receivingEnabled = 1;
    // These handlers capture the manager itself, so the peer must not outlive it; the destructor
    // destroys the peer for that reason.
    peer->RegisterProcedure(ViewIdRequestProcedure, [this](const RemoteCallRecord& call) { OnViewIdRequest(call); });
    peer->RegisterProcedure(ViewIdReplyProcedure, [this](const RemoteCallRecord& call) { OnViewIdReply(call); });
    peer->RegisterProcedure(DestroyProcedure, [this](const RemoteCallRecord& call) { OnDestroyCall(call); });
    peer->RegisterProcedure(InstantiateProcedure, [this](const RemoteCallRecord& call) { OnInstantiateCall(call); });
    NetworkView::RegisterKnownCallNames(*this);
    // Set directly because no plugin is attached yet. SetUseNat compares with this field to decide
    // whether to attach or detach.
    natEnabled = 0;
    minimumViewIdsAhead = 100;
    // Doubles as the initialiser of the session fields, such as the own player id of -1 and the
    // not-connected peer type.
    Disconnect(0, true);
    facilitatorAddress = ZeroAddress(FacilitatorPort);
    testerAddress = ZeroAddress(TesterPort);
    relayAddress = ZeroAddress(RelayPort);
    testResult = -1;
}

NetworkManager::~NetworkManager()
{
    synchronisedViews.clear();
    unsynchronisedViews.clear();
    allViews.clear();
    // The worker uses this manager, so it has to end before any member goes. Destroying a thread
    // object that is still joinable would also terminate the process.
    JoinPingThread();
    // Requests still waiting were never started; this gives back the reference QueuePing took for
    // each.
    for (PingRequest* request : pingQueue)
        request->Release();
    pingQueue.clear();
    // The tester was built with a reference to this manager, so it goes while the manager and its
    // peer are still whole.
    tester.reset();
    peerDestroyer(peer);
    peer = nullptr;
    GlobalManagerTable::RemoveManager(this);
}

void NetworkManager::OnQuit()
{
    // Ends the session first. The rest resets what Disconnect leaves alone: the NAT switch, the
    // service addresses, the tester, the connection limit and the relay settings.
    Disconnect(100, true);
    minimumViewIdsAhead = 100;
    SetUseNat(false);
    facilitatorAddress = ZeroAddress(FacilitatorPort);
    testerAddress = ZeroAddress(TesterPort);
    tester.reset();
    testResult = -1;
    maxConnections = 0;
    JoinPingThread();
    relayAddress = ZeroAddress(RelayPort);
    useRelay = 0;
    relayPassword.clear();
}

// ---- Stored fields ------------------------------------------------------------------------

bool NetworkManager::AddPrefabKey(const Hash128& key, ObjectRef prefab)
{
    // Keeps the list sorted by key and free of duplicates. With keys 10 and 30, adding 20 finds 30
    // and inserts before it, while adding 30 again answers false and keeps the first prefab.
    auto at = std::lower_bound(prefabKeys.begin(), prefabKeys.end(), key,
                               [](const NetworkPrefabKey& pair, const Hash128& k) { return NetworkPrefabKey::KeyLess(pair.key, k); });
    if (at != prefabKeys.end() && at->key == key)
        return false;
    prefabKeys.insert(at, NetworkPrefabKey{key, prefab});
    return true;
}

void NetworkManager::AfterFieldsRead()
{
    // The pairs arrive in stored order: rebuild the ordered map, the first of a key winning.
    std::vector<NetworkPrefabKey> stored;
    // The swap leaves prefabKeys empty, as AddPrefabKey's binary search needs a sorted list to
    // start from.
    stored.swap(prefabKeys);
    for (const NetworkPrefabKey& pair : stored)
        AddPrefabKey(pair.key, pair.prefab);
}

void NetworkManager::OnLoaded(LoadMode mode)
{
    GlobalManager::OnLoaded(mode);
    // Builds the reverse table, from instance id to key, that FindPrefabKey searches. AddPrefabKey
    // does not touch it, so it reflects the pairs as they were at the last load.
    prefabLookup.clear();
    for (const NetworkPrefabKey& pair : prefabKeys)
        prefabLookup.emplace_back(pair.prefab.instanceId, pair.key);
    // The stable sort leaves a prefab listed under several keys with its entries in key order, so
    // the search finds the smallest key.
    std::stable_sort(prefabLookup.begin(), prefabLookup.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The pointer leads into the lookup table and holds only until the next OnLoaded or Reset. An
// unknown id gives null.
const Hash128* NetworkManager::FindPrefabKey(int32_t instanceId) const
{
    auto at = std::lower_bound(prefabLookup.begin(), prefabLookup.end(), instanceId,
                               [](const auto& entry, int32_t id) { return entry.first < id; });
    return at != prefabLookup.end() && at->first == instanceId ? &at->second : nullptr;
}

void NetworkManager::Reset()
{
    // Covers the settings and prefab tables; the session, its peer and its players are not touched
    // by the lines below.
    GlobalManager::Reset();
    debugLogLevel = 0;
    sendRate = DefaultSendRate;
    prefabKeys.clear();
    prefabLookup.clear();
}

// ---- Logging ------------------------------------------------------------------------------

void NetworkManager::NetworkLogError(const char* format, ...) const
{
    // Levels build up: a negative level silences errors too, 0 reports errors only, and 1 adds the
    // NetworkLog messages.
    if (debugLogLevel < 0)
        return;
    va_list arguments;
    va_start(arguments, format);
    ReportFormatted(ReportMode::Error, format, arguments);
    va_end(arguments);
}

void NetworkManager::NetworkLog(const char* format, ...) const
{
    if (debugLogLevel < 1)
        return;
    va_list arguments;
    va_start(arguments, format);
    ReportFormatted(ReportMode::Log, format, arguments);
    va_end(arguments);
}

void NetworkManager::NetworkLogFull(const char* format, ...) const
{
    if (!LogsFull())
        return;
    va_list arguments;
    va_start(arguments, format);
    ReportFormatted(ReportMode::Log, format, arguments);
    va_end(arguments);
}

void NetworkManager::Broadcast(const MessageDescriptor& message) { eventSink(message, false, 0); }

void NetworkManager::Broadcast(const MessageDescriptor& message, int32_t argument) { eventSink(message, true, argument); }

// ---- Connection control -------------------------------------------------------------------

bool NetworkManager::StartPeer(uint32_t slots, uint16_t localPort)
{
    return peer->Start(slots, 1, localPort, -99999);
}

bool NetworkManager::ResolveService(PeerAddress& address, const std::string& defaultHost, const char* serviceName)
{
    const std::string error = std::string("Failed to resolve the ") + serviceName + " address '" + defaultHost + "'";
    return HostNameLookup::ResolveHostName(address, defaultHost.c_str(), error.c_str());
}

bool NetworkManager::ConnectPeer(const PeerAddress& address, const std::string& password)
{
    // The text leaves the port out because it is passed separately. The local string has to live
    // until the call returns, since only its characters are handed over.
    const std::string host = address.ToText(false);
    return peer->Connect(host.c_str(), address.port, reinterpret_cast<const uint8_t*>(password.data()),
                         static_cast<uint32_t>(password.size()), 0, ConnectAttempts, ConnectAttemptIntervalMs);
}

int32_t NetworkManager::StartServer(int32_t connections, uint16_t listenPort, bool useNat)
{
    // Security and the incoming password are set before a server starts, so this call must not
    // reset them as the client paths do.
    Disconnect(200, false);
    maxConnections = connections;
    SetUseNat(useNat);
    // The sign is tested before the cast, as -1 would become a huge unsigned number. A limit of 32
    // asks for 34 slots: the spare two leave room for connections the server opens itself, such as
    // those to the facilitator and the relay.
    if (connections < 0 || !StartPeer(static_cast<uint32_t>(connections) + 2, listenPort)) {
        NetworkLogError("Failed to initialize the network interface: the server could not start on port %u", listenPort);
        return ConnectResult::StartOrRelayFailed;
    }
    peer->SetMaxIncomingConnections(static_cast<uint32_t>(connections));
    // The server is player 0. Disconnect has just set this id to -1 and the send mask to no
    // groups, so both have to be filled after it.
    ownPlayerId = 0;
    playerCounter = 0;
    groupSendMask = ~0u;
    allocator.Reset(ViewIdBatchSize, minimumViewIdsAhead, 0, -1);
    // The server grants itself its first batch: AddBatchOwner records player 0 as the owner, and
    // the batch it answers goes straight into the server's own supply.
    allocator.AddOwnBatch(allocator.AddBatchOwner(0));
    peerType = NetworkPeerType::Server;
    NetworkLog("Server initialized on port %u", listenPort);

    // Failing to reach the facilitator is logged, but the server start goes on.
    if (natEnabled != 0 && !peer->IsConnected(facilitatorAddress)) {
        if (ResolveService(facilitatorAddress, DefaultServiceHosts().facilitator, "facilitator") &&
            !ConnectPeer(facilitatorAddress, std::string()))
            NetworkLogError("Failed to connect to the NAT facilitator at %s", facilitatorAddress.ToText(true).c_str());
        natPlugin.SetFacilitator(facilitatorAddress);
    }
    // Without a relay the server is ready now and says so. With one, the event is not sent here,
    // because the relay connection has only been requested.
    if (useRelay == 0) {
        Broadcast(ServerInitializedMessage, ownPlayerId);
        return ConnectResult::Success;
    }
    if (!ResolveService(relayAddress, DefaultServiceHosts().relay, "relay") || !ConnectPeer(relayAddress, relayPassword))
        NetworkLogError("Failed to connect to the relay server at %s", relayAddress.ToText(true).c_str());
    return ConnectResult::Success;
}

int32_t NetworkManager::Connect(const char* host, uint16_t port, uint16_t localPort, const std::string& password)
{
    // A client starts with security and the incoming password cleared, so settings from an earlier
    // server do not carry over.
    Disconnect(200, true);
    if (!StartPeer(2, localPort)) {
        NetworkLogError("Failed to initialize the network interface on port %u", localPort);
        return ConnectResult::StartOrRelayFailed;
    }
    return ConnectToServer(host, port, password);
}

int32_t NetworkManager::ConnectToServer(const char* host, uint16_t port, const std::string& password)
{
    // Neither the direct nor the relay path uses the facilitator, so the NAT plugin comes off. The
    // peer has to be running already; Connect starts it before calling this.
    SetUseNat(false);
    if (useRelay != 0) {
        if (!ResolveService(relayAddress, DefaultServiceHosts().relay, "relay") ||
            !ConnectPeer(relayAddress, relayPassword)) {
            NetworkLogError("Failed to connect to the relay server at %s", relayAddress.ToText(true).c_str());
            return ConnectResult::StartOrRelayFailed;
        }
        NetworkLog("Connecting to the relay server at %s", relayAddress.ToText(true).c_str());
        // Only the relay is contacted on this path. The game server's address and password are
        // stored in the manager instead of being passed to the peer.
        if (!serverAddress.SetFromHostText(host, port))
            NetworkLogError("Failed to resolve the server address '%s'", host != nullptr ? host : "");
        if (!password.empty())
            serverPassword = password;
    } else if (!peer->Connect(host, port, reinterpret_cast<const uint8_t*>(password.data()),
                              static_cast<uint32_t>(password.size()), 0, ConnectAttempts, ConnectAttemptIntervalMs)) {
        NetworkLogError("Failed to connect to %s:%u", host != nullptr ? host : "", port);
        return ConnectResult::DirectConnectFailed;
    }
    NetworkLog("Running as a client: connecting to %s:%u", host != nullptr ? host : "", port);
    return ConnectResult::Success;
}

int32_t NetworkManager::ConnectViaNat(PeerId target, uint16_t targetIndex, uint16_t localPort,
                                      const std::string& password)
{
    // Disconnect leaves the NAT switch alone, so turning it on beforehand holds for the new
    // session.
    SetUseNat(true);
    Disconnect(200, true);
    if (!StartPeer(2, localPort)) {
        NetworkLogError("Failed to initialize the network interface on port %u", localPort);
        return ConnectResult::StartOrRelayFailed;
    }
    if (!ResolveService(facilitatorAddress, DefaultServiceHosts().facilitator, "facilitator") ||
        !ConnectPeer(facilitatorAddress, std::string())) {
        NetworkLogError("Failed to connect to the NAT facilitator at %s", facilitatorAddress.ToText(true).c_str());
        return ConnectResult::StartOrRelayFailed;
    }
    natPlugin.SetFacilitator(facilitatorAddress);
    NetworkLog("Connecting to the NAT facilitator at %s to reach peer %s", facilitatorAddress.ToText(true).c_str(),
               target.ToText().c_str());
    // Stored after Disconnect, which clears this field.
    if (!password.empty())
        serverPassword = password;
    // Only the facilitator has been contacted so far; the target's id and index are kept for when
    // that connection is up.
    natTargetId = target;
    natTargetIndex = targetIndex;
    return ConnectResult::Success;
}

int32_t NetworkManager::ConnectToHosts(const std::vector<std::string>& hosts, uint16_t port, uint16_t localPort,
                                       const std::string& password)
{
    // A single host needs no comparison by ping, so it takes the ordinary path, including the
    // Disconnect that the ping path below does not make.
    if (hosts.size() == 1)
        return Connect(hosts[0].c_str(), port, localPort, password);
    if (hosts.empty()) {
        NetworkLogError("Connect was given an empty list of hosts");
        return ConnectResult::EmptyHostList;
    }
    if (!password.empty())
        serverPassword = password;
    pingedHosts.clear();
    for (const std::string& host : hosts) {
        if (host.empty())
            continue;
        // The peer is started by the first non-empty host and found active by the rest. A peer
        // that was already running is used as it is.
        if (!peer->IsActive() && !StartPeer(2, localPort)) {
            NetworkLogError("Failed to initialize the network interface on port %u", localPort);
            return ConnectResult::StartOrRelayFailed;
        }
        PeerAddress address;
        if (address.SetFromHostText(host.c_str(), port))
            pingedHosts.push_back(address);
        peer->Ping(host.c_str(), port);
    }
    pendingHostReply = 1;
    // Whole seconds are kept, so a start at 12.9 is stored as 12.
    pendingHostReplySince = static_cast<int64_t>(realTime());
    return ConnectResult::Success;
}

void NetworkManager::Disconnect(uint32_t waitMs, bool resetSecurity)
{
    // The host-list entry is withdrawn before the peer shuts down. The client may not exist, as
    // when the constructor calls this.
    if (HostListClient* hostList = HostListClient::Get()) {
        hostList->Unregister();
        hostList->Reset();
    }
    peer->Shutdown(waitMs, 0, 3);
    // Tested before the type is reset below, so only a running server or client announces the end.
    // Handlers run with the peer already shut down but the player table still filled.
    if (peerType == NetworkPeerType::Server || peerType == NetworkPeerType::Client)
        Broadcast(DisconnectedFromServerMessage, 19);
    if (resetSecurity) {
        peer->DisableSecurity();
        peer->SetIncomingPassword(nullptr, 0);
    }
    players.clear();
    bufferedCalls.clear();
    peerType = NetworkPeerType::NotConnected;
    receivingEnabled = 1;
    groupSendMask = 0;
    serverAddress = PeerAddress::Unassigned();
    serverPassword.clear();
    pendingHostReply = 0;
    pingedHosts.clear();
    playerCounter = 0;
    ownPlayerId = -1;
    lastSendTime = 0.0;
    // The slots belonged to players that are gone. The views are reset at the end so that they
    // match the emptied table and the next session numbers slots from 0.
    scopeSlots.Resize(0, false);
    levelPrefix = 0;
    for (NetworkView* view : allViews)
        view->ResetForDisconnect();
}

void NetworkManager::ResetAfterConnectionLoss(int32_t reason)
{
    // Handlers still see the old peer type and players, as both are reset afterwards. The peer is
    // not shut down here, and since the type is then not-connected, a later Disconnect sends no
    // second event unless a new session has begun.
    Broadcast(DisconnectedFromServerMessage, reason);
    peerType = NetworkPeerType::NotConnected;
    players.clear();
}

void NetworkManager::DropPlayer(int32_t playerId, bool notify)
{
    const PeerAddress address = AddressOfPlayer(playerId);
    if (address.IsUnassigned()) {
        NetworkLogError("Couldn't close the connection of player %d: no such player", playerId);
        return;
    }
    // Only asks the peer to close the connection. The player's record stays in the table until
    // RemovePlayer takes it out.
    peer->CloseConnection(address, notify, 0, 3);
}

void NetworkManager::EnableSecurity()
{
    // Refused while the peer runs, which is why StartServer calls Disconnect without resetting
    // security.
    if (peer->IsActive()) {
        NetworkLogError("Security must be enabled before the server starts");
        return;
    }
    peer->EnableSecurity(nullptr, nullptr, nullptr, nullptr);
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    // An empty password becomes a null pointer with length 0, the same call Disconnect makes to
    // remove the password.
    peer->SetIncomingPassword(password.empty() ? nullptr : reinterpret_cast<const uint8_t*>(password.data()),
                              static_cast<uint32_t>(password.size()));
}

std::string NetworkManager::GetIncomingPassword() const
{
    // The first call, without a buffer, answers the length and the second fills the string: for
    // "abc", 3 and then the three bytes.
    std::string password(peer->GetIncomingPassword(nullptr, 0), '\0');
    peer->GetIncomingPassword(reinterpret_cast<uint8_t*>(password.data()), static_cast<uint32_t>(password.size()));
    return password;
}

bool NetworkManager::HasIncomingPassword() const { return peer->GetIncomingPassword(nullptr, 0) > 0; }

void NetworkManager::SetMaxConnections(int32_t count)
{
    // A count of -1 stands for the present number of players: with 5 players the limit becomes 5.
    if (count == -1)
        count = PlayerCount();
    peer->SetMaxIncomingConnections(count > 0 ? static_cast<uint32_t>(count) : 0);
    maxConnections = count;
}

void NetworkManager::SetUseNat(bool on)
{
    // Acts only on a real change, so the plugin is not attached twice or detached when it was not
    // attached.
    if ((natEnabled != 0) == on)
        return;
    if (on)
        peer->AttachPlugin(natPlugin);
    else
        peer->DetachPlugin(natPlugin);
    natEnabled = on ? 1 : 0;
}

// ---- Service addresses --------------------------------------------------------------------

namespace {
PeerAddress AddressFromHost(const char* host, uint16_t port)
{
    // A null or empty host is a way to clear the address: it gives host 0 with the port and
    // reports nothing.
    PeerAddress address = ZeroAddress(port);
    if (host != nullptr && host[0] != '\0' && !address.SetFromHostText(host, port))
        ReportAt("Failed to resolve a service address", ReportMode::Error);
    return address;
}
}  // namespace

void NetworkManager::SetFacilitatorAddress(const char* host, uint16_t port) { facilitatorAddress = AddressFromHost(host, port); }

void NetworkManager::SetTesterAddress(const char* host, uint16_t port)
{
    // Stored first, because a tester made below takes its server from this field.
    testerAddress = AddressFromHost(host, port);
    if (tester != nullptr)
        tester->SetServerAddress(testerAddress);
    else
        MakeTesterIfMissing();
    // A result found with the former server says nothing about the new one, so it is dropped.
    testResult = -1;
}

void NetworkManager::MakeTesterIfMissing()
{
    if (tester == nullptr)
        tester = std::make_unique<ConnectionTester>(*this, testerAddress);
}

int32_t NetworkManager::TestConnection(bool force)
{
    // A settled result is answered from memory. While it is undetermined, each call runs the
    // tester again, so callers can poll; force runs it even after a result.
    if (testResult != ConnectionTester::Undetermined && !force)
        return testResult;
    MakeTesterIfMissing();
    testResult = tester->RunTest(force);
    return testResult;
}

void NetworkManager::SetRelayAddress(const char* host, uint16_t port) { relayAddress = AddressFromHost(host, port); }

void NetworkManager::SwitchFacilitator(const PeerAddress& address)
{
    peer->CloseConnection(facilitatorAddress, true, 0, 3);
    previousFacilitatorAddress = facilitatorAddress;
    facilitatorAddress = address;
    if (peer->IsConnected(previousFacilitatorAddress) && !ConnectPeer(facilitatorAddress, std::string()))
        NetworkLogError("Failed to connect to the NAT facilitator at %s", facilitatorAddress.ToText(true).c_str());
}

// ---- Queries and switches -----------------------------------------------------------------

std::vector<int32_t> NetworkManager::PlayerIds() const
{
    std::vector<int32_t> ids;
    for (const NetworkPlayerRecord& record : players)
        ids.push_back(record.playerId);
    return ids;
}

// The pointer leads into the player table, so do not keep it across a change to the table or an
// event that may cause one. Null means no such player.
NetworkPlayerRecord* NetworkManager::FindPlayerRecord(int32_t playerId)
{
    for (NetworkPlayerRecord& record : players) {
        if (record.playerId == playerId)
            return &record;
    }
    return nullptr;
}

NetworkPlayerRecord* NetworkManager::FindPlayerRecordByAddress(const PeerAddress& address)
{
    for (NetworkPlayerRecord& record : players) {
        if (record.address == address)
            return &record;
    }
    return nullptr;
}

const NetworkPlayerRecord* NetworkManager::FindPlayer(int32_t playerId) const
{
    // Lets the const form share one search. Casting const away is sound because the search changes
    // nothing and the result is const again.
    return const_cast<NetworkManager*>(this)->FindPlayerRecord(playerId);
}

const NetworkPlayerRecord* NetworkManager::FindPlayerByAddress(const PeerAddress& address) const
{
    return const_cast<NetworkManager*>(this)->FindPlayerRecordByAddress(address);
}

PeerAddress NetworkManager::AddressOfPlayer(int32_t playerId) const
{
    const NetworkPlayerRecord* record = FindPlayer(playerId);
    // An unknown player gives the unassigned address, which callers test for instead of a null.
    return record != nullptr ? record->address : PeerAddress::Unassigned();
}

int32_t NetworkManager::PlayerIdOf(const PeerAddress& address) const
{
    const NetworkPlayerRecord* record = FindPlayerByAddress(address);
    return record != nullptr ? record->playerId : -1;
}

uint16_t NetworkManager::PortOfPlayer(int32_t playerId) const
{
    // On a relayed server, player -2 is no record in the table but stands for the relay side. The
    // address and peer id queries below make the same test, so the three must stay in step.
    if (playerId == -2 && IsServer() && useRelay != 0)
        return relayedPort;
    const PeerAddress address = AddressOfPlayer(playerId);
    return address.IsUnassigned() ? 0 : address.port;
}

std::string NetworkManager::AddressTextOfPlayer(int32_t playerId) const
{
    if (playerId == -2 && IsServer() && useRelay != 0)
        return relayAddress.ToText(false);
    return AddressOfPlayer(playerId).ToText(false);
}

std::string NetworkManager::PeerIdTextOfPlayer(int32_t playerId) const
{
    if (playerId == -2 && IsServer() && useRelay != 0)
        return peer->IdOf(relayAddress).ToText();
    const NetworkPlayerRecord* record = FindPlayer(playerId);
    return record != nullptr ? record->peerIdText : std::string();
}

int32_t NetworkManager::PingOfPlayer(int32_t playerId) const
{
    PacketTarget target;
    target.address = AddressOfPlayer(playerId);
    return peer->PingTime(target);
}

// A stopped peer answers 0 without being asked for its bound address.
uint16_t NetworkManager::OwnBoundPort() const { return peer->IsActive() ? peer->BoundAddress().port : 0; }

std::string NetworkManager::OwnAddressText() const { return peer->ExternalAddress().ToText(false); }

std::string NetworkManager::OwnPeerIdText() const { return peer->OwnId().ToText(); }

bool NetworkManager::GroupSends(int32_t group) const
{
    // The range is tested first because shifting a 32-bit value by 32 or more, or by a negative
    // count, is undefined. Group 3 tests the bit of value 8.
    return group >= 0 && group < 32 && (groupSendMask & (1u << group)) != 0;
}

uint64_t NetworkManager::NetworkTime() const { return peer->Time(); }

double NetworkManager::NetworkTimeSeconds() const
{
    // For example, a clock of 2500 gives 2.5 seconds.
    return static_cast<double>(NetworkTime()) / MultiplayerEncoding::ClockUnitsPerSecond;
}

namespace {
// Guards the setters and reports a bad number; the queries GroupSends and AcceptsGroupFrom just
// answer false.
bool ValidGroup(int32_t group)
{
    if (group >= 0 && group < 32)
        return true;
    ReportAt("Network groups are numbered 0 to 31", ReportMode::Error);
    return false;
}
void SetBit(uint32_t& mask, int32_t group, bool on)
{
    // The group must already be known to lie in 0 to 31. With mask 5, turning group 1 on gives 7
    // and turning group 2 off gives 1.
    mask = on ? (mask | (1u << group)) : (mask & ~(1u << group));
}
}  // namespace

void NetworkManager::SetGroupSend(int32_t group, bool on)
{
    if (ValidGroup(group))
        SetBit(groupSendMask, group, on);
}

void NetworkManager::SetPlayerGroupSend(int32_t playerId, int32_t group, bool on)
{
    NetworkPlayerRecord* record = FindPlayerRecord(playerId);
    if (record == nullptr) {
        NetworkLogError("Player %d is not connected: its send switch of group %d stays", playerId, group);
        return;
    }
    if (!ValidGroup(group))
        return;
    // Changes this player's own mask only; the manager-wide groupSendMask is a separate switch.
    SetBit(record->sendMask, group, on);
    NetworkLog("Sending of group %d to player %d is %s", group, playerId, on ? "on" : "off");
}

void NetworkManager::SetPlayerGroupReceive(int32_t playerId, int32_t group, bool on)
{
    NetworkPlayerRecord* record = FindPlayerRecord(playerId);
    if (record == nullptr) {
        NetworkLogError("Player %d is not connected: its receive switch of group %d stays", playerId, group);
        return;
    }
    if (ValidGroup(group))
        SetBit(record->receiveMask, group, on);
}

bool NetworkManager::AcceptsGroupFrom(const PeerAddress& address, int32_t group) const
{
    const NetworkPlayerRecord* record = FindPlayerByAddress(address);
    // A sender without a player record is accepted for no group.
    return record != nullptr && group >= 0 && group < 32 && (record->receiveMask & (1u << group)) != 0;
}

bool NetworkManager::SendsGroupTo(const PeerAddress& address, int32_t group) const
{
    const NetworkPlayerRecord* record = FindPlayerByAddress(address);
    // An unknown address gets nothing sent to it, and is noted at the ordinary log level, not as
    // an error.
    if (record == nullptr) {
        NetworkLog("No player has the address %s", address.ToText(true).c_str());
        return false;
    }
    return SendsGroupTo(*record, group);
}

// ---- Players ------------------------------------------------------------------------------

int32_t NetworkManager::AllocateScopeSlot()
{
    // The lowest free slot is taken first, which keeps the table short. With slots 0 and 2 in use,
    // 1 is answered; with 0, 1 and 2 in use, the table grows and 3 is answered.
    for (uint32_t slot = 0; slot < scopeSlots.BitCount(); ++slot) {
        if (!scopeSlots[slot]) {
            // A slot used before starts clear in every view, then comes into scope.
            scopeSlots.BitAt(slot) = true;
            for (NetworkView* view : allViews) {
                view->SetScopeSlot(slot, false);
                view->SetScopeSlot(slot, true);
            }
            return static_cast<int32_t>(slot);
        }
    }
    const uint32_t slot = scopeSlots.BitCount();
    // The new bit is added as already taken. The slot number was read before the resize, when the
    // old count was the first unused index.
    scopeSlots.Resize(slot + 1, true);
    for (NetworkView* view : allViews)
        view->SetScopeSlot(slot, true);
    return static_cast<int32_t>(slot);
}

void NetworkManager::RemovePlayer(const PeerAddress& address)
{
    for (auto it = players.begin(); it != players.end(); ++it) {
        // Records with player id -1 are passed over.
        if (it->address != address || it->playerId == -1)
            continue;
        // Marked before the event goes out, so code that runs during it can tell this player is on
        // the way out.
        it->leaving = 1;
        // Copied before the broadcast, as a handler that changes the table can leave the iterator
        // invalid.
        const int32_t playerId = it->playerId;
        const int32_t slot = it->scopeSlot;
        Broadcast(PlayerDisconnectedMessage, playerId);
        // The bound matters after the broadcast: a handler that calls Disconnect shrinks this
        // table to nothing.
        if (slot >= 0 && static_cast<uint32_t>(slot) < scopeSlots.BitCount())
            scopeSlots.BitAt(static_cast<uint32_t>(slot)) = false;
        // A handler may have changed the table: find the record again.
        for (auto again = players.begin(); again != players.end(); ++again) {
            // If a handler has already removed the record, nothing matches and nothing is erased.
            if (again->playerId == playerId && again->address == address) {
                players.erase(again);
                break;
            }
        }
        // Leaves at once, because the outer iterator may no longer be valid after the broadcast
        // and the erase.
        return;
    }
    NetworkLogError("No player record to remove for %s", address.ToText(true).c_str());
}

// ---- Pings --------------------------------------------------------------------------------

void NetworkManager::StartPingThread(PingRequest* request)
{
    // Assigning to a thread object that is still joinable would terminate the process, so the
    // previous worker is joined even if it has finished.
    JoinPingThread();
    // Set before the thread starts: a quick worker could otherwise store false first and leave the
    // flag true for good.
    pingRunning.store(true);
    // The worker captures the manager, which therefore has to stay alive until JoinPingThread
    // returns.
    pingThread = std::thread([this, request] {
        PingWorker(request);
        pingRunning.store(false);
    });
}

void NetworkManager::JoinPingThread()
{
    // Waits for as long as the worker still runs. The test is needed because joining a thread
    // object with no thread throws.
    if (pingThread.joinable())
        pingThread.join();
}

void NetworkManager::QueuePing(PingRequest* request)
{
    // The reference is taken before the request is handed on, so it stays alive for the worker or
    // the queue even if the caller releases its own.
    request->AddReference();
    // One worker runs at a time: a request that arrives meanwhile waits in the queue, and
    // otherwise it starts a worker of its own.
    if (pingRunning.load())
        pingQueue.push_back(request);
    else
        StartPingThread(request);
}
