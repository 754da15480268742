// The network manager's packet loop and the handlers of every message it takes.

#include "modules/network/multiplayer/connection_tester.h"
#include "modules/network/multiplayer/host_list_client.h"
#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"
#include "objects/message_catalogue.h"
#include "platform/packet/packet_message_ids.h"

using namespace MultiplayerEncoding;

namespace {

// The time an untimestamped state update carries, in seconds.
constexpr double UntimedStateSeconds = 0.0;

}  // namespace

// Tells whether an address is that of a configured service. A service without an IP or with the
// unassigned address matches nothing; otherwise two unset addresses would compare as equal.
bool NetworkManager::IsServiceAddress(const PeerAddress& address, const PeerAddress& service) const
{
    return service.HostOrderIp() != 0 && !service.IsUnassigned() && address == service;
}

// A running tester knows its server's address best; the stored testerAddress is used when there is
// no tester.
bool NetworkManager::IsTesterAddress(const PeerAddress& address) const
{
    return IsServiceAddress(address, tester != nullptr ? tester->ServerAddress() : testerAddress);
}

// A plain search of the hosts pinged for the current attempt. The list is emptied on an answer or
// a timeout, after which no address passes.
bool NetworkManager::WasPinged(const PeerAddress& address) const
{
    for (const PeerAddress& host : pingedHosts) {
        if (host == address)
            return true;
    }
    return false;
}

// ---- The update ---------------------------------------------------------------------------

void NetworkManager::Update()
{
    // The first packet is fetched before the timeout test but dispatched after it. Clearing
    // receivingEnabled leaves packets in the peer's queue and does not stop the rest of the
    // update.
    PacketRecord* packet = receivingEnabled != 0 ? peer->Receive() : nullptr;
    // The cast to a signed type keeps the difference correct when the start time lies ahead of the
    // present. The flag and the list are cleared before the broadcast, so the failure is reported
    // once and a late pong is ignored by OnPong.
    if (pendingHostReply != 0 &&
        static_cast<int64_t>(RealTimeNow()) - pendingHostReplySince > HostReplyTimeoutSeconds) {
        pendingHostReply = 0;
        pingedHosts.clear();
        NetworkLogError("None of the hosts answered the ping: the connection failed");
        Broadcast(ConnectionFailedMessage, ConnectResult::NoHostAnswered);
    }
    if (tester != nullptr)
        testResult = tester->Poll();
    // One ping runs at a time: the next request leaves the queue when pingRunning is no longer
    // set, and at most one is started per update.
    if (!pingQueue.empty() && !pingRunning.load()) {
        PingRequest* request = pingQueue.front();
        pingQueue.pop_front();
        StartPingThread(request);
    }
    // The packet is freed right after its dispatch, so handlers must copy what they want to keep.
    // The receiving flag is tested again for every packet, so a handler that clears it ends the
    // loop.
    while (packet != nullptr) {
        DispatchOne(*packet);
        peer->FreePacket(packet);
        packet = receivingEnabled != 0 ? peer->Receive() : nullptr;
    }
    if (peer->IsActive()) {
        const double now = RealTimeNow();
        // A rate of 20 sends once more than 0.05 seconds have passed since the last round. The
        // test for a positive rate comes first: zero turns sending off and must not reach the
        // division. Without players there is nobody to send to and the time is not advanced.
        if (sendRate > 0.0f && now > 1.0 / sendRate + lastSendTime && !players.empty()) {
            // The sender may change the lists: walk a copy.
            const std::vector<NetworkView*> views = synchronisedViews;
            for (NetworkView* view : views) {
                if (stateSender == nullptr || !GroupSends(view->GetGroup()))
                    continue;
                // The server offers every view of a sending group, with the unassigned address in
                // place of a single receiver. A client sends just the views owned by its own bound
                // address, and those to the server.
                if (IsServer())
                    stateSender(*this, *view, PeerAddress::Unassigned());
                else if (view->GetOwnerAddress() == peer->BoundAddress())
                    stateSender(*this, *view, serverAddress);
            }
            // Set to the present and not moved on by one interval, so a long pause is followed by
            // one round instead of a burst.
            lastSendTime = now;
        }
    }
    // Reached on every update, also when the peer is inactive or nothing was received.
    peer->EndFrame(0);
}

