/*
 * Builds and tears down a host's slots, channels and engine, hands out connection slots and send
 * records, and delivers the worker's events to the caller. Receive first finishes what an earlier
 * call left over (a complete assembly, or the event in current), then takes posted events until
 * one gives a result. Send records and their buffers belong to the caller's side of their pools,
 * events and incoming packets to the worker's, so each release names the side it runs on. An ended
 * connection is cleaned in two halves: ReleaseConnection for the state the worker uses,
 * ResetCallerChannels for the caller's, before the slot becomes Free.
 */
#include "modules/network/transport/net_host.h"

#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_connection_lifecycle.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_queue.h"
#include "modules/network/transport/net_random.h"

namespace {

// Reserve nodes of a slot's send queue.
constexpr uint32_t SendQueueReserve = 255;

// The count is not stored with the block, so the caller must keep it and pass the same one to
// DeleteLabelledArray. Alignment is at least 16, whatever T asks for.
template <class T>
T* NewLabelledArray(uint32_t count)
{
    T* items = static_cast<T*>(MemAlloc(sizeof(T) * count, alignof(T) < 16 ? 16 : alignof(T), Label80, 0));
    for (uint32_t i = 0; i < count; ++i)
        new (&items[i]) T();
    return items;
}

template <class T>
void DeleteLabelledArray(T* items, uint32_t count)
{
    if (items == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        items[i].~T();
    MemFree(items, Label80);
}

}  // namespace

// The slots keep pointers to defaultConfig and to elements of specialConfigs, both members of the
// host, so a host must stay at its address and specialConfigs must not grow once the slots are set
// up.
NetHost::NetHost(const NetTopology& topology, const NetHostPools& pools)
    : topology(topology), layout(ComputeTopologyLayout(topology)), defaultConfig(CopyConnectionConfig(topology.defaultConfig)),
      eventPool(sizeof(NetMessage), topology.receiveQueueSize), messagePool(sizeof(NetMessage), topology.sendQueueSize),
      pools(pools)
{
    // Receive compares each event's stamp with this one and releases, undelivered, an event whose
    // stamp differs.
    hostStamp = NetRandom::Shared().Next();
    for (const NetConnectionConfig& config : topology.specialConfigs)
        specialConfigs.push_back(CopyConnectionConfig(config));

    const uint32_t slotCount = layout.slotCount;
    slots = NewLabelledArray<NetConnectionSlot>(slotCount);
    connections = NewLabelledArray<NetConnection>(slotCount);
    // This pass only chooses configurations and adds up their channels: the two channel arrays are
    // allocated once for all slots, so the total must be known before any slot gets its share.
    for (uint32_t id = 0; id < slotCount; ++id) {
        // Slots 1 .. special count take the special configurations; slot 0 and the rest the default.
        slots[id].config = id >= 1 && id <= specialConfigs.size() ? &specialConfigs[id - 1] : &defaultConfig;
        channelRecordCount += slots[id].config->config.channelCount;
    }
    sendChannels = NewLabelledArray<NetSendChannel>(channelRecordCount);
    receiveChannels = NewLabelledArray<NetReceiveChannel>(channelRecordCount);
    // Start of the next slot's share of the channel arrays. With 2, 3 and 2 channels the slots
    // start at 0, 2 and 5, and 7 records are allocated.
    uint32_t nextChannel = 0;
    for (uint32_t id = 0; id < slotCount; ++id) {
        NetConnectionSlot& slot = slots[id];
        slot.id = static_cast<uint16_t>(id);
        slot.sendQueue = NewLabelled<NetQueue>(Label80, SendQueueReserve);
        const NetConnectionConfig& config = slot.config->config;
        slot.sendChannels = sendChannels + nextChannel;
        slot.receiveChannels = receiveChannels + nextChannel;
        for (uint32_t channel = 0; channel < config.channelCount; ++channel) {
            const NetChannelKind& kind = LookUpChannelKind(config.channelKinds[channel]);
            NetSendChannel& sending = slot.sendChannels[channel];
            NetReceiveChannel& receiving = slot.receiveChannels[channel];
            sending.flags = receiving.flags = kind.flags;
            sending.headerSize = receiving.headerSize = static_cast<uint8_t>(kind.headerSize);
            // A non-null assembly is what later makes DeliverData join fragments on this channel,
            // so it exists only where the kind is fragmented.
            if ((kind.flags & NetChannelFlag::Fragmented) != 0)
                receiving.assembly = NewLabelled<NetFragmentAssembly>(Label80);
            // Reliable or sequenced alone gets no window; the code that clears it tests for null.
            if ((kind.flags & NetChannelFlag::Reliable) != 0 && (kind.flags & NetChannelFlag::Sequenced) != 0)
                receiving.reorder = NewLabelled<NetReorderWindow>(Label80);
        }
        nextChannel += config.channelCount;
        connections[id].connectionId = static_cast<uint16_t>(id);
        connections[id].Reset(config, NetNowMs());
    }
    engine = NewLabelled<NetHostEngine>(Label80, slots, connections, slotCount, layout.maxPacketSize,
                                        layout.tickGranularity, layout.timerSpan, pools.incoming);
    NetConnectionLifecycle::Install(*this);
    // These handlers capture nothing and get the host back from the context pointer, so they
    // depend on Install having set the host as the context.
    engine->Handlers().discovery = [](void* context, NetHostEngine&, NetPacketBuffer& packet) {
        NetDiscoveryPacket::Receive(*static_cast<NetHost*>(context), packet);
    };
    engine->Handlers().relayAnswer = [](void* context, NetHostEngine&, NetPacketBuffer& packet) {
        NetRelay::ReceiveAnswer(*static_cast<NetHost*>(context), packet);
    };
    engine->Handlers().relayNotice = [](void* context, NetHostEngine&, NetPacketBuffer& packet) {
        NetRelay::ReceiveNotice(*static_cast<NetHost*>(context), packet);
    };
}

NetHost::~NetHost()
{
    // The worker has let the host go: what it held is released from this, the caller's, side.
    for (uint32_t id = 0; id < layout.slotCount; ++id)
        ReleaseConnection(slots[id], false);
    // The loop above has cancelled the timers of the messages it released, so this comes after it.
    DeleteLabelled(engine, Label80);
    if (current != nullptr)
        Release(current);
    void* record = nullptr;
    // Events posted but never received still hold records and perhaps buffers; they go back while
    // the pool exists.
    while (eventPool.TakePosted(record))
        Release(static_cast<NetMessage*>(record));
    for (uint32_t id = 0; id < layout.slotCount; ++id) {
        // Needs the send queue, which it empties, and the assemblies, whose fragments it releases,
        // so both are deleted only after it.
        ResetCallerChannels(slots[id]);
        DeleteLabelled(slots[id].sendQueue, Label80);
    }
    for (uint32_t i = 0; i < channelRecordCount; ++i) {
        DeleteLabelled(receiveChannels[i].assembly, Label80);
        DeleteLabelled(receiveChannels[i].reorder, Label80);
    }
    for (uint32_t i = 0; i < sharedCount; ++i)
        sharedBuffers[i]->Release(NetPoolSide::Owner);
    DeleteLabelledArray(sendChannels, channelRecordCount);
    DeleteLabelledArray(receiveChannels, channelRecordCount);
    DeleteLabelledArray(connections, layout.slotCount);
    // Last, because the steps above reach the queues, channel counts and channel records through
    // the slots.
    DeleteLabelledArray(slots, layout.slotCount);
}

// Returns null when the socket cannot be opened; the host is fully built by then, so the ordinary
// Destroy takes it down.
NetHost* NetHost::Create(const NetTopology& topology, const NetHostPools& pools, const char* address, uint16_t port)
{
    NetHost* host = NewLabelled<NetHost>(Label80, topology, pools);
    if (!host->engine->OpenSocket(address, port)) {
        Destroy(host);
        return nullptr;
    }
    return host;
}

void NetHost::Destroy(NetHost* host)
{
    DeleteLabelled(host, Label80);
}

// Events are released on the caller's thread, the event pool's other side.
void NetHost::Release(NetMessage* event)
{
    if (event->buffer != nullptr)
        event->buffer->Release(NetPoolSide::Other);
    eventPool.Release(event, NetPoolSide::Other);
}

// For the caller's thread only: it releases as the pools' owner. The worker's counterpart is the
// lambda in DrainSendQueueOnWorker, which names the other side.
void NetHost::ReleaseSend(NetMessage* message)
{
    if (message->buffer != nullptr)
        message->buffer->Release(NetPoolSide::Owner);
    ReleaseMessage(message, NetPoolSide::Owner);
}

// The limit is the number of records out, not the pool's own state: with a sendQueueSize of 128
// and 128 records out, the next call returns null. The counter guards no other data, so relaxed
// order is enough.
NetMessage* NetHost::AcquireMessage()
{
    if (messagesOut.load(std::memory_order_relaxed) >= static_cast<int32_t>(topology.sendQueueSize))
        return nullptr;
    NetMessage* message = static_cast<NetMessage*>(messagePool.Acquire());
    if (message != nullptr)
        messagesOut.fetch_add(1, std::memory_order_relaxed);
    return message;
}

// Every acquired record must come back through here once, from either thread; one returned
// straight to the pool would leave the count too high and shrink the limit for good.
void NetHost::ReleaseMessage(NetMessage* message, NetPoolSide side)
{
    messagesOut.fetch_sub(1, std::memory_order_relaxed);
    messagePool.Release(message, side);
}

void NetHost::DrainSendQueue(NetConnectionSlot& slot)
{
    void* record = nullptr;
    while (slot.sendQueue->Pop(record))
        ReleaseSend(static_cast<NetMessage*>(record));
}

// The caller's half of cleaning a slot. Receive runs it before it sets the slot Free, so that
// nothing of the old connection reaches the next one.
void NetHost::ResetCallerChannels(NetConnectionSlot& slot)
{
    DrainSendQueue(slot);
    const uint32_t channelCount = slot.config->config.channelCount;
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        NetSendChannel& sending = slot.sendChannels[channel];
        // The exchange takes the record in one step, so if both threads clean the channel only one
        // of them gets the pointer and releases it.
        if (NetMessage* latest = sending.latest.exchange(nullptr))
            ReleaseSend(latest);
        sending.fragmentMessageId = 0;
        NetReceiveChannel& receiving = slot.receiveChannels[channel];
        // Restart, not Clear: the next connection numbers its messages from 1 again. Had the id
        // stayed at 5, message 1 would count as older (1 - 5 wraps to 252) and be dropped as
        // stale.
        if (receiving.assembly != nullptr)
            receiving.assembly->Restart([this](NetMessage* fragment) { Release(fragment); });
        if (NetMessage* latest = receiving.latest.exchange(nullptr))
            Release(latest);
    }
    // An assembly waiting for a larger buffer has just been emptied; left set, it would make the
    // next receive deliver a message of length 0 for a connection that is gone.
    if (currentAssembly != nullptr && currentAssemblyConnection == slot.id)
        currentAssembly = nullptr;
}

