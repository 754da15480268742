/*
 * Takes hosts through their life between the caller's thread and the worker, and routes sends,
 * receives and connects to the right host. AddHost puts a host in the table and posts it to the
 * worker; SyncHosts takes the answers back, makes an added host active or destroys a removed one,
 * and posts again what the queue refused. AddHost, RemoveHost and both receive calls run
 * SyncHosts, so adds and removes complete only while the caller keeps making such calls. A
 * connection attempt or a disconnect reaches the worker as a change of slot state, not through the
 * request queue.
 */
#include "modules/network/transport/net_transport.h"

#include <sys/socket.h>

#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_discovery.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_websocket_host.h"
#include "modules/network/transport/udp_socket.h"

// Closes the gap by shifting the later hosts down, so the order in which Receive takes turns is
// kept. A host that is not listed changes nothing and gives false, which lets SyncHosts take a
// host off the active list without first asking whether it is there.
bool NetTransport::HostList::Remove(NetHost* host)
{
    const int32_t index = IndexOf(host);
    if (index < 0)
        return false;
    for (uint32_t i = static_cast<uint32_t>(index) + 1; i < count; ++i)
        items[i - 1] = items[i];
    --count;
    return true;
}

int32_t NetTransport::HostList::IndexOf(const NetHost* host) const
{
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i] == host)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// ---- Construction ---------------------------------------------------------------------------

NetTransport::NetTransport(const NetGlobalConfig& config)
    : globalConfig(config), incomingPool(sizeof(NetPacketBuffer) + config.maxPacketSize, config.maxReceivePerTick),
      messageBufferPool(sizeof(NetPacketBuffer) + config.maxPacketSize, config.maxSendPool),
      packetPool(sizeof(NetPacketBuffer) + config.maxPacketSize, config.maxSendPool), worker(config)
{
    // POSIX sockets need no library start-up.
    started = true;
    worker.Start();
    broadcastCount = ListBroadcastAddresses(broadcastAddresses, MaxBroadcastAddresses);
}

NetTransport::~NetTransport()
{
    // The worker stops before anything is freed, so hosts in any state can be destroyed here
    // without posting a removal and waiting for its answer.
    worker.Stop();
    pendingAdd.count = 0;
    pendingRemove.count = 0;
    activeHosts.count = 0;
    receiveCursor = nullptr;
    // Answers the worker still holds name hosts of the table; they are freed with it.
    NetHost* answered = nullptr;
    while (worker.TakeResult(answered)) {
    }
    // Emptied entries stay within hostTableSize, so the walk reaches pending, active and posted
    // hosts alike and skips the gaps.
    for (uint32_t id = 0; id < hostTableSize; ++id) {
        if (hosts[id] != nullptr)
            DestroyHost(hosts[id]);
    }
    // The worker has ended: the host's context is destroyed from here.
    if (webSocket != nullptr)
        DeleteLabelled(webSocket, Label80);
    webSocket = nullptr;
    if (discovery != nullptr) {
        UdpSocket::Destroy(discovery->socket);
        if (discovery->packet != nullptr)
            MemFree(discovery->packet, Label80);
        DeleteLabelled(discovery, Label80);
    }
    started = false;
}

// Clears the cursor and the table entry first, so that neither Receive nor a lookup by id can
// reach the freed host. Taking the host off the lists is left to the caller: RemoveHost drops it
// from pendingAdd, and a host whose removal was posted has already left the active list.
void NetTransport::DestroyHost(NetHost* host)
{
    if (receiveCursor == host)
        receiveCursor = nullptr;
    if (host->hostId >= 0 && static_cast<uint32_t>(host->hostId) < hostTableSize)
        hosts[host->hostId] = nullptr;
    NetHost::Destroy(host);
}

// The quiet lookup: an empty entry or an id outside the table, WebSocketHostId included, gives
// null without a report.
NetHost* NetTransport::Host(int32_t hostId) const
{
    if (hostId < 0 || static_cast<uint32_t>(hostId) >= hostTableSize)
        return nullptr;
    return hosts[hostId];
}

// ---- Hosts ----------------------------------------------------------------------------------

bool NetTransport::Post(NetHost* host)
{
    if (!worker.PostRequest(host))
        return false;
    // SyncHosts counts this down once per answer and leaves the worker active while it is above
    // zero.
    ++awaitingAnswers;
    return true;
}

