#pragma once
// SharedBuffer: a reference-counted, thread-safe byte store that several owners hold at
// once (memory streams, memory files, the archive reader's directory bytes, the stream
// converter's receive buffer). Three kinds: BlockBuffer (files/streams/block_buffer.h),
// ByteArrayBuffer (files/streams/byte_array_buffer.h) and StreamingBuffer
// (files/streams/streaming_buffer.h).
//
// Ownership: a buffer is made with NewLabelled under its own label and starts with one
// reference; Retain adds one, Release drops one and the last Release destroys the buffer
// and frees it with that label.
//
// Each kind guards its state with its own lock. Map holds that lock until Unmap, so no
// other operation proceeds in between. Offsets and sizes are in bytes; reads and writes
// answer the bytes done and never report.

#include <atomic>
#include <cstdint>

#include "core/memory/memory_label.h"

class SharedBuffer {
public:
    explicit SharedBuffer(MemoryLabel label) : label(label) {}
    virtual ~SharedBuffer() = default;
    SharedBuffer(const SharedBuffer&) = delete;
    SharedBuffer& operator=(const SharedBuffer&) = delete;

    // Locks the buffer and gives all its bytes in one piece (null when empty); answers
    // false when the kind cannot give them in one piece.
    virtual bool Map(void*& pointer) = 0;
    virtual void Unmap(void* pointer) = 0;
    virtual uint64_t ReadAt(uint64_t offset, uint64_t size, void* destination) = 0;
    virtual uint64_t WriteAt(uint64_t offset, uint64_t size, const void* source) = 0;
    virtual bool SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    // A new buffer with a copy of the bytes and one reference; null when the kind cannot
    // be copied.
    virtual SharedBuffer* Clone() = 0;

    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t References() const { return references.load(std::memory_order_acquire); }
    MemoryLabel Label() const { return label; }

protected:
    const MemoryLabel label;

private:
    std::atomic<int32_t> references{1};
};
