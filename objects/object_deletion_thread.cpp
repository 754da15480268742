/*
 * Splits destruction in two: the submitting thread unregisters a batch of objects under the object
 * lock, then a worker destructs and frees them. ReserveBatch writes the count and hands out slots,
 * the caller fills them, and SubmitBatch unregisters and publishes, so each reservation needs its
 * submit before the next. Both sides share the ring inside one heap block, whose pointer also
 * tells whether the worker exists; without it the same calls destroy the objects in place.
 */
#include "objects/object_deletion_thread.h"

#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "core/threads/blocking_stream_ring.h"
#include "core/threads/thread.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"

namespace {

constexpr uint32_t CountSize = 4;

struct DeletionThreadState {
    Thread thread;
    BlockingStreamRing ring{BlockingStreamRingMode::TwoThreads, ObjectDeletionThread::RingCapacity};
};

// The ring keeps each side's fields on a cache line of its own, so the block takes the
// ring's 64-byte alignment rather than 16.
constexpr uint32_t StateAlignment = alignof(DeletionThreadState) > 16 ? alignof(DeletionThreadState) : 16;

DeletionThreadState* state = nullptr;

// Slots are pointer-sized; the byte count is a multiple of 4 as the ring's framing wants.
uint32_t SlotBytes(uint32_t count) { return count * DeletionBatch::SlotSize; }

void* DeletionThreadProcedure(void* userData)
{
    BlockingStreamRing& ring = static_cast<DeletionThreadState*>(userData)->ring;
    for (;;) {
        uint32_t count = 0;
        std::memcpy(&count, ring.AcquireRead(CountSize), CountSize);
        if (count == 0) {
            ring.PublishRead();
            return nullptr;
        }
        const uint8_t* slots = ring.AcquireRead(SlotBytes(count));
        for (uint32_t index = 0; index < count; ++index) {
            if (NativeObject* object = DeletionBatch::SlotAt(slots, index))
                NativeObject::DestructAndFree(object);
        }
        // One publish covers both the count and the slots, and comes after the loop because slots
        // points into the ring: released earlier, the writer could overwrite entries not yet read.
        ring.PublishRead();
    }
}

void UnregisterBatch(const DeletionBatch& batch)
{
    ObjectLockScope lock;
    for (uint32_t index = 0; index < batch.size; ++index) {
        if (NativeObject* object = batch.Get(index))
            object->Unregister();
    }
}

}  // namespace

void ObjectDeletionThread::Start()
{
    if (state != nullptr)
        return;
    void* storage = MemAlloc(sizeof(DeletionThreadState), StateAlignment, LabelObjectDeletion, 0);
    state = new (storage) DeletionThreadState();
    state->thread.name = ThreadName;
    state->thread.SetPriority(ThreadPriority);
    state->thread.Run(&DeletionThreadProcedure, state, 0, 0);
}

void ObjectDeletionThread::Stop()
{
    if (state == nullptr)
        return;
    uint32_t stop = 0;
    std::memcpy(state->ring.AcquireWrite(CountSize), &stop, CountSize);
    state->ring.PublishWrite();
    // The worker uses the ring until it reads the zero count, so it must have exited before the
    // state is destroyed.
    state->thread.WaitForExit(false);
    state->~DeletionThreadState();
    MemFree(state, LabelObjectDeletion);
    state = nullptr;
}

bool ObjectDeletionThread::IsRunning() { return state != nullptr; }

// Expects n of at least 1, since a count of 0 in the ring ends the worker. The count is fixed
// here, before the slots are filled.
void ObjectDeletionThread::ReserveBatch(DeletionBatch& batch, uint32_t n)
{
    const uint32_t count = n < DeletionBatch::MaxSlots ? n : DeletionBatch::MaxSlots;
    batch.capacity = count;
    batch.size = 0;
    if (state == nullptr) {
        batch.slots = reinterpret_cast<uint8_t*>(batch.localSlots);
        return;
    }
    std::memcpy(state->ring.AcquireWrite(CountSize), &count, CountSize);
    batch.slots = state->ring.AcquireWrite(SlotBytes(count));
}

void ObjectDeletionThread::SubmitBatch(DeletionBatch& batch)
{
    UnregisterBatch(batch);
    // The worker walks the reserved count, not the filled one: with 10 reserved and 7 filled,
    // slots 7 to 9 must be null or it would take leftover bytes for objects.
    for (uint32_t index = batch.size; index < batch.capacity; ++index)
        batch.Set(index, nullptr);
    if (state != nullptr) {
        state->ring.PublishWrite();
    } else {
        for (uint32_t index = 0; index < batch.size; ++index)
            NativeObject::DestructAndFree(batch.Get(index));
    }
    batch.size = batch.capacity = 0;
    batch.slots = nullptr;
}

void ObjectDeletionThread::QueueIds(const int32_t* ids, uint32_t n)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    // For example, 600 ids go out as batches of 256, 256 and 88.
    while (n > 0) {
        DeletionBatch batch;
        ReserveBatch(batch, n);
        const uint32_t count = batch.capacity;
        for (uint32_t index = 0; index < count; ++index)
            batch.Append(map != nullptr ? map->Find(ids[index]) : nullptr);
        SubmitBatch(batch);
        ids += count;
        n -= count;
    }
}