int32_t NetTransport::NotSupported(int32_t hostId, const char* address, uint16_t port, int32_t extraA, int32_t extraB,
                                   const void* options)
{
    (void)options;
    ReportAt(FormatString("The operation is not supported (host %d, address %s, port %u, values %d and %d)", hostId,
                          address != nullptr ? address : "any", port, extraA, extraB)
                 .c_str(),
             ReportMode::Error);
    return 0;
}

int32_t NetTransport::AddHost(const NetTopology& topology, const char* address, uint16_t port, int32_t extraA,
                              int32_t extraB)
{
    SyncHosts();
    if (!ValidateTopology(topology, globalConfig))
        return -1;
    // The first gap is reused, so ids come back: with 0, 1 and 2 in use and 1 then removed, the
    // next host gets 1. Without a gap the search ends at hostTableSize and the table grows by one,
    // until all 16 entries are filled.
    uint32_t entry = 0;
    while (entry < hostTableSize && hosts[entry] != nullptr)
        ++entry;
    if (entry == MaxHosts) {
        ReportAt(FormatString("A transport holds at most %u hosts", MaxHosts).c_str(), ReportMode::Error);
        return -1;
    }
    NetHost* host = NetHost::Create(topology, NetHostPools{incomingPool, messageBufferPool, packetPool}, address, port);
    if (host == nullptr)
        return -1;
    if (extraA != 0 || extraB != 0) {
        NetHost::Destroy(host);
        NotSupported(-1, address, port, extraA, extraB, nullptr);
        return -1;
    }
    // SyncHosts reads this state when the answer arrives and makes the host active only from
    // AddRequested. If the queue refuses the host, the state becomes PendingAdd below, which tells
    // RemoveHost that the worker has not taken it.
    host->SetAddState(NetHostAddState::AddRequested);
    host->hostId = static_cast<int32_t>(entry);
    hosts[entry] = host;
    if (entry == hostTableSize)
        ++hostTableSize;
    // With no active host, SyncHosts may have deactivated the worker, so a request accepted in
    // that condition also has to wake it.
    const bool wasIdle = activeHosts.count == 0;
    if (!Post(host)) {
        host->SetAddState(NetHostAddState::PendingAdd);
        pendingAdd.Append(host);
    } else if (wasIdle) {
        worker.Wake();
    }
    // This may already take the new host's answer, and it gives a refused host a second try at
    // once.
    SyncHosts();
    return host->hostId;
}

