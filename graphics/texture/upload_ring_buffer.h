#pragma once
// UploadRingBuffer: the byte ring that streamed texture reads land in. One writer (the upload
// queue's step, which reserves) and one reader (the same step, which releases in reservation
// order); the offsets and the lap flag are atomics so that the file read thread, which only
// writes the bytes of a reservation, sees a consistent ring.
//
// The capacity is a power of two: the smallest one at least as large as the asked size. A
// reservation never straddles the end: when the bytes up to the end do not suffice it starts
// again at offset 0 (the wrap), and the bytes it skipped are given back with the release that
// crosses them.

#include <atomic>
#include <cstdint>

#include "core/memory/memory_label.h"

class UploadRingBuffer {
public:
    // Largest ring the queue builds: 2 GiB.
    static constexpr uint64_t MaximumCapacity = uint64_t(1) << 31;

    // A ring of at least size bytes (raised to a power of two, at most MaximumCapacity);
    // null when the memory cannot be had.
    static UploadRingBuffer* Create(uint64_t size, MemoryLabel label);
    static void Destroy(UploadRingBuffer* ring);

    // The start of count free bytes, or null when the ring has no room for them now.
    uint8_t* Reserve(uint64_t count);
    // Gives back count bytes from the oldest reservation on.
    void Release(uint64_t count);

    uint64_t GetCapacity() const { return capacity; }
    uint64_t GetReadOffset() const { return readOffset.load(); }
    uint64_t GetWriteOffset() const { return writeOffset.load(); }
    bool IsWrapped() const { return lap.load() != 0; }
    const uint8_t* GetData() const { return data; }

    // The smallest power of two at least size (1 for 0).
    static uint64_t PowerOfTwoAtLeast(uint64_t size);

private:
    UploadRingBuffer() = default;

    uint8_t* data = nullptr;
    MemoryLabel label = LabelGraphicsDevice;
    uint64_t capacity = 0;
    std::atomic<uint64_t> readOffset{0};
    std::atomic<uint64_t> writeOffset{0};
    // 1 while the writer has wrapped and the reader has not.
    std::atomic<uint32_t> lap{0};
    // The write offset at the moment of the wrap.
    uint64_t wrapEnd = 0;
};