// Publishes the packet as currentPacket while its handler runs, because the handlers take no
// packet argument and read it from there. It is cleared before Update frees the packet, so that no
// stale pointer remains.
void NetworkManager::DispatchOne(const PacketRecord& packet)
{
    currentPacket = &packet;
    HostListClient* hostList = HostListClient::Get();
    // Packets from the host list server go to its own client and never reach the switch below,
    // whatever their id is.
    if (hostList != nullptr && packet.sender == hostList->ServerAddress()) {
        hostList->HandlePacket(packet);
    } else {
        DispatchPacket(packet.MessageId());
    }
    currentPacket = nullptr;
}

// ---- Dispatch -----------------------------------------------------------------------------

void NetworkManager::Fail(int32_t code, const char* what)
{
    NetworkLogError("%s (%s)", what, currentPacket->sender.ToText(true).c_str());
    Broadcast(ConnectionFailedMessage, code);
}

// Sends the current packet to its handler by the id given. Failures that need no more than a
// report go straight to Fail, with the message id as the code that listeners receive.
void NetworkManager::DispatchPacket(uint8_t messageId)
{
    if (currentPacket == nullptr)
        return;
    const PacketRecord& packet = *currentPacket;
    switch (messageId) {
    // Taken without any action; without this case the id would be logged as unhandled.
    case 1: break;
    case PacketMessageId::RemoteCall: RunRemoteCall(packet.data.data(), packet.Length(), packet.sender); break;
    case PacketMessageId::ConnectionAccepted: OnConnectionAccepted(); break;
    case PacketMessageId::ConnectionAttemptFailed: Fail(messageId, "The connection attempt failed"); break;
    case PacketMessageId::AlreadyConnected: Fail(messageId, "Already connected to this server"); break;
    case PacketMessageId::NewIncomingConnection: OnNewIncomingConnection(); break;
    case PacketMessageId::NoFreeIncomingConnections: Fail(messageId, "The server is full"); break;
    case PacketMessageId::DisconnectionNotification:
    case PacketMessageId::ConnectionLost: OnDisconnection(messageId); break;
    case PacketMessageId::IncompatibleVersion: Fail(messageId, "The server speaks another network version"); break;
    case PacketMessageId::ConnectionRefused: Fail(messageId, "The connection was refused"); break;
    case PacketMessageId::InvalidPassword:
        // The same id can come from the relay or from the game server, and the sender's address
        // tells which of them refused.
        Fail(messageId, IsServiceAddress(packet.sender, relayAddress) ? "The relay server refused the password"
                                                                       : "The server refused the password");
        break;
    case 26: NetworkLogError("Modified packet from %s", packet.sender.ToText(true).c_str()); break;
    case PacketMessageId::UnconnectedPong: OnPong(); break;
    case PacketMessageId::NatTargetNotConnected:
    case PacketMessageId::NatTargetUnresponsive:
    case PacketMessageId::NatConnectionToTargetLost: OnNatResult(messageId); break;
    case PacketMessageId::NatPunchthroughSucceeded: OnNatFinished(); break;
    case MultiplayerMessageId::StateUpdate:
    case MultiplayerMessageId::InitialState:
        // Wrapped from the first byte, with no id skipped: OnStateUpdate reads the id itself,
        // since a timestamp may stand before it. A relayed update reaches it with the stream
        // already placed on the inner id.
        workStream.Wrap(packet.data.data(), packet.data.size());
        OnStateUpdate(packet.sender);
        break;
    case MultiplayerMessageId::Welcome: OnWelcome(); break;
    case MultiplayerMessageId::RemoveBufferedCalls: OnRemoveBufferedCalls(); break;
    // The null argument marks a direct connection; a relayed hello passes the client's address
    // instead.
    case MultiplayerMessageId::Hello: AddPlayerForNewConnection(nullptr); break;
    case MultiplayerMessageId::FromRelayedClient: OnFromRelayedClient(); break;
    case MultiplayerMessageId::RelayRegistration: OnRelayAnswer(); break;
    default:
        NetworkLogError("Unhandled message %u from %s", messageId, packet.sender.ToText(true).c_str());
        break;
    }
}