// RemoveHost uses this instead of CheckHostId because it must still see a host marked as removed,
// to choose the case by its state.
NetHost* NetTransport::TableEntryOrReport(int32_t hostId) const
{
    if (hostId < 0 || static_cast<uint32_t>(hostId) >= hostTableSize) {
        ReportAt(FormatString("Host %d is beyond the host table of %u entries", hostId, hostTableSize).c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    if (hosts[hostId] == nullptr)
        ReportAt(FormatString("Host %d is an empty entry", hostId).c_str(), ReportMode::Error);
    return hosts[hostId];
}

bool NetTransport::CheckHostId(int32_t hostId, bool webSocketServes)
{
    // The value 65534 lies beyond the 16 table entries, so it is settled before the table lookup,
    // which would report it as out of range. The flag webSocketServes says whether the calling
    // operation exists for that host.
    if (hostId == WebSocketHostId) {
        if (webSocket == nullptr) {
            ReportAt("Host 0xFFFE names the WebSocket host, and this transport has none", ReportMode::Error);
            return false;
        }
        if (!webSocketServes) {
            ReportAt("The WebSocket host offers only send, receive, disconnect and remove", ReportMode::Error);
            return false;
        }
        return true;
    }
    NetHost* host = TableEntryOrReport(hostId);
    if (host == nullptr)
        return false;
    // A host keeps its table entry until the worker answers its removal, so a filled entry alone
    // does not make the id usable.
    if (host->removed) {
        ReportAt(FormatString("Host %d is being removed", hostId).c_str(), ReportMode::Error);
        return false;
    }
    return true;
}

bool NetTransport::RemoveHost(int32_t hostId)
{
    // The answer taken here can turn AddRequested into Active, or complete an earlier removal,
    // before the state selects a case below.
    SyncHosts();
    if (hostId == WebSocketHostId && webSocket != nullptr) {
        RemoveWebSocketHost();
        return true;
    }
    NetHost* host = TableEntryOrReport(hostId);
    if (host == nullptr)
        return false;
    switch (host->AddState()) {
    case NetHostAddState::PendingAdd:
        // The queue has not accepted this host, so no answer is outstanding and it can be
        // destroyed at once.
        pendingAdd.Remove(host);
        DestroyHost(host);
        return true;
    case NetHostAddState::AddRequested:
        // The worker still owes the answer to the add, so the removal is parked and SyncHosts
        // posts it once the host has become Active. Meanwhile the flag makes CheckHostId refuse
        // the host, and a second removal in this state falls through to the warning.
        if (!host->removed) {
            host->removed = true;
            pendingRemove.Append(host);
            return true;
        }
        [[fallthrough]];
    case NetHostAddState::RemoveRequested:
        host->removed = true;
        ReportAt(FormatString("Host %d is already being removed", hostId).c_str(), ReportMode::Warning);
        return false;
    case NetHostAddState::Active:
        // The host leaves the active list at once, so Receive stops asking it, while its table
        // entry stays until the answer comes. If the queue refuses the request, the state goes
        // back to Active and pendingRemove holds the host for SyncHosts to try again.
        host->SetAddState(NetHostAddState::RemoveRequested);
        activeHosts.Remove(host);
        if (receiveCursor == host)
            receiveCursor = nullptr;
        host->removed = true;
        if (!Post(host)) {
            host->SetAddState(NetHostAddState::Active);
            pendingRemove.Append(host);
        }
        return true;
    }
    return false;
}

bool NetTransport::SyncHosts()
{
    // An answer carries only the host, so the host's state tells which request it belongs to. Just
    // one is taken per call; with three hosts posted, it takes at least three calls to see them
    // all active.
    NetHost* answered = nullptr;
    if (worker.TakeResult(answered)) {
        --awaitingAnswers;
        if (answered->AddState() == NetHostAddState::AddRequested) {
            answered->SetAddState(NetHostAddState::Active);
            activeHosts.Append(answered);
        } else if (answered->AddState() == NetHostAddState::RemoveRequested) {
            DestroyHost(answered);
        }
    }
    // A host posted and not yet answered keeps the worker active: deactivating it then would
    // leave the request unread.
    if (activeHosts.count == 0 && pendingAdd.count == 0 && pendingRemove.count == 0 && awaitingAnswers == 0 &&
        webSocket == nullptr) {
        worker.Deactivate();
        return false;
    }
    // The index moves only past a host that stays: once the host at 0 is posted and removed, the
    // next one has shifted down to 0.
    for (uint32_t i = 0; i < pendingAdd.count;) {
        NetHost* host = pendingAdd.items[i];
        if (Post(host)) {
            host->SetAddState(NetHostAddState::AddRequested);
            pendingAdd.Remove(host);
        } else {
            ++i;
        }
    }
    for (uint32_t i = 0; i < pendingRemove.count;) {
        NetHost* host = pendingRemove.items[i];
        // The answer to the add must come first. If the state became RemoveRequested now, that
        // answer would be read as the end of the removal, and the host would be destroyed while
        // the worker still had a request for it.
        if (host->AddState() == NetHostAddState::AddRequested) {
            ++i;
            continue;
        }
        // A host still listed as active leaves the list before the worker is asked.
        activeHosts.Remove(host);
        if (receiveCursor == host)
            receiveCursor = nullptr;
        // From here on, an answer naming this host leads to its destruction. A refused post
        // restores Active, and the host stays in pendingRemove for the next call; being off the
        // active list, it gets no more turns in Receive.
        host->SetAddState(NetHostAddState::RemoveRequested);
        if (Post(host)) {
            pendingRemove.Remove(host);
        } else {
            host->SetAddState(NetHostAddState::Active);
            ++i;
        }
    }
    return true;
}

// ---- Messages -------------------------------------------------------------------------------

namespace {

// The length checks that every send shares.
bool CheckSendLength(int32_t length, NetError* error)
{
    // Lengths from 1 to 65527 pass: 65528 gives MessageTooLong, while 0 and negative lengths give
    // BadMessage.
    if (length > NetTransport::MaxSendLength) {
        ReportAt(FormatString("A message of %d bytes is longer than the largest, %d bytes", length,
                              NetTransport::MaxSendLength)
                     .c_str(),
                 ReportMode::Error);
        *error = NetError::MessageTooLong;
        return false;
    }
    if (length <= 0) {
        ReportAt(FormatString("A message of %d bytes cannot be sent", length).c_str(), ReportMode::Error);
        *error = NetError::BadMessage;
        return false;
    }
    return true;
}

}  // namespace

bool NetTransport::Send(int32_t hostId, int32_t connectionId, int32_t channelId, const void* bytes, int32_t length,
                        NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, true)) {
        *error = NetError::WrongHost;
        return false;
    }
    if (!CheckSendLength(length, error))
        return false;
    // CheckHostId has established that the WebSocket host exists or that the table entry is
    // filled, so either pointer can be used without another test.
    const bool sent = hostId == WebSocketHostId ? webSocket->Send(connectionId, channelId, bytes, length, error)
                                                : hosts[hostId]->Send(connectionId, channelId, bytes, length, error);
    if (!sent)
        return false;
    // Counts only messages the host accepted; refused ones and those sent by SendSharedMessage are
    // not included.
    ++sentMessages;
    return true;
}