// Does for the send side what ResetCallerChannels does, but on the worker. It leaves assemblies,
// fragment ids and received updates alone.
void NetHost::DrainSendQueueOnWorker(NetConnectionSlot& slot)
{
    const auto release = [this](NetMessage* message) {
        if (message->buffer != nullptr)
            message->buffer->Release(NetPoolSide::Other);
        ReleaseMessage(message, NetPoolSide::Other);
    };
    void* record = nullptr;
    while (slot.sendQueue->Pop(record))
        release(static_cast<NetMessage*>(record));
    const uint32_t channelCount = slot.config->config.channelCount;
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        if (NetMessage* latest = slot.sendChannels[channel].latest.exchange(nullptr))
            release(latest);
    }
}

// Releases what the connection holds and sets its channel sequences back to 0. The send queue and
// the fragment assemblies are left to the other cleaning methods. onWorker must name the calling
// thread truthfully, since both pool sides are derived from it.
void NetHost::ReleaseConnection(NetConnectionSlot& slot, bool onWorker)
{
    // Send records and their buffers belong to the caller's pools, events, incoming buffers
    // and packets to the worker's.
    const NetPoolSide callerSide = onWorker ? NetPoolSide::Other : NetPoolSide::Owner;
    const NetPoolSide workerSide = onWorker ? NetPoolSide::Owner : NetPoolSide::Other;
    const auto releaseSend = [&](NetMessage* message) {
        // The timer entry lies inside the message, so it must leave the wheel before the record
        // can be used again; otherwise a later send could be hit by the old timer.
        NetTimerWheel::Cancel(message->timer);
        if (message->buffer != nullptr)
            message->buffer->Release(callerSide);
        ReleaseMessage(message, callerSide);
    };
    const auto releaseEvent = [&](NetMessage* event) {
        if (event->buffer != nullptr)
            event->buffer->Release(workerSide);
        eventPool.Release(event, workerSide);
    };
    NetConnection& connection = connections[slot.id];
    connection.sendWindow.Clear([&](NetMessage* message, bool) { releaseSend(message); });
    if (connection.openPacket != nullptr) {
        connection.openPacket->Release(workerSide);
        connection.openPacket = nullptr;
    }
    if (connection.pending != nullptr) {
        releaseSend(connection.pending);
        connection.pending = nullptr;
    }
    const uint32_t channelCount = slot.config->config.channelCount;
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        NetSendChannel& sending = slot.sendChannels[channel];
        if (NetMessage* latest = sending.latest.exchange(nullptr))
            releaseSend(latest);
        // Both directions start again from 0, as does the fragment progress below, so the next
        // connection on this slot is not measured against old numbers.
        sending.sequence = 0;
        NetReceiveChannel& receiving = slot.receiveChannels[channel];
        if (NetMessage* latest = receiving.latest.exchange(nullptr))
            releaseEvent(latest);
        if (receiving.reorder != nullptr)
            receiving.reorder->Clear(releaseEvent);
        receiving.lastSequence = 0;
        receiving.fragmentId = 0;
        receiving.fragmentsLeft = 0;
    }
}

