#pragma once
// StreamingBuffer: a producer/consumer byte buffer. One producer appends bytes at the end
// (Append, also its WriteAt, whose offset is ignored); any number of readers read at
// absolute offsets and wait until the bytes they want have arrived, the producer has
// finished, or waiting is switched off. Readers see bytes a whole block at a time (or all
// of them once finished).
//
// Blocks circulate between the producer's current block, the filled list (readable) and
// the free list (reusable after Discard). While limited, at most the block limit is ever
// allocated and a producer that needs one more waits until Discard returns one.
//
// Locks: the filled list and the free list each have a mutex, never held together, never
// held while waiting. Waits are plain infinite waits on two semaphores (the Linux form of
// the alertable waits), ended by the producer, Discard, Finish or SetBlocking(false).

#include <atomic>
#include <cstdint>

#include "core/base/mutex.h"
#include "core/base/semaphore.h"
#include "core/containers/dynamic_array.h"
#include "files/streams/shared_buffer.h"

class StreamingBuffer final : public SharedBuffer {
public:
    static constexpr uint32_t BlockSize = 32768;
    static constexpr uint32_t InitialBlockLimit = 4;

    explicit StreamingBuffer(MemoryLabel label);
    ~StreamingBuffer() override;

    // The bytes are not contiguous: Map answers false with null (and takes no lock).
    bool Map(void*& pointer) override;
    void Unmap(void* pointer) override;
    // Waits for the bytes as described above; nothing for an offset below the first kept
    // block.
    uint64_t ReadAt(uint64_t offset, uint64_t size, void* destination) override;
    uint64_t WriteAt(uint64_t, uint64_t size, const void* source) override { return Append(size, source); }
    // The size follows the appends: refused.
    bool SetSize(uint64_t size) override;
    uint64_t GetSize() override { return End(); }
    // Refused (null): a stream's bytes are consumed, not copied.
    SharedBuffer* Clone() override;

    // Nothing once finished. Answers the bytes taken; fewer when no block can be had
    // (waiting was switched off).
    uint64_t Append(uint64_t size, const void* source);
    // Makes a partly filled block readable and wakes the readers; later appends do nothing.
    void Finish();
    // Returns every filled block that lies wholly before offset to the free list.
    void Discard(uint64_t offset);
    // Off: every waiting reader and producer wakes and returns what it has, and none waits
    // until it is switched on again.
    void SetBlocking(bool on);
    void SetUnlimited(bool flag);
    void RaiseBlockLimit(uint32_t limit);
    // Absolute offset of the end of the readable bytes.
    uint64_t End();
    uint32_t AllocatedBlockCount();

private:
    uint8_t* AcquireBlock();
    static void Drain(Semaphore& semaphore);

    uint32_t allocatedCount = 0;
    uint32_t blockLimit = InitialBlockLimit;
    uint32_t currentFill = 0;
    uint8_t* currentBlock = nullptr;
    uint64_t baseOffset = 0;
    uint64_t bytesHeld = 0;
    DynamicArray<uint8_t*> filled;
    Mutex filledMutex;
    DynamicArray<uint8_t*> freeBlocks;
    Mutex freeMutex;
    std::atomic<bool> unlimited{true};
    std::atomic<bool> finished{false};
    std::atomic<bool> writersClosed{false};
    std::atomic<bool> writersReleased{false};
    Semaphore freeSemaphore;
    std::atomic<bool> readersClosed{false};
    std::atomic<bool> readersReleased{false};
    Semaphore dataSemaphore;
};
