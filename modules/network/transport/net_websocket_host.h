#pragma once
// NetWebSocketHost: the transport's one WebSocket server host (host id 0xFFFE). Each WebSocket
// connection is a connection slot with the UDP hosts' calls: send, receive, disconnect and
// remove. Every transport message is one binary WebSocket message whose first byte is the
// channel id; the connection itself gives reliability and order, the host adds keep-alive
// pings and a time-out.
//
// Threads: the caller posts send and close records (send pool, caller-owned) and takes events
// (event pool, worker-owned); the worker creates, services and destroys the library's server
// context and runs the library's callbacks (HandleEvent). The two meet only through the two
// pools and the slots' atomic state words. A free slot is found by the worker (state 1 to 8);
// the caller frees a slot when it takes its disconnect event (3 to 1).

#include <atomic>
#include <cstdint>

#include "core/base/counting_semaphore.h"
#include "modules/network/transport/net_config.h"
#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_error.h"
#include "modules/network/transport/net_pool.h"
#include "modules/network/transport/net_timer_wheel.h"
#include "platform/websocket/websocket_server.h"

// A send record (caller to worker) or an event (worker to caller). The pools keep their links
// in the first two words.
struct NetWebSocketRecord {
    enum class Kind : uint8_t { Data = 0, Connect = 1, Disconnect = 2, Close = 3 };

    void* links[2];
    // Data: a Label80 block; a send keeps WebSocketFrontRoom bytes free before the channel byte,
    // an event holds only the payload. Null for the other kinds and for an empty payload.
    uint8_t* block;
    uint32_t length;  // send: channel byte and payload; event: payload
    uint16_t connectionId;
    uint8_t channelId;
    Kind kind;
    NetWebSocketRecord* next;  // the slot's outgoing list, worker only
};

// One connection slot. The keep-alive entry comes first so that the wheel's entry names it.
struct NetWebSocketSlot {
    NetTimerEntry keepAlive;
    std::atomic<int32_t> state{static_cast<int32_t>(NetSlotState::Free)};
    uint16_t id = 0;
    // Worker only from here on.
    WebSocketConnection* connection = nullptr;
    void** connectionUser = nullptr;  // the library's word of the connection, naming this slot
    uint32_t lastActivity = 0;        // ms
    bool pingDue = false;
    NetWebSocketRecord* outgoingHead = nullptr;
    NetWebSocketRecord* outgoingTail = nullptr;
    // The message being joined from its pieces: its channel byte, then the payload so far.
    bool joining = false;
    bool joinHasChannel = false;
    uint8_t joinChannel = 0;
    uint8_t* joinBlock = nullptr;
    uint32_t joinLength = 0;    // payload bytes
    uint32_t joinCapacity = 0;  // bytes of joinBlock

    NetSlotState State() const { return static_cast<NetSlotState>(state.load()); }
    void SetState(NetSlotState value) { state.store(static_cast<int32_t>(value)); }
};

class NetWebSocketHost {
public:
    // The transport's largest allocation for message buffers: a pool block of 128 buffers.
    static constexpr uint32_t LargestAllocation(uint32_t maxPacketSize)
    {
        return (maxPacketSize + static_cast<uint32_t>(sizeof(NetPacketBuffer))) * 128u;
    }
    // A received message of more bytes (channel byte included) is refused and its connection
    // closed: it is longer than any message a transport sends.
    static constexpr uint32_t MaxMessageBytes(uint32_t maxPacketSize)
    {
        return LargestAllocation(maxPacketSize) < MaxTransportMessage + 1 ? LargestAllocation(maxPacketSize)
                                                                          : MaxTransportMessage + 1;
    }
    static constexpr uint32_t MaxTransportMessage = 65527;  // payload bytes
    static constexpr uint32_t PingPayloadLength = 5;

    // The topology must have passed ValidateTopology.
    NetWebSocketHost(const NetTopology& topology, const NetGlobalConfig& global, const char* address, uint16_t port);
    // Frees every record still in both pools, the joins, the context (when the worker no longer
    // services it) and the slots.
    ~NetWebSocketHost();
    NetWebSocketHost(const NetWebSocketHost&) = delete;
    NetWebSocketHost& operator=(const NetWebSocketHost&) = delete;