// Takes the sender separately from the data, so that a relayed call can run under the address of
// the client who made it. The peer reports a failure as text, and an empty text means success.
void NetworkManager::RunRemoteCall(const uint8_t* data, uint32_t length, const PeerAddress& sender)
{
    const std::string error = peer->RunRemoteCall(data, length, sender);
    if (!error.empty())
        NetworkLogError("%s", error.c_str());
}

// Sends whatever the shared work stream holds, so the caller must reset and write it immediately
// before.
bool NetworkManager::SendWorkStream(const PeerAddress& target)
{
    PacketTarget to;
    to.address = target;
    return peer->Send(workStream, 1, PacketReliability::ReliableOrdered, 0, to, false);
}

// An accepted connection may lead to the NAT facilitator, the relay or the game server. The
// service cases are sorted out first and return; what is left is a peer on its way to a server,
// directly or through the relay, which now introduces itself.
void NetworkManager::OnConnectionAccepted()
{
    const PeerAddress sender = currentPacket->sender;
    const bool fromFacilitator = IsServiceAddress(sender, facilitatorAddress);
    const bool fromRelay = IsServiceAddress(sender, relayAddress);
    if (natEnabled != 0 && fromFacilitator && !IsServer()) {
        NetworkLog("Connected to the NAT facilitator at %s: opening a route to peer %s", sender.ToText(true).c_str(),
                   natTargetId.ToText().c_str());
        // The facilitator is only a step on the way: the connection to the target itself is opened
        // in OnNatFinished, once a route exists.
        if (!natPlugin.OpenRoute(natTargetId, sender))
            NetworkLogError("Failed to ask the NAT facilitator at %s for a route", sender.ToText(true).c_str());
        return;
    }
    if (fromFacilitator && IsServer()) {
        NetworkLog("Connected to the NAT facilitator at %s", sender.ToText(true).c_str());
        return;
    }
    if (fromRelay && IsServer()) {
        if (useRelay == 0) {
            NetworkLogError("Connected to the relay server at %s, but the relay is not in use", sender.ToText(true).c_str());
            return;
        }
        workStream.Reset();
        VersionMessage{MultiplayerMessageId::RelayRegistration, 1}.Write(workStream);
        if (!SendWorkStream(sender))
            NetworkLogError("Failed to register with the relay server at %s", sender.ToText(true).c_str());
        NetworkLog("Registering with the relay server at %s", sender.ToText(true).c_str());
        return;
    }
    workStream.Reset();
    if (useRelay != 0) {
        // The relay has to be told which server is wanted and with which password, since the
        // connection just accepted is the one to the relay. The server's address is left unchanged
        // in this branch.
        RelayConnectMessage connect;
        connect.serverAddress = serverAddress;
        connect.hasPassword = !serverPassword.empty();
        connect.password.assign(serverPassword.begin(), serverPassword.end());
        connect.natEnabled = natEnabled != 0;
        connect.Write(workStream);
        NetworkLog("Asking the relay to connect to %s", serverAddress.ToText(true).c_str());
    } else {
        VersionMessage{MultiplayerMessageId::Hello, 1}.Write(workStream);
        // The accepted address replaces the one asked for, because OnWelcome compares the sender
        // of the welcome with it.
        serverAddress = sender;
    }
    if (!SendWorkStream(sender))
        NetworkLogError("Failed to send the hello to %s", sender.ToText(true).c_str());
    NetworkLog("Connected to %s", sender.ToText(true).c_str());
}

void NetworkManager::OnNewIncomingConnection()
{
    const PeerAddress sender = currentPacket->sender;
    // Tested before the server check: the mere arrival of the tester's connection proves that this
    // peer can be reached, and a peer that is not a server would otherwise refuse it.
    if (IsTesterAddress(sender)) {
        NetworkLog("The connection tester reached this peer");
        if (tester != nullptr) {
            testResult = ConnectionTester::PublicReachable;
            tester->SetResult(ConnectionTester::PublicReachable);
        }
        return;
    }
    if (IsServer()) {
        NetworkLog("New connection from %s", sender.ToText(true).c_str());
        // No player is added yet; that happens when the hello arrives.
        return;
    }
    peer->CloseConnection(sender, true, 0, 3);
    NetworkLogError("Refused a connection from %s: this peer is not a server", sender.ToText(true).c_str());
}

