#pragma once
// ObjectDeletionThread: runs the destructors and frees the storage of objects that the main
// thread has already unregistered, so that destroying a large hierarchy or unloading
// thousands of objects does not stall the frame on destructors and frees.
//
// What it owns: one Thread (priority 1, named for debuggers) and a two-thread BlockingStreamRing
// of 512 KB, in one block under label 44. The ring holds batches: a 32-bit count (1 to 256;
// 0 is the stop marker) followed by count pointer-sized slots, each an object or null
// (skipped). A full 256-slot batch takes 2052 bytes, so the ring holds about 255 of them
// before the writer waits.
//
// Threads: the main thread is the only writer (ReserveBatch, SubmitBatch, QueueIds); the
// deletion thread the only reader. Every object in a batch is unregistered under the global
// object lock before the batch is published, so no lookup by id can reach it while its
// destructor runs; the lock is not held while waiting for ring space. Batches are destroyed
// in publication order, the slots of a batch in order.
//
// Life: Start at engine core start-up, before any class registers; Stop at shut-down, after
// the last objects were handed over: it returns once every batch before the stop marker
// was destroyed and freed. While the thread is not running, a batch lives on the caller's
// stack and SubmitBatch destroys its objects at once on the calling thread.

#include <cstdint>
#include <cstring>

class NativeObject;

// The writer's view of one reserved batch. Slots follow the 4-byte count, so in the ring a
// pointer-sized slot is only 4-byte aligned: slots are read and written bytewise.
struct DeletionBatch {
    static constexpr uint32_t MaxSlots = 256;
    static constexpr uint32_t SlotSize = sizeof(NativeObject*);

    uint32_t capacity = 0;     // the count written into the ring
    uint32_t size = 0;         // slots filled so far
    uint8_t* slots = nullptr;  // the first slot, inside the ring (or localSlots)
    NativeObject* localSlots[MaxSlots];  // used only while the thread is not running

    bool IsFull() const { return size >= capacity; }
    void Append(NativeObject* object) { Set(size++, object); }
    void Set(uint32_t index, NativeObject* object) { std::memcpy(slots + index * SlotSize, &object, SlotSize); }
    NativeObject* Get(uint32_t index) const { return SlotAt(slots, index); }
    static NativeObject* SlotAt(const uint8_t* slots, uint32_t index)
    {
        NativeObject* object;
        std::memcpy(&object, slots + index * SlotSize, SlotSize);
        return object;
    }
};

class ObjectDeletionThread {
public:
    static constexpr uint32_t RingCapacity = 0x80000;
    static constexpr int32_t ThreadPriority = 1;
    static constexpr const char* ThreadName = "ObjectDeletion";

    static void Start();
    static void Stop();
    static bool IsRunning();

    // count = min(n, 256) slots, nothing visible to the thread yet (waits for ring space).
    static void ReserveBatch(DeletionBatch& batch, uint32_t n);
    // Unregisters slots 0 .. size - 1 under the object lock, nulls the rest, publishes.
    static void SubmitBatch(DeletionBatch& batch);
    // Batches of at most 256: each id's object from the InstanceIdMap, or null for an id
    // that names none; unregistered under the lock and published batch by batch.
    static void QueueIds(const int32_t* ids, uint32_t n);
};
