/*
 * Runs a WebSocket server on the worker's side while a caller sends, disconnects and receives. The
 * sides meet in two record pools, one for sends and one for events, and in each slot's atomic
 * state. Send posts a record, Service moves it to its slot's list and OnWritable writes it;
 * arriving pieces are joined in OnData and posted for Receive. A slot goes from Free through
 * Connected and ConnectedReported to Disconnected, and normally becomes Free again when Receive
 * hands out the disconnect. Service must have seen the stop request before the host is destroyed.
 */
#include "modules/network/transport/net_websocket_host.h"

#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_clock.h"

namespace {

// The extra element holds the terminating zero, which the constructor leaves out when it copies
// the text into the ping buffer.
constexpr char PingText[NetWebSocketHost::PingPayloadLength + 1] = "alive";
// The library's log level bits: errors only.
constexpr int32_t LibraryLogLevel = 1;
// A join that cannot know its message's length grows from this many bytes, doubling.
constexpr uint32_t FirstJoinCapacity = 4096;

void LogLine(const CoreString& text)
{
    ReportAt(text.c_str(), ReportMode::Log);
}

// Half a ping interval, but at least 1, so that intervals of 0 and 1 do not give a granularity of
// zero. An interval of 500 gives 250.
uint32_t WheelGranularity(const NetConnectionConfig& config)
{
    return config.pingInterval <= 1 ? 1 : config.pingInterval / 2;
}

uint32_t WheelSpan(const NetConnectionConfig& config)
{
    // Slots are scheduled pingInterval ahead, which may exceed disconnectTimeout.
    const uint32_t longer =
        config.pingInterval > config.disconnectTimeout ? config.pingInterval : config.disconnectTimeout;
    // One extra step beyond the longer time keeps the farthest deadline inside the wheel: a ping
    // interval of 500 with a time-out of 2000 gives 2000 + 250 = 2250.
    return longer + WheelGranularity(config);
}

// Null and empty text both become null, which the log lines print as "any". Other text is copied
// to memory this host owns and frees in its destructor.
char* CopyText(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(length, 16, Label80, 0));
    std::memcpy(copy, text, length);
    return copy;
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

NetWebSocketHost::NetWebSocketHost(const NetTopology& topology, const NetGlobalConfig& global, const char* address,
                                   uint16_t port)
    : topology(topology), maxMessage(MaxMessageBytes(global.maxPacketSize)),
      slotCount(static_cast<uint32_t>(topology.defaultConnections) + 1),
      eventPool(sizeof(NetWebSocketRecord), topology.receiveQueueSize),
      sendPool(sizeof(NetWebSocketRecord), topology.sendQueueSize), address(CopyText(address)), port(port),
      keepAliveWheel(WheelGranularity(topology.defaultConfig), WheelSpan(topology.defaultConfig), NetNowMs())
{
    // One slot more than the allowed connections, because id 0 is not used for a connection: 10
    // connections need 11 slots, with ids 1 to 10.
    slots = static_cast<NetWebSocketSlot*>(
        MemAlloc(sizeof(NetWebSocketSlot) * slotCount, alignof(NetWebSocketSlot), Label80, 0));
    for (uint32_t id = 0; id < slotCount; ++id) {
        // MemAlloc gives raw memory, so each slot is constructed in place; the destructor has to
        // destroy each one by hand before it frees the array.
        new (&slots[id]) NetWebSocketSlot();
        slots[id].id = static_cast<uint16_t>(id);
    }
    // The text goes behind WebSocketFrontRoom bytes, the same layout as a send block, because
    // WriteWebSocketMessage is given a pointer past that room in both cases.
    std::memcpy(pingBuffer + WebSocketFrontRoom, PingText, PingPayloadLength);
}

NetWebSocketHost::~NetWebSocketHost()
{
    // The worker no longer runs the host: whatever it held is freed from here.
    if (server != nullptr) {
        // The server goes first: it was created with this host as the context of HandleEvent, so
        // slots and pools must outlive it.
        DestroyWebSocketServer(server);
        server = nullptr;
    }
    // A data event that did not fit the caller's buffer is in no queue any more, so it needs its
    // own release.
    if (current != nullptr) {
        ReleaseEvent(current, NetPoolSide::Other);
        current = nullptr;
    }
    void* record = nullptr;
    while (eventPool.TakePosted(record))
        ReleaseEvent(static_cast<NetWebSocketRecord*>(record), NetPoolSide::Other);
    while (sendPool.TakePosted(record))
        ReleaseSend(static_cast<NetWebSocketRecord*>(record), NetPoolSide::Owner);
    for (uint32_t id = 0; id < slotCount; ++id) {
        NetWebSocketSlot& slot = slots[id];
        // The timer entry lives inside the slot, so it must leave the wheel before the slot's
        // memory goes.
        NetTimerWheel::Cancel(slot.keepAlive);
        while (slot.outgoingHead != nullptr) {
            // The next pointer is read first, because the record belongs to the pool again once it
            // is released.
            NetWebSocketRecord* next = slot.outgoingHead->next;
            ReleaseSend(slot.outgoingHead, NetPoolSide::Owner);
            slot.outgoingHead = next;
        }
        DropJoin(slot);
        slot.~NetWebSocketSlot();
    }
    MemFree(slots, Label80);
    if (address != nullptr)
        MemFree(address, Label80);
}

// Opens the server once and closes it again, which leaves the port free for the one Service
// creates. The null context makes HandleEvent ignore whatever the probe raises.
bool NetWebSocketHost::ProbeServer() const
{
    SetWebSocketLogLevel(LibraryLogLevel);
    WebSocketServer* probe = CreateWebSocketServer(address, port, &NetWebSocketHost::HandleEvent, nullptr);
    if (probe == nullptr)
        return false;
    DestroyWebSocketServer(probe);
    return true;
}

// Takes back one unit of the send budget that Send and Disconnect count in sendsOut. The pool
// release comes last, since the record may be reused as soon as it is back. The side is Owner for
// the caller, which acquires these records, and Other for the worker.
void NetWebSocketHost::ReleaseSend(NetWebSocketRecord* record, NetPoolSide side)
{
    if (record->block != nullptr)
        MemFree(record->block, Label80);
    record->block = nullptr;
    sendsOut.fetch_sub(1, std::memory_order_relaxed);
    sendPool.Release(record, side);
}

// The sides are the reverse of ReleaseSend: the worker acquires event records in PostEvent, so the
// caller returns them as Other.
void NetWebSocketHost::ReleaseEvent(NetWebSocketRecord* record, NetPoolSide side)
{
    if (record->block != nullptr)
        MemFree(record->block, Label80);
    record->block = nullptr;
    eventPool.Release(record, side);
}

// ---- Caller thread --------------------------------------------------------------------------

bool NetWebSocketHost::Send(int32_t connectionId, int32_t channelId, const void* bytes, int32_t length,
                            NetError* error)
{
    // The range test must come before the slot is read. Only a connection whose connect event was
    // already received counts as connected.
    if (connectionId <= 0 || static_cast<uint32_t>(connectionId) >= slotCount ||
        slots[connectionId].State() != NetSlotState::ConnectedReported) {
        ReportAt(FormatString("WebSocket connection %d is not connected", connectionId).c_str(), ReportMode::Error);
        *error = NetError::WrongConnection;
        return false;
    }
    if (channelId < 0 || channelId > 255) {
        ReportAt(FormatString("Channel %d cannot be named by a WebSocket message's channel byte", channelId).c_str(),
                 ReportMode::Error);
        *error = NetError::WrongChannel;
        return false;
    }
    if (bytes == nullptr) {
        ReportAt("A WebSocket send needs its bytes", ReportMode::Error);
        *error = NetError::BadMessage;
        return false;
    }
    NetWebSocketRecord* record = nullptr;
    // Limits the records in flight to sendQueueSize. Only the caller raises the counter and the
    // worker only lowers it, so a stale reading can only be too high, which refuses a send but
    // never exceeds the limit.
    if (sendsOut.load(std::memory_order_relaxed) < static_cast<int32_t>(topology.sendQueueSize))
        record = static_cast<NetWebSocketRecord*>(sendPool.Acquire());
    if (record == nullptr) {
        ReportAt(FormatString("The WebSocket host has no send record left for connection %d", connectionId).c_str(),
                 ReportMode::Error);
        *error = NetError::NoResources;
        return false;
    }
    // Counted before anything can fail, because ReleaseSend takes one off again on the failure
    // path.
    sendsOut.fetch_add(1, std::memory_order_relaxed);
    // The message is the channel byte followed by the payload: 10 bytes on channel 3 make a
    // message of 11 bytes that starts with 3.
    const uint32_t messageLength = static_cast<uint32_t>(length) + 1;
    record->block = static_cast<uint8_t*>(MemAlloc(WebSocketFrontRoom + messageLength, 16, Label80, 0));
    record->block[WebSocketFrontRoom] = static_cast<uint8_t>(channelId);
    std::memcpy(record->block + WebSocketFrontRoom + 1, bytes, static_cast<size_t>(length));
    record->length = messageLength;
    record->connectionId = static_cast<uint16_t>(connectionId);
    record->channelId = static_cast<uint8_t>(channelId);
    record->kind = NetWebSocketRecord::Kind::Data;
    record->next = nullptr;
    if (!sendPool.Post(record)) {
        ReleaseSend(record, NetPoolSide::Owner);
        *error = NetError::NoResources;
        return false;
    }
    return true;
}

// Asks the worker to close the connection; the end itself arrives later as a disconnect event from
// Receive.
bool NetWebSocketHost::Disconnect(int32_t connectionId, NetError* error)
{
    if (connectionId <= 0 || static_cast<uint32_t>(connectionId) >= slotCount ||
        slots[connectionId].State() != NetSlotState::ConnectedReported) {
        ReportAt(FormatString("WebSocket connection %d is not connected and reported", connectionId).c_str(),
                 ReportMode::Error);
        *error = NetError::WrongOperation;
        return false;
    }
    // The record is taken before the state changes, so running out of records leaves the
    // connection as it was.
    NetWebSocketRecord* record = nullptr;
    if (sendsOut.load(std::memory_order_relaxed) < static_cast<int32_t>(topology.sendQueueSize))
        record = static_cast<NetWebSocketRecord*>(sendPool.Acquire());
    if (record == nullptr) {
        ReportAt(FormatString("The WebSocket host has no record to close connection %d", connectionId).c_str(),
                 ReportMode::Error);
        *error = NetError::NoResources;
        return false;
    }
    sendsOut.fetch_add(1, std::memory_order_relaxed);
    record->block = nullptr;
    record->length = 0;
    record->connectionId = static_cast<uint16_t>(connectionId);
    record->channelId = 0;
    record->kind = NetWebSocketRecord::Kind::Close;
    record->next = nullptr;
    // The worker may have closed the connection meanwhile; then its disconnect event is coming.
    int32_t expected = static_cast<int32_t>(NetSlotState::ConnectedReported);
    // The state must change before the record is posted: TakeSendRecords asks for the closing
    // write only when it finds DisconnectRequested, and would release a close record that it saw
    // too early.
    if (!slots[connectionId].state.compare_exchange_strong(expected,
                                                           static_cast<int32_t>(NetSlotState::DisconnectRequested))) {
        ReleaseSend(record, NetPoolSide::Owner);
        *error = NetError::WrongOperation;
        return false;
    }
    if (!sendPool.Post(record))
        ReleaseSend(record, NetPoolSide::Owner);  // the state alone closes it at the next ping
    return true;
}

// Hands out one event per call. A data event too big for the buffer is kept in current and offered
// again by the next call, with *receivedSize telling the size needed.
NetEventKind NetWebSocketHost::Receive(int32_t* connectionId, int32_t* channelId, void* buffer, int32_t bufferSize,
                                       int32_t* receivedSize, NetError* error)
{
    *error = NetError::Ok;
    *receivedSize = 0;
    while (true) {
        NetWebSocketRecord* record = current;
        current = nullptr;
        if (record == nullptr) {
            void* taken = nullptr;
            if (!eventPool.TakePosted(taken))
                return NetEventKind::Nothing;
            record = static_cast<NetWebSocketRecord*>(taken);
        }
        NetWebSocketSlot& slot = slots[record->connectionId];
        switch (record->kind) {
        case NetWebSocketRecord::Kind::Connect: {
            // A connection that ended before the caller saw it still reports its connect; its
            // disconnect event follows.
            int32_t expected = static_cast<int32_t>(NetSlotState::Connected);
            // Fails when the worker has already moved the slot on, and then leaves that later
            // state alone.
            slot.state.compare_exchange_strong(expected, static_cast<int32_t>(NetSlotState::ConnectedReported));
            *connectionId = record->connectionId;
            ReleaseEvent(record, NetPoolSide::Other);
            return NetEventKind::Connect;
        }
        case NetWebSocketRecord::Kind::Disconnect:
            // EndSlot sets Disconnected before it posts this event; in another state the event no
            // longer matches the slot and is skipped.
            if (slot.State() != NetSlotState::Disconnected) {
                ReleaseEvent(record, NetPoolSide::Other);
                continue;
            }
            *connectionId = record->connectionId;
            ReleaseEvent(record, NetPoolSide::Other);
            // The slot is freed only here, once the caller is told, so its id cannot be given to a
            // new connection while the caller still takes it for the old one.
            slot.SetState(NetSlotState::Free);
            return NetEventKind::Disconnect;
        case NetWebSocketRecord::Kind::Data:
            *receivedSize = static_cast<int32_t>(record->length);
            if (bufferSize < static_cast<int32_t>(record->length)) {
                *error = NetError::MessageTooLong;
                current = record;
                return NetEventKind::Data;
            }
            *connectionId = record->connectionId;
            *channelId = record->channelId;
            // A message that held only its channel byte has length 0 and no block.
            if (record->length > 0)
                std::memcpy(buffer, record->block, record->length);
            ReleaseEvent(record, NetPoolSide::Other);
            return NetEventKind::Data;
        // PostEvent is called with Connect, Disconnect and Data only; this case just returns the
        // record and goes on.
        case NetWebSocketRecord::Kind::Close:
            ReleaseEvent(record, NetPoolSide::Other);
            continue;
        }
    }
}

// ---- Worker thread --------------------------------------------------------------------------

bool NetWebSocketHost::Service(uint32_t now)
{
    // Once a stop is requested, the round closes the server and returns false to say that the host
    // is finished.
    if (stopRequested.load() != 0) {
        serving.store(0, std::memory_order_release);
        if (server != nullptr) {
            DestroyWebSocketServer(server);
            server = nullptr;
        }
        return false;
    }
    // A server that could not be created is not tried again; later rounds still take and release
    // posted records.
    if (server == nullptr && !serverFailed) {
        SetWebSocketLogLevel(LibraryLogLevel);
        server = CreateWebSocketServer(address, port, &NetWebSocketHost::HandleEvent, this);
        serving.store(server != nullptr ? 1 : 0, std::memory_order_release);
        if (server == nullptr) {
            serverFailed = true;
            LogLine(FormatString("The WebSocket host cannot serve %s port %u; it accepts no connection",
                                 address != nullptr ? address : "any", port));
        }
    }
    // Sends and due pings go before the server's own round, so the writable events they ask for
    // are already requested when it runs.
    TakeSendRecords();
    keepAliveWheel.Run(now, &NetWebSocketHost::KeepAliveDue, this);
    if (server != nullptr)
        ServiceWebSocketServer(server);
    return true;
}

// Moves posted records to the list of their slot, in the order they were sent. Records for a slot
// that cannot take them are released unsent.
void NetWebSocketHost::TakeSendRecords()
{
    // Bounds one round so that a caller who keeps sending cannot hold the worker here: a queue
    // size of 64 gives 63 records, sizes 0 and 1 give one.
    const uint32_t most = topology.sendQueueSize > 1 ? topology.sendQueueSize - 1u : 1u;
    for (uint32_t taken = 0; taken < most; ++taken) {
        void* posted = nullptr;
        if (!sendPool.TakePosted(posted))
            return;
        auto* record = static_cast<NetWebSocketRecord*>(posted);
        NetWebSocketSlot& slot = slots[record->connectionId];
        const NetSlotState state = slot.State();
        if (state == NetSlotState::ConnectedReported && record->kind == NetWebSocketRecord::Kind::Data &&
            slot.connection != nullptr) {
            record->next = nullptr;
            if (slot.outgoingTail != nullptr)
                slot.outgoingTail->next = record;
            else
                slot.outgoingHead = record;
            slot.outgoingTail = record;
            RequestWebSocketWritable(slot.connection);
            continue;
        }
        // The writable event is what leads OnWritable to the close. What was already in the slot's
        // list is still written before it.
        if (state == NetSlotState::DisconnectRequested && slot.connection != nullptr)
            RequestWebSocketWritable(slot.connection);
        ReleaseSend(record, NetPoolSide::Other);
    }
}

// Cancelling first leaves the entry scheduled once, one ping interval from now.
void NetWebSocketHost::ScheduleKeepAlive(NetWebSocketSlot& slot, uint32_t now)
{
    NetTimerWheel::Cancel(slot.keepAlive);
    keepAliveWheel.Schedule(slot.keepAlive, NetTimerList::Update, topology.defaultConfig.pingInterval, now);
}

void NetWebSocketHost::KeepAliveDue(void* context, NetTimerList list, NetTimerEntry* entry)
{
    (void)list;
    auto& host = *static_cast<NetWebSocketHost*>(context);
    // The cast from entry to slot holds only while keepAlive is at the very start of
    // NetWebSocketSlot.
    auto& slot = *reinterpret_cast<NetWebSocketSlot*>(entry);
    if (slot.connection == nullptr)
        return;
    const uint32_t now = NetNowMs();
    // The time-out is checked only when the timer fires. With a ping interval of 500, a time-out
    // of 1200 and a silent peer, checks fall at about 500, 1000 and 1500, so the third one finds
    // it.
    if (NetTimeAfter(now, slot.lastActivity + host.topology.defaultConfig.disconnectTimeout)) {
        int32_t expected = static_cast<int32_t>(NetSlotState::ConnectedReported);
        // A slot can time out before or after its connect was reported, so both states are tried;
        // one already in DisconnectRequested stays as it is.
        if (!slot.state.compare_exchange_strong(expected, static_cast<int32_t>(NetSlotState::DisconnectRequested))) {
            expected = static_cast<int32_t>(NetSlotState::Connected);
            slot.state.compare_exchange_strong(expected, static_cast<int32_t>(NetSlotState::DisconnectRequested));
        }
    } else {
        // A peer that never answers would otherwise leave the wheel after its first ping and
        // never reach its time-out.
        host.ScheduleKeepAlive(slot, now);
    }
    slot.pingDue = true;
    RequestWebSocketWritable(slot.connection);
}

// The server's single entry into the host. A result of -1 closes the connection, 0 keeps it.
int32_t NetWebSocketHost::HandleEvent(void* context, const WebSocketEvent& event)
{
    if (context == nullptr)
        return 0;
    auto& host = *static_cast<NetWebSocketHost*>(context);
    const uint32_t now = NetNowMs();
    // Handled before the user pointer is read, because OnEstablished is what gives it its first
    // value.
    if (event.reason == WebSocketReason::Established)
        return host.OnEstablished(event, now);
    auto* slot = static_cast<NetWebSocketSlot*>(*event.connectionUser);
    switch (event.reason) {
    case WebSocketReason::Closed:
        return slot != nullptr ? host.OnClosed(*slot) : 0;
    case WebSocketReason::DataReceived:
        return slot != nullptr ? host.OnData(*slot, event, now) : 0;
    case WebSocketReason::Activity:
        if (slot != nullptr)
            host.OnActivity(*slot, now);
        return 0;
    case WebSocketReason::Writable:
        // A connection that found no free slot is closed at its first writable event.
        return slot != nullptr ? host.OnWritable(*slot) : -1;
    case WebSocketReason::Established:
        break;
    }
    return 0;
}

int32_t NetWebSocketHost::OnEstablished(const WebSocketEvent& event, uint32_t now)
{
    *event.connectionUser = nullptr;
    NetWebSocketSlot* found = nullptr;
    for (uint32_t step = 0; step + 1 < slotCount && found == nullptr; ++step) {
        // Searches round-robin over ids 1 to slotCount - 1. With slotCount 5 and freeCursor 3 the
        // order is 4, 1, 2, 3. With slotCount 1 the loop does not run, so the remainder by zero is
        // never computed.
        const uint32_t id = 1 + (freeCursor + step) % (slotCount - 1);
        if (slots[id].State() == NetSlotState::Free)
            found = &slots[id];
    }
    if (found == nullptr) {
        LogLine("The WebSocket host has no free connection slot; the connection is closed");
        // The user pointer is still null, so the writable event requested here makes HandleEvent
        // return -1.
        RequestWebSocketWritable(event.connection);
        return 0;
    }
    NetWebSocketSlot& slot = *found;
    slot.connection = event.connection;
    slot.connectionUser = event.connectionUser;
    slot.lastActivity = now;
    slot.pingDue = false;
    // Set before the connect event is posted: Receive only moves Connected to ConnectedReported,
    // so a caller that was quicker would leave the slot unreported.
    slot.SetState(NetSlotState::Connected);
    if (!PostEvent(NetWebSocketRecord::Kind::Connect, slot.id, 0, nullptr, 0)) {
        slot.connection = nullptr;
        slot.connectionUser = nullptr;
        slot.SetState(NetSlotState::Free);
        LogLine("The WebSocket host's event queue is full; the connection is closed");
        RequestWebSocketWritable(event.connection);
        return 0;
    }
    // Makes the next search begin after this slot: with slotCount 5, slot 2 gives 2 and a start at
    // id 3, while slot 4 gives 0 and a start at id 1.
    freeCursor = slot.id % (slotCount - 1);
    *event.connectionUser = &slot;
    ScheduleKeepAlive(slot, now);
    return 0;
}

// Takes over the block only when it returns true; on false the block still belongs to the caller.
bool NetWebSocketHost::PostEvent(NetWebSocketRecord::Kind kind, uint16_t connectionId, uint8_t channelId,
                                 uint8_t* block, uint32_t length)
{
    auto* record = static_cast<NetWebSocketRecord*>(eventPool.AcquireWithLimit());
    if (record == nullptr)
        return false;
    record->block = block;
    record->length = length;
    record->connectionId = connectionId;
    record->channelId = channelId;
    record->kind = kind;
    record->next = nullptr;
    if (!eventPool.Post(record)) {
        // Cleared so that the record does not go back to the pool with a pointer to a block it
        // does not own.
        record->block = nullptr;
        eventPool.Release(record, NetPoolSide::Owner);
        return false;
    }
    return true;
}

// Also fine for a slot with no open join: it then only resets the fields.
void NetWebSocketHost::DropJoin(NetWebSocketSlot& slot)
{
    if (slot.joinBlock != nullptr)
        MemFree(slot.joinBlock, Label80);
    slot.joinBlock = nullptr;
    slot.joinLength = 0;
    slot.joinCapacity = 0;
    slot.joining = false;
    slot.joinHasChannel = false;
}

// Takes everything from the slot that belongs to the connection, then reports the end. Worker side
// only, as the records are released as Other.
void NetWebSocketHost::EndSlot(NetWebSocketSlot& slot)
{
    NetTimerWheel::Cancel(slot.keepAlive);
    slot.pingDue = false;
    while (slot.outgoingHead != nullptr) {
        NetWebSocketRecord* next = slot.outgoingHead->next;
        ReleaseSend(slot.outgoingHead, NetPoolSide::Other);
        slot.outgoingHead = next;
    }
    slot.outgoingTail = nullptr;
    DropJoin(slot);
    // Clears the library's pointer to the slot, so later events of this connection cannot reach a
    // slot that may by then serve another one.
    if (slot.connectionUser != nullptr)
        *slot.connectionUser = nullptr;
    slot.connectionUser = nullptr;
    slot.connection = nullptr;
    // Must come before the post, since Receive skips a disconnect event whose slot is not
    // Disconnected.
    slot.SetState(NetSlotState::Disconnected);
    if (!PostEvent(NetWebSocketRecord::Kind::Disconnect, slot.id, 0, nullptr, 0)) {
        LogLine(FormatString("The WebSocket host's event queue is full; connection %u is freed unreported", slot.id));
        // With no event queued, Receive would never free the slot, so it is freed here.
        slot.SetState(NetSlotState::Free);
    }
}

// A slot that is already ended is left alone, so one connection does not report its end twice.
int32_t NetWebSocketHost::OnClosed(NetWebSocketSlot& slot)
{
    const NetSlotState state = slot.State();
    if (state == NetSlotState::Free || state == NetSlotState::Disconnected)
        return 0;
    EndSlot(slot);
    return 0;
}

// Joins the pieces of one message and posts it whole when the final piece arrives. The first byte
// of a message is its channel and is kept apart from the payload. Data that arrives after a close
// was requested is ignored.
int32_t NetWebSocketHost::OnData(NetWebSocketSlot& slot, const WebSocketEvent& event, uint32_t now)
{
    const NetSlotState state = slot.State();
    if (state != NetSlotState::Connected && state != NetSlotState::ConnectedReported)
        return 0;
    OnActivity(slot, now);
    const uint8_t* piece = event.data;
    uint32_t pieceLength = event.data != nullptr ? event.length : 0;
    // Pieces arrive in order: a piece that finds no join open starts the next message.
    if (!slot.joining) {
        slot.joining = true;
        slot.joinHasChannel = false;
        slot.joinLength = 0;
    }
    // Message bytes so far, channel byte included, against the largest message: checked before
    // anything is allocated for them.
    const uint64_t total = (slot.joinHasChannel ? 1u : 0u) + static_cast<uint64_t>(slot.joinLength) + pieceLength;
    if (total > maxMessage) {
        LogLine(FormatString("WebSocket connection %u sent a message of more than %u bytes; it is closed", slot.id,
                             maxMessage));
        DropJoin(slot);
        return -1;
    }
    if (!slot.joinHasChannel && pieceLength > 0) {
        slot.joinChannel = piece[0];
        slot.joinHasChannel = true;
        ++piece;
        --pieceLength;
    }
    if (pieceLength > 0) {
        const uint32_t needed = slot.joinLength + pieceLength;
        if (needed > slot.joinCapacity) {
            uint32_t capacity = needed;
            // A message that arrives in one piece gets exactly its size. Otherwise the capacity
            // doubles: a first piece with 5000 payload bytes goes from 4096 to 8192.
            if (!event.finalPiece || slot.joinCapacity != 0) {
                capacity = slot.joinCapacity != 0 ? slot.joinCapacity * 2 : FirstJoinCapacity;
                while (capacity < needed)
                    capacity *= 2;
                // The cap is the largest payload, one less than maxMessage for the channel byte.
                // It never falls below needed, because the total was checked above.
                if (capacity > maxMessage - 1)
                    capacity = maxMessage - 1;
            }
            slot.joinBlock = static_cast<uint8_t*>(MemRealloc(slot.joinBlock, capacity, 16, Label80, 0));
            slot.joinCapacity = capacity;
        }
        std::memcpy(slot.joinBlock + slot.joinLength, piece, pieceLength);
        slot.joinLength = needed;
    }
    if (!event.finalPiece)
        return 0;
    if (!slot.joinHasChannel) {
        // No channel byte: the payload would be -1 bytes long.
        DropJoin(slot);
        LogLine(FormatString("WebSocket connection %u sent an empty message without its channel byte; it is ignored",
                             slot.id));
        return 0;
    }
    // The block is detached from the slot before posting, so the next message starts a new join
    // and DropJoin cannot free memory that now belongs to the event.
    uint8_t* block = slot.joinBlock;
    const uint32_t length = slot.joinLength;
    slot.joinBlock = nullptr;
    slot.joinCapacity = 0;
    slot.joinLength = 0;
    slot.joining = false;
    if (!PostEvent(NetWebSocketRecord::Kind::Data, slot.id, slot.joinChannel, block, length)) {
        LogLine(FormatString("The WebSocket host's event queue is full; a message of connection %u is dropped",
                             slot.id));
        // The failed post left the block here, and a message with only a channel byte has none.
        if (block != nullptr)
            MemFree(block, Label80);
    }
    return 0;
}

// Traffic pushes the next ping a full interval ahead, so a busy connection is not pinged. A slot
// waiting for its close keeps its timer as it is, so a peer that goes on sending cannot delay that
// close.
void NetWebSocketHost::OnActivity(NetWebSocketSlot& slot, uint32_t now)
{
    slot.lastActivity = now;
    const NetSlotState state = slot.State();
    if (state == NetSlotState::Connected || state == NetSlotState::ConnectedReported)
        ScheduleKeepAlive(slot, now);
}

// Does one thing per writable event and asks for another if more is left: first queued messages,
// then a due ping, then a requested close. That order lets messages already in the list go out
// before the connection ends.
int32_t NetWebSocketHost::OnWritable(NetWebSocketSlot& slot)
{
    if (slot.connection == nullptr)
        return 0;
    if (NetWebSocketRecord* record = slot.outgoingHead) {
        slot.outgoingHead = record->next;
        if (slot.outgoingHead == nullptr)
            slot.outgoingTail = nullptr;
        const bool written = WriteWebSocketMessage(slot.connection, record->block + WebSocketFrontRoom, record->length,
                                                   WebSocketWriteMode::Binary);
        // Released whether or not the write worked; a failed write closes the connection, and the
        // message is not tried again.
        ReleaseSend(record, NetPoolSide::Other);
        if (!written)
            return -1;
        if (slot.outgoingHead != nullptr || slot.pingDue || slot.State() == NetSlotState::DisconnectRequested)
            RequestWebSocketWritable(slot.connection);
        return 0;
    }
    if (slot.pingDue) {
        slot.pingDue = false;
        if (!WriteWebSocketMessage(slot.connection, pingBuffer + WebSocketFrontRoom, PingPayloadLength,
                                   WebSocketWriteMode::Ping))
            return -1;
        // A slot timed out with its ping due still has its close to make.
        if (slot.State() == NetSlotState::DisconnectRequested)
            RequestWebSocketWritable(slot.connection);
        return 0;
    }
    if (slot.State() == NetSlotState::DisconnectRequested) {
        // Ends the slot before closing, so the disconnect event is posted here and a later closed
        // event finds no slot.
        EndSlot(slot);
        return -1;
    }
    return 0;
}
