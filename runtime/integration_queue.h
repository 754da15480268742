#pragma once
// IntegrationQueue: where objects that a loading thread read wait for the main thread to
// integrate them (enter them in the InstanceIdMap and call OnLoaded) within a per-frame budget.
//
// Two single-producer, single-consumer queues of fixed-size items: queue B holds objects whose
// pixel data is being uploaded asynchronously (the upload handle and the instance id), queue A
// plain instance ids. The loading thread pushes (OnObjectLoaded, ObjectStore::
// QueuePendingIntegrations); the main thread peeks, integrates and pops (Integrate). Each queue
// is a chain of ring-buffer chunks: an item never straddles a ring's end (the bytes left
// before it are consumed as padding), and a new chunk is allocated only when the write chunk
// cannot take the next item, so the steady state allocates nothing per item.
//
// Threads: one producer and one consumer per queue. Counters that the other side reads are
// atomics; the producer publishes a chunk's successor only after its last write to the chunk,
// so a consumer that sees the successor sees every item of the chunk before it.

#include <atomic>
#include <cstdint>

#include "core/memory/memory_label.h"
#include "runtime/runtime_service_slots.h"

class NativeObject;

class ItemRingQueue {
public:
    static constexpr MemoryLabel ChunkLabel = Label37;
    static constexpr uint32_t ChunkAlignment = 16;

    // itemSize bytes per item; chunks of chunkSize bytes requested (each rounded up to a power
    // of two).
    ItemRingQueue(uint32_t itemSize, uint32_t chunkSize);
    ~ItemRingQueue() { FreeChunks(); }
    ItemRingQueue(const ItemRingQueue&) = delete;
    ItemRingQueue& operator=(const ItemRingQueue&) = delete;

    // Producer thread. False only when a chunk could not be allocated (the item is dropped).
    bool Push(const void* item);
    // Consumer thread: the item at the read position, or null when nothing is queued.
    const void* Peek();
    // Consumer thread: drops the item Peek answered.
    void Pop();
    // Frees every chunk; neither side may be using the queue.
    void FreeChunks();

    bool Empty() const { return bytesQueued.load(std::memory_order_acquire) == 0; }
    uint32_t ItemSize() const { return itemSize; }
    uint32_t BytesQueued() const { return bytesQueued.load(std::memory_order_acquire); }
    // Total capacity of the chunks in bytes, and the capacity a chunk gets.
    uint32_t TotalCapacity() const { return totalCapacity.load(std::memory_order_acquire); }
    uint32_t ChunkCapacity() const { return chunkCapacity; }

private:
    struct Chunk {
        uint8_t* data;
        uint8_t ownsData;
        MemoryLabel label;
        uint32_t capacity;                 // bytes, a power of two
        std::atomic<uint32_t> readCount;   // bytes consumed, padding included (consumer)
        std::atomic<uint32_t> writeCount;  // bytes produced, padding included (producer)
        std::atomic<Chunk*> next;
    };

    Chunk* NewChunk();
    static void FreeChunk(Chunk* chunk);
    // Padding before an item at the counter's position.
    uint32_t PaddingAt(uint32_t count, uint32_t capacity) const
    {
        const uint32_t left = capacity - (count & (capacity - 1));
        return left < itemSize ? left : 0;
    }

    uint32_t itemSize;
    int32_t itemLimit = -1;  // bytes; -1: none
    uint32_t chunkCapacity;
    std::atomic<uint32_t> totalCapacity{0};
    std::atomic<uint32_t> bytesQueued{0};
    Chunk* readChunk = nullptr;   // consumer
    Chunk* writeChunk = nullptr;  // producer
    std::atomic<Chunk*> firstChunk{nullptr};
};

class IntegrationQueue {
public:
    // Queue B's item: the upload handle (two pointer-sized words here) and the instance id.
    struct UploadItem {
        TextureUploadHandle upload;
        int32_t instanceId;
    };
    static constexpr uint32_t IdChunkSize = 4096;
    static constexpr uint32_t UploadChunkSize = 12288;

    IntegrationQueue() : uploads(sizeof(UploadItem), UploadChunkSize), ids(sizeof(int32_t), IdChunkSize) {}

    // The per-object callback of the object store's batch loads (loading thread; userData is
    // the queue): an object whose pixels are being uploaded goes to queue B; a mesh, a texture
    // or an animation clip to queue A; objects of other classes arrive through
    // ObjectStore::QueuePendingIntegrations.
    static void OnObjectLoaded(NativeObject* object, uintptr_t userData);
    void PushId(int32_t instanceId) { ids.Push(&instanceId); }
    void PushUpload(const UploadItem& item) { uploads.Push(&item); }

    // Main thread. Queue B first, then queue A, while the whole milliseconds elapsed stay
    // below the budget (checked before each item, so one item may overrun it). An unfinished
    // upload or a busy integration lock ends the step for the frame with the item kept. True
    // when both queues are empty.
    bool Integrate(int32_t budgetMs);
    bool Empty() const { return uploads.Empty() && ids.Empty(); }
    void FreeChunks()
    {
        uploads.FreeChunks();
        ids.FreeChunks();
    }

    ItemRingQueue& UploadQueue() { return uploads; }
    ItemRingQueue& IdQueue() { return ids; }

private:
    ItemRingQueue uploads;  // queue B
    ItemRingQueue ids;      // queue A
};