bool NetTransport::PrepareSharedMessage(int32_t hostId, int32_t channelId, const void* bytes, int32_t length,
                                        NetError* error)
{
    *error = NetError::Ok;
    // Passing false refuses WebSocketHostId, so hostId is a table index from here on. The host
    // keeps the payload, which is why SendSharedMessage, called once for each connection, and the
    // closing ReleaseSharedMessage take no bytes.
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    if (!CheckSendLength(length, error))
        return false;
    return hosts[hostId]->PrepareSharedMessage(channelId, bytes, length, error);
}

bool NetTransport::SendSharedMessage(int32_t hostId, int32_t connectionId, NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    return hosts[hostId]->SendSharedMessage(connectionId, error);
}

bool NetTransport::ReleaseSharedMessage(int32_t hostId, NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    return hosts[hostId]->ReleaseSharedMessage(error);
}

NetEventKind NetTransport::ReceiveFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId, void* buffer,
                                           int32_t bufferSize, int32_t* receivedSize, NetError* error)
{
    // This runs before the check because the answer it takes may destroy the very host asked for.
    // Its result is ignored, so a wrong id is reported even when nothing is running. The turn
    // order of Receive is not touched by this call.
    SyncHosts();
    if (!CheckHostId(hostId, true)) {
        *error = NetError::WrongHost;
        return NetEventKind::Nothing;
    }
    if (hostId == WebSocketHostId)
        return webSocket->Receive(connectionId, channelId, buffer, bufferSize, receivedSize, error);
    return hosts[hostId]->Receive(connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

NetEventKind NetTransport::Receive(int32_t* hostId, int32_t* connectionId, int32_t* channelId, void* buffer,
                                   int32_t bufferSize, int32_t* receivedSize, NetError* error)
{
    if (!SyncHosts())
        return NetEventKind::Nothing;
    // The WebSocket host takes its turn after the active hosts, at index count.
    const uint32_t turns = activeHosts.count + (webSocket != nullptr ? 1u : 0u);
    int32_t start = receiveCursor != nullptr ? activeHosts.IndexOf(receiveCursor) : 0;
    if (receiveWebSocketNext && webSocket != nullptr)
        start = static_cast<int32_t>(activeHosts.count);
    // IndexOf gives -1 for a cursor that is not on the active list, and the round then begins at
    // index 0.
    const uint32_t first = start < 0 ? 0 : static_cast<uint32_t>(start);
    for (uint32_t step = 0; step < turns; ++step) {
        const uint32_t index = (first + step) % turns;
        const bool isWebSocket = index == activeHosts.count;
        const NetEventKind kind =
            isWebSocket ? webSocket->Receive(connectionId, channelId, buffer, bufferSize, receivedSize, error)
                        : activeHosts.items[index]->Receive(connectionId, channelId, buffer, bufferSize, receivedSize,
                                                            error);
        if (kind == NetEventKind::Nothing)
            continue;
        *hostId = isWebSocket ? WebSocketHostId : activeHosts.items[index]->hostId;
        // The next call starts one past the host that delivered, so a busy host cannot starve the
        // others. After the last active host the turn goes to the WebSocket host if there is one,
        // and after that a null cursor leads back to index 0. A round without an event leaves both
        // fields as they were.
        receiveCursor = index + 1 < activeHosts.count ? activeHosts.items[index + 1] : nullptr;
        receiveWebSocketNext = index + 1 == activeHosts.count && webSocket != nullptr;
        return kind;
    }
    return NetEventKind::Nothing;
}

// ---- Connections ----------------------------------------------------------------------------

namespace {

// Publishes a reserved slot as connecting; the worker sends its first request.
int32_t StartConnecting(NetHost& host, uint16_t slotId)
{
    // The peer address and its length must be complete before this store, since the worker may use
    // them as soon as it sees Connecting.
    host.Slot(slotId).SetState(NetSlotState::Connecting);
    return slotId;
}

}  // namespace

int32_t NetTransport::Connect(int32_t hostId, const char* address, uint16_t port, int32_t slotId, NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return 0;
    }
    NetHost& host = *Host(hostId);
    if (address == nullptr || address[0] == '\0') {
        ReportAt("A connect needs an address text", ReportMode::Error);
        *error = NetError::WrongOperation;
        return 0;
    }
    // Slot 0 means that none could be reserved. Disconnect and the statistics calls refuse 0 as a
    // connection id, so callers can take a returned 0 as failure.
    const uint16_t slot = host.ReserveConnection(slotId, error);
    if (slot == 0)
        return 0;
    NetConnection& connection = host.Engine().Connection(slot);
    const int32_t length = ResolveNumericAddress(address, port, &connection.peerAddress,
                                                 sizeof(connection.peerAddress), host.Engine().Family());
    if (length <= 0) {
        // The slot is reserved but not yet Connecting, so it can be given back here; without this,
        // each address that fails to resolve would use up a slot.
        host.Slot(slot).SetState(NetSlotState::Free);
        ReportAt(FormatString("The address %s port %u cannot be reached from host %d", address, port, hostId).c_str(),
                 ReportMode::Error);
        *error = NetError::WrongOperation;
        return 0;
    }
    connection.peerAddressLength = static_cast<uint32_t>(length);
    return StartConnecting(host, slot);
}

int32_t NetTransport::ConnectEndPoint(int32_t hostId, const void* address, int32_t length, int32_t slotId,
                                      NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return 0;
    }
    NetHost& host = *Host(hostId);
    // The family stays 0 when the address is null or shorter than two bytes, and the test below
    // then refuses it. Copying the bytes avoids reading a caller's buffer that may not be aligned
    // for a uint16_t.
    uint16_t family = 0;
    if (address != nullptr && length >= static_cast<int32_t>(sizeof(family)))
        std::memcpy(&family, address, sizeof(family));
    if (address == nullptr || length <= 0 || static_cast<uint32_t>(length) > sizeof(sockaddr_storage) ||
        (family != AF_INET && family != AF_INET6)) {
        ReportAt(FormatString("A connect end point of family %u and length %d is neither IPv4 nor IPv6", family,
                              length)
                     .c_str(),
                 ReportMode::Error);
        *error = NetError::WrongOperation;
        return 0;
    }
    // A slot is reserved only after the end point has passed its checks, so the refusals above
    // have nothing to undo.
    const uint16_t slot = host.ReserveConnection(slotId, error);
    if (slot == 0)
        return 0;
    NetConnection& connection = host.Engine().Connection(slot);
    // An address shorter than the field would otherwise leave bytes of earlier contents behind it:
    // a 16-byte IPv4 address fills only the start, and the rest stays zero.
    std::memset(&connection.peerAddress, 0, sizeof(connection.peerAddress));
    std::memcpy(&connection.peerAddress, address, static_cast<size_t>(length));
    connection.peerAddressLength = static_cast<uint32_t>(length);
    return StartConnecting(host, slot);
}