// Sorts a lost connection by who was at the other end. The service addresses must be tested before
// the general cases, or losing a helper server would be taken for the loss of the game server or
// of a player.
void NetworkManager::OnDisconnection(uint8_t id)
{
    const PeerAddress sender = currentPacket->sender;
    if (IsServer() && (sender == hostListServerAddress || IsServiceAddress(sender, previousFacilitatorAddress)))
        return;
    if (IsTesterAddress(sender))
        return;
    // A server needs the facilitator so that new clients can reach it, so it tries to connect
    // again instead of giving up.
    if (IsServer() && IsServiceAddress(sender, facilitatorAddress)) {
        if (ConnectPeer(facilitatorAddress, std::string()))
            NetworkLog("Reconnecting to the NAT facilitator");
        else
            NetworkLogError("Failed to reconnect to the NAT facilitator at %s", facilitatorAddress.ToText(true).c_str());
        return;
    }
    if (IsServiceAddress(sender, relayAddress)) {
        NetworkLogFull("The relay server closed the connection (%u)", id);
        if (IsClient())
            Broadcast(DisconnectedFromServerMessage, id);
        return;
    }
    if (!IsServer()) {
        NetworkLog("The connection to %s ended (%u)", sender.ToText(true).c_str(), id);
        ResetAfterConnectionLoss(id);
        return;
    }
    // Logged before the removal, after which the address no longer leads to a player id.
    NetworkLog("Player %d at %s disconnected", PlayerIdOf(sender), sender.ToText(true).c_str());
    RemovePlayer(sender);
}

// The first answer from a pinged host decides which one to connect to. Clearing the flag and the
// list makes the answers of slower hosts end at the test below.
void NetworkManager::OnPong()
{
    const PeerAddress sender = currentPacket->sender;
    NetworkLog("Pong from %s", sender.ToText(true).c_str());
    if (pendingHostReply == 0)
        return;
    // Without this test a pong from an unrelated address could choose the server, which would then
    // be sent the password.
    if (!WasPinged(sender)) {
        NetworkLogError("Ignored a pong from %s, which was not pinged", sender.ToText(true).c_str());
        return;
    }
    pendingHostReply = 0;
    pingedHosts.clear();
    // The address without its port, because the port is passed separately.
    const std::string host = sender.ToText(false);
    ConnectToServer(host.c_str(), sender.port, serverPassword);
}

void NetworkManager::OnNatResult(uint8_t id)
{
    PacketBitStream stream(currentPacket->data.data(), currentPacket->data.size());
    stream.SkipBits(8);
    // This message carries a single bit after its id, while the other two carry the 64-bit id of
    // the target, so the bodies must be read differently. If the bit cannot be read, failed stays
    // false and nothing is broadcast.
    if (id == PacketMessageId::NatConnectionToTargetLost) {
        bool failed = false;
        stream.ReadBit(failed);
        NetworkLogError("NAT punch-through to the target failed (%s)", currentPacket->sender.ToText(true).c_str());
        if (failed)
            Broadcast(ConnectionFailedMessage, id);
        return;
    }
    uint64_t target = 0;
    ReadU64(stream, target);
    NetworkLogError("NAT punch-through to %llu failed (%s)", static_cast<unsigned long long>(target),
                    currentPacket->sender.ToText(true).c_str());
    Broadcast(ConnectionFailedMessage, id);
}