// Takes a slot for a new connection: slotId 0 means any ordinary slot, another value that special
// slot. Returns 0 with NoResources on failure, which is unambiguous because slot 0 is never handed
// out.
uint16_t NetHost::ReserveConnection(int32_t slotId, NetError* error)
{
    const auto take = [](NetConnectionSlot& slot) {
        int32_t expected = static_cast<int32_t>(NetSlotState::Free);
        // 0 is none of the named states, so a reserved slot is neither free nor connected until
        // its state is set again. The compare-exchange lets only one taker win.
        return slot.state.compare_exchange_strong(expected, 0);
    };
    if (slotId != 0) {
        if (slotId < 0 || static_cast<uint32_t>(slotId) > SpecialCount()) {
            ReportAt(FormatString("Connection %d of host %d is not one of its %u special connections", slotId, hostId,
                                  SpecialCount())
                         .c_str(),
                     ReportMode::Error);
            *error = NetError::NoResources;
            return 0;
        }
        if (take(slots[slotId]))
            return static_cast<uint16_t>(slotId);
        ReportAt(FormatString("Special connection %d of host %d is in use", slotId, hostId).c_str(),
                 ReportMode::Warning);
        *error = NetError::NoResources;
        return 0;
    }
    // Special slots are never used up by ordinary requests: with 2 special connections and 11
    // slots, the search covers 3 to 10.
    for (uint32_t id = SpecialCount() + 1; id < layout.slotCount; ++id) {
        if (take(slots[id]))
            return static_cast<uint16_t>(id);
    }
    ReportAt(FormatString("Host %d has no free connection slot", hostId).c_str(), ReportMode::Warning);
    *error = NetError::NoResources;
    return 0;
}

