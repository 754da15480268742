#include "modules/network/transport/net_pool.h"

#include <algorithm>

void NetPacketBuffer::Release(NetPoolSide side)
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        pool->Release(this, side);
}

namespace {

// Blocks of (max(limit, 1024) x element size / 4096 + 1) pages.
uint32_t PoolBlockSize(uint32_t elementSize, uint32_t limit)
{
    const uint64_t bytes = uint64_t{std::max<uint32_t>(limit, 1024)} * elementSize;
    return static_cast<uint32_t>((bytes / BlockPool::BlockGranularity + 1) * BlockPool::BlockGranularity);
}

// Records hold pointers and atomics: every element starts on a 16-byte boundary, whatever
// datagram size the configuration gives.
uint32_t AlignedElementSize(uint32_t elementSize)
{
    return (std::max<uint32_t>(elementSize, 2 * sizeof(void*)) + 15u) & ~15u;
}

}  // namespace

NetPool::NetPool(uint32_t elementSize, uint32_t limit)
    : blocks(AlignedElementSize(elementSize), PoolBlockSize(AlignedElementSize(elementSize), limit), Label80, 16),
      freeQueue(0), records(0), limit(limit)
{
}

void* NetPool::Acquire()
{
    void* record = nullptr;
    if (!freeQueue.Pop(record))
        record = blocks.AllocateOne();
    if (record != nullptr) {
        void** links = static_cast<void**>(record);
        links[0] = nullptr;
        links[1] = nullptr;
    }
    return record;
}

void* NetPool::AcquireWithLimit()
{
    if (queued.load(std::memory_order_relaxed) > static_cast<int32_t>(limit))
        return nullptr;
    return Acquire();
}

NetPacketBuffer* NetPool::Counted(void* record, uint32_t capacity)
{
    if (record == nullptr)
        return nullptr;
    NetPacketBuffer* buffer = static_cast<NetPacketBuffer*>(record);
    buffer->addressLength = 0;
    new (&buffer->references) std::atomic<int32_t>(1);
    buffer->capacity = capacity;
    buffer->usedLength = 0;
    buffer->receivedAt = 0;
    buffer->pool = this;
    return buffer;
}

NetPacketBuffer* NetPool::AcquireCounted(uint32_t capacity)
{
    return Counted(Acquire(), capacity);
}

NetPacketBuffer* NetPool::AcquireCountedWithLimit(uint32_t capacity)
{
    return Counted(AcquireWithLimit(), capacity);
}

void NetPool::Release(void* record, NetPoolSide side)
{
    if (record == nullptr)
        return;
    if (side == NetPoolSide::Owner) {
        blocks.Free(record);
        return;
    }
    // Only the owner may touch the block pool. A record the other side cannot queue back (no
    // queue node could be allocated) stays out of use until the pool's blocks are freed.
    freeQueue.Push(record);
}

bool NetPool::Post(void* record)
{
    queued.fetch_add(1, std::memory_order_relaxed);
    if (records.Push(record))
        return true;
    queued.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

bool NetPool::TakePosted(void*& record)
{
    if (!records.Pop(record))
        return false;
    queued.fetch_sub(1, std::memory_order_relaxed);
    return true;
}