void NetworkManager::OnNatFinished()
{
    // The length is tested first because the second byte may be missing. A zero there means that
    // there is no route to use.
    if (currentPacket->Length() < 2 || currentPacket->data[1] == 0) {
        NetworkLog("NAT punch-through finished without a route");
        return;
    }
    // The route leads to the address this packet came from, so it becomes the server's address for
    // the connection below.
    serverAddress = currentPacket->sender;
    NetworkLog("NAT punch-through reached %s", serverAddress.ToText(true).c_str());
    // The host text is the address alone: with its port it would not resolve.
    const std::string host = serverAddress.ToText(false);
    if (!peer->Connect(host.c_str(), serverAddress.port, reinterpret_cast<const uint8_t*>(serverPassword.data()),
                       static_cast<uint32_t>(serverPassword.size()), 0, ConnectAttempts, ConnectAttemptIntervalMs))
        NetworkLogError("Failed to connect to %s after NAT punch-through", serverAddress.ToText(true).c_str());
}

// ---- Players joining ------------------------------------------------------------------------

void NetworkManager::AddPlayerForNewConnection(const PeerAddress* relayedAddress)
{
    if (!IsServer()) {
        NetworkLogError("Ignored a hello from %s: this peer is not a server", currentPacket->sender.ToText(true).c_str());
        return;
    }
    // For a relayed player the packet's sender is the relay, which all relayed players share, so
    // the client's own address has to identify the record.
    const PeerAddress playerAddress = relayedAddress != nullptr ? *relayedAddress : currentPacket->sender;
    // One record per address: a second hello would leave a record that RemovePlayer never finds.
    if (FindPlayerByAddress(playerAddress) != nullptr) {
        NetworkLog("Ignored a second hello from %s", playerAddress.ToText(true).c_str());
        return;
    }
    // A relayed hello was already read by OnFromRelayedClient. The version is logged and does not
    // decide whether the player is admitted.
    if (relayedAddress == nullptr) {
        workStream.Wrap(currentPacket->data.data(), currentPacket->data.size());
        workStream.SkipBits(8);
        VersionMessage hello{MultiplayerMessageId::Hello, 0};
        hello.Read(workStream);
        NetworkLogFull("Hello version %u", hello.version);
    }
    NetworkPlayerRecord record;
    record.playerId = ++playerCounter;
    record.scopeSlot = AllocateScopeSlot();
    record.peerIdText = currentPacket->senderId.ToText();
    record.address = playerAddress;
    // The stream may still wrap the received hello, so it is reset before the welcome is built in
    // it.
    workStream.Reset();
    if (relayedAddress != nullptr) {
        record.relayed = 1;
        NetworkLog("Player %d connects through the relay from %s", record.playerId, playerAddress.ToText(true).c_str());
        // The header must stand before the welcome: the relay reads from it which client the rest
        // is meant for.
        RelayHeader{MultiplayerMessageId::RelayToClient, playerAddress}.Write(workStream);
    }
    players.push_back(record);

    WelcomeMessage welcome;
    welcome.serverPlayerId = ownPlayerId;
    welcome.newPlayerId = record.playerId;
    welcome.batchSize = allocator.BatchSize();
    // Division rounded up, so that the batches cover the wanted number of ids: with 100 ids ahead
    // and batches of 50 it gives 99 / 50 + 1 = 2, and with 120 it gives 119 / 50 + 1 = 3.
    const int32_t batchCount = (minimumViewIdsAhead - 1) / allocator.BatchSize() + 1;
    for (int32_t i = 0; i < batchCount; ++i)
        welcome.batches.push_back(allocator.AddBatchOwner(record.playerId));
    welcome.Write(workStream);
    NetworkLogFull("Sending %d view-id batches of %d to player %d", batchCount, allocator.BatchSize(), record.playerId);
    // Sent to the packet's sender and not to the record's address: for a relayed player that is
    // the relay, the one directly connected.
    if (SendWorkStream(currentPacket->sender))
        NetworkLog("Welcomed player %d", record.playerId);
    else
        NetworkLogError("Failed to send the welcome to player %d", record.playerId);
    // Must follow the welcome. Both travel in order on the same channel, so the new player knows
    // its id and its server before the first buffered call arrives.
    SendBufferedCalls(record);
    Broadcast(PlayerConnectedMessage, record.playerId);
}