    // ---- Caller thread ------------------------------------------------------------------------
    // Whether the library can serve the address and port: a context made and destroyed at once.
    bool ProbeServer() const;
    // Errors 2 (not connected and reported), 3 (channel beyond 0 .. 255), 4 (no send record).
    // The length was checked by the transport (1 .. 65527).
    bool Send(int32_t connectionId, int32_t channelId, const void* bytes, int32_t length, NetError* error);
    // Error 8 unless the slot is in state 12; 4 without a record.
    bool Disconnect(int32_t connectionId, NetError* error);
    // The next event; a data event the buffer is too small for gives error 7 and stays next.
    NetEventKind Receive(int32_t* connectionId, int32_t* channelId, void* buffer, int32_t bufferSize,
                         int32_t* receivedSize, NetError* error);
    // Asks the worker to let the host go: after this its next Service answers false.
    void RequestStop() { stopRequested.store(1); }
    // Blocks until the worker has let the host go.
    void WaitUntilReleased() { released.Wait(); }

    // ---- Worker thread ------------------------------------------------------------------------
    // One round: the context on the first call, the caller's send records, the keep-alive
    // wheel, the library's sockets without waiting. False once a stop was asked: the context is
    // then destroyed and the worker must call Release and forget the host.
    bool Service(uint32_t now);
    void Release() { released.Signal(1); }
    // The library's events (the adapter's handler; user data is the host).
    static int32_t HandleEvent(void* host, const WebSocketEvent& event);

    // ---- State --------------------------------------------------------------------------------
    uint32_t SlotCount() const { return slotCount; }
    NetSlotState SlotState(uint32_t id) const { return slots[id].State(); }
    const NetTopology& Topology() const { return topology; }
    uint32_t MaxMessage() const { return maxMessage; }
    // Whether the worker's context listens (connections before that are refused).
    bool IsServing() const { return serving.load(std::memory_order_acquire) != 0; }

private:
    int32_t OnEstablished(const WebSocketEvent& event, uint32_t now);
    int32_t OnClosed(NetWebSocketSlot& slot);
    int32_t OnData(NetWebSocketSlot& slot, const WebSocketEvent& event, uint32_t now);
    void OnActivity(NetWebSocketSlot& slot, uint32_t now);
    int32_t OnWritable(NetWebSocketSlot& slot);
    // The slot's end on the worker: off the wheel, its outgoing records and join freed, a
    // disconnect event posted (state 3), or without an event record freed at once (state 1).
    void EndSlot(NetWebSocketSlot& slot);
    bool PostEvent(NetWebSocketRecord::Kind kind, uint16_t connectionId, uint8_t channelId, uint8_t* block,
                   uint32_t length);
    void TakeSendRecords();
    static void KeepAliveDue(void* host, NetTimerList list, NetTimerEntry* entry);
    void ScheduleKeepAlive(NetWebSocketSlot& slot, uint32_t now);
    void DropJoin(NetWebSocketSlot& slot);
    void ReleaseSend(NetWebSocketRecord* record, NetPoolSide side);
    void ReleaseEvent(NetWebSocketRecord* record, NetPoolSide side);

    NetTopology topology;
    uint32_t maxMessage;
    uint32_t slotCount;  // defaultConnections + 1; slot 0 holds no connection
    NetWebSocketSlot* slots = nullptr;
    uint32_t freeCursor = 0;  // worker: where the search for a free slot starts
    NetPool eventPool;        // worker-owned
    NetPool sendPool;         // caller-owned
    std::atomic<int32_t> sendsOut{0};  // send records taken and not yet released
    NetWebSocketRecord* current = nullptr;  // caller: the data event offered again
    CountingSemaphore released{0x7FFFFFFF};
    std::atomic<uint8_t> stopRequested{0};
    char* address = nullptr;  // Label80 copy, or null for every interface
    uint16_t port;
    WebSocketServer* server = nullptr;
    bool serverFailed = false;
    std::atomic<uint8_t> serving{0};
    NetTimerWheel keepAliveWheel;
    // The ping's payload behind the library's front room.
    uint8_t pingBuffer[WebSocketFrontRoom + PingPayloadLength] = {};
};
