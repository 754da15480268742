#include "modules/network/transport/net_host.h"

#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_connection_lifecycle.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_queue.h"
#include "modules/network/transport/net_random.h"

namespace {

// Reserve nodes of a slot's send queue.
constexpr uint32_t SendQueueReserve = 255;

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

NetHost::NetHost(const NetTopology& topology, NetPool& incomingPool)
    : topology(topology), layout(ComputeTopologyLayout(topology)), defaultConfig(CopyConnectionConfig(topology.defaultConfig)),
      eventPool(sizeof(NetMessage), topology.receiveQueueSize), messagePool(sizeof(NetMessage), topology.sendQueueSize)
{
    hostStamp = NetRandom::Shared().Next();
    for (const NetConnectionConfig& config : topology.specialConfigs)
        specialConfigs.push_back(CopyConnectionConfig(config));

    const uint32_t slotCount = layout.slotCount;
    slots = NewLabelledArray<NetConnectionSlot>(slotCount);
    connections = NewLabelledArray<NetConnection>(slotCount);
    for (uint32_t id = 0; id < slotCount; ++id) {
        NetConnectionSlot& slot = slots[id];
        slot.id = static_cast<uint16_t>(id);
        // Slots 1 .. special count take the special configurations; slot 0 and the rest the default.
        slot.config = id >= 1 && id <= specialConfigs.size() ? &specialConfigs[id - 1] : &defaultConfig;
        slot.sendQueue = NewLabelled<NetQueue>(Label80, SendQueueReserve);
        connections[id].connectionId = static_cast<uint16_t>(id);
        connections[id].Reset(slot.config->config, NetNowMs());
    }
    engine = NewLabelled<NetHostEngine>(Label80, slots, connections, slotCount, layout.maxPacketSize,
                                        layout.tickGranularity, layout.timerSpan, incomingPool);
    NetConnectionLifecycle::Install(*this);
}

NetHost::~NetHost()
{
    DeleteLabelled(engine, Label80);
    if (current != nullptr)
        Release(current);
    void* record = nullptr;
    while (eventPool.TakePosted(record))
        Release(static_cast<NetMessage*>(record));
    for (uint32_t id = 0; id < layout.slotCount; ++id) {
        DrainSendQueue(slots[id]);
        DeleteLabelled(slots[id].sendQueue, Label80);
    }
    DeleteLabelledArray(connections, layout.slotCount);
    DeleteLabelledArray(slots, layout.slotCount);
}

NetHost* NetHost::Create(const NetTopology& topology, NetPool& incomingPool, const char* address, uint16_t port)
{
    NetHost* host = NewLabelled<NetHost>(Label80, topology, incomingPool);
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

void NetHost::DrainSendQueue(NetConnectionSlot& slot)
{
    void* record = nullptr;
    while (slot.sendQueue->Pop(record)) {
        NetMessage* message = static_cast<NetMessage*>(record);
        if (message->buffer != nullptr)
            message->buffer->Release(NetPoolSide::Owner);
        messagePool.Release(message, NetPoolSide::Owner);
    }
}

void NetHost::DrainSendQueueOnWorker(NetConnectionSlot& slot)
{
    void* record = nullptr;
    while (slot.sendQueue->Pop(record)) {
        NetMessage* message = static_cast<NetMessage*>(record);
        if (message->buffer != nullptr)
            message->buffer->Release(NetPoolSide::Other);
        messagePool.Release(message, NetPoolSide::Other);
    }
}

uint16_t NetHost::ReserveConnection(int32_t slotId, NetError* error)
{
    const auto take = [](NetConnectionSlot& slot) {
        int32_t expected = static_cast<int32_t>(NetSlotState::Free);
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
    for (uint32_t id = SpecialCount() + 1; id < layout.slotCount; ++id) {
        if (take(slots[id]))
            return static_cast<uint16_t>(id);
    }
    ReportAt(FormatString("Host %d has no free connection slot", hostId).c_str(), ReportMode::Warning);
    *error = NetError::NoResources;
    return 0;
}

NetEventKind NetHost::Deliver(NetMessage* event, int32_t* connectionId, int32_t* channelId, void* buffer,
                              int32_t bufferSize, int32_t* receivedSize, NetError* error)
{
    *receivedSize = event->length;
    if (bufferSize < static_cast<int32_t>(event->length)) {
        // Nothing is copied; the same message is offered again on the next receive.
        *error = NetError::MessageTooLong;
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

    if (current != nullptr) {
        NetMessage* event = current;
        current = nullptr;
        if (event->hostStamp != hostStamp || event->connectionId == 0) {
            Release(event);
        } else {
            const NetEventKind kind = Deliver(event, connectionId, channelId, buffer, bufferSize, receivedSize, error);
            if (kind != NetEventKind::Nothing)
                return kind;
        }
    }

    void* record = nullptr;
    while (eventPool.TakePosted(record)) {
        NetMessage* event = static_cast<NetMessage*>(record);
        if (event->hostStamp != hostStamp || event->connectionId >= layout.slotCount) {
            Release(event);
            continue;
        }
        if (event->connectionId == 0) {
            current = event;
            return NetEventKind::Discovery;
        }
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
                DrainSendQueue(slot);
                *connectionId = event->connectionId;
                *error = static_cast<NetError>(slot.error.exchange(0));
                slot.SetState(NetSlotState::Free);
                Release(event);
                return NetEventKind::Disconnect;
            }
            Release(event);
            continue;
        }
        return Deliver(event, connectionId, channelId, buffer, bufferSize, receivedSize, error);
    }
    return NetEventKind::Nothing;
}

bool NetHost::Send(int32_t connectionId, int32_t channelId, const void* bytes, int32_t length, NetError* error)
{
    (void)bytes;
    (void)length;
    if (connectionId <= 0 || static_cast<uint32_t>(connectionId) >= layout.slotCount ||
        !slots[connectionId].IsConnected()) {
        ReportAt(FormatString("Connection %d of host %d is not connected", connectionId, hostId).c_str(),
                 ReportMode::Error);
        *error = NetError::WrongConnection;
        return false;
    }
    const uint32_t channelCount = slots[connectionId].config->config.channelCount;
    if (channelId < 0 || static_cast<uint32_t>(channelId) >= channelCount) {
        ReportAt(FormatString("Channel %d is not one of the %u channels of connection %d", channelId, channelCount,
                              connectionId)
                     .c_str(),
                 ReportMode::Error);
        *error = NetError::WrongChannel;
        return false;
    }
    ReportAt("Messages cannot be queued on channels yet", ReportMode::Error);
    *error = NetError::WrongOperation;
    return false;
}
