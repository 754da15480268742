#pragma once
// The transport's pooled records and their pools.
//
// NetPool hands out fixed-size records from a BlockPool that only its owning thread touches
// (the thread that acquires). A record released on the other thread comes back through the
// pool's free queue, which the owner drains first on its next acquire; so the block pool needs
// no lock. The record queue carries posted records from the owner to the other thread (events
// to the caller, messages to the worker); `queued` counts them and bounds acquires with limit.
//
// Every record starts with two link words (BlockPool keeps its free link in the first).
// Packet buffers are reference-counted: each holder (the reader, a receive list, an event)
// owns one reference, and the last release returns the buffer to the pool it came from.

#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/containers/block_pool.h"
#include "modules/network/transport/net_queue.h"
#include "modules/network/transport/net_timer_wheel.h"

class NetPool;

// The thread that releases a record: the pool's owner frees it into the block pool, the
// other thread hands it back through the free queue.
enum class NetPoolSide : uint8_t { Owner, Other };

struct NetPacketBuffer {
    void* links[2];
    sockaddr_storage address;  // the peer's socket address
    uint32_t addressLength;
    std::atomic<int32_t> references;
    uint32_t capacity;    // bytes of Data()
    uint16_t usedLength;  // bytes of the datagram held
    uint32_t receivedAt;  // ms, when a ping was read
    NetPool* pool;        // where the last reference returns the buffer

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + sizeof(NetPacketBuffer); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(NetPacketBuffer); }
    void AddReference() { references.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one returns the buffer to its pool.
    void Release(NetPoolSide side);
};

// The channel id of a connect or disconnect event.
constexpr uint8_t NetEventChannel = 255;

// An event for the caller or a message to send. A reliable message in flight sits on its
// connection's resend list through its timer entry; the two link words come first, where the
// pools keep and clear their own links.
struct NetMessage {
    NetTimerEntry timer;
    NetPacketBuffer* buffer;  // holds one reference while the message lives; may be null
    uint8_t* data;
    uint32_t hostStamp;
    uint16_t length;
    uint8_t fragmentId;
    uint8_t fragmentCount;
    uint8_t fragmentIndex;
    uint8_t combined;
    uint32_t hostId;
    uint16_t connectionId;
    uint8_t channelId;  // NetEventChannel for connect and disconnect events
    // What the first transmission wrote into the message header, kept so that a resend
    // repeats it without touching a buffer that other connections may share.
    uint8_t channelSequence;
    uint16_t reliableSequence;

    static NetMessage& FromTimer(NetTimerEntry& entry) { return *reinterpret_cast<NetMessage*>(&entry); }
};
static_assert(offsetof(NetMessage, timer) == 0, "the timer entry holds the pool's link words");

class NetPool {
public:
    // limit bounds the records posted and not yet taken (AcquireWithLimit).
    NetPool(uint32_t elementSize, uint32_t limit);
    NetPool(const NetPool&) = delete;
    NetPool& operator=(const NetPool&) = delete;

    // Owner thread. A record with cleared links, or null when the block pool cannot grow.
    void* Acquire();
    // As Acquire, but none while more than `limit` records are posted.
    void* AcquireWithLimit();
    // Packet buffers: capacity stored, used length 0, one reference.
    NetPacketBuffer* AcquireCounted(uint32_t capacity);
    NetPacketBuffer* AcquireCountedWithLimit(uint32_t capacity);

    // An uncounted record back to the pool, from the given side.
    void Release(void* record, NetPoolSide side);

    // Owner: queued + 1, then onto the record queue. False when no queue node was free.
    bool Post(void* record);
    // The other thread: the next posted record; queued - 1.
    bool TakePosted(void*& record);

    int32_t Queued() const { return queued.load(std::memory_order_relaxed); }
    uint32_t Limit() const { return limit; }
    uint32_t ElementSize() const { return blocks.ElementSize(); }

private:
    NetPacketBuffer* Counted(void* record, uint32_t capacity);

    BlockPool blocks;
    NetQueue freeQueue;  // produced by the other thread, consumed by the owner
    NetQueue records;    // produced by the owner, consumed by the other thread
    uint32_t limit;
    std::atomic<int32_t> queued{0};
};