bool NetTransport::Disconnect(int32_t hostId, int32_t connectionId, NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, true)) {
        *error = NetError::WrongHost;
        return false;
    }
    if (hostId == WebSocketHostId)
        return webSocket->Disconnect(connectionId, error);
    if (Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    NetHost& host = *Host(hostId);
    // The id is checked against the range before Slot is called with it. Since a successful call
    // moves the slot on to DisconnectRequested, repeating it for the same connection ends here
    // with WrongConnection.
    if (connectionId <= 0 || static_cast<uint32_t>(connectionId) >= host.SlotCount() ||
        host.Slot(connectionId).State() != NetSlotState::ConnectedReported) {
        ReportAt(FormatString("Connection %d of host %d is not connected", connectionId, hostId).c_str(),
                 ReportMode::Error);
        *error = NetError::WrongConnection;
        return false;
    }
    host.Slot(connectionId).SetState(NetSlotState::DisconnectRequested);
    return true;
}

// ---- Connection statistics ------------------------------------------------------------------

const NetConnection* NetTransport::ConnectedOrError(int32_t hostId, int32_t connectionId, NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return nullptr;
    }
    NetHost& host = *Host(hostId);
    // The same condition as in Disconnect, but without a report: for a slot that is not connected,
    // the caller learns of it from the error alone.
    if (connectionId <= 0 || static_cast<uint32_t>(connectionId) >= host.SlotCount() ||
        host.Slot(connectionId).State() != NetSlotState::ConnectedReported) {
        *error = NetError::WrongConnection;
        return nullptr;
    }
    return &host.Engine().Connection(static_cast<uint16_t>(connectionId));
}