// ---- Delivery -------------------------------------------------------------------------------

NetEventKind NetHost::Deliver(NetMessage* event, int32_t* connectionId, int32_t* channelId, void* buffer,
                              int32_t bufferSize, int32_t* receivedSize, NetError* error)
{
    *receivedSize = event->length;
    if (bufferSize < static_cast<int32_t>(event->length)) {
        // Nothing is copied; the same message is offered again on the next receive.
        *error = NetError::MessageTooLong;
        // The size needed is already in receivedSize, so the caller can come back with a buffer
        // that is large enough.
        current = event;
        return NetEventKind::Data;
    }
    *connectionId = event->connectionId;
    *channelId = event->channelId;
    if (event->length > 0)
        std::memcpy(buffer, event->data, event->length);
    current = nullptr;
    Release(event);
    return NetEventKind::Data;
}

// The worker checked that the sub-messages fill the combined message exactly.
NetEventKind NetHost::DeliverCombined(NetMessage* event, int32_t* connectionId, int32_t* channelId, void* buffer,
                                      int32_t bufferSize, int32_t* receivedSize, NetError* error)
{
    // Each sub-message follows its own length, written in 1 or 2 bytes. The width comes from the
    // connection's configuration, not from the packet, so both ends must be configured alike.
    const uint32_t prefix = NetCombinedPrefixSize(slots[event->connectionId].config->config.maxCombinedSize);
    const uint32_t length =
        event->length < prefix ? 0 : (prefix == 1 ? event->data[0] : NetPacket::ReadBig16(event->data));
    // A rest too short for its prefix or for the length it states ends the whole event; Nothing
    // lets Receive go on to the next one.
    if (event->length < prefix || prefix + length > event->length) {
        current = nullptr;
        Release(event);
        return NetEventKind::Nothing;
    }
    *receivedSize = static_cast<int32_t>(length);
    if (bufferSize < static_cast<int32_t>(length)) {
        *error = NetError::MessageTooLong;
        current = event;
        return NetEventKind::Data;
    }
    *connectionId = event->connectionId;
    *channelId = event->channelId;
    if (length > 0)
        std::memcpy(buffer, event->data + prefix, length);
    // Steps to the next sub-message. With 1-byte prefixes and 7 bytes left, a first length of 3
    // uses up 4 and leaves 3; the next receive reads length 2, reaches 0 and releases the event.
    event->data += prefix + length;
    event->length = static_cast<uint16_t>(event->length - prefix - length);
    if (event->length == 0) {
        current = nullptr;
        Release(event);
    } else {
        current = event;
    }
    return NetEventKind::Data;
}