// Turns this peer into a connected client. The sender is checked and the message read completely
// before anything changes, so a refused or malformed welcome leaves the present state alone.
void NetworkManager::OnWelcome()
{
    const PeerAddress sender = currentPacket->sender;
    const PeerAddress& expected = useRelay != 0 ? relayAddress : serverAddress;
    // An unassigned address is refused first, so a peer that is not connecting to a server accepts
    // no welcome at all.
    if (expected.IsUnassigned() || sender != expected) {
        NetworkLogError("Refused a welcome from %s: it is not the server this peer connects to",
                        sender.ToText(true).c_str());
        return;
    }
    workStream.Wrap(currentPacket->data.data(), currentPacket->data.size());
    workStream.SkipBits(8);
    WelcomeMessage welcome;
    if (!welcome.Read(workStream)) {
        NetworkLogError("Malformed welcome from %s", sender.ToText(true).c_str());
        return;
    }
    // The reset comes before the batches are added, so that ids from an earlier session do not mix
    // with the new ones.
    allocator.Reset(welcome.batchSize, minimumViewIdsAhead, welcome.serverPlayerId, welcome.newPlayerId);
    for (int32_t batch : welcome.batches)
        allocator.AddReceivedBatch(batch);
    ownPlayerId = welcome.newPlayerId;
    // A client's table holds a single record, that of the server, so calls and look-ups work on it
    // as they do on a server's table.
    players.clear();
    NetworkPlayerRecord server;
    server.playerId = welcome.serverPlayerId;
    server.scopeSlot = 0;
    server.address = sender;
    server.peerIdText = currentPacket->senderId.ToText();
    players.push_back(server);
    peerType = NetworkPeerType::Client;
    // All 32 bits are set, so a new connection starts with sending enabled for every group.
    groupSendMask = ~0u;
    // From here on packets from the server arrive with the relay as their sender, and
    // OnDestroyCall compares that sender with serverAddress.
    if (useRelay != 0)
        serverAddress = relayAddress;
    // Broadcast last, when the id, the player table and the peer type are in place for the
    // listeners that use them.
    Broadcast(ConnectedToServerMessage);
    NetworkLog("Connected as player %d", ownPlayerId);
}

// ---- The relay ------------------------------------------------------------------------------

void NetworkManager::OnFromRelayedClient()
{
    const PacketRecord& packet = *currentPacket;
    // Only the relay this server registered with may speak for relayed clients.
    if (!IsServer() || useRelay == 0 || !IsServiceAddress(packet.sender, relayAddress)) {
        NetworkLogError("Refused a relayed message from %s: it is not the relay server", packet.sender.ToText(true).c_str());
        return;
    }
    workStream.Wrap(packet.data.data(), packet.data.size());
    workStream.SkipBits(8);
    RelayHeader header;
    uint8_t inner = 0;
    // InnerMessageId looks at the raw bytes and leaves the work stream alone, so the stream still
    // stands right behind the header, where the cases below go on reading.
    if (!header.Read(workStream) ||
        !InnerMessageId(packet.data.data(), packet.Length(), MultiplayerMessageId::RelayedInnerOffset, inner)) {
        NetworkLogError("Relayed message from %s too short for its inner id", packet.sender.ToText(true).c_str());
        return;
    }
    const PeerAddress client = header.address;
    switch (inner) {
    case PacketMessageId::RemoteCall:
        // Cuts off the relay's wrapping and names the client as the sender, so ownership checks
        // and forwarding treat the call like one that came directly.
        RunRemoteCall(packet.data.data() + MultiplayerMessageId::RelayedInnerOffset,
                      packet.Length() - MultiplayerMessageId::RelayedInnerOffset, client);
        break;
    case PacketMessageId::DisconnectionNotification:
        NetworkLog("Relayed player %d at %s disconnected", PlayerIdOf(client), client.ToText(true).c_str());
        RemovePlayer(client);
        break;
    case MultiplayerMessageId::StateUpdate:
    case MultiplayerMessageId::InitialState:
        NetworkLogFull("Relayed state from %s", client.ToText(true).c_str());
        OnStateUpdate(client);
        break;
    case MultiplayerMessageId::Hello: {
        // Steps over the inner message id, which a direct hello has as its first byte.
        workStream.SkipBits(8);
        VersionMessage hello{MultiplayerMessageId::Hello, 0};
        hello.Read(workStream);
        NetworkLogFull("Relayed hello version %u", hello.version);
        AddPlayerForNewConnection(&client);
        break;
    }
    default:
        NetworkLogError("Unhandled relayed message %u from %s", inner, packet.sender.ToText(true).c_str());
        break;
    }
}

