#pragma once
// BlockBuffer: a growable list of equal blocks, each allocated on its first write (16-byte
// aligned, the buffer's label). Unwritten blocks read as zeros. Growing never moves the
// bytes already written. Every operation runs under the buffer's mutex.
//
// The size is 32-bit: a buffer holds at most MaxSize bytes. A write whose end would pass
// that limit writes only up to it and answers the bytes written; SetSize beyond it is
// refused.

#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "files/streams/shared_buffer.h"

class BlockBuffer final : public SharedBuffer {
public:
    static constexpr uint32_t DefaultBlockSize = 32768;  // memory files and memory streams
    static constexpr uint64_t MaxSize = 0xFFFFFFFFu;
    static constexpr uint32_t ReservedSlots = 64;

    BlockBuffer(MemoryLabel label, uint32_t blockSize);
    ~BlockBuffer() override;

    // Non-empty buffers of more than one block map to a contiguous copy that Unmap frees.
    bool Map(void*& pointer) override;
    void Unmap(void* pointer) override;
    uint64_t ReadAt(uint64_t offset, uint64_t size, void* destination) override;
    uint64_t WriteAt(uint64_t offset, uint64_t size, const void* source) override;
    // Keeps the blocks that cover the new size; bytes of the last kept block beyond it
    // stay as they are.
    bool SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    SharedBuffer* Clone() override;

    uint32_t BlockSize() const { return blockSize; }
    // Slots that hold an allocated block (tests and diagnostics).
    uint32_t AllocatedBlockCount();

private:
    // Frees the blocks in slots count and beyond; new slots are empty.
    void ResizeBlockList(uint32_t count);

    const uint32_t blockSize;
    DynamicArray<uint8_t*> blocks;
    uint32_t size = 0;
    Mutex mutex;
};