// A failed check also gives 0, so a caller has to look at the error to tell it from a measured
// value.
uint32_t NetTransport::GetRoundTrip(int32_t hostId, int32_t connectionId, NetError* error)
{
    const NetConnection* connection = ConnectedOrError(hostId, connectionId, error);
    return connection != nullptr ? connection->smoothedRtt : 0;
}

uint32_t NetTransport::GetLostPackets(int32_t hostId, int32_t connectionId, NetError* error)
{
    const NetConnection* connection = ConnectedOrError(hostId, connectionId, error);
    return connection != nullptr ? connection->lostTotal : 0;
}

uint32_t NetTransport::GetOutgoingRate(int32_t hostId, int32_t connectionId, NetError* error)
{
    const NetConnection* connection = ConnectedOrError(hostId, connectionId, error);
    if (connection == nullptr)
        return 0;
    // ConnectedOrError has already established that the host and slot exist, so they are reached
    // here without further tests. The count covers one ping interval and is scaled to a second: 30
    // packets in 500 ms give 60. The division rounds down, and an interval of 0 gives 0 instead of
    // dividing by zero.
    const uint32_t period = Host(hostId)->Slot(connectionId).config->config.pingInterval;
    return period != 0 ? connection->sentLastPeriod * 1000u / period : 0;
}

uint32_t NetTransport::GetIncomingRate(int32_t hostId, int32_t connectionId, NetError* error)
{
    const NetConnection* connection = ConnectedOrError(hostId, connectionId, error);
    if (connection == nullptr)
        return 0;
    // Scaled as in GetOutgoingRate: 45 packets received over 1500 ms give 30 a second.
    const uint32_t period = Host(hostId)->Slot(connectionId).config->config.pingInterval;
    return period != 0 ? connection->receivedLastPeriod * 1000u / period : 0;
}

uint32_t NetTransport::GetRemoteDelay(int32_t hostId, int32_t connectionId, uint32_t peerClock, NetError* error)
{
    const NetConnection* connection = ConnectedOrError(hostId, connectionId, error);
    if (connection == nullptr)
        return 0;
    // Without a sample there is no clock offset to convert peerClock with, so the query fails
    // instead of answering with a meaningless delay.
    if (!connection->hasRttSample) {
        ReportAt(FormatString("Connection %d of host %d has no round-trip sample yet", connectionId, hostId).c_str(),
                 ReportMode::Error);
        *error = NetError::WrongOperation;
        return 0;
    }
    // Where our clock stood when the peer's showed peerClock.
    const uint32_t localThen = peerClock + static_cast<uint32_t>(connection->clockOffset);
    const uint32_t now = NetNowMs();
    // The offset is an estimate and can place localThen slightly ahead of now; 0 is returned then,
    // where the plain subtraction would wrap to a huge delay.
    return NetTimeAfter(now, localThen) ? now - localThen : 0;
}