// The answer to the registration sent in OnConnectionAccepted. A server behind the relay announces
// that it is initialised from here, with a code that tells whether it was given a public port.
void NetworkManager::OnRelayAnswer()
{
    const PeerAddress sender = currentPacket->sender;
    if (!IsServiceAddress(sender, relayAddress)) {
        NetworkLogError("Refused a relay answer from %s: it is not the relay server", sender.ToText(true).c_str());
        return;
    }
    workStream.Wrap(currentPacket->data.data(), currentPacket->data.size());
    workStream.SkipBits(8);
    RelayAnswerMessage answer;
    if (!answer.Read(workStream)) {
        NetworkLogError("Malformed relay answer from %s", sender.ToText(true).c_str());
        return;
    }
    if (answer.publicPort != 0) {
        relayedPort = answer.publicPort;
        NetworkLogFull("The relay serves this server on port %u", relayedPort);
        Broadcast(ServerInitializedMessage, -2);
    } else {
        NetworkLogFull("The relay gave this server no port");
        Broadcast(ServerInitializedMessage, -1);
    }
}

// Expects the work stream to stand on a message id. It reads the optional timestamp and the view
// id, checks that the sender may set this view, and leaves the rest of the stream to the view.
void NetworkManager::OnStateUpdate(const PeerAddress& sender)
{
    uint8_t id = 0;
    double timestamp = UntimedStateSeconds;
    if (!ReadU8(workStream, id)) {
        NetworkLogError("Empty state update from %s", sender.ToText(true).c_str());
        return;
    }
    // A timestamped packet has the timestamp id, a 64-bit time and then the real id, which
    // overwrites the first one. The time is converted from clock units to seconds.
    if (id == PacketMessageId::Timestamp) {
        uint64_t time = 0;
        if (!ReadU64(workStream, time) || !ReadU8(workStream, id)) {
            NetworkLogError("Truncated state update from %s", sender.ToText(true).c_str());
            return;
        }
        timestamp = static_cast<double>(time) / ClockUnitsPerSecond;
    }
    NetworkViewId viewId;
    if (!viewId.Read(workStream)) {
        NetworkLogError("State update without a view id from %s", sender.ToText(true).c_str());
        return;
    }
    const int32_t senderPlayer = PlayerIdOf(sender);
    NetworkView* view = FindView(viewId);
    // Dropped without an error, because an update may still be on its way when its view has
    // already been destroyed.
    if (view == nullptr)
        return;
    if (!AcceptsGroupFrom(sender, view->GetGroup())) {
        NetworkLog("State of view %s in group %d from %s is not received", viewId.ToText().c_str(), view->GetGroup(),
                   sender.ToText(true).c_str());
        return;
    }
    // A server takes a view's state only from the player who owns the view.
    if (IsServer() && (senderPlayer == -1 || allocator.OwnerOf(viewId) != senderPlayer)) {
        NetworkLogError("Refused state for view %s from %s, which does not own it", viewId.ToText().c_str(),
                        sender.ToText(true).c_str());
        return;
    }
    if (IsClient()) {
        // An owner address that is set marks the view as this client's own; taking the server's
        // state would overwrite what the client itself is sending.
        if (view->GetOwnerAddress().HostOrderIp() != 0 && !view->GetOwnerAddress().IsUnassigned()) {
            NetworkLogError("Refused state for view %s, which this client owns", viewId.ToText().c_str());
            return;
        }
        const PeerAddress& expected = useRelay != 0 ? relayAddress : serverAddress;
        if (sender != expected) {
            NetworkLogError("Refused state for view %s from %s, which is not the server", viewId.ToText().c_str(),
                            sender.ToText(true).c_str());
            return;
        }
    }
    // The stream now stands right behind the view id. The message id goes along so that the view
    // can tell an initial state from an ordinary update.
    view->UnpackState(workStream, id, NetworkView::MessageInfo{timestamp, senderPlayer, viewId});
}