NetEventKind NetHost::DeliverAssembly(NetReceiveChannel& channel, uint16_t connectionId, uint8_t channelId,
                                      void* buffer, int32_t bufferSize, int32_t* receivedSize, NetError* error,
                                      int32_t* outConnection, int32_t* outChannel)
{
    NetFragmentAssembly& assembly = *channel.assembly;
    const uint32_t length = assembly.Length();
    *receivedSize = static_cast<int32_t>(length);
    if (bufferSize < static_cast<int32_t>(length)) {
        *error = NetError::MessageTooLong;
        // The fragments stay in the assembly, and these three fields let the next receive start
        // here again without a new event.
        currentAssembly = &channel;
        currentAssemblyConnection = connectionId;
        currentAssemblyChannel = channelId;
        return NetEventKind::Data;
    }
    currentAssembly = nullptr;
    *outConnection = connectionId;
    *outChannel = channelId;
    assembly.CopyTo(static_cast<uint8_t*>(buffer));
    // Clear keeps the current id, so a late fragment of this message finds a count of 0 and is
    // dropped instead of starting the message again.
    assembly.Clear([this](NetMessage* fragment) { Release(fragment); });
    return NetEventKind::Data;
}

// Expects a connection id already checked against the slot count. Nothing means the event was used
// up without a message to hand over, and the caller should try the next.
NetEventKind NetHost::DeliverData(NetMessage* event, int32_t* connectionId, int32_t* channelId, void* buffer,
                                  int32_t bufferSize, int32_t* receivedSize, NetError* error)
{
    NetConnectionSlot& slot = slots[event->connectionId];
    if (event->channelId >= slot.config->config.channelCount) {
        Release(event);
        return NetEventKind::Nothing;
    }
    NetReceiveChannel& channel = slot.receiveChannels[event->channelId];
    if ((channel.flags & NetChannelFlag::StateUpdate) != 0) {
        // A marker: the newest update the worker holds for the channel is delivered instead.
        Release(event);
        // The worker may replace the update until this exchange takes it. A marker finds null when
        // an earlier one has already taken the newest update.
        event = channel.latest.exchange(nullptr);
        if (event == nullptr)
            return NetEventKind::Nothing;
    }
    if (event->combined != 0)
        return DeliverCombined(event, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    if (channel.assembly != nullptr) {
        // Add may release the event, so its ids are read first.
        const uint16_t connection = event->connectionId;
        const uint8_t channelNumber = event->channelId;
        if (channel.assembly->Add(event, [this](NetMessage* fragment) { Release(fragment); }) !=
            NetFragmentResult::Complete)
            return NetEventKind::Nothing;
        return DeliverAssembly(channel, connection, channelNumber, buffer, bufferSize, receivedSize, error,
                               connectionId, channelId);
    }
    return Deliver(event, connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

// Gives at most one result per call. MessageTooLong comes back together with Data, and the message
// is kept for the next call.
NetEventKind NetHost::Receive(int32_t* connectionId, int32_t* channelId, void* buffer, int32_t bufferSize,
                              int32_t* receivedSize, NetError* error)
{
    if (*error != NetError::Ok) {
        ReportAt(FormatString("The error byte passed to a receive was %u, not 0; it is cleared",
                              static_cast<uint32_t>(*error))
                     .c_str(),
                 ReportMode::Warning);
        *error = NetError::Ok;
    }
    *receivedSize = 0;
    if (sharedCount != 0) {
        ReportAt(FormatString("Host %d cannot receive while a shared message is prepared", hostId).c_str(),
                 ReportMode::Error);
        *error = NetError::WrongOperation;
        return NetEventKind::Nothing;
    }

    if (currentAssembly != nullptr) {
        return DeliverAssembly(*currentAssembly, currentAssemblyConnection, currentAssemblyChannel, buffer, bufferSize,
                               receivedSize, error, connectionId, channelId);
    }
    if (current != nullptr) {
        NetMessage* event = current;
        current = nullptr;
        // Connection 0 marks a discovery event, which stays in current only until the next receive
        // and is let go here.
        if (event->hostStamp != hostStamp || event->connectionId == 0) {
            Release(event);
        } else {
            const NetEventKind kind =
                event->combined != 0
                    ? DeliverCombined(event, connectionId, channelId, buffer, bufferSize, receivedSize, error)
                    : Deliver(event, connectionId, channelId, buffer, bufferSize, receivedSize, error);
            if (kind != NetEventKind::Nothing)
                return kind;
        }
    }

    void* record = nullptr;
    while (eventPool.TakePosted(record)) {
        NetMessage* event = static_cast<NetMessage*>(record);
        // The id indexes the slots further down, so it is checked before any use.
        if (event->hostStamp != hostStamp || event->connectionId >= layout.slotCount) {
            Release(event);
            continue;
        }
        // Must come before the channel test: discovery events carry NetEventChannel too, and slot
        // 0 has no connection to report.
        if (event->connectionId == 0) {
            current = event;
            *connectionId = 0;
            return NetEventKind::Discovery;
        }
        // The record does not say whether it means connect or disconnect; the slot's state
        // decides. If a connection ends before its connect event is read, the first event finds
        // Disconnected and reports that, and the second finds Free and is released below.
        if (event->channelId == NetEventChannel) {
            NetConnectionSlot& slot = slots[event->connectionId];
            const NetSlotState state = slot.State();
            if (state == NetSlotState::Connected) {
                slot.SetState(NetSlotState::ConnectedReported);
                *connectionId = event->connectionId;
                Release(event);
                return NetEventKind::Connect;
            }
            if (state == NetSlotState::Disconnected) {
                ResetCallerChannels(slot);
                *connectionId = event->connectionId;
                *error = static_cast<NetError>(slot.error.exchange(0));
                // Last of the three steps: once Free, the slot can be taken for a new connection,
                // whose queued messages and error a later reset would wipe out.
                slot.SetState(NetSlotState::Free);
                Release(event);
                return NetEventKind::Disconnect;
            }
            Release(event);
            continue;
        }
        const NetEventKind kind = DeliverData(event, connectionId, channelId, buffer, bufferSize, receivedSize, error);
        // Nothing keeps the loop going, so one call can take in several queued fragments and
        // return the message they complete.
        if (kind != NetEventKind::Nothing)
            return kind;
    }
    return NetEventKind::Nothing;
}
